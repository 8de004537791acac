#!/usr/bin/env bash
# Runs a vynhost script against the MariaDB server that ./run test started (TVX_MARIADB_SERVER),
# with an alias file of its own naming the sample tvxmaria and the server's own ODBC driver file.
# Without a server it skips (77), except in CI, where the server must run.
#   with_mariadb.sh VYNHOST SCRIPT [ARG...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server=$here/../../../../samples/mariadb/server.sh
host=${1:?usage: with_mariadb.sh VYNHOST SCRIPT [ARG...]}
script=${2:?usage: with_mariadb.sh VYNHOST SCRIPT [ARG...]}
shift 2
if [[ -z ${TVX_MARIADB_SERVER:-} ]] || ! "$server" status "$TVX_MARIADB_SERVER"; then
  if [[ -n ${CI:-} ]]; then
    echo "CI: no MariaDB server is running (TVX_MARIADB_SERVER), and CI must run these tests" >&2
    exit 1
  fi
  echo "MariaDB tests skipped: no server running (./run test starts one where mariadb-server is installed)"
  exit 77
fi
aliases=$(mktemp -d)
trap 'rm -rf "$aliases"' EXIT
echo "tvxmaria = $("$server" location "$TVX_MARIADB_SERVER")" >"$aliases/aliases"
export TVX_ALIASES=$aliases/aliases VYN_SAMPLE_ALIAS=tvxmaria
export ODBCSYSINI=$TVX_MARIADB_SERVER ODBCINSTINI=odbcinst.ini
"$host" "$here/$script.lua" "$@"
