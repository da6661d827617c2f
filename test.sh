#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# headless; then builds the Debian package and checks it as a user gets it.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' CMakeCache.txt)
cpack -G DEB | tail -1
../empaquetado/prueba-paquete.sh "provenda_${version}_$(dpkg --print-architecture).deb"
