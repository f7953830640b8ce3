#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the team archive's tests and benchmark: it listens on
# a Unix socket in DIR only, never on TCP, and its data lives in DIR/data.
#   scripts/pg-cluster.sh start DIR   prints the connection string of its postgres database
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR
# The server refuses to run as root, so under root (as in CI) it runs as an unprivileged user,
# takahe-test (made when missing) or else nobody, and a superuser role named root lets root's
# clients in without naming a user.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
dir=$2

owner=$(id -un)
as_owner() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    owner=takahe-test
    if ! id -u "$owner" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$owner" 2>/dev/null ||
            owner=nobody
    fi
    as_owner() { runuser -u "$owner" -- "$@"; }
fi

# Stops the cluster of DIR, if one runs, and removes its data.
stop_cluster() {
    local home=$dir
    [ -f "$dir/home" ] && home=$(cat "$dir/home")
    if [ -f "$home/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$home/data" -m fast -w stop >/dev/null 2>&1 ||
            as_owner "$bin/pg_ctl" -D "$home/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$home/data"
    if [ "$home" != "$dir" ]; then rm -rf "$home"; fi
    rm -f "$dir/home" "$dir/.s.PGSQL.5432"
}

case $action in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # A cluster left by a run that was killed is stopped and made afresh.
    stop_cluster
    # The server's own user may not pass through the folders above DIR (root's home is closed to
    # others), so under root the cluster lives in a folder of its own in /tmp and DIR holds a
    # link to its socket, which is all a client needs.
    home=$dir
    if [ "$(id -u)" -eq 0 ]; then
        home=$(mktemp -d /tmp/takahe-pg.XXXXXX)
        chown "$owner" "$home"
        echo "$home" >"$dir/home"
    fi
    as_owner "$bin/initdb" -D "$home/data" -U "$owner" --auth=trust --encoding=UTF8 \
        --no-locale --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    # Roles made with a password must give it even on the socket: the tests check that a wrong
    # one is refused. The superuser the tests connect as is trusted.
    cat >"$home/data/pg_hba.conf" <<EOF
local all $owner trust
local all $(id -un) trust
local all all scram-sha-256
EOF
    as_owner "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$home'" \
        start >/dev/null ||
        { cat "$home/server.log" >&2; exit 1; }
    if [ "$home" != "$dir" ]; then
        ln -sf "$home/.s.PGSQL.5432" "$dir/.s.PGSQL.5432"
    fi
    if [ "$(id -un)" != "$owner" ]; then
        as_owner "$bin/psql" -X -q -h "$home" -U "$owner" -d postgres \
            -c "CREATE ROLE \"$(id -un)\" SUPERUSER LOGIN" >/dev/null
    fi
    echo "postgresql:///postgres?host=$dir"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    stop_cluster
    rm -rf "$dir"
    ;;
*)
    usage
    ;;
esac
