#!/usr/bin/env bash
# A throwaway PgBouncer in front of the throwaway PostgreSQL server of scripts/pg-test-server.sh,
# for the production store's scale benchmark.
#   bash scripts/pgbouncer-test.sh start DIR PG_DIR [N]  start it, describe it in DIR
#   bash scripts/pgbouncer-test.sh stop DIR              stop it and remove its files
#
# Transaction pooling, at most N (default 20) server connections to the database, room for
# 1,100 clients.
# It listens on 127.0.0.1 only, on a free TCP port; its clients log in without a password
# (auth_type any) and it logs in to the server as PG_DIR's role, with the password from PG_DIR's
# password file, which only its own configuration holds (in a folder of its own, named in
# DIR/bouncer). DIR receives conninfo, a libpq connection string for the pooled database
# "morlind". PgBouncer refuses to run as root: run as
# root, it runs as the user "nobody" (PGBOUNCER_TEST_USER names another).
set -euo pipefail

usage() {
  sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

(($# >= 2)) || usage
command="$1"
dir="$2"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(runuser -u "${PGBOUNCER_TEST_USER:-nobody}" --)
fi

# The nearest folder at or above $1 that PgBouncer's user may create folders in.
user_parent() {
  local folder="$1"
  while [ "$folder" != / ]; do
    if "${as_user[@]}" test -d "$folder" -a -w "$folder" -a -x "$folder" 2>/dev/null; then
      echo "$folder"
      return
    fi
    folder="$(dirname "$folder")"
  done
  echo /tmp
}

stop_bouncer() {
  [ -f "$dir/bouncer" ] || return 0
  local bouncer
  bouncer="$(cat "$dir/bouncer")"
  if [ -f "$bouncer/pgbouncer.pid" ]; then
    kill "$(cat "$bouncer/pgbouncer.pid")" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -f "$bouncer/pgbouncer.pid" ] || break
      sleep 0.1
    done
  fi
  rm -rf "$bouncer"
  rm -f "$dir/bouncer" "$dir/conninfo"
}

start_bouncer() {
  local pg_dir="$1" servers="$2" port pg_host pg_port pg_db pg_role password
  mkdir -p "$dir"
  stop_bouncer
  # The server's connection string: host=... port=... dbname=... user=...
  read -r pg_host pg_port pg_db pg_role < <(sed -E 's/(host|port|dbname|user)=//g' "$pg_dir/conninfo")
  password="$(cut -d: -f5- "$pg_dir/pgpass")"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  local bouncer
  bouncer="$(mktemp -d "$(user_parent "$(realpath "${TMPDIR:-/tmp}")")/morlind-pgbouncer.XXXXXX")"
  echo "$bouncer" >"$dir/bouncer"
  (
    umask 077
    cat >"$bouncer/pgbouncer.ini" <<INI
[databases]
morlind = host=$pg_host port=$pg_port dbname=$pg_db user=$pg_role password=$password

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = any
pool_mode = transaction
default_pool_size = $servers
max_db_connections = $servers
max_client_conn = 1100
listen_backlog = 1024
logfile = $bouncer/pgbouncer.log
pidfile = $bouncer/pgbouncer.pid
INI
  )
  if ((${#as_user[@]})); then
    chown -R "${PGBOUNCER_TEST_USER:-nobody}" "$bouncer"
  fi
  if ! "${as_user[@]}" pgbouncer -d "$bouncer/pgbouncer.ini" >"$bouncer/start.log" 2>&1; then
    cat "$bouncer/start.log" "$bouncer/pgbouncer.log" >&2 2>/dev/null || true
    echo "pgbouncer-test: PgBouncer did not start" >&2
    exit 1
  fi
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.1)" 2>/dev/null && break
    sleep 0.1
  done
  echo "host=127.0.0.1 port=$port dbname=morlind user=$pg_role" >"$dir/conninfo"
  echo "PgBouncer on 127.0.0.1:$port, transaction pooling, $servers server connections"
}

case "$command" in
  start)
    (($# == 3 || $# == 4)) || usage
    start_bouncer "$3" "${4:-20}"
    ;;
  stop) stop_bouncer ;;
  *) usage ;;
esac
