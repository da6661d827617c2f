#!/usr/bin/env bash
# The first start of an installed program, as a user meets it: the data-folder
# assistant, driven by keyboard, creates a demo data folder and the login
# follows. Runs under an existing X display (the caller starts xvfb-run and a
# window manager); needs xdotool and imagemagick.
#   tests/app/asistente-xvfb.sh PROVENDA_BINARY SCRATCH_HOME
# HOME, XDG_* and TMPDIR point into SCRATCH_HOME and PROVENDA_HOME is unset,
# so the program takes its installed layout and touches nothing of the
# caller's. Saves a PNG of each page it passes (asistente-1-inicio.png,
# asistente-2-nueva.png, asistente-3-demo.png, asistente-4-fin.png) and
# login.png in SCRATCH_HOME,
# checks the settings file and the data folder, then closes the program.
# Exit 0 on success; on failure the message names the step and fallo.png
# shows the screen.
set -euo pipefail
BIN=$(readlink -f "${1:?Falta el binario de provenda}")
ESC=$(mkdir -p "${2:?Falta la carpeta de pruebas (HOME)}" && cd "$2" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "asistente-xvfb.sh: no hay pantalla (DISPLAY); ejecútelo dentro de xvfb-run con un gestor de ventanas." >&2
  exit 2
fi

export HOME="$ESC"
export XDG_CONFIG_HOME="$ESC/.config" XDG_STATE_HOME="$ESC/.local/state"
export XDG_DATA_HOME="$ESC/.local/share" XDG_CACHE_HOME="$ESC/.cache"
# The single-instance lock lives in the temp folder: a copy the caller may be
# running elsewhere must not meet this one.
export TMPDIR="$ESC/tmp" XDG_RUNTIME_DIR="$ESC/run"
unset PROVENDA_HOME PROVENDA_MENSAJES QT_QPA_PLATFORM
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
INI="$XDG_CONFIG_HOME/provenda/provenda.INI"
DATOS="$XDG_DATA_HOME/provenda"   # the folder the assistant proposes
ESPERA=${ASISTENTE_ESPERA:-60}

"$BIN" >"$ESC/provenda.salida" 2>&1 &
PROG=$!
trap 'kill "$PROG" 2>/dev/null || true' EXIT

falla() {
  import -window root "$ESC/fallo.png" 2>/dev/null || true
  echo "asistente-xvfb.sh: $1 (pantalla en $ESC/fallo.png; salida del programa en $ESC/provenda.salida)" >&2
  exit 1
}
esperar() { # window name -> its id, once visible
  timeout "$ESPERA" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}
# Keys go to the focused window; the last one may close it before xdotool
# is done with it, which is not a failure.
tecla() { xdotool key "$1" 2>/dev/null || true; }
captura() {
  sleep 0.7   # let the page paint
  import -window root "$ESC/$1.png" || falla "no se pudo capturar $1.png"
}

ASISTENTE=$(esperar "Asistente de la carpeta de datos") || true
[ -n "$ASISTENTE" ] || falla "no aparece el asistente"
xdotool windowactivate --sync "$ASISTENTE" >/dev/null 2>&1 || xdotool windowfocus --sync "$ASISTENTE"
captura asistente-1-inicio
# "Crear una carpeta de datos nueva" comes chosen: Siguiente.
tecla Return
captura asistente-2-nueva
# "Con empresas de demostración", then "Crear".
tecla alt+d
captura asistente-3-demo
tecla Return
for _ in $(seq $((ESPERA * 5))); do
  [ -f "$DATOS/Empresa.db" ] && [ -d "$DATOS/Emp1" ] && break
  kill -0 "$PROG" 2>/dev/null || falla "el programa terminó mientras creaba la carpeta"
  sleep 0.2
done
[ -d "$DATOS/Emp1" ] || falla "no se creó la carpeta de datos de demostración en $DATOS"
captura asistente-4-fin
# Finalizar: the settings are written and the login follows.
tecla Return
LOGIN=$(esperar "Selección de usuario") || true
[ -n "$LOGIN" ] || falla "no aparece la ventana de entrada tras el asistente"
captura login
grep -q "^Ruta Servidor=$DATOS/\$" "$INI" || falla "el archivo de configuración $INI no guarda la carpeta de datos"
[ -f "$XDG_STATE_HOME/provenda/NET/PROVENDA.NET" ] || [ -d "$XDG_STATE_HOME/provenda/TEMP" ] \
  || falla "no se crearon las carpetas de trabajo en $XDG_STATE_HOME/provenda"

# Cancelar on the login ends the program.
xdotool windowactivate --sync "$LOGIN" >/dev/null 2>&1 || true
tecla Escape
for _ in $(seq $((ESPERA * 5))); do
  kill -0 "$PROG" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$PROG" 2>/dev/null; then
  falla "el programa no terminó al cancelar la entrada"
fi
wait "$PROG" || falla "el programa terminó con error"
trap - EXIT
echo "Asistente recorrido: datos en $DATOS, configuración en $INI, capturas en $ESC."
