#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster for the tests, on 127.0.0.1 with fsync off.
#   pg_cluster.sh start|stop|restart|clone|unclone STATE_DIR
# The cluster lives in a private folder of its own in memory (/dev/shm, where there is room) or
# under the temporary folder, which the server's account can enter wherever the checkout is (a
# checkout in a home folder of mode 700 included).
# STATE_DIR (in the build folder) gets "server" (host:port:user:password, for the tests) and
# "cluster" (where the cluster is, for stop). As root the server runs as the postgres user.
# clone: a physical copy of the running cluster (pg_basebackup), started on a port of its own
# inside the cluster's folder, as a cluster copied whole is: the same system identifier, the same
# databases. Prints its port. unclone stops it and removes it; stop does as well. Its WAL is
# streamed while the files are copied: the other tests' writes would recycle it meanwhile.
set -euo pipefail
cmd=$1
state=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
root=0
[ "$(id -u)" -eq 0 ] && root=1
as_owner() {
  if [ $root -eq 1 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
# Stops the cluster an earlier start left (a run that was interrupted before its stop) and
# removes its folder.
stop_previous() {
  local dir
  [ -f "$state/cluster" ] || return 0
  dir=$(cat "$state/cluster")
  case $dir in */pactora-pg.*) ;; *) rm -f "$state/cluster"; return 0 ;; esac
  stop_clone "$dir"
  if [ -f "$dir/data/postmaster.pid" ] && [ -n "$bindir" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m "${1:-immediate}" -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  rm -f "$state/cluster"
}
stop_clone() {
  if [ -f "$1/clone/data/postmaster.pid" ] && [ -n "$bindir" ]; then
    as_owner "$bindir/pg_ctl" -D "$1/clone/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$1/clone"
}
# Starts the server of DATA on PORT, its socket in SOCKETS, at most MAX connections; its log beside DATA.
# Its zone is UTC whatever the machine's, as a company's server is often left: the desk's own zone
# is the program's to set.
# With PACTORA_PG_CALLGRIND set the server runs under valgrind's callgrind, so that a counted bench
# counts the server's side too: a backend's counts start again where it runs pg_conf_load_time()
# and are written beside the cluster's folder (callgrind.out.PID.N) where it runs
# pg_postmaster_start_time(). A forked backend cannot be reached by callgrind_control, hence the
# two functions as marks.
start_server() {
  local data=$1 port=$2 sockets=$3 max=$4
  local opts="-c listen_addresses=127.0.0.1 -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c unix_socket_directories=$sockets -c max_connections=$max -c max_wal_size=256MB -c TimeZone=UTC -c log_timezone=UTC"
  if [ -n "${PACTORA_PG_CALLGRIND:-}" ]; then
    # valgrind's own files in a folder the server's account can write. A parallel worker's
    # instructions are not its backend's, and how much of a statement the workers take depends on
    # the load: counted, every statement runs in its own backend.
    # shellcheck disable=SC2086
    as_owner env TMPDIR=/tmp setsid valgrind --tool=callgrind -q --vgdb=no --zero-before=pg_conf_load_time \
      --dump-before=pg_postmaster_start_time --callgrind-out-file="$data/../callgrind.out.%p" \
      "$bindir/postgres" -D "$data" $opts -c max_parallel_workers_per_gather=0 \
      >>"$data/../server.log" 2>&1 </dev/null &
    local server=$!
    for _ in $(seq 1 600); do
      "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" && return 0
      kill -0 "$server" 2>/dev/null || break
      sleep 0.5
    done
    cat "$data/../server.log" >&2 || true
    exit 1
  fi
  if ! as_owner "$bindir/pg_ctl" -D "$data" -l "$data/../server.log" -w -t 60 -o "$opts" start >/dev/null; then
    cat "$data/../server.log" >&2 || true
    exit 1
  fi
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null || echo "$1"
}
case $cmd in
start)
  mkdir -p "$state"
  rm -f "$state/server"
  if [ -n "${PACTORA_TEST_PG:-}" ]; then (umask 077; echo "$PACTORA_TEST_PG" > "$state/server"); exit 0; fi
  [ -n "$bindir" ] || { echo "pg_cluster: no PostgreSQL server installed" >&2; exit 1; }
  stop_previous immediate
  base=${TMPDIR:-/tmp}
  # in memory where there is room: a database created and dropped per test case then costs little
  # on a busy disk (each drop waits for a checkpoint and unlinks its files)
  if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -gt 2097152 ]; then
    base=/dev/shm
  fi
  # the server's account must be able to reach the folder
  if [ $root -eq 1 ] && ! runuser -u postgres -- test -x "$base"; then base=/tmp; fi
  dir=$(mktemp -d "$base/pactora-pg.XXXXXX")
  echo "$dir" > "$state/cluster"
  [ $root -eq 1 ] && chown postgres "$dir"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  (umask 077; printf '%s\n' "$password" > "$dir/pwfile")
  [ $root -eq 1 ] && chown postgres "$dir/pwfile"
  if ! as_owner "$bindir/initdb" -D "$dir/data" -U pactora --pwfile="$dir/pwfile" -E UTF8 --locale=C.UTF-8 \
      --auth-host=scram-sha-256 --auth-local=scram-sha-256 >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
  fi
  port=$(free_port 55432)
  start_server "$dir/data" "$port" "$dir" 200
  (umask 077; echo "127.0.0.1:$port:pactora:$password" > "$state/server")
  ;;
