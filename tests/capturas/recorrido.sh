#!/usr/bin/env bash
# A walk through the real program as a user runs it, by keyboard, with a PNG
# of the screen at each step: log in, list the sales, add one with the
# pickers, locate the next match, save a listing as PDF, calculate and confirm
# a settlement, back up and restore, the configuration and the system
# information. Under Xvfb with a window manager (openbox), driven by xdotool
# on window titles; the desktop's looks come from the GTK settings of a
# scratch HOME, read by Qt's gtk3 platform theme (qt6-gtk-platformtheme).
#
#   tests/capturas/recorrido.sh SALIDA [claro|oscuro|letra12 ...]
#
# Without looks, all three, each into SALIDA/<look>/: "claro" the default
# light theme, "oscuro" the dark variant (gtk-application-prefer-dark-theme),
# "letra12" a 12-point default font (gtk-font-name). Each run works on its own
# scratch data folder made with provenda-datos crear + demo (today's company in
# euros, then the 2004 one in pesetas); the message boxes are real ones,
# captured and answered by keyboard.
# BIN (default build/bin) holds provenda and provenda-datos. Takes minutes;
# not part of test.sh.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$(cd "${BIN:-$RAIZ/build/bin}" && pwd)
SALIDA=$(mkdir -p "${1:?carpeta de salida}" && cd "$1" && pwd)
shift
ASPECTOS=("$@")
[ ${#ASPECTOS[@]} -gt 0 ] || ASPECTOS=(claro oscuro letra12)
for a in "${ASPECTOS[@]}"; do
  case "$a" in claro | oscuro | letra12) ;; *) echo "Aspecto desconocido: $a (claro, oscuro o letra12)" >&2; exit 2 ;; esac
done
for p in "$BIN/provenda" "$BIN/provenda-datos"; do
  [ -x "$p" ] || { echo "Falta $p: compile los objetivos provenda y provenda-datos." >&2; exit 2; }
done

# Each look runs in an X server of its own.
if [ -z "${RECORRIDO_ASPECTO:-}" ]; then
  fallos=0
  for a in "${ASPECTOS[@]}"; do
    echo "== $a"
    RECORRIDO_ASPECTO=$a xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$SALIDA" || fallos=$((fallos + 1))
  done
  exit "$fallos"
fi

ASPECTO=$RECORRIDO_ASPECTO
OUT="$SALIDA/$ASPECTO"
rm -rf "$OUT"
mkdir -p "$OUT"
TRABAJO=$(mktemp -d)
WM=""
PROG=""
terminar() {
  [ -n "$PROG" ] && kill "$PROG" 2>/dev/null || true
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  rm -rf "$TRABAJO"
}
trap terminar EXIT

# The desktop: a scratch HOME whose GTK settings give the look.
export HOME="$TRABAJO/home" XDG_CONFIG_HOME="$TRABAJO/home/.config" XDG_RUNTIME_DIR="$TRABAJO/run"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
{
  echo "[Settings]"
  case "$ASPECTO" in
    oscuro) echo "gtk-application-prefer-dark-theme=1" ;;
    letra12) echo "gtk-font-name=DejaVu Sans 12" ;;
  esac
} >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
export QT_QPA_PLATFORMTHEME=gtk3
unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE

DATOS="$TRABAJO/datos"
COPIAS="$TRABAJO/copias"
mkdir -p "$COPIAS"
"$BIN/provenda-datos" crear "$DATOS" >/dev/null
"$BIN/provenda-datos" demo "$DATOS" >/dev/null
"$BIN/provenda-datos" demo "$DATOS" --pesetas >/dev/null
# The seat shows and takes euros (the first company is in euros); the backup
# window starts on the scratch backup folder, as after a first backup there.
cat >"$DATOS/provenda.INI" <<EOF
[Aplicacion]
Mostrar Importes Euros=1
Introducir Importes Euros=1
[Copia Seguridad]
Ultimo Destino=$COPIAS
Ultimo Origen=$COPIAS
EOF

openbox >/dev/null 2>&1 &
WM=$!
sleep 1

