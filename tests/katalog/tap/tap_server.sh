#!/usr/bin/env bash
# A real TAP service for the converter's tests: GAVO DaCHS on a PostgreSQL
# cluster of its own, both under DIR, serving a small table with the Gaia
# archive's schema and table name (gaiadr3.gaia_source) on a free loopback
# port.
#
#   tap_server.sh start DIR   sets it up and starts it; writes DIR/url (the
#                             TAP address) and DIR/gaia_source.csv (the rows
#                             served), DIR/sock is the cluster's socket
#                             directory; prints how long it took
#   tap_server.sh stop DIR    stops both and removes DIR
#
# The cluster listens on a Unix socket only (no TCP port), DaCHS on
# 127.0.0.1 only. Every step is time-bound; a failing start stops what it
# started; a watchdog stops both after 15 minutes (TALVEX_TAP_LIFETIME seconds)
# should stop never come.
# Needs root (PostgreSQL runs as the user postgres) and the Debian packages
# gavodachs2-server and postgresql (scripts/deps.sh installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
dir=${2:-}
rows=${TALVEX_TAP_ROWS:-3000}
lifetime=${TALVEX_TAP_LIFETIME:-900}  # seconds until the watchdog stops it

die() {
    echo "tap_server.sh: $*" >&2
    exit 1
}

[ -n "$dir" ] || die "usage: tap_server.sh start|stop DIR"
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac

pg_bin() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$bin" ] || die "PostgreSQL is not installed (scripts/deps.sh installs it)"
    echo "$bin"
}

as_postgres() { runuser -u postgres -- "$@"; }

stop() {
    [ -d "$dir" ] || return 0
    local run
    run=$(cat "$dir/runtime" 2>/dev/null || true)
    case $run in /tmp/talvex-tap.*) ;; *) rm -rf "$dir"; return 0 ;; esac
    if [ -f "$run/watchdog.pid" ]; then
        # The watchdog and its sleep: a process group of their own (setsid).
        kill -TERM -- "-$(cat "$run/watchdog.pid")" 2>/dev/null || true
    fi
    if [ -f "$run/dachs.pid" ]; then
        # DaCHS leads a process group of its own (setsid), with the workers
        # of its asynchronous jobs.
        local pid
        pid=$(cat "$run/dachs.pid")
        kill -TERM -- "-$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 -- "-$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    if [ -f "$run/pg/postmaster.pid" ]; then
        timeout 60 runuser -u postgres -- "$(pg_bin)/pg_ctl" -D "$run/pg" -m fast -w -t 30 stop \
            >/dev/null 2>&1 || true
    fi
    rm -rf "$run" "$dir"
}

free_port() {
    /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Polls until the command succeeds, for at most seconds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

table_answers() {
    curl -sf --max-time 10 "$1/sync" -d REQUEST=doQuery -d LANG=ADQL -d FORMAT=csv \
        --data-urlencode "QUERY=SELECT COUNT(*) AS n FROM gaiadr3.gaia_source" |
        tr -d "\r" | grep -qx "$rows"
}

start() {
    [ "$(id -u)" -eq 0 ] || die "needs root (PostgreSQL runs as the user postgres)"
    command -v dachs >/dev/null || die "DaCHS is not installed (scripts/deps.sh installs gavodachs2-server)"
    local bin began=$SECONDS
    bin=$(pg_bin)
    stop
    # The cluster's and DaCHS' files lie in /tmp, which the user postgres
    # can reach (a build tree may lie where it cannot) and where a socket's
    # path stays short; DIR tells where.
    mkdir -p "$dir"
    run=$(mktemp -d /tmp/talvex-tap.XXXXXX)  # global: the trap below needs it
    echo "$run" >"$dir/runtime"
    trap 'status=$?; [ $status -eq 0 ] || { echo "tap_server.sh: start failed; logs:" >&2;
          tail -n 20 "$run"/*.log "$run"/gavo/logs/* 2>/dev/null >&2 || true; stop; }' EXIT
    mkdir -p "$run/pg" "$run/sock"
    chmod 755 "$run"
    chown postgres "$run/pg" "$run/sock"

    # The database: a cluster of its own, reached through its socket only.
    timeout 60 runuser -u postgres -- "$bin/initdb" -D "$run/pg" -A trust -E UTF8 --no-sync \
        >"$run/initdb.log" 2>&1
    timeout 60 runuser -u postgres -- "$bin/pg_ctl" -D "$run/pg" -l "$run/sock/postgres.log" -w -t 30 \
        -o "-c listen_addresses='' -c unix_socket_directories=$run/sock -c fsync=off \
        -c statement_timeout=300s -c client_connection_check_interval=1s" start \
        >"$run/pg_ctl.log" 2>&1
    timeout 30 runuser -u postgres -- createdb -h "$run/sock" --encoding=UTF-8 --template template0 gavo

    # DaCHS: its settings, its file tree and its tables in that database.
    local port
    port=$(free_port)
    export GAVOSETTINGS=$run/gavo.rc
    cat >"$GAVOSETTINGS" <<EOF
[general]
rootDir: $run/gavo
[web]
bindAddress: 127.0.0.1
serverPort: $port
serverURL: http://127.0.0.1:$port
[async]
maxTAPRunning: 32
maxUserUWSRunningDefault: 32
EOF
    timeout 120 dachs init -d "host=$run/sock user=postgres dbname=gavo" >"$run/init.log" 2>&1
    mkdir -p "$run/gavo/inputs/gaiadr3"
    cp "$here/gaia_source.rd" "$run/gavo/inputs/gaiadr3/q.rd"
    /usr/bin/python3 "$here/make_gaia_fixture.py" "$run/gavo/inputs/gaiadr3/gaia_source.csv" "$rows"
    cp "$run/gavo/inputs/gaiadr3/gaia_source.csv" "$dir/gaia_source.csv"
    ln -s "$run/sock" "$dir/sock"
    (cd "$run/gavo/inputs/gaiadr3" && timeout 120 dachs imp q) >"$run/imp.log" 2>&1

    # The service, in a process group of its own, its output in a file.
    setsid dachs serve debug </dev/null >"$run/dachs.log" 2>&1 &
    echo $! >"$run/dachs.pid"
    local url=http://127.0.0.1:$port/tap
    wait_for 90 curl -sf --max-time 5 -o /dev/null "$url/availability" ||
        die "DaCHS did not answer on $url within 90 s"
    wait_for 30 table_answers "$url" || die "$url does not serve gaiadr3.gaia_source"
    setsid bash -c "sleep $lifetime; rm -f '$run/watchdog.pid'; exec '$here/tap_server.sh' stop '$dir'" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$run/watchdog.pid"
    echo "$url" >"$dir/url"
    trap - EXIT
    echo "tap_server.sh: $url serves gaiadr3.gaia_source ($rows rows), started in $((SECONDS - began)) s"
}

case $command in
start) start ;;
stop) stop ;;
*) die "usage: tap_server.sh start|stop DIR" ;;
esac
