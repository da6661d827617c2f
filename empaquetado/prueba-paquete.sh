#!/usr/bin/env bash
# Checks a built package as a user would get it:
#   empaquetado/prueba-paquete.sh build/provenda_<versión>_amd64.deb
# lintian (no errors), the desktop entry, the AppStream metadata and the man
# pages through their validators; then the package unpacked into a scratch
# folder and run from there with a bare environment (no LD_LIBRARY_PATH, no
# display, HOME a scratch folder): provenda-datos --version, crear, demo and a
# listing, with nothing on stderr; and provenda under Xvfb up to the login.
# Needs lintian, desktop-file-utils, appstream, man-db, xvfb, xauth, xdotool.
set -euo pipefail
FUENTES=$(cd "$(dirname "$0")/.." && pwd)
fallo() { echo "prueba-paquete: $*" >&2; exit 1; }

if [ "${1:-}" != "--login" ]; then
  DEB=$(readlink -f "${1:?Uso: prueba-paquete.sh FICHERO.deb}")
  [ -f "$DEB" ] || fallo "no existe el paquete $DEB"
  TMP=$(mktemp -d)
  trap 'rm -rf "$TMP"' EXIT

  # lintian refuses to run as root unless told; its errors fail the check.
  RAIZ_LINTIAN=(); [ "$(id -u)" -eq 0 ] && RAIZ_LINTIAN=(--allow-root)
  lintian "${RAIZ_LINTIAN[@]}" --fail-on error "$DEB" || fallo "lintian encuentra errores en $DEB"

  dpkg-deb -x "$DEB" "$TMP/raiz"
  R="$TMP/raiz/usr"
  VERSION=$(dpkg-deb -f "$DEB" Version)
  desktop-file-validate "$R"/share/applications/*.desktop || fallo "entrada .desktop no válida"
  # The metadata, and with it the desktop entry and icon it names.
  appstreamcli validate-tree --no-net "$TMP/raiz" >"$TMP/appstream" \
    || { cat "$TMP/appstream"; fallo "metadatos AppStream no válidos"; }
  for pagina in "$R"/share/man/man1/provenda.1.gz "$R"/share/man/man1/provenda-datos.1.gz; do
    avisos=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$pagina" 2>&1 >/dev/null) || fallo "man no lee $pagina"
    [ -z "$avisos" ] || fallo "avisos de man en $pagina: $avisos"
  done
  for f in bin/provenda bin/provenda-datos libexec/provenda/provenda-grafico libexec/provenda/provenda-graficos.so libexec/provenda/provenda-envio.so share/provenda/ayuda/index.html share/provenda/traducciones/qtbase_es.qm \
      share/icons/hicolor/scalable/apps/provenda.svg share/icons/hicolor/48x48/apps/provenda.png \
      share/doc/provenda/copyright share/doc/provenda/changelog.gz; do
    [ -e "$R/$f" ] || fallo "falta usr/$f en el paquete"
  done
  if objdump -p "$R/bin/provenda-datos" | grep -q 'NEEDED.*Qt6\(Widgets\|PrintSupport\)'; then
    fallo "provenda-datos enlaza Qt Widgets"
  fi
  # Qt Charts is mapped only when "Gráficos" is opened, from the module the
  # package installs; the installed program finds it and binds all of it.
  if objdump -p "$R/bin/provenda" | grep -q 'NEEDED.*Qt6Charts'; then
    fallo "provenda enlaza Qt Charts al arrancar"
  fi
  # Qt Network likewise, only when records are first sent (either program).
  for programa in provenda provenda-datos; do
    if objdump -p "$R/bin/$programa" | grep -q 'NEEDED.*Qt6Network'; then
      fallo "$programa enlaza Qt Network al arrancar"
    fi
  done

  # The data tool as cron runs it: no display, no session, no library path.
  mkdir -p "$TMP/casa"
  limpio=(env -i PATH=/usr/bin:/bin HOME="$TMP/casa" LANG=C.UTF-8)
  salida=$("${limpio[@]}" "$R/bin/provenda-datos" --version 2>"$TMP/err")
  [ "$salida" = "provenda-datos (Provenda) $VERSION" ] || fallo "provenda-datos --version dice «$salida»"
  "${limpio[@]}" "$R/bin/provenda" --comprobar-graficos 2>"$TMP/err" \
    || fallo "provenda no carga la ventana de gráficos: $(cat "$TMP/err")"
  "${limpio[@]}" "$R/bin/provenda" --comprobar-envio 2>"$TMP/err" \
    || fallo "provenda no carga el envío del registro: $(cat "$TMP/err")"
  "${limpio[@]}" "$R/bin/provenda-datos" crear "$TMP/datos" >/dev/null 2>>"$TMP/err" || fallo "crear falla: $(cat "$TMP/err")"
  "${limpio[@]}" "$R/bin/provenda-datos" demo "$TMP/datos" >/dev/null 2>>"$TMP/err" || fallo "demo falla: $(cat "$TMP/err")"
  "${limpio[@]}" "$R/bin/provenda-datos" listado "$TMP/datos" --empresa 1 --modo ventas --pdf - \
    2>>"$TMP/err" >"$TMP/ventas.pdf" || fallo "listado falla: $(cat "$TMP/err")"
  # The listing's summary went to stderr (stdout held the PDF): only that is allowed there.
  grep -v -e '^LISTADO DE VENTAS' -e ' registros, ' -e '(salida estándar)' "$TMP/err" >"$TMP/err-otros" || true
  [ ! -s "$TMP/err-otros" ] || fallo "provenda-datos escribe en stderr sin pantalla: $(cat "$TMP/err-otros")"
  [ "$(head -c 5 "$TMP/ventas.pdf")" = "%PDF-" ] || fallo "el listado en la salida estándar no es un PDF"
  # A spreadsheet: its library is loaded when the first one is written.
  "${limpio[@]}" "$R/bin/provenda-datos" listado "$TMP/datos" --empresa 1 --modo ventas --xlsx "$TMP/ventas.xlsx" \
    >/dev/null 2>>"$TMP/err" || fallo "listado en XLSX falla: $(cat "$TMP/err")"
  [ "$(head -c 2 "$TMP/ventas.xlsx")" = "PK" ] || fallo "el listado en XLSX no es un libro de hoja de cálculo"
  # A chart, drawn by the private helper the package puts in libexec.
  "${limpio[@]}" "$R/bin/provenda-datos" grafico "$TMP/datos" --empresa 1 --tipo ventas \
    --desde "$(date -d '-11 months' +01/%m/%Y)" --hasta "$(date +%d/%m/%Y)" --png "$TMP/ventas.png" \
    >/dev/null 2>>"$TMP/err" || fallo "grafico falla: $(cat "$TMP/err")"

  # The program itself, started by the menu entry's command, under a virtual
  # screen, up to the login.
  ORDEN=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$R"/share/applications/*.desktop)
  [ -x "$R/bin/$ORDEN" ] || fallo "la orden de la entrada de menú ($ORDEN) no está en bin/"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --login "$R/bin/$ORDEN" "$TMP/casa" "$TMP/datos" \
    || fallo "provenda no llega a la ventana de entrada"
  echo "prueba-paquete: $(basename "$DEB") correcto."
  exit 0
fi

# --login PROVENDA HOME DATOS (inside xvfb-run)
PROGRAMA=$2 CASA=$3 DATOS=$4
ASISTENTE="$FUENTES/tests/app/asistente-xvfb.sh"
if [ -f "$ASISTENTE" ]; then
  # A first start with nothing configured: the assistant leads to the login.
  exec env -u LD_LIBRARY_PATH -u PROVENDA_HOME HOME="$CASA" bash "$ASISTENTE" "$PROGRAMA" "$CASA"
fi
env -i PATH=/usr/bin:/bin HOME="$CASA" LANG=C.UTF-8 DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
  PROVENDA_HOME="$DATOS" "$PROGRAMA" >"$CASA/provenda.out" 2>&1 &
PID=$!
if ! timeout 60 xdotool search --sync --onlyvisible --name "Selección de usuario" >/dev/null; then
  kill "$PID" 2>/dev/null || true
  cat "$CASA/provenda.out" >&2
  exit 1
fi
kill "$PID"
wait "$PID" 2>/dev/null || true
