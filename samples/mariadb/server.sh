#!/usr/bin/env bash
# A throwaway MariaDB server in a folder of its own (a build tree's mariadb/), reached only through
# a Unix socket inside that folder (no TCP), and an ODBC driver file of its own for the MariaDB
# ODBC driver, so that nothing outside the folder is read or written.
#   server.sh start DIR    make the data folder when DIR has none yet, then start the server
#   server.sh sample DIR   (re)load the sample: the users HALVO, SCOTT, SYSTEM and O'HARA as databases
#                          with their tables, and PAYROLL as a database of stored routines
#   server.sh stop DIR     stop it
#   server.sh location DIR print the alias location of the sample (an odbc: connection string)
#   server.sh env DIR      print the environment that names the folder's ODBC driver file
#   server.sh status DIR   succeed when it runs
# When run as root the server runs as the system user vyntree-mariadb, made on first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
service_user=vyntree-mariadb
driver=${MARIADB_ODBC_DRIVER:-/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so}

command=${1:?usage: server.sh start|sample|stop|location|env|status DIR}
mkdir -p "${2:?usage: server.sh start|sample|stop|location|env|status DIR}"
dir=$(cd "$2" && pwd)
data=$dir/data
socket=$dir/mysqld.sock

# shellcheck source=../service-user.sh
source "$here/../service-user.sh"

# The driver file the tests and the demo name through ODBCSYSINI and ODBCINSTINI.
write_driver_file() {
  cat >"$dir/odbcinst.ini" <<INI
[MariaDB]
Description = MariaDB Connector/ODBC
Driver = $driver
INI
  chmod 0644 "$dir/odbcinst.ini"
}

init_server() {
  [[ -d $data/mysql ]] && return
  ensure_owner
  # The caller's own operating-system user logs in as the server's root by the socket's word.
  as_owner mariadb-install-db --no-defaults --datadir="$data" --auth-root-authentication-method=socket \
    --auth-root-socket-user="$(id -un)" --skip-test-db >"$dir/install.log" 2>&1 \
    || { cat "$dir/install.log" >&2; exit 1; }
}

running() {
  [[ -S $socket ]] && mariadb-admin --no-defaults -S "$socket" -u root ping >/dev/null 2>&1
}

start_server() {
  # The server's file permissions: the build tree's folder stays the owner's own.
  as_owner setsid mariadbd --no-defaults --datadir="$data" --socket="$socket" --skip-networking \
    --pid-file="$dir/mariadbd.pid" --log-error="$dir/server.log" --innodb-buffer-pool-size=32M \
    --innodb-log-file-size=16M --skip-log-bin --sql-mode=STRICT_ALL_TABLES </dev/null >/dev/null 2>&1 &
  local tries
  for tries in $(seq 1 120); do
    running && return 0
    sleep 0.25
  done
  echo "server.sh: the MariaDB server did not start (see $dir/server.log)" >&2
  exit 1
}

load_sample() {
  local user
  for user in SYSTEM HALVO SCOTT "O'HARA"; do
    export "TVX_PW_${user//\'/}=$(cat "$here/../tvxd/passwords/$user")"
  done
  # The passwords go in as bound text of the session's variables, never into the sample's text.
  {
    printf "SET @pw_system = '%s', @pw_halvo = '%s', @pw_scott = '%s', @pw_ohara = '%s';\n" \
      "$(sql_text "$TVX_PW_SYSTEM")" "$(sql_text "$TVX_PW_HALVO")" "$(sql_text "$TVX_PW_SCOTT")" \
      "$(sql_text "$TVX_PW_OHARA")"
    cat "$here/sample.sql"
  } | mariadb --no-defaults -S "$socket" -u root
}

# A text inside single quotes of MariaDB's SQL: backslashes and quotes doubled.
sql_text() {
  local text=${1//\\/\\\\}
  printf '%s' "${text//\'/\'\'}"
}

case $command in
  start)
    init_server
    write_driver_file
    running || start_server
    ;;
  sample) load_sample ;;
  stop)
    if running; then
      mariadb-admin --no-defaults -S "$socket" -u root shutdown
    fi
    ;;
  location) echo "odbc:Driver=MariaDB;Socket=$socket;Database=HALVO;CHARSET=utf8mb4" ;;
  env) echo "ODBCSYSINI=$dir ODBCINSTINI=odbcinst.ini" ;;
  status) running ;;
  *) echo "usage: server.sh start|sample|stop|location|env|status DIR" >&2; exit 2 ;;
esac