stop)
  stop_previous fast
  ;;
restart)
  # the same cluster and port again (with PACTORA_PG_CALLGRIND: counted, its data made uncounted)
  [ -f "$state/cluster" ] && [ -f "$state/server" ] || { echo "pg_cluster: no cluster of our own to restart" >&2; exit 1; }
  dir=$(cat "$state/cluster")
  IFS=: read -r _ port _ _ < "$state/server"
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  start_server "$dir/data" "$port" "$dir" 200
  ;;
clone)
  [ -f "$state/cluster" ] && [ -f "$state/server" ] || { echo "pg_cluster: no cluster of our own to copy" >&2; exit 1; }
  dir=$(cat "$state/cluster")
  IFS=: read -r _ port _ password < "$state/server"
  stop_clone "$dir"
  as_owner mkdir -m 700 "$dir/clone"
  # The other tests write all the while: the copy's WAL is held from before its checkpoint by a
  # slot of its own (the temporary one pg_basebackup makes comes after it, and a busy server may
  # have recycled that WAL by then). A copy cut off on its way is made again.
  sql() {
    as_owner env PGPASSWORD="$password" "$bindir/psql" -X -q -At -h 127.0.0.1 -p "$port" -U pactora -d postgres \
      -v ON_ERROR_STOP=1 -c "$1" >/dev/null
  }
  slot=pactora_clone
  sql "SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots WHERE slot_name = '$slot'"
  sql "SELECT pg_create_physical_replication_slot('$slot', true)"
  copied=0
  for attempt in 1 2 3; do
    if as_owner env PGPASSWORD="$password" "$bindir/pg_basebackup" -h 127.0.0.1 -p "$port" -U pactora \
        -D "$dir/clone/data" -X stream -S "$slot" -c fast >"$dir/clone/backup.log" 2>&1; then
      copied=1
      break
    fi
    as_owner rm -rf "$dir/clone/data"
    sleep "$attempt"
  done
  sql "SELECT pg_drop_replication_slot('$slot')"
  if [ $copied -eq 0 ]; then
    cat "$dir/clone/backup.log" >&2
    exit 1
  fi
  cport=$(free_port 55433)
  start_server "$dir/clone/data" "$cport" "$dir/clone" 20
  echo "$cport"
  ;;
unclone)
  [ -f "$state/cluster" ] && stop_clone "$(cat "$state/cluster")"
  ;;
esac
