# Sourced by the throwaway servers' scripts (tvxpg/cluster.sh, mariadb/server.sh) once they have
# set $service_user and $dir: who owns the server, and how a root shell hands its commands over.

if [[ $(id -u) -eq 0 ]]; then
  owner=$service_user
else
  owner=$(id -un)
fi

# Runs a command as the server's owner. A root shell hands over to $service_user; where that user
# cannot search a folder above $dir, the server keeps only the right to search folders.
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

# Makes $service_user on first use and gives it $dir, for a root shell only.
ensure_owner() {
  [[ $(id -u) -eq 0 ]] || return 0
  if ! id -u "$service_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$service_user"
  fi
  chown "$service_user:" "$dir"
  chmod 0700 "$dir"
}
