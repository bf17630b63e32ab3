#!/usr/bin/env bash
# Draws the two file panes offscreen into a PNG: scripts/screenshot-panes.sh [OUT.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out="${1:-/tmp/zorviftp-panes.png}"
zorviftp_install_packages
zorviftp_build "$ZORVIFTP_ROOT/build" >/dev/null
QT_QPA_PLATFORM=offscreen "$ZORVIFTP_ROOT/build/tests/app_panes/app_panes_render" "$out"
echo "$out"
