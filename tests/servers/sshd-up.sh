#!/bin/bash
# Starts an OpenSSH sshd of its own for the SFTP tests: its own configuration and host keys on a free
# loopback port, and a throw-away system user with a password and an authorized key. A second instance
# on the next port logs in through PAM's password prompt only (keyboard-interactive). STATE_DIR/sshd.env
# tells the tests where it all is; sshd-down.sh STATE_DIR stops the servers and deletes the user again.
set -euo pipefail
STATE=$(realpath -m "${1:?usage: sshd-up.sh STATE_DIR}")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$STATE"

# A server left over from an interrupted run of this build tree goes first.
bash "$HERE/sshd-down.sh" "$STATE"

for tool in /usr/sbin/sshd ssh-keygen useradd userdel chpasswd python3 ss; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed (see scripts/packages.txt)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "error: the sshd fixture needs root (it adds a system user)" >&2; exit 1; }

# On disk, not in a RAM folder: the benchmarks move large files through this server.
D=$(mktemp -d /var/tmp/zorviftp-sshd.XXXXXX)
SSH_USER="zsftp$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
PASSWORD="pw-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
PID=
KBD_PID=
give_up() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null && wait "$PID" 2>/dev/null
    [ -n "$KBD_PID" ] && kill -KILL "$KBD_PID" 2>/dev/null && wait "$KBD_PID" 2>/dev/null
    userdel "$SSH_USER" 2>/dev/null || true
    rm -rf "$D" "$STATE/sshd.env" "$STATE/sshd.env.tmp"
}
trap give_up EXIT
chmod 755 "$D"
mkdir -p -m 755 /run/sshd

# Two free ports: password logins on the first, keyboard-interactive on the second.
PORT=$(python3 "$HERE/free-port-block.py" 2)

ssh-keygen -q -t ed25519 -N '' -f "$D/ssh_host_ed25519_key"
ssh-keygen -q -t ecdsa -b 256 -N '' -f "$D/ssh_host_ecdsa_key"
# A key the server never offers, for a changed host key; and the user's own key.
ssh-keygen -q -t ecdsa -b 256 -N '' -f "$D/other_ecdsa"
ssh-keygen -q -t ed25519 -N '' -f "$D/client_ed25519"

useradd --no-create-home --home-dir "$D/home" --shell /bin/sh --user-group "$SSH_USER"
mkdir -p -m 700 "$D/home/.ssh"
cp "$D/client_ed25519.pub" "$D/home/.ssh/authorized_keys"
chmod 600 "$D/home/.ssh/authorized_keys"
chown -R "$SSH_USER:$SSH_USER" "$D/home"
echo "$SSH_USER:$PASSWORD" | chpasswd

cat > "$D/sshd_config" <<CONF
Port $PORT
ListenAddress 127.0.0.1
ListenAddress ::1
HostKey $D/ssh_host_ed25519_key
HostKey $D/ssh_host_ecdsa_key
PidFile $D/sshd.pid
UsePAM no
PasswordAuthentication yes
PubkeyAuthentication yes
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers $SSH_USER
Subsystem sftp internal-sftp
ForceCommand internal-sftp
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
MaxStartups 100:30:200
LogLevel VERBOSE
CONF
/usr/sbin/sshd -t -f "$D/sshd_config"
KBD_PORT=$((PORT + 1))
sed -e "s/^Port .*/Port $KBD_PORT/" -e "s/^UsePAM no/UsePAM yes/" \
    -e "s/^PasswordAuthentication yes/PasswordAuthentication no/" -e "s/^PubkeyAuthentication yes/PubkeyAuthentication no/" \
    -e "s/^KbdInteractiveAuthentication no/KbdInteractiveAuthentication yes/" -e "s|^PidFile .*|PidFile $D/sshd-kbd.pid|" \
    "$D/sshd_config" > "$D/sshd_kbd_config"
/usr/sbin/sshd -t -f "$D/sshd_kbd_config"

# setsid: the servers must outlive this script (ctest runs the tests after it) without keeping its pipes.
setsid /usr/sbin/sshd -D -e -f "$D/sshd_config" </dev/null >"$D/sshd.log" 2>&1 &
PID=$!
setsid /usr/sbin/sshd -D -e -f "$D/sshd_kbd_config" </dev/null >"$D/sshd-kbd.log" 2>&1 &
KBD_PID=$!

cat > "$STATE/sshd.env.tmp" <<ENV
SERVER_DIR=$D
PID=$PID
KBD_PID=$KBD_PID
HOST=127.0.0.1
PORT=$PORT
KBD_PORT=$KBD_PORT
USER=$SSH_USER
PASSWORD=$PASSWORD
HOME_DIR=$D/home
CLIENT_KEY=$D/client_ed25519
ED25519_KEY=$(awk '{print $2}' "$D/ssh_host_ed25519_key.pub")
ED25519_FINGERPRINT=$(ssh-keygen -l -E sha256 -f "$D/ssh_host_ed25519_key.pub" | awk '{print $2}')
ECDSA_KEY=$(awk '{print $2}' "$D/ssh_host_ecdsa_key.pub")
OTHER_ECDSA_KEY=$(awk '{print $2}' "$D/other_ecdsa.pub")
ENV
mv "$STATE/sshd.env.tmp" "$STATE/sshd.env"

for _ in $(seq 1 100); do
    if [ "$(ss -Hltn | grep -cE "(127\.0\.0\.1|\[::1\]):($PORT|$KBD_PORT) ")" = 4 ]; then
        trap - EXIT
        echo "sshd $PID and $KBD_PID: sftp on ports $PORT and $KBD_PORT for user $SSH_USER in $D"
        exit 0
    fi
    kill -0 "$PID" 2>/dev/null || { cat "$D/sshd.log" >&2; exit 1; }
    kill -0 "$KBD_PID" 2>/dev/null || { cat "$D/sshd-kbd.log" >&2; exit 1; }
    sleep 0.05
done
echo "error: sshd did not listen in time" >&2
cat "$D/sshd.log" >&2
exit 1
