#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in a folder of its own (a build tree's pg/), reached only through a
# Unix socket inside that folder.
#   cluster.sh start DIR    initdb when DIR has no cluster yet, then start it
#   cluster.sh sample DIR   (re)load the sample database tvxd, and where orafce and pgTAP are
#                           installed the database tvxroutines that holds them
#   cluster.sh stop DIR     stop it
#   cluster.sh uri DIR [DB] print the connection URI of tvxd (or DB) on it
#   cluster.sh status DIR   succeed when it runs
# When run as root the server runs as the system user vyntree-pg, made on first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
port=55432
service_user=vyntree-pg

command=${1:?usage: cluster.sh start|sample|stop|uri|status DIR}
mkdir -p "${2:?usage: cluster.sh start|sample|stop|uri|status DIR}"
dir=$(cd "$2" && pwd)
data=$dir/data
socket=$dir/socket

if [[ $(id -u) -eq 0 ]]; then
  owner=$service_user
else
  owner=$(id -un)
fi

# Runs a command as the cluster's owner. A root shell hands over to vyntree-pg; where that user
# cannot search a folder above DIR, the server keeps only the right to search folders.
as_owner() {
  if [[ $(id -u) -ne 0 ]]; then
    "$@"
  elif runuser -u "$service_user" -- test -x "$dir"; then
    runuser -u "$service_user" -- "$@"
  else
    setpriv --reuid="$service_user" --regid="$service_user" --init-groups \
      --inh-caps=+dac_read_search --ambient-caps=+dac_read_search -- "$@"
  fi
}

ensure_owner() {
  [[ $(id -u) -eq 0 ]] || return 0
  if ! id -u "$service_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$service_user"
  fi
  chown "$service_user:" "$dir"
  chmod 0700 "$dir"
}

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
  # The owner logs in by the operating system's word (root too, as that owner); every other role
  # with its password.
  as_owner tee "$data/pg_hba.conf" >/dev/null <<HBA
local all $owner peer map=cluster
local all all scram-sha-256
HBA
  as_owner tee "$data/pg_ident.conf" >/dev/null <<IDENT
cluster $owner $owner
cluster root $owner
IDENT
}

running() {
  [[ -f $data/postmaster.pid ]] && as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1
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
    if ! running; then
      as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null
    fi
    ;;
  sample) load_sample ;;
  stop)
    if running; then
      as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
    fi
    ;;
  uri) echo "postgresql:///${3:-tvxd}?host=$socket&port=$port" ;;
  status) running ;;
  *) echo "usage: cluster.sh start|sample|stop|uri|status DIR" >&2; exit 2 ;;
esac
