#!/usr/bin/env bash
# The demo's server, run as root (its virtual users need it):
#   demo-server.sh start STATE_DIR   starts FTP, FTPS and SFTP on loopback (tests/servers/proftpd-up.sh),
#                                    fills the server with sample folders and files and replaces the test
#                                    accounts by one "demo" account with a fresh random password;
#                                    STATE_DIR/demo.env tells the caller the ports, the password and the
#                                    SFTP host key.
#   demo-server.sh stop STATE_DIR    stops it and removes its files.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SERVERS="$HERE/../tests/servers"
command="${1:?usage: demo-server.sh start|stop STATE_DIR}"
STATE="$(realpath -m "${2:?usage: demo-server.sh start|stop STATE_DIR}")"

if [ "$command" = stop ]; then
    bash "$SERVERS/proftpd-down.sh" "$STATE"
    rm -f "$STATE/demo.env"
    exit 0
fi
[ "$command" = start ] || { echo "usage: demo-server.sh start|stop STATE_DIR" >&2; exit 2; }

bash "$SERVERS/proftpd-up.sh" "$STATE" >/dev/null
# shellcheck source=/dev/null
source "$STATE/servers.env"

# Sample content, owned by the virtual users' uid like everything the server writes.
root="$ROOT_DIR"
mkdir -p "$root/Documents/Reports" "$root/Photos/2024" "$root/Projects/website/assets" "$root/Backups"
cat > "$root/README.txt" <<'TEXT'
Welcome to the ZorviFtp demo server.

Browse the folders, download a file with the left arrow in the middle of the window, or upload one
of your own with the right arrow. Everything here disappears when the demo ends.
TEXT
printf 'Meeting notes\n=============\n\n- Ship the new transfer queue\n- Review the saved connections\n' \
    > "$root/Documents/notes.md"
printf 'Quarter,Uploads,Downloads\nQ1,1204,3310\nQ2,1530,2987\nQ3,1711,3544\n' \
    > "$root/Documents/Reports/transfers-2024.csv"
printf '%s\n' "Quarterly report: every figure went up." > "$root/Documents/Reports/summary.txt"
printf '<!doctype html>\n<title>Demo site</title>\n<h1>Hello from the demo server</h1>\n' \
    > "$root/Projects/website/index.html"
printf 'body { font-family: sans-serif; background: #111; color: #eee; }\n' \
    > "$root/Projects/website/assets/style.css"
head -c 180000 /dev/urandom > "$root/Photos/2024/harbour.jpg"
head -c 240000 /dev/urandom > "$root/Photos/2024/mountains.jpg"
head -c 2500000 /dev/urandom > "$root/Backups/site-backup.tar.gz"
chown -R 1999:1999 "$root"

# Only the demo account may log in, with a password made for this run.
password="$(openssl rand -base64 9 | tr "+/" "xy")"
server_dir="$SERVER_DIR"
printf 'demo:%s:1999:1999::%s:/bin/false\n' "$(openssl passwd -6 "$password")" "$root" > "$server_dir/ftpd.passwd"
printf 'ftpusers:x:1999:demo\n' > "$server_dir/ftpd.group"
chmod 600 "$server_dir/ftpd.passwd" "$server_dir/ftpd.group"

umask 077
cat > "$STATE/demo.env.tmp" <<ENV
DEMO_HOST=$HOST
DEMO_FTP_PORT=$FTP_PORT
DEMO_FTPS_PORT=$FTPS_PORT
DEMO_SFTP_PORT=$SFTP_PORT
DEMO_USER=demo
DEMO_PASSWORD=$password
DEMO_SFTP_KEY_TYPE=ecdsa-sha2-nistp256
DEMO_SFTP_KEY=$SFTP_ECDSA_KEY
DEMO_SFTP_FINGERPRINT=$SFTP_ECDSA_FINGERPRINT
DEMO_CA_FILE=$CA_FILE
ENV
mv "$STATE/demo.env.tmp" "$STATE/demo.env"
# The caller runs as another user when it came here through sudo; it reads the file and then removes it.
if [ -n "${SUDO_UID:-}" ]; then
    chown "$SUDO_UID" "$STATE/demo.env"
fi
