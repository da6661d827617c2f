#!/usr/bin/env bash
# Two copies of the real program on one PostgreSQL server, under Xvfb with
# openbox, driven by xdotool on window titles, a PNG of the screen at each
# step: both log in on the server (the demo migrated from a folder), one opens
# a representative for editing, and the other, trying the same one, is told
# the record is in use.
#
#   tests/capturas/servidor.sh SALIDA
#
# BIN (default build/bin) holds provenda and provenda-datos. A throwaway
# cluster (tests/servidor/pg-temporal.sh) in a scratch folder, stopped at the
# end. Takes about a minute; not part of test.sh.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$(cd "${BIN:-$RAIZ/build/bin}" && pwd)
SALIDA=$(mkdir -p "${1:?carpeta de salida}" && cd "$1" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${SERVIDOR_DENTRO:-}" ]; then
  exec env SERVIDOR_DENTRO=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$SALIDA"
fi

OUT="$SALIDA"
rm -f "$OUT"/*.png
TRABAJO=$(mktemp -d)
chmod a+rx "$TRABAJO"
WM="" PROG1="" PROG2=""
terminar() {
  [ -n "$PROG1" ] && kill "$PROG1" 2>/dev/null || true
  [ -n "$PROG2" ] && kill "$PROG2" 2>/dev/null || true
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  bash "$RAIZ/tests/servidor/pg-temporal.sh" para "$TRABAJO/pg" >/dev/null 2>&1 || true
  rm -rf "$TRABAJO"
}
trap terminar EXIT
source "$RAIZ/tests/capturas/comun.sh"
escritorio

# The server, and the demo company migrated onto it from a scratch folder.
CONEXION=$(bash "$RAIZ/tests/servidor/pg-temporal.sh" arranca "$TRABAJO/pg")
"$BIN/provenda-datos" crear "$TRABAJO/carpeta" >/dev/null
"$BIN/provenda-datos" demo "$TRABAJO/carpeta" >/dev/null
"$BIN/provenda-datos" migra "$TRABAJO/carpeta" "$CONEXION" >"$OUT/migra.log"

# Two seats, each with a program folder of its own naming the server.
for puesto in 1 2; do
  mkdir -p "$TRABAJO/puesto$puesto"
  cat >"$TRABAJO/puesto$puesto/provenda.INI" <<INI
[Red]
Conexion=$CONEXION
[Aplicacion]
Mostrar Importes Euros=1
Introducir Importes Euros=1
INI
done

teclas() { # title, pid, keys...: the keys to that program's window
  local id
  id=$(esperar "$1" "$2")
  shift 2
  pulsa "$id" "$@"
}
menu() { # pid, menu key, item key, title of the window it opens
  local intento
  for intento in 1 2 3; do
    teclas "$PRINCIPAL" "$1" "$2"
    sleep 0.8
    xdotool key "$3"
    for _ in $(seq 40); do
      [ -n "$(ventanas "$4" "$1")" ] && return 0
      sleep 0.2
    done
    xdotool key Escape Escape
    sleep 0.5
  done
  esperar "$4" "$1" >/dev/null
}
entrar() { # seat number -> the program's pid; logs in as ADM on company 1
  PROVENDA_HOME="$TRABAJO/puesto$1" "$BIN/provenda" >"$OUT/programa$1.log" 2>&1 &
  local pid=$!
  esperar "Selección de usuario" "$pid" >/dev/null
  sleep 1
  echo "$pid"
}

# Seat 1: the login reads users and companies from the server; in, the
# representatives' list, the first one opened for editing (and kept so).
P1=$(entrar 1)
PROG1=$P1
captura login-puesto1
teclas "Selección de usuario" "$P1" Return
sleep 0.3
xdotool key Return
PRINCIPAL="Distribuciones Levante"
esperar "$PRINCIPAL" "$P1" >/dev/null
sleep 2
menu "$P1" alt+d c "Comerciales \\(ordenado"
captura comerciales-puesto1
teclas "Comerciales \\(ordenado" "$P1" m
esperar "Modificar Comercial" "$P1" >/dev/null
captura edicion-puesto1

# Seat 2: its login lists seat 1 as connected; the same representative is in use.
P2=$(entrar 2)
PROG2=$P2
captura login-puesto2
teclas "Selección de usuario" "$P2" Return
sleep 0.3
xdotool key Return
esperar "$PRINCIPAL" "$P2" >/dev/null
sleep 2
menu "$P2" alt+d c "Comerciales \\(ordenado"
teclas "Comerciales \\(ordenado" "$P2" m
esperar "Registro en uso" "$P2" >/dev/null
captura registro-en-uso
teclas "Registro en uso" "$P2" Return
sleep 0.5

# Seat 1 lets go; seat 2 may edit it now.
teclas "Modificar Comercial" "$P1" Escape
sleep 1
teclas "Comerciales \\(ordenado" "$P2" m
esperar "Modificar Comercial" "$P2" >/dev/null
captura edicion-puesto2
teclas "Modificar Comercial" "$P2" Escape
echo "capturas en $OUT"
