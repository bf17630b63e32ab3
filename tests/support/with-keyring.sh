#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose Secret Service is a freshly created, unlocked
# gnome-keyring in a temporary home. The keyring daemon ends with the session.
#   with-keyring.sh COMMAND [ARG...]
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "with-keyring.sh: $tool is not installed" >&2; exit 1; }
done
HOME="$(mktemp -d)"
XDG_RUNTIME_DIR="$(mktemp -d)"
export HOME XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$HOME" "$XDG_RUNTIME_DIR"' EXIT
export ZORVIFTP_TEST_SECRET_SERVICE=keyring ZORVIFTP_TEST_KEYRING_HOME="$HOME"
# --unlock reads the new keyring's password from standard input, creates the login keyring and unlocks it.
dbus-run-session -- bash -c \
    'printf %s zorviftp-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' bash "$@"