N=0
captura() { # name: the whole screen, numbered in the order of the walk
  sleep "${2:-1}"
  N=$((N + 1))
  import -window root "$OUT/$(printf '%02d' "$N")-$1.png"
}
esperar() { # window title (a regular expression) -> its id; a capture and exit when it never shows
  local id
  for _ in $(seq 75); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  import -window root "$OUT/fallo.png" || true
  echo "$ASPECTO: no aparece la ventana «$1»" >&2
  xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  exit 1
}
desaparece() { # window title: waits until no visible window has it
  for _ in $(seq 75); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  import -window root "$OUT/fallo.png" || true
  echo "$ASPECTO: la ventana «$1» no se cierra" >&2
  exit 1
}
teclas() { # window title, keys...: the keys to that window
  local id
  id=$(esperar "$1")
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id"
  xdotool key --delay 120 "$@"
}
escribir() { # text into the focused box
  xdotool type --delay 60 "$1"
}
menu() { # menu key, item key, title of the window it opens[, capture of the open menu]
  local intento
  for intento in 1 2 3; do
    teclas "$PRINCIPAL" "$1"
    if [ -n "${4:-}" ] && [ "$intento" = 1 ]; then captura "$4" 0.6; else sleep 0.6; fi
    xdotool key "$2"
    for _ in $(seq 25); do
      xdotool search --onlyvisible --name "$3" >/dev/null 2>&1 && return 0
      sleep 0.2
    done
    import -window root "$OUT/fallo-menu-$intento.png"
    xdotool key Escape Escape
    sleep 0.5
  done
  esperar "$3" >/dev/null
}
caja() { # title, id of a window of the same title to pass over, keys, capture name
  local id=""
  for _ in $(seq 75); do
    for v in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$v" != "$2" ] && id=$v
    done
    [ -n "$id" ] && break
    sleep 0.2
  done
  if [ -z "$id" ]; then
    import -window root "$OUT/fallo.png" || true
    echo "$ASPECTO: no aparece el mensaje «$1»" >&2
    exit 1
  fi
  captura "$4"
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  # shellcheck disable=SC2086
  xdotool key --delay 150 $3
  for _ in $(seq 50); do
    xdotool getwindowname "$id" >/dev/null 2>&1 || break
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$id" || break
    sleep 0.2
  done
  sleep 0.5
}

PROVENDA_HOME="$DATOS" "$BIN/provenda" >"$OUT/programa.log" 2>&1 &
PROG=$!

# Log in: ADM has no password; Enter on the user, Enter on the company.
esperar "Selección de usuario" >/dev/null
captura login
teclas "Selección de usuario" Return
sleep 0.3
xdotool key Return
PRINCIPAL="Distribuciones Levante"
esperar "$PRINCIPAL" >/dev/null
captura principal

# Datos > Ventas: the list, a child window of the main one.
menu alt+d v "Ventas \(ordenado" menu-datos
captura ventas

# A new sale: each code box's picker opens with "+", a choice moves on to
# the next box.
teclas "Ventas \(ordenado" ctrl+n
esperar "Nueva Venta" >/dev/null
captura venta-nueva
xdotool key alt+e
escribir "+"
esperar "Selección de cliente" >/dev/null
escribir "Ana R"
captura seleccion-cliente
xdotool key Return
desaparece "Selección de cliente"
escribir "+"
esperar "Selección de comercial" >/dev/null
captura seleccion-comercial
xdotool key Return
desaparece "Selección de comercial"
escribir "+"
esperar "Selección de aparato" >/dev/null
escribir "Purif"
captura seleccion-aparato
xdotool key Return
desaparece "Selección de aparato"
escribir "1249,90"
xdotool key Tab
captura venta-rellena
teclas "Nueva Venta" alt+a
desaparece "Nueva Venta"
captura venta-guardada

# Localizar: by client, the first match as typed, then the next (Enter, F3).
teclas "Ventas \(ordenado" ctrl+f
esperar "Localizar venta" >/dev/null
xdotool key alt+t
sleep 0.3
xdotool key alt+b
escribir "Ana"
captura localizar
xdotool key Return
captura localizar-siguiente
xdotool key F3
captura localizar-otra
teclas "Localizar venta" Escape
desaparece "Localizar venta"

