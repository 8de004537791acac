#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in a folder of its own (a build tree's pg/), reached only through a
# Unix socket inside that folder.
#   cluster.sh start DIR    initdb when DIR has no cluster yet, then start it
#   cluster.sh sample DIR   (re)load the sample database tvxd, and where orafce and pgTAP are
#                           installed the database tvxroutines that holds them
#   cluster.sh standby DIR  (re)make and start a streaming standby of it (pg_basebackup -R)
#   cluster.sh pooler DIR   (re)start pgbouncer in front of it twice, in transaction mode and in
#                           statement mode, for the sample's users (run it after sample)
#   cluster.sh stop DIR     stop the poolers, the standby and the cluster
#   cluster.sh uri DIR [DB [primary|standby|pooler|statement]]
#                           print the connection URI of tvxd (or DB) on it, its standby, or its
#                           pooler in transaction or in statement mode
#   cluster.sh status DIR   succeed when it runs
# All of them listen on Unix sockets in DIR/socket only. When run as root the servers run as the
# system user vyntree-pg, made on first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
port=55432
standby_port=55433
pooler_port=55434
statement_pooler_port=55435
service_user=vyntree-pg

command=${1:?usage: cluster.sh start|sample|standby|pooler|stop|uri|status DIR}
mkdir -p "${2:?usage: cluster.sh start|sample|standby|pooler|stop|uri|status DIR}"
dir=$(cd "$2" && pwd)
data=$dir/data
standby=$dir/standby
pooler=$dir/pooler
statement_pooler=$dir/statement-pooler
socket=$dir/socket

# shellcheck source=../service-user.sh
source "$here/../service-user.sh"

init_cluster() {
  [[ -f $data/PG_VERSION ]] && return
  ensure_owner
  as_owner "$bin/initdb" -D "$data" -U "$owner" -E UTF8 --locale=C.UTF-8 --auth-local=peer --auth-host=reject \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  as_owner mkdir -p "$socket"
  as_owner tee -a "$data/postgresql.conf" >/dev/null <<CONF
listen_addresses = ''
port = $port
unix_socket_directories = '$socket'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
CONF
}

# The owner logs in by the operating system's word (root too, as that owner), and so does the
# standby's replication; every other role with its password.
write_hba() {
  as_owner tee "$data/pg_hba.conf" >/dev/null <<HBA
local all $owner peer map=cluster
local replication $owner peer map=cluster
local all all scram-sha-256
HBA
  as_owner tee "$data/pg_ident.conf" >/dev/null <<IDENT
cluster $owner $owner
cluster root $owner
IDENT
}

running() {
  local cluster_data=${1:-$data}
  [[ -f $cluster_data/postmaster.pid ]] && as_owner "$bin/pg_ctl" -D "$cluster_data" status >/dev/null 2>&1
}

stop_server() {
  if running "$1"; then
    as_owner "$bin/pg_ctl" -D "$1" -m fast -w stop >/dev/null
  fi
}

# A fresh copy of the cluster that follows it by streaming replication and answers read-only
# sessions (hot standby) on its own port.
start_standby() {
  running || { echo "cluster.sh: the cluster does not run" >&2; exit 1; }
  stop_server "$standby"
  as_owner rm -rf "$standby"
  # A fast checkpoint: the default spreads it over most of checkpoint_timeout (minutes).
  as_owner "$bin/pg_basebackup" -D "$standby" -R -X stream -c fast -h "$socket" -p "$port" -U "$owner" \
    >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
  as_owner tee -a "$standby/postgresql.conf" >/dev/null <<CONF
port = $standby_port
hot_standby = on
CONF
  as_owner "$bin/pg_ctl" -D "$standby" -l "$dir/standby.log" -w -t 60 start >/dev/null
}

# Stops the pgbouncer whose folder is $1.
stop_pooler() {
  [[ -f $1/pgbouncer.pid ]] || return 0
  local pid
  pid=$(cat "$1/pgbouncer.pid")
  if kill "$pid" 2>/dev/null; then
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  fi
  rm -f "$1/pgbouncer.pid"
}

