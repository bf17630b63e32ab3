#!/usr/bin/env bash
# Transfer benchmarks against other clients, side by side in one run on loopback: ZorviFtp's protocol layer
# (zorviftp_transfer_driver) and the curl command-line tool, OpenSSH's sftp client and lftp move the same
# files to and from the same proftpd (tests/servers/proftpd-up.sh), with every file in a RAM folder.
#
#   bench/peer_comparison.sh BUILD_DIR [RESULTS_FILE]
#
# Settings (environment): BENCH_SIZE_MIB (1024) size of the large file, BENCH_REPEAT (5) and
# BENCH_REPEAT_SFTP (3) runs per measurement (the fastest counts: proftpd holds some new connections back
# by a few tenths of a second, whoever the client is), BENCH_SMALL_FILES (1000) files of 4 KiB (0 leaves
# the small files and the logins out), BENCH_LOGINS (20) logins timed alone, BENCH_PROTOCOLS
# ("ftp ftps sftp"). Needs root (the server's virtual users) and /dev/shm. With the defaults a run takes
# about 75 minutes, most of it the 2,000 FTPS requests of the small files.
#
# Times: for the driver, the time of its upload or download call, whose request logs in by itself as
# every request of the application does; for the other clients, the wall time of the whole command.
# proftpd 1.3.8 sleeps 0.2 s (sometimes twice) in its listening process after each session ends, so a
# connection that arrives then waits: every large-file run starts after a pause of BENCH_SETTLE_MS (500),
# and the driver pauses as long between its connect probe and the transfer. The many-files runs and the
# logins run back to back, as a queue would; the fastest single login shows the cost without the wait.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=$(realpath "${1:?usage: peer_comparison.sh BUILD_DIR [RESULTS_FILE]}")
RESULTS=${2:-$BUILD/peer-results.txt}
DRIVER="$BUILD/bench/zorviftp_transfer_driver"
SIZE_MIB=${BENCH_SIZE_MIB:-1024}
REPEAT=${BENCH_REPEAT:-5}
REPEAT_SFTP=${BENCH_REPEAT_SFTP:-3}
SMALL_FILES=${BENCH_SMALL_FILES:-1000}
LOGINS=${BENCH_LOGINS:-20}
PROTOCOLS=${BENCH_PROTOCOLS:-ftp ftps sftp}
export BENCH_SETTLE_MS=${BENCH_SETTLE_MS:-500}
SETTLE_SECONDS=$(awk -v ms="$BENCH_SETTLE_MS" 'BEGIN { printf "%.3f", ms / 1000 }')
RSS_GOAL_KIB=$((64 * 1024))

[ -x "$DRIVER" ] || { echo "error: $DRIVER is missing (build with -DZORVIFTP_BUILD_BENCH=ON)" >&2; exit 1; }
for tool in curl lftp sftp proftpd; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/packages.txt)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "peer comparison skipped: the test server needs root" >&2; exit 0; }
[ -d /dev/shm ] && [ -w /dev/shm ] || { echo "error: no writable RAM folder /dev/shm" >&2; exit 1; }

# --- the server and the folders ---------------------------------------------------------------------
STATE="$BUILD/peer-servers"
export TMPDIR=/dev/shm # the server's folders, and with them the files it stores, live in RAM
WORK=$(mktemp -d /dev/shm/zorviftp-bench.XXXXXX)
cleanup() {
    bash "$ROOT/tests/servers/proftpd-down.sh" "$STATE" >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
# An interrupted run still stops its server and frees the RAM folders, which hold gigabytes.
trap 'exit 130' INT TERM HUP
bash "$ROOT/tests/servers/proftpd-up.sh" "$STATE" >/dev/null
# shellcheck disable=SC1091
source "$STATE/servers.env"

USER_NAME=alice
export BENCH_PASSWORD=secret1 BENCH_CA_FILE="$CA_FILE" BENCH_KNOWN_HOSTS="$WORK/known_hosts"
# The clients keep their settings and state in a fresh home; the askpass helper answers OpenSSH.
export HOME="$WORK/home"
mkdir -p "$HOME"
ASKPASS="$WORK/askpass.sh"
printf '#!/bin/sh\nprintf "%%s\\n" "$BENCH_PASSWORD"\n' >"$ASKPASS"
chmod 700 "$ASKPASS"

LOCAL="$WORK/local"
SERVER="$ROOT_DIR/bench" # the same folder as the server shows it: /bench
mkdir -p "$LOCAL" "$SERVER"

port_of() {
    case "$1" in ftp) echo "$FTP_PORT" ;; ftps) echo "$FTPS_PORT" ;; sftp) echo "$SFTP_PORT" ;; esac
}

