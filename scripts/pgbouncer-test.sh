#!/usr/bin/env bash
# A throwaway PgBouncer in front of the throwaway PostgreSQL server of scripts/pg-test-server.sh,
# for the production store's scale benchmark.
#   bash scripts/pgbouncer-test.sh start DIR PG_DIR [N]  start it, describe it in DIR
#   bash scripts/pgbouncer-test.sh warm DIR              wait until its clients' pool is full
#   bash scripts/pgbouncer-test.sh stop DIR              stop it and remove its files
#
# Transaction pooling, at most N (default 20) server connections to the database, room for
# 1,100 clients. As a pooler that has been serving a factory for hours, it keeps its N server
# connections open (min_pool_size) rather than opening them in the middle of a burst of
# transactions: it opens them once clients are connected, and `warm` waits for that (up to 30 s).
# Each client and each server connection is an open file: its limit is raised above the usual
# 1,024, which 1,000 clients and 20 server connections would exceed.
# It listens on 127.0.0.1 only, on a free TCP port; its clients log in without a password
# (auth_type any) and it logs in to the server as PG_DIR's role, with the password from PG_DIR's
# password file, which only its own configuration holds (in a folder of its own, named in
# DIR/bouncer). DIR receives conninfo, a libpq connection string for the pooled database
# "morlind". PgBouncer refuses to run as root: run as
# root, it runs as the user "nobody" (PGBOUNCER_TEST_USER names another).
# Debian installs pgbouncer and runuser in /usr/sbin, which an ordinary user's PATH does not
# hold: both are run by that path (PGBOUNCER names another pgbouncer).
set -euo pipefail

pgbouncer="${PGBOUNCER:-/usr/sbin/pgbouncer}"

usage() {
  sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

(($# >= 2)) || usage
command="$1"
dir="$2"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(/usr/sbin/runuser -u "${PGBOUNCER_TEST_USER:-nobody}" --)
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
  rm -f "$dir/bouncer" "$dir/conninfo" "$dir/servers"
}

# Server connections open (idle, in use or being tested) in the pool of the database
# "morlind", from PgBouncer's console (the psql of PG_BINDIR, as in scripts/pg-test-server.sh).
open_servers() {
  local console
  console="$(sed 's/dbname=morlind/dbname=pgbouncer/' "$dir/conninfo") connect_timeout=2"
  "${PG_BINDIR:-/usr/lib/postgresql/15/bin}/psql" "$console" -A -F ' ' -c 'SHOW POOLS' 2>/dev/null |
    awk 'NR == 1 { for (i = 1; i <= NF; ++i) at[$i] = i }
         $1 == "morlind" { open = $at["sv_active"] + $at["sv_idle"] + $at["sv_used"]
                           print open + $at["sv_tested"] }'
}

warm_pool() {
  local servers open
  servers="$(cat "$dir/servers")"
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    open="$(open_servers || true)"
    if [ "${open:-0}" -ge "$servers" ]; then
      echo "PgBouncer holds $open server connections"
      return
    fi
    sleep 0.1
  done
  echo "pgbouncer-test: PgBouncer opened ${open:-0} of $servers server connections in 30 s" >&2
  exit 1
}

start_bouncer() {
  local pg_dir="$1" servers="$2" max_clients=1100 port pg_host pg_port pg_db pg_role password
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
min_pool_size = $servers
max_db_connections = $servers
max_client_conn = $max_clients
stats_users = $pg_role
listen_backlog = 1024
logfile = $bouncer/pgbouncer.log
pidfile = $bouncer/pgbouncer.pid
INI
  )
  if ((${#as_user[@]})); then
    chown -R "${PGBOUNCER_TEST_USER:-nobody}" "$bouncer"
  fi
  # A file for each client and server connection, and a few of its own, raised in PgBouncer's
  # own shell (runuser's login session would set the usual limit again).
  # shellcheck disable=SC2016 # expanded by that shell, from its arguments
  local run='if (($(ulimit -Sn) < $1)); then ulimit -Sn "$1" || ulimit -Sn "$(ulimit -Hn)"; fi
    exec "$3" -d "$2"'
  if [ ! -x "$pgbouncer" ]; then
    echo "pgbouncer-test: $pgbouncer is not there (Debian's package pgbouncer installs it)" >&2
    exit 1
  fi
  if ! "${as_user[@]}" bash -c "$run" pgbouncer "$((max_clients + servers + 64))" \
    "$bouncer/pgbouncer.ini" "$pgbouncer" >"$bouncer/start.log" 2>&1; then
    cat "$bouncer/start.log" "$bouncer/pgbouncer.log" >&2 2>/dev/null || true
    echo "pgbouncer-test: PgBouncer did not start" >&2
    exit 1
  fi
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.1)" 2>/dev/null && break
    sleep 0.1
  done
  echo "host=127.0.0.1 port=$port dbname=morlind user=$pg_role" >"$dir/conninfo"
  echo "$servers" >"$dir/servers"
  echo "PgBouncer on 127.0.0.1:$port, transaction pooling, $servers server connections"
}

case "$command" in
  start)
    (($# == 3 || $# == 4)) || usage
    start_bouncer "$3" "${4:-20}"
    ;;
  warm) warm_pool ;;
  stop) stop_bouncer ;;
  *) usage ;;
esac