# pgbouncer in pool mode $3 with its files in folder $1, listening on port $2 before the cluster's
# databases, with two server connections a database and user, so that sessions share them. Its
# users and their SCRAM secrets come from the cluster, so that it logs in to the server with each
# client's own key.
start_pooler() {
  local folder=$1 listen_port=$2 mode=$3
  running || { echo "cluster.sh: the cluster does not run" >&2; exit 1; }
  stop_pooler "$folder"
  as_owner mkdir -p "$folder"
  psql_owner -d postgres -At -c "SELECT '\"' || rolname || '\" \"' || rolpassword || '\"' FROM pg_authid
    WHERE rolcanlogin AND rolpassword LIKE 'SCRAM-SHA-256%'" | as_owner tee "$folder/users.txt" >/dev/null
  as_owner chmod 0600 "$folder/users.txt"
  as_owner tee "$folder/pgbouncer.ini" >/dev/null <<INI
[databases]
* = host=$socket port=$port

[pgbouncer]
unix_socket_dir = $socket
unix_socket_mode = 0700
listen_port = $listen_port
auth_type = scram-sha-256
auth_file = $folder/users.txt
pool_mode = $mode
default_pool_size = 2
max_client_conn = 50
logfile = $folder/pgbouncer.log
pidfile = $folder/pgbouncer.pid
INI
  as_owner /usr/sbin/pgbouncer -d -q "$folder/pgbouncer.ini"
  local tries=0
  until [[ -S $socket/.s.PGSQL.$listen_port ]]; do
    (( ++tries < 100 )) || { echo "cluster.sh: pgbouncer did not start" >&2; cat "$folder/pgbouncer.log" >&2; exit 1; }
    sleep 0.1
  done
}

# A server that died (killed, say) can leave its process as a zombie where nothing reaps it; its
# lock file would then keep a new server from starting.
remove_dead_lock() {
  [[ -f $data/postmaster.pid ]] || return 0
  local pid state
  pid=$(head -n 1 "$data/postmaster.pid")
  state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
  if [[ -z $state || $state == Z ]]; then
    rm -f "$data/postmaster.pid"
  fi
}

psql_owner() {
  "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$socket" -p "$port" -U "$owner" "$@"
}

load_sample() {
  local user
  for user in SYSTEM HALVO SCOTT "O'HARA"; do
    export "TVX_PW_${user//\'/}=$(cat "$here/../tvxd/passwords/$user")"
  done
  # The sample's roles go and come again, and HALVO owns tvxroutines.
  psql_owner -d postgres -c 'DROP DATABASE IF EXISTS tvxroutines' >/dev/null
  psql_owner -d postgres -f "$here/tvxd.sql" >/dev/null
  if [[ -f $(extension_dir)/orafce.control && -f $(extension_dir)/pgtap.control ]]; then
    psql_owner -d postgres -f "$here/routines.sql" >/dev/null 2>&1 || {
      echo "cluster.sh: the database tvxroutines did not load" >&2
      exit 1
    }
  fi
}

extension_dir() {
  echo "$("$bin/pg_config" --sharedir 2>/dev/null || echo /usr/share/postgresql/15)/extension"
}

case $command in
  start)
    init_cluster
    remove_dead_lock
    write_hba
    if ! running; then
      as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null
    else
      as_owner "$bin/pg_ctl" -D "$data" reload >/dev/null
    fi
    ;;
  sample) load_sample ;;
  standby) start_standby ;;
  pooler)
    start_pooler "$pooler" "$pooler_port" transaction
    start_pooler "$statement_pooler" "$statement_pooler_port" statement
    ;;
  stop)
    stop_pooler "$pooler"
    stop_pooler "$statement_pooler"
    stop_server "$standby"
    stop_server "$data"
    ;;
  uri)
    case ${4:-primary} in
      primary) uri_port=$port ;;
      standby) uri_port=$standby_port ;;
      pooler) uri_port=$pooler_port ;;
      statement) uri_port=$statement_pooler_port ;;
      *) echo "cluster.sh: no server ${4}" >&2; exit 2 ;;
    esac
    echo "postgresql:///${3:-tvxd}?host=$socket&port=$uri_port"
    ;;
  status) running ;;
  *) echo "usage: cluster.sh start|sample|standby|pooler|stop|uri|status DIR" >&2; exit 2 ;;
esac
