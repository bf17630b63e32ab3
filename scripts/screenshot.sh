#!/usr/bin/env bash
# Writes the pictures of the user guide (docs/screenshots/, or the folder given as the only argument):
# the real window under Xvfb, driven through its own controls by tests/app_shell/screenshot_tour.cpp
# against the demo server, in the demo's throw-away profile with a private keyring.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
output="$(realpath -m "${1:-$ZORVIFTP_ROOT/docs/screenshots}")"
build="$ZORVIFTP_ROOT/build"

if [ "${ZORVIFTP_SCREENSHOT_SESSION:-}" != private ]; then
    zorviftp_install_packages "$ZORVIFTP_ROOT/scripts/packages-screenshots.txt"
    cmake -S "$ZORVIFTP_ROOT" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" -j "$(zorviftp_jobs)" --target zorviftp app_shell_screenshot_tour zorviftp-demo-profile
    # Again inside a private D-Bus session whose keyring is unlocked: under Xvfb a keyring that is not
    # set up would open its password dialog on the invisible screen and wait forever.
    export ZORVIFTP_SCREENSHOT_SESSION=private
    exec "$ZORVIFTP_ROOT/tests/support/with-keyring.sh" bash "${BASH_SOURCE[0]}" "$output"
fi

source "$ZORVIFTP_ROOT/scripts/demo.sh"
zorviftp_demo_prepare "$build"
mkdir -p "$output"
export DEMO_PASSWORD
xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app_shell/app_shell_screenshot_tour" "$output"
