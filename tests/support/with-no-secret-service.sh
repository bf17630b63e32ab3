#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that cannot activate any service, so there is no
# Secret Service at all (as on a desktop without a keyring).
#   with-no-secret-service.sh COMMAND [ARG...]
set -euo pipefail
command -v dbus-run-session >/dev/null || { echo "with-no-secret-service.sh: dbus-run-session is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A session bus configuration without any <servicedir>: nothing can be activated on it.
cat > "$work/session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export ZORVIFTP_TEST_SECRET_SERVICE=none
dbus-run-session --config-file="$work/session.conf" -- "$@"
