#!/usr/bin/env bash
# Redraws the application icon (resources/ZorviFTP_1024x1024.png and resources/ZorviFTP.svg) with the
# generator in tools/app-icon. Run it after changing the drawing; commit both files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-app-icon"
cmake -S "$root/tools/app-icon" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
QT_QPA_PLATFORM=offscreen "$build/draw_app_icon" "$root/resources/ZorviFTP_1024x1024.png" "$root/resources/ZorviFTP.svg"
echo "Wrote resources/ZorviFTP_1024x1024.png and resources/ZorviFTP.svg"
