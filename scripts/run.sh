#!/usr/bin/env bash
# Installs what ZorviFtp needs, builds it into build/ and starts it; arguments go to the program.
# scripts/run.sh --demo [arguments...] first starts a local demo server with sample files and a
# throw-away profile holding one saved connection to it, and stops the server when ZorviFtp exits.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

demo=no
if [ "${1:-}" = --demo ]; then
    demo=yes
    shift
fi

zorviftp_install_packages
zorviftp_build "$ZORVIFTP_ROOT/build" -DZORVIFTP_BUILD_TESTS=OFF >/dev/null
if [ "$demo" = no ]; then
    exec "$ZORVIFTP_ROOT/build/src/zorviftp" "$@"
fi

source "$ZORVIFTP_ROOT/scripts/demo.sh"
zorviftp_demo_prepare "$ZORVIFTP_ROOT/build"
zorviftp_demo_describe
status=0
"$ZORVIFTP_ROOT/build/src/zorviftp" "$@" || status=$?
exit "$status"
