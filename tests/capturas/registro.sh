#!/usr/bin/env bash
# The invoice register in the real program, under Xvfb with openbox, driven
# by xdotool on window titles, a PNG of the screen at each step: a settlement
# confirmed (its invoices get their billing records), the invoices list with
# the settlement's invoice printed to the preview with its QR, and the window
# "Registro de facturación" before and after a send to the stand-in service
# (tests/registro/servicio_simulado.py on 127.0.0.1, with its own test CA and
# client certificate). The preview's QR is read back with zbarimg.
#
#   tests/capturas/registro.sh SALIDA
#
# BIN (default build/bin) holds provenda and provenda-datos. Scratch data made
# with provenda-datos crear + demo (today's company in euros), its register
# started in 2020 so that today's invoices are in it. Takes a minute or two;
# not part of test.sh.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$(cd "${BIN:-$RAIZ/build/bin}" && pwd)
SALIDA=$(mkdir -p "${1:?carpeta de salida}" && cd "$1" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${REGISTRO_DENTRO:-}" ]; then
  exec env REGISTRO_DENTRO=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$SALIDA"
fi

OUT="$SALIDA"
rm -f "$OUT"/*.png
TRABAJO=$(mktemp -d)
WM="" PROG="" SERV=""
terminar() {
  [ -n "$PROG" ] && kill "$PROG" 2>/dev/null || true
  [ -n "$SERV" ] && kill "$SERV" 2>/dev/null || true
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  rm -rf "$TRABAJO"
}
trap terminar EXIT
source "$RAIZ/tests/capturas/comun.sh"
escritorio

# The stand-in service: certificates, a script that accepts everything, its port.
SIM="$RAIZ/tests/registro/servicio_simulado.py"
CERT="$TRABAJO/cert"
CLAVE="clave de pruebas"
python3 "$SIM" certificados "$CERT" "$CLAVE"
echo '[{"accion": "aceptar"}]' >"$TRABAJO/guion.json"
python3 "$SIM" servir "$CERT" "$RAIZ/tests/registro/xsd" "$TRABAJO/guion.json" "$TRABAJO/diario.jsonl" \
  >"$TRABAJO/servicio.out" 2>"$OUT/servicio.log" &
SERV=$!
for _ in $(seq 50); do grep -q '^PUERTO ' "$TRABAJO/servicio.out" && break; sleep 0.2; done
PUERTO=$(sed -n 's/^PUERTO //p' "$TRABAJO/servicio.out")
[ -n "$PUERTO" ] || { echo "el servicio simulado no arranca" >&2; exit 1; }

DATOS="$TRABAJO/datos"
"$BIN/provenda-datos" crear "$DATOS" >/dev/null
"$BIN/provenda-datos" demo "$DATOS" >/dev/null
printf '[Registro]\nInicio=2020-01-01\nEnvio=true\nPruebas=true\n' >"$DATOS/Emp1/RegistroFactura.ini"
cat >"$DATOS/provenda.INI" <<EOF
[Aplicacion]
Mostrar Importes Euros=1
Introducir Importes Euros=1
[Registro]
Certificado=$CERT/cliente.p12
CA=$CERT/ca.pem
Servicio=https://127.0.0.1:$PUERTO/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP
Segundos=30
EOF

teclas() { # window title, keys...
  local id
  id=$(esperar "$1")
  shift
  pulsa "$id" "$@"
}
menu() { # menu key, item key, title of the window it opens
  local intento
  for intento in 1 2 3; do
    teclas "$PRINCIPAL" "$1"
    sleep 1
    [ "$intento" = 1 ] && captura "menu-$1" 0
    xdotool key "$2"
    for _ in $(seq 60); do
      xdotool search --onlyvisible --name "$3" >/dev/null 2>&1 && return 0
      sleep 0.2
    done
    xdotool key Escape Escape
    sleep 0.5
  done
  esperar "$3" >/dev/null
}

PROVENDA_HOME="$DATOS" "$BIN/provenda" >"$OUT/programa.log" 2>&1 &
PROG=$!
esperar "Selección de usuario" >/dev/null
teclas "Selección de usuario" Return
sleep 0.3
xdotool key Return
PRINCIPAL="Distribuciones Levante"
esperar "$PRINCIPAL" >/dev/null
sleep 3

# Informes > Comisiones por comercial: calculate and confirm; the settlement's
# invoices are written with their records.
menu alt+i c "Comisiones por comercial"
teclas "Comisiones por comercial" alt+c
sleep 3
teclas "Comisiones por comercial" alt+f
teclas "Confirmar liquidación" Return
sleep 2
captura liquidacion-confirmada
teclas "Confirmar liquidación" Return
teclas "Comisiones por comercial" alt+s

# Datos > Facturas de comerciales: the last invoice (a settlement's), printed
# to the preview.
menu alt+d f "Facturas \\(ordenado"
teclas "Facturas \\(ordenado" ctrl+End
captura facturas
# "Imprimir actual" (P); the grid may swallow the first key after the jump.
for _ in 1 2 3; do
  teclas "Facturas \\(ordenado" p
  for _ in $(seq 20); do xdotool search --onlyvisible --name "Vista previa" >/dev/null 2>&1 && break 2; sleep 0.2; done
done
esperar "Vista previa" >/dev/null
captura factura-qr 2
teclas "Vista previa" Escape

# Herramientas > Registro de facturación: the pending records, a send (the
# certificate's password asked once), the answer and the list after it.
menu alt+h g "Registro de facturación \\(ordenado"
captura registro-pendiente
teclas "Registro de facturación" v
esperar "Certificado de la empresa" >/dev/null
xdotool type --delay 40 "$CLAVE"
captura clave 0.5
xdotool key Return
esperar "Información\.\.\.|Atención\.\.\.|Error\.\.\." >/dev/null
captura respuesta-envio
xdotool key Return
captura registro-enviado

# The QR read back from the preview's capture.
if command -v zbarimg >/dev/null; then
  zbarimg --raw -q "$OUT"/*-factura-qr.png >"$OUT/qr.txt" || echo "zbarimg no lee el QR de la vista previa" >&2
  cat "$OUT/qr.txt"
fi
cp "$TRABAJO/diario.jsonl" "$OUT/diario.jsonl" 2>/dev/null || true
