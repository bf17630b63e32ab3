#!/usr/bin/env bash
# Transfer benchmarks against other clients, side by side in one run on loopback: ZorviFtp's protocol layer
# (zorviftp_transfer_driver) and the curl command-line tool, OpenSSH's sftp client and lftp move the same
# files to and from the same proftpd (tests/servers/proftpd-up.sh), with every file in a RAM folder. The
# driver takes part twice: its single-transfer commands ("zorviftp": one session, one call per file) and
# its service-* commands ("service": the files as jobs of the transfer service, with the main loop and
# the queue's observer the window has), which also report the main thread's longest stall. At the end,
# BENCH_PARALLEL (4) downloads of the large file at once through the service show its peak memory; their
# local copies go to a folder on disk under /var/tmp (removed at the end), not to RAM.
#
#   bench/peer_comparison.sh BUILD_DIR [RESULTS_FILE]
#
# Settings (environment): BENCH_SIZE_MIB (1024) size of the large file (0 leaves the large files out),
# BENCH_REPEAT (5) and BENCH_REPEAT_SFTP (3) runs per measurement (the fastest counts: proftpd holds some new connections back
# by a few tenths of a second, whoever the client is), BENCH_SMALL_FILES (1000) files of 4 KiB (0 leaves
# the small files and the logins out), BENCH_LOGINS (20) logins timed alone, BENCH_PROTOCOLS
# ("ftp ftps sftp"), BENCH_CONCURRENT (2) transfers at once for the service's many files,
# BENCH_CURL_MANY ("ftp sftp") the protocols in which the curl tool moves the small files too (over FTPS
# it fails the uploads with 425 from the server and spends about 0.8 s on each download). Needs root (the server's virtual users) and /dev/shm. With BENCH_REPEAT=2 a run took
# about 13 minutes here, most of it the large files.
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
STALL_GOAL_MS=50
PARALLEL=${BENCH_PARALLEL:-4}
export BENCH_CONCURRENT=${BENCH_CONCURRENT:-2}
CURL_MANY=${BENCH_CURL_MANY:-ftp sftp}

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
DISK_WORK=$(mktemp -d /var/tmp/zorviftp-bench-disk.XXXXXX) # the parallel downloads' copies: gigabytes
cleanup() {
    bash "$ROOT/tests/servers/proftpd-down.sh" "$STATE" >/dev/null 2>&1 || true
    rm -rf "$WORK" "$DISK_WORK"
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
    service/download) echo "$driver service-download $remote $localPath" ;;
    service/upload) echo "$driver service-upload $localPath $remote" ;;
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

is_driver() { [ "$1" = zorviftp ] || [ "$1" = service ]; }

