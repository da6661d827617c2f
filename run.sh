#!/usr/bin/env bash
# Installs what is missing, builds the program and its data tool, creates the
# demo data folder on first run and starts Provenda on it.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "Compilando provenda..."
if ! salida=$(cmake --build build -j"$(nproc)" --target provenda provenda-datos 2>&1); then
  printf '%s\n' "$salida" >&2
  exit 1
fi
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
  build/bin/provenda-datos demo "$DATOS" >/dev/null
  echo "Datos de demostración creados en $DATOS (usuario ADM, sin clave)."
fi
PROVENDA_HOME="$DATOS" exec build/bin/provenda