# --- the commands of each client ------------------------------------------------------------------
# ssh and the curl tool read the known hosts of the account (not of $HOME): the server's fresh host key is
# taken without a look there (-k for curl's SFTP), as a first connection would take it.
SSH_HOST_OPTIONS="-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o GlobalKnownHostsFile=/dev/null"
# -o BatchMode=no before -b (ssh keeps the first value given): the password comes from the askpass helper.
SFTP_OPTIONS="-o BatchMode=no $SSH_HOST_OPTIONS -P $SFTP_PORT"
export SSH_ASKPASS="$ASKPASS" SSH_ASKPASS_REQUIRE=force

LFTP_COMMON="set cmd:fail-exit yes; set xfer:clobber yes; set net:max-retries 1; set net:timeout 30"
lftp_settings() {
    case "$1" in
    ftp) echo "$LFTP_COMMON; set ftp:ssl-allow no" ;;
    ftps) echo "$LFTP_COMMON; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ssl:ca-file $CA_FILE" ;;
    sftp) echo "$LFTP_COMMON; set sftp:connect-program \"ssh -a -x $SSH_HOST_OPTIONS\"" ;;
    esac
}
# FTPS is explicit: an ftp:// URL whose client is told to require TLS.
server_url() {
    case "$1" in
    sftp) echo "sftp://127.0.0.1:$(port_of sftp)" ;;
    *) echo "ftp://127.0.0.1:$(port_of "$1")" ;;
    esac
}
curl_security() {
    case "$1" in ftp) echo "" ;; ftps) echo " --ssl-reqd --cacert $CA_FILE" ;; sftp) echo " -k" ;; esac
}

# client_command CLIENT PROTOCOL DIRECTION REMOTE LOCAL: the command as one line of shell words.
client_command() {
    local client=$1 protocol=$2 direction=$3 remote=$4 localPath=$5
    local url driver curlBase lftpBase
    url=$(server_url "$protocol")
    driver="$DRIVER $protocol 127.0.0.1 $(port_of "$protocol") $USER_NAME"
    curlBase="curl -sS$(curl_security "$protocol") -u $USER_NAME:$BENCH_PASSWORD"
    lftpBase="lftp -u $USER_NAME,$BENCH_PASSWORD -e '$(lftp_settings "$protocol")"
    case "$client/$direction" in
    zorviftp/download) echo "$driver download $remote $localPath" ;;
    zorviftp/upload) echo "$driver upload $localPath $remote" ;;
    curl/download) echo "$curlBase $url$remote -o $localPath" ;;
    curl/upload) echo "$curlBase -T $localPath $url$remote" ;;
    lftp/download) echo "$lftpBase; get $remote -o $localPath; quit' $url" ;;
    lftp/upload) echo "$lftpBase; put $localPath -o $remote; quit' $url" ;;
    openssh/download) echo "echo 'get $remote $localPath' | sftp -q $SFTP_OPTIONS -b - $USER_NAME@127.0.0.1" ;;
    openssh/upload) echo "echo 'put $localPath $remote' | sftp -q $SFTP_OPTIONS -b - $USER_NAME@127.0.0.1" ;;
    esac
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }

# run_once CLIENT PROTOCOL DIRECTION REMOTE LOCAL: one run; sets RUN_SECONDS (and RUN_RSS for the driver),
# fails when the client does.
RUN_SECONDS=0
RUN_RSS=0
run_once() {
    local client=$1 command
    command=$(client_command "$@")
    sleep "$SETTLE_SECONDS"
    if [ "$client" = zorviftp ]; then
        local report
        report=$(eval "$command" </dev/null) || return 1
        RUN_RSS=$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' <<<"$report")
        RUN_SECONDS=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$report")
        return 0
    fi
    local start
    start=$(now)
    eval "$command" </dev/null >/dev/null 2>"$WORK/client.err" || { cat "$WORK/client.err" >&2; return 1; }
    RUN_SECONDS=$(elapsed "$start" "$(now)")
}