# run_once CLIENT PROTOCOL DIRECTION REMOTE LOCAL: one run; sets RUN_SECONDS (and RUN_RSS for the driver,
# RUN_STALL for the service), fails when the client does.
RUN_SECONDS=0
RUN_RSS=0
RUN_STALL=0
RUN_LOGIN=0
run_once() {
    local client=$1 command
    command=$(client_command "$@")
    sleep "$SETTLE_SECONDS"
    if is_driver "$client"; then
        local report
        report=$(eval "$command" </dev/null) || return 1
        RUN_RSS=$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' <<<"$report")
        RUN_SECONDS=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$report")
        RUN_STALL=$(sed -n 's/.*max_stall_ms=\([0-9.]*\).*/\1/p' <<<"$report")
        RUN_LOGIN=$(sed -n 's/.*login_ms=\([0-9.]*\).*/\1/p' <<<"$report")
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
declare -a COMMANDS=() PARALLEL_RSS=() CURL_FAILURES=()
# The command as it can be typed again: this run's folders and ports by the names used in the results.
symbolic() {
    local text=$*
    text=${text//$WORK/\$WORK}
    text=${text//$DISK_WORK/\$DISK_WORK}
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
    local client round rss=0 serviceRss=0 stall=0 net="" repeat=$REPEAT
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
            if is_driver "$client"; then
                [ "$round" -gt 0 ] || cmp -s "$LOCAL/large.bin" "$MOVED" ||
                    { out "  $client $protocol $direction: content differs"; return 1; }
            fi
            if [ "$client" = zorviftp ] && [ "$RUN_RSS" -gt "$rss" ]; then rss=$RUN_RSS; fi
            if [ "$client" = service ]; then
                if [ "$RUN_RSS" -gt "$serviceRss" ]; then serviceRss=$RUN_RSS; fi
                stall=$(awk -v a="$stall" -v b="$RUN_STALL" 'BEGIN { print (b > a ? b : a) }')
                # The service's time includes its worker's login; the single transfer's does not.
                net="${net:-} $(awk -v s="$RUN_SECONDS" -v l="$RUN_LOGIN" 'BEGIN { printf "%.4f", s - l / 1000 }')"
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
        is_driver "$client" && continue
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
    if [ -n "${bestOf[service]:-}" ]; then
        local before netBest netBefore
        before=$(awk -v z="${bestOf[zorviftp]}" -v s="${bestOf[service]}" 'BEGIN { printf "%.2f", z / s }')
        # shellcheck disable=SC2086
        netBest=$(best $net)
        netBefore=$(awk -v z="${bestOf[zorviftp]}" -v s="$netBest" 'BEGIN { printf "%.2f", z / s }')
        out "$(printf '  %-5s %-9s service: %s of the single-transfer speed (best against best; %s without its login, best %.3f s)   peak RSS %d KiB   longest main-thread stall %s ms' \
            "$protocol" "$direction" "$before" "$netBefore" "$netBest" "$serviceRss" "$stall")"
        SERVICE_LARGE+=("$protocol $direction: $before of the single-transfer speed ($netBefore without the worker's login), stall $stall ms, peak RSS $serviceRss KiB")
        awk -v s="$stall" -v g="$STALL_GOAL_MS" 'BEGIN { exit !(s < g) }' || STALL_OVER+=("$protocol $direction: $stall ms")
        [ "$serviceRss" -lt "$RSS_GOAL_KIB" ] || RSS_OVER+=("$protocol $direction (service): $serviceRss KiB")
    fi
}

# --- large file -----------------------------------------------------------------------------------
SIZE_BYTES=$((SIZE_MIB * 1024 * 1024))
declare -a RATIOS=() RSS_OVER=() SERVICE_LARGE=() STALL_OVER=() SMALL_RATIOS=()
if [ "$SIZE_MIB" -gt 0 ]; then
out "== ${SIZE_MIB} MiB file, $REPEAT rounds of every client ($REPEAT_SFTP for sftp), the best counts (proftpd $(proftpd -v 2>&1 | awk '{print $NF}'), loopback, RAM folders)"
head -c "$SIZE_BYTES" /dev/urandom >"$LOCAL/large.bin"
cp "$LOCAL/large.bin" "$SERVER/large.bin"
chown -R 1999:1999 "$SERVER"
for protocol in $PROTOCOLS; do
    peers=(curl lftp)
    [ "$protocol" = sftp ] && peers+=(openssh)
    for direction in download upload; do
        measure_large "$protocol" "$direction" zorviftp service "${peers[@]}"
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
rm -f "$SERVER/part.bin" "$LOCAL/part.bin" "$LOCAL/part-back.bin"

# Several large downloads at once through the service: the server's copies are hard links of one file in
# RAM, the local ones go to disk.
if [ "$PARALLEL" -gt 0 ]; then
    out "== $PARALLEL downloads of the ${SIZE_MIB} MiB file at once through the service (4 workers), one run each"
    mkdir -p "$SERVER/parallel"
    for ((i = 0; i < PARALLEL; i++)); do ln "$SERVER/large.bin" "$SERVER/parallel/$(printf 'f%04d' "$i")"; done
    chown -R 1999:1999 "$SERVER/parallel"
    for protocol in $PROTOCOLS; do
        rm -rf "$DISK_WORK/parallel" && mkdir -p "$DISK_WORK/parallel"
        pcmd="$DRIVER $protocol 127.0.0.1 $(port_of "$protocol") $USER_NAME service-parallel-download /bench/parallel $DISK_WORK/parallel $PARALLEL"
        sleep "$SETTLE_SECONDS"
        report=$(eval "$pcmd" </dev/null)
        for ((i = 0; i < PARALLEL; i++)); do
            [ "$(stat -c %s "$DISK_WORK/parallel/$(printf 'f%04d' "$i")")" = "$SIZE_BYTES" ] ||
                { out "  $protocol parallel: incomplete file"; exit 1; }
        done
        cmp -s "$LOCAL/large.bin" "$DISK_WORK/parallel/f0000" || { out "  $protocol parallel: content differs"; exit 1; }
        prss=$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' <<<"$report")
        out "$(awk -v p="$protocol" -v r="$report" -v n="$PARALLEL" -v b="$SIZE_BYTES" 'BEGIN {
            split(r, kv, /[ =]/); for (i = 1; i < length(kv); i += 2) v[kv[i]] = kv[i + 1]
            printf "  %-5s %d at once: %.2f s (%.0f MB/s together)   peak RSS %d KiB   longest main-thread stall %s ms", \
                p, n, v["seconds"], n * b / v["seconds"] / 1e6, v["max_rss_kib"], v["max_stall_ms"] }')"
        PARALLEL_RSS+=("$protocol: $prss KiB")
        [ "$prss" -lt "$RSS_GOAL_KIB" ] || RSS_OVER+=("$protocol $PARALLEL parallel downloads (service): $prss KiB")
        COMMANDS+=("$protocol $PARALLEL parallel downloads service: $(symbolic "$pcmd")")
    done
    rm -rf "$SERVER/parallel" "$DISK_WORK/parallel"
fi
rm -f "$LOCAL/large.bin" "$SERVER/large.bin"
fi

# --- many small files -----------------------------------------------------------------------------
if [ "$SMALL_FILES" -gt 0 ]; then
    out "== $SMALL_FILES files of 4 KiB, back to back: the driver's single transfers (one session), the service ($BENCH_CONCURRENT at once), lftp mirror and the curl tool (one command, its URLs over one connection)"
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
            curlBase="curl -sS$(curl_security "$protocol") -u $USER_NAME:$BENCH_PASSWORD"
            lastNumber=$(printf '%04d' $((SMALL_FILES - 1)))
            last=f$lastNumber
            declare -A manyRuns=() manyStall=()
            for ((round = 0; round < REPEAT; round++)); do
                rm -rf "$SERVER"/up-? "$LOCAL"/down-?
                mkdir -p "$SERVER/up-z" "$SERVER/up-s" "$SERVER/up-c" "$LOCAL/down-z" "$LOCAL/down-s" "$LOCAL/down-c"
                chown 1999:1999 "$SERVER"/up-?
                if [ "$direction" = upload ]; then
                    zcmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME upload-many $LOCAL/small /bench/up-z $SMALL_FILES"
                    scmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME service-upload-many $LOCAL/small /bench/up-s $SMALL_FILES"
                    lcmd="lftp -u $USER_NAME,$BENCH_PASSWORD -e '$settings; mirror -R $LOCAL/small /bench/up-l; quit' $url"
                    ccmd="$curlBase -T '$LOCAL/small/f[0000-$lastNumber]' $url/bench/up-c/"
                    checks=("$SERVER/up-z" "$SERVER/up-s" "$SERVER/up-l" "$SERVER/up-c")
                else
                    zcmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME download-many /bench/small $LOCAL/down-z $SMALL_FILES"
                    scmd="$DRIVER $protocol 127.0.0.1 $port $USER_NAME service-download-many /bench/small $LOCAL/down-s $SMALL_FILES"
                    lcmd="lftp -u $USER_NAME,$BENCH_PASSWORD -e '$settings; mirror /bench/small $LOCAL/down-l; quit' $url"
                    ccmd="$curlBase '$url/bench/small/f[0000-$lastNumber]' -o '$LOCAL/down-c/f#1'"
                    checks=("$LOCAL/down-z" "$LOCAL/down-s" "$LOCAL/down-l" "$LOCAL/down-c")
                fi
                # Each client starts after the same pause, so that none meets proftpd's hold-back of the one before.
                sleep "$SETTLE_SECONDS"
                zt=$(eval "$zcmd" </dev/null | sed -n 's/^seconds=\([0-9.]*\).*/\1/p')
                sleep "$SETTLE_SECONDS"
                sreport=$(eval "$scmd" </dev/null)
                st=$(sed -n 's/^seconds=\([0-9.]*\).*/\1/p' <<<"$sreport")
                manyStall[$round]=$(sed -n 's/.*max_stall_ms=\([0-9.]*\).*/\1/p' <<<"$sreport")
                sleep "$SETTLE_SECONDS"
                start=$(now)
                eval "$lcmd" </dev/null >/dev/null
                lt=$(elapsed "$start" "$(now)")
                sleep "$SETTLE_SECONDS"
                start=$(now)
                # The curl tool does not manage every case (it fails FTPS uploads of many files): its
                # failure is shown, not counted.
                if [[ " $CURL_MANY " != *" $protocol "* ]]; then
                    ct=failed
                    unset 'checks[3]'
                elif eval "$ccmd" </dev/null >/dev/null 2>"$WORK/client.err"; then
                    ct=$(elapsed "$start" "$(now)")
                else
                    ct=failed
                    CURL_FAILURES+=("$protocol $direction many files: $(sort "$WORK/client.err" | uniq -c | sort -rn | head -n 2 | tr -s ' \n' ' ')")
                    unset 'checks[3]'
                fi
                for folder in "${checks[@]}"; do
                    [ "$(find "$folder" -type f | wc -l)" = "$SMALL_FILES" ] ||
                        { out "  $protocol $direction: $folder does not hold every file"; exit 1; }
                    cmp -s "$LOCAL/small/$last" "$folder/$last" ||
                        { out "  $protocol $direction: $folder/$last differs"; exit 1; }
                done
                manyRuns[z]="${manyRuns[z]:-} $zt" manyRuns[s]="${manyRuns[s]:-} $st"
                manyRuns[l]="${manyRuns[l]:-} $lt"
                [ "$ct" = failed ] || manyRuns[c]="${manyRuns[c]:-} $ct"
            done
            # shellcheck disable=SC2086
            zt=$(best ${manyRuns[z]}) st=$(best ${manyRuns[s]}) lt=$(best ${manyRuns[l]}) ct=$(best ${manyRuns[c]:-failed})
            # shellcheck disable=SC2086
            stall=$(printf '%s\n' "${manyStall[@]}" | sort -g | tail -n 1)
            out "$(awk -v p="$protocol" -v d="$direction" -v z="$zt" -v s="$st" -v l="$lt" -v c="$ct" -v n="$SMALL_FILES" -v st="$stall" 'BEGIN {
                curl = c == "failed" ? "-" : sprintf("%6.2f s (%5.2f ms/file)", c, 1000 * c / n)
                printf "  %-5s %-9s best of each: zorviftp %6.2f s (%5.2f ms/file)  service %6.2f s (%5.2f ms/file, stall %s ms)  lftp mirror %6.2f s (%5.2f ms/file)  curl %s  service / lftp %.2f", \
                    p, d, z, 1000 * z / n, s, 1000 * s / n, st, l, 1000 * l / n, curl, s / l }')"
            SMALL_RATIOS+=("$protocol $direction: service takes $(awk -v s="$st" -v l="$lt" 'BEGIN { printf "%.2f", s / l }') x lftp mirror's time, $(awk -v s="$st" -v c="$ct" 'BEGIN { if (c == "failed") print "curl not run or failed"; else printf "%.2f x curl'"'"'s", s / c }'); longest stall $stall ms")
            awk -v s="$stall" -v g="$STALL_GOAL_MS" 'BEGIN { exit !(s < g) }' || STALL_OVER+=("$protocol $direction $SMALL_FILES files: $stall ms")
            COMMANDS+=("$protocol $direction many files zorviftp: $(symbolic "$zcmd")"
                "$protocol $direction many files service: $(symbolic "$scmd")"
                "$protocol $direction many files lftp: $(symbolic "$lcmd")"
                "$protocol $direction many files curl: $(symbolic "$ccmd")")
            unset manyRuns manyStall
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
out "== the transfer service (goals: many files within 2x of lftp mirror's time over ftp and sftp, 3x over ftps;"
out "   the large file no slower than the single transfer; main-thread stall under $STALL_GOAL_MS ms; peak RSS under 64 MiB)"
for line in "${SMALL_RATIOS[@]}" "${SERVICE_LARGE[@]}"; do out "  $line"; done
for line in "${PARALLEL_RSS[@]}"; do out "  $PARALLEL parallel downloads, peak RSS $line"; done
for line in "${STALL_OVER[@]}"; do out "  main-thread stall over $STALL_GOAL_MS ms: $line"; done
for line in "${CURL_FAILURES[@]}"; do out "  the curl tool failed: $line"; done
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
