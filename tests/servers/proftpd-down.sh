#!/bin/bash
# Stops the proftpd that proftpd-up.sh STATE_DIR started and removes its temporary folder.
set -uo pipefail
STATE=$(realpath -m "${1:?usage: proftpd-down.sh STATE_DIR}")
ENV="$STATE/servers.env"
[ -f "$ENV" ] || exit 0
PID=$(sed -n 's/^PID=//p' "$ENV")
DIR=$(sed -n 's/^SERVER_DIR=//p' "$ENV")

# Only a proftpd that this fixture started is stopped: the pid must still belong to proftpd.
source "$(dirname "${BASH_SOURCE[0]}")/stop-server.sh"
zorviftp_stop_server "$PID" proftpd
case "$DIR" in /tmp/zorviftp-servers.* | "${TMPDIR:-/tmp}"/zorviftp-servers.*) rm -rf "$DIR" ;; esac
rm -f "$ENV"
exit 0