best() { # the smallest of the arguments
    printf '%s\n' "$@" | sort -g | head -n 1
}

# --- output ---------------------------------------------------------------------------------------
: >"$RESULTS"
out() { printf '%s\n' "$*" | tee -a "$RESULTS"; }
declare -a COMMANDS=()
# The command as it can be typed again: this run's folders and ports by the names used in the results.
symbolic() {
    local text=$*
    text=${text//$WORK/\$WORK}
    text=${text//$SERVER_DIR/\$SERVER_DIR}
    text=${text//$DRIVER/build-bench/bench/zorviftp_transfer_driver}
    text=${text//127.0.0.1 $FTP_PORT /127.0.0.1 \$FTP_PORT }
    text=${text//127.0.0.1 $FTPS_PORT /127.0.0.1 \$FTPS_PORT }
    text=${text//127.0.0.1 $SFTP_PORT /127.0.0.1 \$SFTP_PORT }
    text=${text//127.0.0.1:$FTP_PORT/127.0.0.1:\$FTP_PORT}
    text=${text//127.0.0.1:$FTPS_PORT/127.0.0.1:\$FTPS_PORT}
    text=${text//127.0.0.1:$SFTP_PORT/127.0.0.1:\$SFTP_PORT}
    text=${text//-P $SFTP_PORT/-P \$SFTP_PORT}
    echo "$text"
}

# paths_for CLIENT DIRECTION: sets REMOTE and LOCAL_PATH of that client's run, MOVED to the file it makes.
paths_for() {
    if [ "$2" = upload ]; then
        REMOTE="/bench/up-$1.bin" LOCAL_PATH="$LOCAL/large.bin" MOVED="$SERVER/up-$1.bin"
    else
        REMOTE="/bench/large.bin" LOCAL_PATH="$LOCAL/down-$1.bin" MOVED="$LOCAL/down-$1.bin"
    fi
}

median() { # the middle one of the arguments (the lower middle for an even count)
    printf '%s\n' "$@" | sort -g | sed -n "$(((${#} + 1) / 2))p"
}

# measure_large PROTOCOL DIRECTION CLIENT...: the large file with each client, in rounds (every client once
# per round, so that a change in the machine's load touches all of them alike), then the ratio of the
# driver's best time to the fastest other client's best time.
measure_large() {
    local protocol=$1 direction=$2
    shift 2
    local -A runs=()
    local client round rss=0 repeat=$REPEAT
    [ "$protocol" = sftp ] && repeat=$REPEAT_SFTP
    for ((round = 0; round < repeat; round++)); do
        for client in "$@"; do
            paths_for "$client" "$direction"
            rm -f "$MOVED"
            run_once "$client" "$protocol" "$direction" "$REMOTE" "$LOCAL_PATH" ||
                { out "  $client $protocol $direction FAILED"; return 1; }
            # Every run must have moved the whole file, and the driver's must be the same file.
            [ "$(stat -c %s "$MOVED")" = "$SIZE_BYTES" ] ||
                { out "  $client $protocol $direction: incomplete file"; return 1; }
            if [ "$client" = zorviftp ]; then
                [ "$round" -gt 0 ] || cmp -s "$LOCAL/large.bin" "$MOVED" ||
                    { out "  zorviftp $protocol $direction: content differs"; return 1; }
                if [ "$RUN_RSS" -gt "$rss" ]; then rss=$RUN_RSS; fi
            fi
            runs[$client]="${runs[$client]:-} $RUN_SECONDS"
        done
    done
    local -A bestOf=()
    local fastest="" fastestTime=""
    for client in "$@"; do
        # shellcheck disable=SC2086
        bestOf[$client]=$(best ${runs[$client]})
        paths_for "$client" "$direction"
        COMMANDS+=("$protocol $direction $client: $(symbolic "$(client_command "$client" "$protocol" "$direction" "$REMOTE" "$LOCAL_PATH")")")
        [ "$client" = zorviftp ] && continue
        if [ -z "$fastestTime" ] || awk -v a="${bestOf[$client]}" -v b="$fastestTime" 'BEGIN { exit !(a < b) }'; then
            fastest=$client
            fastestTime=${bestOf[$client]}
        fi
    done
    for client in "$@"; do
        local mbps middle
        mbps=$(awk -v s="${bestOf[$client]}" -v b="$SIZE_BYTES" 'BEGIN { printf "%.0f", b / s / 1e6 }')
        # shellcheck disable=SC2086
        middle=$(median ${runs[$client]})
        out "$(printf '  %-5s %-9s %-9s best %8.3f s %6s MB/s   median %8.3f s' "$protocol" "$direction" "$client" \
            "${bestOf[$client]}" "$mbps" "$middle")"
    done
    local ratio
    ratio=$(awk -v z="${bestOf[zorviftp]}" -v p="$fastestTime" 'BEGIN { printf "%.2f", p / z }')
    out "$(printf '  %-5s %-9s ratio zorviftp / fastest peer (%s): %s   peak RSS of the driver: %d KiB' \
        "$protocol" "$direction" "$fastest" "$ratio" "$rss")"
    RATIOS+=("$protocol $direction: $ratio of $fastest")
    [ "$rss" -lt "$RSS_GOAL_KIB" ] || RSS_OVER+=("$protocol $direction: $rss KiB")
}

# --- large file -----------------------------------------------------------------------------------
SIZE_BYTES=$((SIZE_MIB * 1024 * 1024))
out "== ${SIZE_MIB} MiB file, $REPEAT rounds of every client ($REPEAT_SFTP for sftp), the best counts (proftpd $(proftpd -v 2>&1 | awk '{print $NF}'), loopback, RAM folders)"
head -c "$SIZE_BYTES" /dev/urandom >"$LOCAL/large.bin"
cp "$LOCAL/large.bin" "$SERVER/large.bin"
chown -R 1999:1999 "$SERVER"
declare -a RATIOS=() RSS_OVER=()
for protocol in $PROTOCOLS; do
    peers=(curl lftp)
    [ "$protocol" = sftp ] && peers+=(openssh)
    for direction in download upload; do
        measure_large "$protocol" "$direction" zorviftp "${peers[@]}"
    done
done
rm -f "$SERVER"/up-*.bin "$LOCAL"/down-*.bin

# Transfers stream: a file 16 times smaller must not need less memory.
out "== peak RSS of the driver with a $((SIZE_MIB / 16)) MiB file (the same transfers, one run each)"
head -c "$((SIZE_BYTES / 16))" "$LOCAL/large.bin" >"$LOCAL/part.bin"
for protocol in $PROTOCOLS; do
    port=$(port_of "$protocol")
    up=$("$DRIVER" "$protocol" 127.0.0.1 "$port" "$USER_NAME" upload "$LOCAL/part.bin" /bench/part.bin)
    down=$("$DRIVER" "$protocol" 127.0.0.1 "$port" "$USER_NAME" download /bench/part.bin "$LOCAL/part-back.bin")
    out "$(printf '  %-5s upload %s KiB, download %s KiB' "$protocol" \
        "$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' <<<"$up")" "$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' <<<"$down")")"
done
rm -f "$SERVER/part.bin" "$LOCAL/part.bin" "$LOCAL/part-back.bin" "$LOCAL/large.bin" "$SERVER/large.bin"

# --- many small files -----------------------------------------------------------------------------
if [ "$SMALL_FILES" -gt 0 ]; then
    out "== $SMALL_FILES files of 4 KiB: the driver (one request and login per file) against lftp mirror (one session)"
    mkdir -p "$LOCAL/small" "$SERVER/small"
    for ((i = 0; i < SMALL_FILES; i++)); do
        name=$(printf 'f%04d' "$i")
        head -c 4096 /dev/urandom >"$LOCAL/small/$name"
    done
    cp "$LOCAL"/small/* "$SERVER/small/"
    chown -R 1999:1999 "$SERVER"
    for protocol in $PROTOCOLS; do
        port=$(port_of "$protocol")
        settings=$(lftp_settings "$protocol")
        url=$(server_url "$protocol")
        for direction in upload download; do
            rm -rf "$SERVER/up-z" "$SERVER/up-l" "$LOCAL/down-z" "$LOCAL/down-l"
            mkdir -p "$SERVER/up-z" "$LOCAL/down-z"
            chown 1999:1999 "$SERVER/up-z"
            if [ "$direction" = upload ]; then
                zcmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME upload-many $LOCAL/small /bench/up-z $SMALL_FILES"
                lcmd="lftp -u $USER_NAME,$BENCH_PASSWORD -e '$settings; mirror -R $LOCAL/small /bench/up-l; quit' $url"
                check_z="$SERVER/up-z"
                check_l="$SERVER/up-l"
            else
                zcmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME download-many /bench/small $LOCAL/down-z $SMALL_FILES"
                lcmd="lftp -u $USER_NAME,$BENCH_PASSWORD -e '$settings; mirror /bench/small $LOCAL/down-l; quit' $url"
                check_z="$LOCAL/down-z"
                check_l="$LOCAL/down-l"
            fi
            zt=$(eval "$zcmd" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
            start=$(now)
            eval "$lcmd" </dev/null >/dev/null
            lt=$(elapsed "$start" "$(now)")
            for folder in "$check_z" "$check_l"; do
                [ "$(find "$folder" -type f | wc -l)" = "$SMALL_FILES" ] ||
                    { out "  $protocol $direction: $folder does not hold every file"; exit 1; }
            done
            out "$(awk -v p="$protocol" -v d="$direction" -v z="$zt" -v l="$lt" -v n="$SMALL_FILES" 'BEGIN {
                printf "  %-5s %-9s zorviftp %8.2f s (%6.1f ms/file)   lftp mirror %7.2f s (%5.1f ms/file)   ratio %.2f", \
                    p, d, z, 1000 * z / n, l, 1000 * l / n, l / z }')"
            COMMANDS+=("$protocol $direction many files zorviftp: $(symbolic "$zcmd")"
                "$protocol $direction many files lftp: $(symbolic "$lcmd")")
        done
        report=$("$DRIVER" "$protocol" 127.0.0.1 "$port" "$USER_NAME" login "$LOGINS")
        out "$(awk -v p="$protocol" -v r="$report" -v n="$LOGINS" 'BEGIN {
            split(r, kv, /[ =]/); for (i = 1; i < length(kv); i += 2) v[kv[i]] = kv[i + 1]
            printf "  %-5s login and logout alone, %d in a row: mean %.1f ms, median %.1f ms, fastest %.1f ms", \
                p, n, 1000 * v["seconds"] / n, v["median_ms"], v["min_ms"] }')"
        COMMANDS+=("$protocol login: $(symbolic "$DRIVER $protocol 127.0.0.1 $port $USER_NAME login $LOGINS")")
    done
fi

# --- summary --------------------------------------------------------------------------------------
out "== ratios (zorviftp throughput / fastest peer's; goal >= 0.95 for ftp and ftps)"
for line in "${RATIOS[@]}"; do out "  $line"; done
if [ "${#RSS_OVER[@]}" -eq 0 ]; then
    out "  peak RSS of the driver under 64 MiB in every large transfer"
else
    for line in "${RSS_OVER[@]}"; do out "  peak RSS over 64 MiB: $line"; done
fi
out "== commands: the server from TMPDIR=/dev/shm tests/servers/proftpd-up.sh STATE (its folder is \$SERVER_DIR and its"
out "   ports are in STATE/servers.env); \$WORK is a RAM folder. The driver and OpenSSH's sftp read the password from the"
out "   environment: BENCH_PASSWORD=$BENCH_PASSWORD BENCH_CA_FILE=\$SERVER_DIR/tls-cert.pem BENCH_KNOWN_HOSTS=\$WORK/known_hosts"
out "   SSH_ASKPASS=\$WORK/askpass.sh (prints \$BENCH_PASSWORD) SSH_ASKPASS_REQUIRE=force HOME=\$WORK/home"
for line in "${COMMANDS[@]}"; do out "  $line"; done
