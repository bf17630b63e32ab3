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
for PID in $PIDS; do
    [ "$(ps -o comm= -p "$PID" 2>/dev/null)" = sshd ] || continue
    kill -TERM "$PID" 2>/dev/null
    for _ in $(seq 1 100); do
        state=$(ps -o stat= -p "$PID" 2>/dev/null) || break
        case "$state" in Z*) break ;; esac
        sleep 0.05
    done
    ps -o stat= -p "$PID" >/dev/null 2>&1 && kill -KILL "$PID" 2>/dev/null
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
