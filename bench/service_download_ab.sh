#!/usr/bin/env bash
# One large download in rounds, every variant once per round: the driver's single transfer as it is, with
# the transfer service's partial path (BENCH_PARTIAL=1), with a progress callback (BENCH_PROGRESS=1), with
# both, and through the service (service-download). Shows which of them costs time, against proftpd
# (tests/servers/proftpd-up.sh) on loopback with every file in RAM.
#
#   bench/service_download_ab.sh BUILD_DIR [PROTOCOL [ROUNDS]]     (ftp, 3; BENCH_SIZE_MIB 1024)
#
# Needs root (the server's virtual users). Prints one line per run; removes its folders and stops its
# server when it ends.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=$(realpath "${1:?usage: service_download_ab.sh BUILD_DIR [PROTOCOL [ROUNDS]]}")
PROTOCOL=${2:-ftp}
ROUNDS=${3:-3}
SIZE_MIB=${BENCH_SIZE_MIB:-1024}
DRIVER="$BUILD/bench/zorviftp_transfer_driver"
[ -x "$DRIVER" ] || { echo "error: $DRIVER is missing (build with -DZORVIFTP_BUILD_BENCH=ON)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "skipped: the test server needs root" >&2; exit 0; }

STATE="$BUILD/ab-servers"
export TMPDIR=/dev/shm
WORK=$(mktemp -d /dev/shm/zorviftp-ab.XXXXXX)
cleanup() {
    bash "$ROOT/tests/servers/proftpd-down.sh" "$STATE" >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
bash "$ROOT/tests/servers/proftpd-up.sh" "$STATE" >/dev/null
# shellcheck disable=SC1091
source "$STATE/servers.env"
case "$PROTOCOL" in ftp) PORT=$FTP_PORT ;; ftps) PORT=$FTPS_PORT ;; sftp) PORT=$SFTP_PORT ;; *) exit 2 ;; esac
mkdir -p "$ROOT_DIR/ab"
head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom >"$ROOT_DIR/ab/large.bin"
chown -R 1999:1999 "$ROOT_DIR/ab"
export BENCH_PASSWORD=secret1 BENCH_CA_FILE="$CA_FILE" BENCH_KNOWN_HOSTS="$WORK/known_hosts"

for ((round = 1; round <= ROUNDS; round++)); do
    for variant in plain "BENCH_PARTIAL=1" "BENCH_PROGRESS=1" "BENCH_PARTIAL=1 BENCH_PROGRESS=1" service; do
        rm -f "$WORK/down.bin" "$WORK"/.down.bin*
        sleep 0.5 # proftpd holds a connection back for a moment after the session before
        if [ "$variant" = service ]; then
            report=$("$DRIVER" "$PROTOCOL" 127.0.0.1 "$PORT" alice service-download /ab/large.bin "$WORK/down.bin")
        elif [ "$variant" = plain ]; then
            report=$("$DRIVER" "$PROTOCOL" 127.0.0.1 "$PORT" alice download /ab/large.bin "$WORK/down.bin")
        else
            # shellcheck disable=SC2086
            report=$(env $variant "$DRIVER" "$PROTOCOL" 127.0.0.1 "$PORT" alice download /ab/large.bin "$WORK/down.bin")
        fi
        cmp -s "$ROOT_DIR/ab/large.bin" "$WORK/down.bin" || { echo "error: $variant: the copy differs" >&2; exit 1; }
        echo "round $round $variant: $report"
    done
done
