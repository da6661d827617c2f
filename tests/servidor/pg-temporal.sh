#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests: its own folder, a Unix socket in
# it, no TCP port, no password. As root the server runs as the postgres
# user (initdb refuses root).
#   pg-temporal.sh arranca DIR   prints the libpq connection string
#   pg-temporal.sh para DIR      stops it and deletes DIR
#   pg-temporal.sh prueba DIR FICHERO   for CTest: stops a cluster left in
#                                DIR by a killed run, starts a new one and
#                                writes its connection string into FICHERO
set -euo pipefail
orden=${1:?arranca|para}; dir=${2:?carpeta}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$bin" ] && command -v initdb >/dev/null; then bin=$(dirname "$(command -v initdb)"); fi
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "No se encuentra PostgreSQL (initdb, pg_ctl): instale los paquetes postgresql y libpq-dev (./deps.sh)." >&2
  exit 1
fi
como() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case "$orden" in
arranca)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; chmod a+x "$(dirname "$dir")"; fi
  como "$bin/initdb" -D "$dir/datos" -A trust -U provenda -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  como "$bin/pg_ctl" -D "$dir/datos" -l "$dir/servidor.log" -w \
    -o "-k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off" start >/dev/null
  como "$bin/createdb" -h "$dir" -U provenda provenda
  echo "host=$dir user=provenda dbname=provenda"
  ;;
prueba)
  fichero=${3:?fichero}
  rm -f "$fichero"
  bash "$0" para "$dir"
  bash "$0" arranca "$dir" >"$fichero.tmp"
  mv "$fichero.tmp" "$fichero"
  ;;
para)
  [ -d "$dir/datos" ] && como "$bin/pg_ctl" -D "$dir/datos" -m immediate -w stop >/dev/null || true
  rm -rf "$dir"
  ;;
*) echo "uso: $0 arranca|para DIR" >&2; exit 2 ;;
esac
