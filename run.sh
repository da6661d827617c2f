#!/usr/bin/env bash
# Installs what is missing, builds the program and its data tool, creates the
# demo data folder on first run and starts Provenda on it.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's steps done of total on one updating line (ninja's status
# prefix); the whole output is kept and shown only when the build fails.
progreso() {
  local linea hechos=0 total=0
  while IFS= read -r linea; do
    if [[ $linea =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      hechos=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      if [ -t 1 ]; then
        printf '\rCompilando provenda... paso %s de %s (%s%%) ' "$hechos" "$total" "$((hechos * 100 / total))"
      fi
    fi
  done
  if [ -t 1 ]; then
    printf '\r\033[K'
  fi
  if [ "$total" -gt 0 ]; then
    echo "Compilando provenda... $hechos de $total pasos."
  else
    echo "Compilando provenda... al día."
  fi
}
registro=$(mktemp)
if ! NINJA_STATUS='[%f/%t] ' cmake --build build -j"$(nproc)" --target provenda provenda-datos 2>&1 \
    | tee "$registro" | progreso; then
  cat "$registro" >&2
  rm -f "$registro"
  exit 1
fi
rm -f "$registro"
# The data lives outside build/, so a clean rebuild keeps every company and
# user: datos/ next to this script (ignored by git), or the user's data folder
# when the checkout is read-only.
DATOS="$PWD/datos"
if ! mkdir -p "$DATOS" 2>/dev/null || [ ! -w "$DATOS" ]; then
  DATOS="${XDG_DATA_HOME:-$HOME/.local/share}/provenda"
  mkdir -p "$DATOS"
fi
if [ ! -e "$DATOS/Empresa.db" ]; then
  build/bin/provenda-datos crear "$DATOS" >/dev/null
  # A company in euros with data up to today, then the 2004 one in pesetas;
  # this seat shows and takes amounts in euros (P/E and the configuration
  # switch to pesetas).
  build/bin/provenda-datos demo "$DATOS" >/dev/null
  build/bin/provenda-datos demo "$DATOS" --pesetas >/dev/null
  if [ ! -e "$DATOS/provenda.INI" ]; then
    printf '[Aplicacion]\nMostrar Importes Euros=1\nIntroducir Importes Euros=1\n' >"$DATOS/provenda.INI"
  fi
  echo "Datos de demostración creados en $DATOS (usuario ADM, sin clave)."
fi
PROVENDA_HOME="$DATOS" exec build/bin/provenda