# The listing of the working date's sales saved as PDF.
teclas "Ventas \(ordenado" ctrl+p
esperar "Impresión de ventas" >/dev/null
captura imprimir
# Alt+F is also the mnemonic of "Fecha": it moves the focus between the two
# and Space presses the button once it has it.
for _ in 1 2 3; do
  xdotool key alt+f
  sleep 0.5
  xdotool search --onlyvisible --name "Guardar como PDF" >/dev/null 2>&1 && break
  xdotool key space
  sleep 1
  xdotool search --onlyvisible --name "Guardar como PDF" >/dev/null 2>&1 && break
done
esperar "Guardar como PDF" >/dev/null
captura imprimir-pdf
escribir "$TRABAJO/ventas.pdf"
xdotool key Return
desaparece "Guardar como PDF"
captura imprimir-hecho 2
if [ -s "$TRABAJO/ventas.pdf" ]; then
  pdftoppm -png -r 60 -f 1 -l 1 "$TRABAJO/ventas.pdf" "$OUT/$(printf '%02d' $((N + 1)))-listado-pdf" && N=$((N + 1))
else
  echo "$ASPECTO: no se ha guardado el PDF del listado" >&2
fi
if xdotool search --onlyvisible --name "Impresión de ventas" >/dev/null 2>&1; then
  teclas "Impresión de ventas" Escape
fi

# Informes > Comisiones por comercial: calculate the period it opens on and
# confirm it.
menu alt+i c "Comisiones por comercial" menu-informes
captura liquidacion
teclas "Comisiones por comercial" alt+c
captura liquidacion-calculada 3
teclas "Comisiones por comercial" alt+f
caja "Confirmar liquidación" "" Return pregunta-confirmar
caja "Confirmar liquidación" "" Return liquidacion-confirmada
teclas "Comisiones por comercial" alt+r
captura liquidaciones-confirmadas
teclas "Comisiones por comercial" alt+s
desaparece "Comisiones por comercial"

# Herramientas > Copia de seguridad: a backup into the scratch folder (it
# starts there), then, in the window opened anew, its restore.
menu alt+h o "^Copia de seguridad" menu-herramientas
COPIA=$(esperar "^Copia de seguridad")
captura copia
# "Realizar copia" is the last control of its page; the questions that
# destroy data take Aceptar only when chosen (Enter is Cancelar).
teclas "^Copia de seguridad" shift+Tab space
caja "^Copia de seguridad" "$COPIA" "shift+Tab space" pregunta-copia
caja "^Copia de seguridad" "$COPIA" Return copia-hecha
# A backup done closes its window.
if xdotool search --onlyvisible --name "^Copia de seguridad" >/dev/null 2>&1; then
  teclas "^Copia de seguridad" ctrl+r
  desaparece "^Copia de seguridad"
fi
sleep 1
menu alt+h o "^Copia de seguridad"
COPIA=$(esperar "^Copia de seguridad")
teclas "^Copia de seguridad" ctrl+Tab
captura restaurar
teclas "^Copia de seguridad" shift+Tab space
caja "^Restaurar copia" "" "shift+Tab space" pregunta-restaurar
if xdotool search --onlyvisible --name "^Restaurar copia" >/dev/null 2>&1; then
  caja "^Restaurar copia" "" "shift+Tab space" pregunta-eliminar
fi
caja "^Copia de seguridad" "$COPIA" Return restaurar-hecho
if xdotool search --onlyvisible --name "^Copia de seguridad" >/dev/null 2>&1; then
  teclas "^Copia de seguridad" ctrl+r
  desaparece "^Copia de seguridad"
fi

# Herramientas > Configuración, then Global > Información.
menu alt+h c "Configuración de la aplicación"
captura configuracion
teclas "Configuración de la aplicación" Escape
desaparece "Configuración de la aplicación"
menu alt+g i "Información" menu-global
captura informacion 1.5
teclas "Información" Escape

# Global > Salir, and Sí to its question.
teclas "$PRINCIPAL" alt+g
sleep 0.5
xdotool key s
caja "Cerrar aplicación" "" Return pregunta-salir
for _ in $(seq 50); do
  kill -0 "$PROG" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$PROG" 2>/dev/null; then
  captura no-termina
  echo "$ASPECTO: el programa no ha terminado tras Salir" >&2
  exit 1
fi
PROG=""
echo "$ASPECTO: $N capturas en $OUT"
