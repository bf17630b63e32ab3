#!/bin/bash
# Stops the sshd instances that sshd-up.sh STATE_DIR started, deletes their user and removes their folder.
set -uo pipefail
STATE=$(realpath -m "${1:?usage: sshd-down.sh STATE_DIR}")
ENV="$STATE/sshd.env"
[ -f "$ENV" ] || exit 0
PIDS="$(sed -n 's/^PID=//p' "$ENV") $(sed -n 's/^KBD_PID=//p' "$ENV")"
DIR=$(sed -n 's/^SERVER_DIR=//p' "$ENV")
SSH_USER=$(sed -n 's/^USER=//p' "$ENV")

# Only an sshd that this fixture started is stopped: the pid must still belong to sshd.
source "$(dirname "${BASH_SOURCE[0]}")/stop-server.sh"
for PID in $PIDS; do
    zorviftp_stop_server "$PID" sshd
done
case "$SSH_USER" in
zsftp*)
    # Sessions of the user that outlived the listener (a test stopped them) go with it.
    for pid in $(pgrep -u "$SSH_USER"); do kill -KILL "$pid" 2>/dev/null; done
    userdel "$SSH_USER" 2>/dev/null
    ;;
esac
case "$DIR" in /var/tmp/zorviftp-sshd.*) rm -rf "$DIR" ;; esac
rm -f "$ENV"
exit 0
