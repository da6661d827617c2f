#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Provenda.
set -euo pipefail
PAQUETES=(g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  qt6-image-formats-plugins libsqlite3-dev libjpeg-dev libsodium-dev libxlsxwriter-dev unzip
  fonts-dejavu-core fonts-liberation qt6-translations-l10n libxcb1-dev xvfb xauth imagemagick poppler-utils openbox xdotool)
PAQUETES+=(qt6-gtk-platformtheme)  # tests/capturas/recorrido.sh: the desktop's light, dark and large-font looks
PAQUETES+=(libicu-dev)  # the Spanish sort keys of text columns
PAQUETES+=(sqlite3)  # tests/engine: the stock shell opens, sorts, changes and checks the table files
PAQUETES+=(qt6-charts-dev libqt6opengl6-dev)  # the window "Gráficos" and provenda-datos grafico
PAQUETES+=(python3-stdnum)  # tests only: the reference for the tax identifier checks
PAQUETES+=(libqrencode-dev zbar-tools)  # the invoice QR; zbarimg reads it back in the tests
PAQUETES+=(postgresql libpq-dev)  # the server mode (libpq) and its tests' throwaway cluster
PAQUETES+=(libxml2-utils openssl python3)  # tests/registro: xmllint, test certificates, the stand-in service
# The Debian package and its checks: icon bitmaps, library dependencies, validators.
PAQUETES+=(librsvg2-bin dpkg-dev lintian desktop-file-utils appstream man-db)
faltan=()
for p in "${PAQUETES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
  echo "Instalando: ${faltan[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi
