#!/usr/bin/env bash
# Screenshots of the real program as a user runs it: under Xvfb with a window
# manager (openbox), driven by xdotool. Needs xvfb, xauth, openbox, xdotool
# and imagemagick (deps.sh installs them).
#   tests/capturas/pantallas.sh BIN_DIR OUT_DIR
# Writes login.png, dialogo-archivo.png, lista-normal.png, mensaje-cerrar.png
# and prints how long the program took to end after "Sí".
set -euo pipefail
BIN=$(cd "${1:?carpeta de los binarios}" && pwd)
OUT=$(mkdir -p "${2:?carpeta de salida}" && cd "$2" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${PANTALLAS_DENTRO:-}" ]; then
  exec env PANTALLAS_DENTRO=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BIN" "$OUT"
fi

DATOS=$(mktemp -d)
trap 'kill "$WM" 2>/dev/null || true; rm -rf "$DATOS"' EXIT
"${DATOS_BIN:-$BIN}/provenda-datos" crear "$DATOS" >/dev/null
"${DATOS_BIN:-$BIN}/provenda-datos" demo "$DATOS" >/dev/null
# Child windows open in their normal size, not maximized.
printf '[Aplicacion]\nEstado Carga ventanas=0\n' > "$DATOS/provenda.INI"

openbox >/dev/null 2>&1 &
WM=$!
sleep 1

esperar() { # window name -> id
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  import -window root "$OUT/fallo.png" || true
  echo "no aparece la ventana: $1" >&2
  exit 1
}
pulsar() { # window id, x, y relative to it
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

PROVENDA_HOME="$DATOS" "$BIN/provenda" &
PROG=$!
LOGIN=$(esperar "Selección de usuario")
sleep 1
import -window root "$OUT/login.png"

# "Cambiar ruta servidor" opens the folder browser.
pulsar "$LOGIN" 76 326
esperar "Seleccione la ruta del servidor" >/dev/null
sleep 1
import -window root "$OUT/dialogo-archivo.png"
xdotool key Escape
sleep 0.5

# Enter on the users, Enter on the companies: ADM has no password.
xdotool windowactivate --sync "$LOGIN" key Return
sleep 0.3
xdotool key Return
PRINCIPAL=$(esperar "Distribuciones")
sleep 1
# Comerciales: the second button of the button bar.
xdotool mousemove 62 55 click 1   # maximized: the bar is at the top of the screen
sleep 1   # a child window inside the frame: no window of its own to wait for
sleep 1
import -window root "$OUT/lista-normal.png"

# Closing the main window asks first.
xdotool windowactivate --sync "$PRINCIPAL" key alt+F4
esperar "Cerrar aplicación" >/dev/null
sleep 1
import -window root "$OUT/mensaje-cerrar.png"
inicio=$(date +%s%N)
xdotool key Return
wait "$PROG" || true
fin=$(date +%s%N)
echo "El programa terminó $(( (fin - inicio) / 1000000 )) ms después de «Sí»."
