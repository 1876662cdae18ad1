#!/usr/bin/env bash
# A throwaway PostgreSQL server for the production store's tests and benchmark.
#   bash scripts/pg-test-server.sh start DIR     start a fresh server, describe it in DIR
#   bash scripts/pg-test-server.sh restart DIR   pg_ctl restart -m fast (connections are cut)
#   bash scripts/pg-test-server.sh crash DIR     stop -m immediate, then start: crash recovery
#   bash scripts/pg-test-server.sh halt DIR      stop -m fast, keeping the data (a closed server)
#   bash scripts/pg-test-server.sh resume DIR    start a halted server again
#   bash scripts/pg-test-server.sh stop DIR      stop the server and remove its files
#
# The server listens on 127.0.0.1 only, on a free TCP port, with scram-sha-256 password
# authentication, and has one role and one database for the tests (both "morlind_test"; the
# role may create schemas there). DIR receives:
#   conninfo   a libpq connection string for that database (no password in it)
#   pgpass     the role's password, as a libpq password file (point PGPASSFILE at it)
#   cluster    the path of the server's data folder
# The data folder is a fresh folder under $TMPDIR (else /tmp), so the disk the tests or the
# benchmark run on is the disk the server syncs to. initdb and the server refuse to run as root:
# run as root, they run as the user "nobody" (PG_TEST_SERVER_USER names another), and the data
# folder goes to the nearest folder at or above $TMPDIR that this user may write into.
# PG_BINDIR names the server's programs (default: the PostgreSQL 15 of Debian 12).
set -euo pipefail

bindir="${PG_BINDIR:-/usr/lib/postgresql/15/bin}"
role=morlind_test
database=morlind_test

usage() {
  sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

(($# == 2)) || usage
command="$1"
dir="$2"

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(/usr/sbin/runuser -u "${PG_TEST_SERVER_USER:-nobody}" --)
fi

# The nearest folder at or above $1 that the server's user may create folders in.
server_parent() {
  local folder="$1"
  while [ "$folder" != / ]; do
    if "${as_server[@]}" test -d "$folder" -a -w "$folder" -a -x "$folder" 2>/dev/null; then
      echo "$folder"
      return
    fi
    folder="$(dirname "$folder")"
  done
  echo /tmp
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

pg_ctl_as_server() {
  "${as_server[@]}" "$bindir/pg_ctl" -D "$(cat "$dir/cluster")/data" -l "$(cat "$dir/cluster")/log" "$@"
}

stop_server() {
  [ -f "$dir/cluster" ] || return 0
  local cluster
  cluster="$(cat "$dir/cluster")"
  if [ -d "$cluster/data" ]; then
    pg_ctl_as_server stop -m immediate -w >/dev/null 2>&1 || true
  fi
  rm -rf "$cluster"
  rm -f "$dir/cluster" "$dir/conninfo" "$dir/pgpass"
}

start_server() {
  mkdir -p "$dir"
  stop_server  # a server left behind by an interrupted run
  local parent cluster port password
  parent="$(server_parent "$(realpath "${TMPDIR:-/tmp}")")"
  cluster="$(mktemp -d "$parent/morlind-pg.XXXXXX")"
  echo "$cluster" >"$dir/cluster"
  if ((${#as_server[@]})); then
    chown "${PG_TEST_SERVER_USER:-nobody}" "$cluster"
  fi
  password="$(python3 -c 'import secrets; print(secrets.token_hex(16))')"
  # initdb reads the superuser's password from a file; the role for the tests gets its own.
  "${as_server[@]}" "$bindir/initdb" --no-sync -D "$cluster/data" -U postgres --auth-local=trust \
    --auth-host=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || {
    cat "$cluster/initdb.log" >&2
    echo "pg-test-server: initdb failed in $cluster" >&2
    exit 1
  }
  port="$(free_port)"
  "${as_server[@]}" tee -a "$cluster/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$cluster'
max_connections = 60
shared_buffers = 32MB
password_encryption = 'scram-sha-256'
EOF
  if ! pg_ctl_as_server start -w -t 60 >/dev/null; then
    cat "$cluster/log" >&2
    echo "pg-test-server: the server in $cluster did not start" >&2
    exit 1
  fi
  # Over the server's own socket (trust): the role and database the tests use.
  "${as_server[@]}" "$bindir/psql" -h "$cluster" -p "$port" -U postgres -d postgres -q \
    -v ON_ERROR_STOP=1 -v role="$role" -v database="$database" -v password="$password" <<'EOF'
CREATE ROLE :"role" LOGIN PASSWORD :'password';
CREATE DATABASE :"database" OWNER :"role";
EOF
  (
    umask 077
    echo "127.0.0.1:$port:$database:$role:$password" >"$dir/pgpass"
  )
  echo "host=127.0.0.1 port=$port dbname=$database user=$role" >"$dir/conninfo"
  echo "PostgreSQL test server on 127.0.0.1:$port, data in $cluster"
}

case "$command" in
  start) start_server ;;
  restart) pg_ctl_as_server restart -m fast -w -t 60 >/dev/null ;;
  crash)
    pg_ctl_as_server stop -m immediate -w >/dev/null
    pg_ctl_as_server start -w -t 60 >/dev/null
    ;;
  halt) pg_ctl_as_server stop -m fast -w >/dev/null ;;
  resume) pg_ctl_as_server start -w -t 60 >/dev/null ;;
  stop) stop_server ;;
  *) usage ;;
esac
