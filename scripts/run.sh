#!/usr/bin/env bash
# Installs what ZorviFtp needs, builds it into build/ and starts it; arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

zorviftp_install_packages
zorviftp_build "$ZORVIFTP_ROOT/build" -DZORVIFTP_BUILD_TESTS=OFF >/dev/null
exec "$ZORVIFTP_ROOT/build/src/zorviftp" "$@"
