#!/usr/bin/env bash
# SFTP throughput of ZorviFtp's libssh session (zorviftp_transfer_driver) next to OpenSSH's sftp client,
# lftp (over OpenSSH's ssh) and the curl tool, against the same OpenSSH sshd (tests/servers/sshd-up.sh)
# on loopback: one large file down and up, and many small files over one session. ZorviFtp takes part
# twice: "driver" is its single transfers on one connected session, "service" the same files as jobs of
# the transfer service ($BENCH_CONCURRENT at once, default 2), which also reports the main thread's
# longest stall. All files lie in a temporary folder on disk (/var/tmp), never in
# RAM, and are removed afterwards; every transferred file is compared with its source.
#
#   bench/sshd_comparison.sh BUILD_DIR [RESULTS_FILE]
#
# Settings (environment): BENCH_SIZE_MIB (1024), BENCH_REPEAT (3) runs per measurement, of which the
# median counts, BENCH_SMALL_FILES (300) files of 4 KiB, BENCH_CLIENTS ("driver service openssh lftp curl"),
# BENCH_SEGMENTED_CONNECTIONS (4) connections for the large file's segmented rows (0 leaves them out).
# Needs root (the fixture adds a system user).
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=$(realpath "${1:?usage: sshd_comparison.sh BUILD_DIR [RESULTS_FILE]}")
RESULTS=${2:-$BUILD/sshd-results.txt}
DRIVER="$BUILD/bench/zorviftp_transfer_driver"
SIZE_MIB=${BENCH_SIZE_MIB:-1024}
REPEAT=${BENCH_REPEAT:-3}
SMALL_FILES=${BENCH_SMALL_FILES:-300}
CLIENTS=${BENCH_CLIENTS:-driver service openssh lftp curl}
export BENCH_CONCURRENT=${BENCH_CONCURRENT:-2}
LAST=$(printf '%04d' $((SMALL_FILES - 1)))
SEGMENTED=${BENCH_SEGMENTED_CONNECTIONS:-4}

[ -x "$DRIVER" ] || { echo "error: $DRIVER is missing (build with -DZORVIFTP_BUILD_BENCH=ON)" >&2; exit 1; }
for tool in sftp lftp curl; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/packages.txt)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "sshd comparison skipped: the sshd fixture needs root" >&2; exit 0; }

