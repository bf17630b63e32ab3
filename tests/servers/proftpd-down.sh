#!/bin/bash
# Stops the proftpd that proftpd-up.sh STATE_DIR started and removes its temporary folder.
set -uo pipefail
STATE=$(realpath -m "${1:?usage: proftpd-down.sh STATE_DIR}")
ENV="$STATE/servers.env"
[ -f "$ENV" ] || exit 0
PID=$(sed -n 's/^PID=//p' "$ENV")
DIR=$(sed -n 's/^SERVER_DIR=//p' "$ENV")

# Only a proftpd that this fixture started is stopped: the pid must still belong to proftpd.
if [ -n "$PID" ] && [ "$(ps -o comm= -p "$PID" 2>/dev/null)" = proftpd ]; then
    kill -TERM "$PID" 2>/dev/null
    for _ in $(seq 1 100); do
        state=$(ps -o stat= -p "$PID" 2>/dev/null) || break
        case "$state" in Z*) break ;; esac
        sleep 0.05
    done
    ps -o stat= -p "$PID" >/dev/null 2>&1 && kill -KILL "$PID" 2>/dev/null
fi
case "$DIR" in /tmp/zorviftp-servers.* | "${TMPDIR:-/tmp}"/zorviftp-servers.*) rm -rf "$DIR" ;; esac
rm -f "$ENV"
exit 0