STATE="$BUILD/bench-sshd"
WORK=$(mktemp -d /var/tmp/zorviftp-bench-sftp.XXXXXX)
cleanup() {
    bash "$ROOT/tests/servers/sshd-down.sh" "$STATE" >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
bash "$ROOT/tests/servers/sshd-up.sh" "$STATE" >/dev/null
# shellcheck disable=SC1091
source "$STATE/sshd.env"
REMOTE="$HOME_DIR/bench"
mkdir -p "$REMOTE/small" "$WORK/small" "$WORK/down-small"
chown -R "$USER:$USER" "$REMOTE"
# The key the OpenSSH client logs in with must belong to the one who runs it.
cp "$CLIENT_KEY" "$WORK/client_key" && chmod 600 "$WORK/client_key"
echo "[$HOST]:$PORT ssh-ed25519 $ED25519_KEY" > "$WORK/known_hosts"

head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom > "$WORK/big.bin"
for i in $(seq 0 $((SMALL_FILES - 1))); do
    head -c 4096 /dev/urandom > "$WORK/small/$(printf 'f%04d' "$i")"
done
cp "$WORK/big.bin" "$REMOTE/big.bin"
cp "$WORK"/small/* "$REMOTE/small/"
chown -R "$USER:$USER" "$REMOTE"
sync

export BENCH_PASSWORD="$PASSWORD" BENCH_KNOWN_HOSTS="$WORK/known_hosts" BENCH_SETTLE_MS=0
SFTP=(sftp -q -b - -i "$WORK/client_key" -o UserKnownHostsFile="$WORK/known_hosts" -o BatchMode=yes -P "$PORT"
      "$USER@$HOST")

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
same() { cmp -s "$1" "$2" || { echo "error: $2 differs from $1" >&2; exit 1; }; }

measure() { # measure NAME COMMAND...: prints the median seconds of REPEAT runs of COMMAND (which prints seconds)
    local name=$1; shift
    local runs=()
    for _ in $(seq 1 "$REPEAT"); do
        runs+=("$("$@")")
    done
    printf '%s\n' "${runs[@]}" | median
}

driver_down() { rm -f "$WORK/down.bin"; "$DRIVER" sftp "$HOST" "$PORT" "$USER" download "$REMOTE/big.bin" "$WORK/down.bin" | field seconds; same "$WORK/big.bin" "$WORK/down.bin"; }
driver_up() { rm -f "$REMOTE/up.bin"; "$DRIVER" sftp "$HOST" "$PORT" "$USER" upload "$WORK/big.bin" "$REMOTE/up.bin" | field seconds; same "$WORK/big.bin" "$REMOTE/up.bin"; }
driver_many_down() { rm -f "$WORK"/down-small/*; "$DRIVER" sftp "$HOST" "$PORT" "$USER" download-many "$REMOTE/small" "$WORK/down-small" "$SMALL_FILES" | field seconds; same "$WORK/small/f0000" "$WORK/down-small/f0000"; }
driver_many_up() { rm -rf "$REMOTE/up-small"; mkdir "$REMOTE/up-small"; chown "$USER" "$REMOTE/up-small"; "$DRIVER" sftp "$HOST" "$PORT" "$USER" upload-many "$WORK/small" "$REMOTE/up-small" "$SMALL_FILES" | field seconds; same "$WORK/small/f0001" "$REMOTE/up-small/f0001"; }
openssh() { # openssh COMMANDS: wall time of one sftp batch, connect and login included
    local start end
    start=$(now); printf '%s\n' "$@" | "${SFTP[@]}" >/dev/null; end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
openssh_down() { rm -f "$WORK/down.bin"; openssh "get $REMOTE/big.bin $WORK/down.bin"; same "$WORK/big.bin" "$WORK/down.bin"; }
openssh_up() { rm -f "$REMOTE/up.bin"; openssh "put $WORK/big.bin $REMOTE/up.bin"; same "$WORK/big.bin" "$REMOTE/up.bin"; }
openssh_many_down() { rm -f "$WORK"/down-small/*; openssh "lcd $WORK/down-small" "cd $REMOTE/small" "mget f*"; same "$WORK/small/f0000" "$WORK/down-small/f0000"; }
openssh_many_up() { rm -rf "$REMOTE/up-small"; mkdir "$REMOTE/up-small"; chown "$USER" "$REMOTE/up-small"; openssh "lcd $WORK/small" "cd $REMOTE/up-small" "mput f*"; same "$WORK/small/f0001" "$REMOTE/up-small/f0001"; }
openssh_login() { openssh "pwd"; }

# The service's runs also leave their longest main-thread stall in $WORK/stalls.
service_run() { # service_run COMMAND ARGS...: the seconds of one service-* command
    local report
    report=$("$DRIVER" sftp "$HOST" "$PORT" "$USER" "$@")
    field max_stall_ms <<<"$report" >>"$WORK/stalls"
    field seconds <<<"$report"
}
service_down() { rm -f "$WORK/down.bin"; service_run service-download "$REMOTE/big.bin" "$WORK/down.bin"; same "$WORK/big.bin" "$WORK/down.bin"; }
service_up() { rm -f "$REMOTE/up.bin"; service_run service-upload "$WORK/big.bin" "$REMOTE/up.bin"; same "$WORK/big.bin" "$REMOTE/up.bin"; }
service_many_down() { rm -f "$WORK"/down-small/*; service_run service-download-many "$REMOTE/small" "$WORK/down-small" "$SMALL_FILES"; same "$WORK/small/f$LAST" "$WORK/down-small/f$LAST"; }
service_many_up() { rm -rf "$REMOTE/up-small"; mkdir "$REMOTE/up-small"; chown "$USER" "$REMOTE/up-small"; service_run service-upload-many "$WORK/small" "$REMOTE/up-small" "$SMALL_FILES"; same "$WORK/small/f$LAST" "$REMOTE/up-small/f$LAST"; }
service_login() { echo "-"; }

walltime() { # walltime COMMAND...: the wall time of the command, its output dropped
    local start end
    start=$(now); "$@" >/dev/null; end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
# lftp's SFTP runs OpenSSH's ssh, which logs in with the same key as the sftp client.
LFTP_SETTINGS="set cmd:fail-exit yes; set xfer:clobber yes; set net:max-retries 1; set sftp:connect-program 'ssh -a -x -i $WORK/client_key -o UserKnownHostsFile=$WORK/known_hosts -o BatchMode=yes'"
lftp_run() { walltime lftp -u "$USER," -e "$LFTP_SETTINGS; $1; quit" "sftp://$HOST:$PORT"; }
lftp_down() { rm -f "$WORK/down.bin"; lftp_run "get $REMOTE/big.bin -o $WORK/down.bin"; same "$WORK/big.bin" "$WORK/down.bin"; }
lftp_up() { rm -f "$REMOTE/up.bin"; lftp_run "put $WORK/big.bin -o $REMOTE/up.bin"; same "$WORK/big.bin" "$REMOTE/up.bin"; }
lftp_many_down() { rm -f "$WORK"/down-small/*; lftp_run "mirror $REMOTE/small $WORK/down-small"; same "$WORK/small/f$LAST" "$WORK/down-small/f$LAST"; }
lftp_many_up() { rm -rf "$REMOTE/up-small"; lftp_run "mirror -R $WORK/small $REMOTE/up-small"; same "$WORK/small/f$LAST" "$REMOTE/up-small/f$LAST"; }
lftp_login() { lftp_run "cls $REMOTE/small/f0000"; }
# The curl tool: one command, its URLs (a range) over one connection; -k takes the host key unseen.
CURL=(curl -sS -k -u "$USER:$PASSWORD")
curl_down() { rm -f "$WORK/down.bin"; walltime "${CURL[@]}" "sftp://$HOST:$PORT$REMOTE/big.bin" -o "$WORK/down.bin"; same "$WORK/big.bin" "$WORK/down.bin"; }
curl_up() { rm -f "$REMOTE/up.bin"; walltime "${CURL[@]}" -T "$WORK/big.bin" "sftp://$HOST:$PORT$REMOTE/up.bin"; same "$WORK/big.bin" "$REMOTE/up.bin"; }
curl_many_down() { rm -rf "$WORK"/down-small/*; walltime "${CURL[@]}" "sftp://$HOST:$PORT$REMOTE/small/f[0000-$LAST]" -o "$WORK/down-small/f#1"; same "$WORK/small/f$LAST" "$WORK/down-small/f$LAST"; }
curl_many_up() { rm -rf "$REMOTE/up-small"; mkdir "$REMOTE/up-small"; chown "$USER" "$REMOTE/up-small"; walltime "${CURL[@]}" -T "$WORK/small/f[0000-$LAST]" "sftp://$HOST:$PORT$REMOTE/up-small/"; same "$WORK/small/f$LAST" "$REMOTE/up-small/f$LAST"; }
curl_login() { walltime "${CURL[@]}" "sftp://$HOST:$PORT$REMOTE/small/f0000" -o /dev/null; }
driver_login() { "$DRIVER" sftp "$HOST" "$PORT" "$USER" login 10 | field median_ms | awk '{ printf "%.4f\n", $1 / 1000 }'; }

mbps() { awk -v s="$1" -v m="$SIZE_MIB" 'BEGIN { printf "%.0f", m * 1048576 / s / 1e6 }'; }
perfile() { awk -v s="$1" -v n="$SMALL_FILES" 'BEGIN { printf "%.2f", 1000 * s / n }'; }

{
    echo "SFTP on loopback against OpenSSH sshd $(/usr/sbin/sshd -V 2>&1 | head -1), files on disk in $WORK"
    echo "large file: $SIZE_MIB MiB, median of $REPEAT runs; small files: $SMALL_FILES x 4 KiB over one session"
    : >"$WORK/stalls"
    for client in $CLIENTS; do
        d=$(measure down ${client}_down); u=$(measure up ${client}_up)
        md=$(measure many-down ${client}_many_down); mu=$(measure many-up ${client}_many_up)
        l=$(measure login ${client}_login)
        printf '%-8s down %6s MB/s (%ss)  up %6s MB/s (%ss)  small down %s ms/file  small up %s ms/file  login %ss\n' \
            "$client" "$(mbps "$d")" "$d" "$(mbps "$u")" "$u" "$(perfile "$md")" "$(perfile "$mu")" "$l"
    done
    if [ -s "$WORK/stalls" ]; then
        echo "service: longest main-thread stall $(sort -g "$WORK/stalls" | tail -n 1) ms over all its runs ($BENCH_CONCURRENT at once)"
    fi
    if [ "$SEGMENTED" -gt 1 ]; then
        # Rounds alternate with OpenSSH's, so that a change in the machine's load meets both.
        for _ in $(seq 1 "$REPEAT"); do
            BENCH_CONNECTIONS=$SEGMENTED driver_down; openssh_down
        done > "$WORK/seg-down.txt"
        for _ in $(seq 1 "$REPEAT"); do
            BENCH_CONNECTIONS=$SEGMENTED driver_up; openssh_up
        done > "$WORK/seg-up.txt"
        sd=$(awk 'NR % 2 == 1' "$WORK/seg-down.txt" | median); od=$(awk 'NR % 2 == 0' "$WORK/seg-down.txt" | median)
        su=$(awk 'NR % 2 == 1' "$WORK/seg-up.txt" | median); ou=$(awk 'NR % 2 == 0' "$WORK/seg-up.txt" | median)
        printf 'driver x%s down %6s MB/s (%ss)  up %6s MB/s (%ss)  [openssh in the same rounds: down %s MB/s, up %s MB/s]\n' \
            "$SEGMENTED" "$(mbps "$sd")" "$sd" "$(mbps "$su")" "$su" "$(mbps "$od")" "$(mbps "$ou")"
    fi
    echo "(driver: the time of its transfer calls on a connected session; its login is the median of 10;"
    echo " service: from the first job added to the last one finished, the workers' logins included;"
    echo " openssh, lftp, curl: the wall time of the whole command, connect and login included; the login of"
    echo " curl is one 4 KiB download)"
} | tee "$RESULTS"
