# The demo's steps, shared by run.sh --demo and screenshot.sh: a local FTP/SFTP server with sample
# files, and a throw-away profile holding one saved connection to it. Sourced after common.sh.

ZORVIFTP_DEMO_DIR=""
ZORVIFTP_DEMO_ELEVATE=()
ZORVIFTP_DEMO_CONNECTION="Demo server (SFTP)"

# Root runs the server directly, anyone else through sudo; without either there is no demo server.
zorviftp_demo_choose_elevation() {
    ZORVIFTP_DEMO_ELEVATE=()
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1; then
        echo "The demo server's virtual accounts need root: starting it through sudo."
        ZORVIFTP_DEMO_ELEVATE=(sudo)
        return 0
    fi
    echo "error: the demo starts a local FTP and SFTP server whose virtual accounts need root," >&2
    echo "and sudo is not available. Run 'scripts/run.sh --demo' as root." >&2
    return 1
}

# Stops the server, forgets the demo password in the keyring and removes the profile.
zorviftp_demo_cleanup() {
    [ -n "$ZORVIFTP_DEMO_DIR" ] || return 0
    if [ -n "${ZORVIFTP_DEMO_BUILD:-}" ] && [ -x "$ZORVIFTP_DEMO_BUILD/tools/demo_profile/zorviftp-demo-profile" ]; then
        "$ZORVIFTP_DEMO_BUILD/tools/demo_profile/zorviftp-demo-profile" forget >/dev/null 2>&1 || true
    fi
    "${ZORVIFTP_DEMO_ELEVATE[@]}" bash "$ZORVIFTP_ROOT/scripts/demo-server.sh" stop "$ZORVIFTP_DEMO_DIR/server" || true
    rm -rf "$ZORVIFTP_DEMO_DIR"
    ZORVIFTP_DEMO_DIR=""
}

# zorviftp_demo_prepare BUILD_DIR: starts the server, exports XDG_DATA_HOME and XDG_CONFIG_HOME for the
# throw-away profile and saves the connection in it. Sets ZORVIFTP_DEMO_PASSWORD_IN_KEYRING to yes or no
# and leaves the server's description (DEMO_* variables) set. The cleanup runs when the shell exits.
zorviftp_demo_prepare() {
    ZORVIFTP_DEMO_BUILD="$1"
    zorviftp_demo_choose_elevation || return 1
    ZORVIFTP_DEMO_DIR="$(mktemp -d /tmp/zorviftp-demo.XXXXXX)"
    trap zorviftp_demo_cleanup EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$ZORVIFTP_DEMO_DIR/server" "$ZORVIFTP_DEMO_DIR/data/ZorviFtp" "$ZORVIFTP_DEMO_DIR/config"
    if ! "${ZORVIFTP_DEMO_ELEVATE[@]}" bash "$ZORVIFTP_ROOT/scripts/demo-server.sh" start "$ZORVIFTP_DEMO_DIR/server"; then
        echo "error: the demo server did not start" >&2
        return 1
    fi
    # shellcheck source=/dev/null
    source "$ZORVIFTP_DEMO_DIR/server/demo.env"

    export XDG_DATA_HOME="$ZORVIFTP_DEMO_DIR/data"
    export XDG_CONFIG_HOME="$ZORVIFTP_DEMO_DIR/config"
    # A throw-away profile is no installation worth counting.
    unset ZORVIFTP_INSTALL_TRACKING_URL
    # The demo started this server itself and knows its key, so the key is trusted from the start.
    printf '[%s]:%s %s %s\n' "$DEMO_HOST" "$DEMO_SFTP_PORT" "$DEMO_SFTP_KEY_TYPE" "$DEMO_SFTP_KEY" \
        > "$XDG_DATA_HOME/ZorviFtp/known_hosts"

    # A few local files to upload.
    local local_root="$ZORVIFTP_DEMO_DIR/local"
    mkdir -p "$local_root/Holiday photos/Day 1" "$local_root/Invoices"
    printf 'Things to upload\n- holiday photos\n- invoices\n' > "$local_root/todo.txt"
    head -c 150000 /dev/urandom > "$local_root/Holiday photos/Day 1/beach.jpg"
    head -c 120000 /dev/urandom > "$local_root/Holiday photos/Day 1/sunset.jpg"
    head -c 90000 /dev/urandom > "$local_root/Holiday photos/harbour.jpg"
    printf 'Invoice 2024-117\nTotal: 420.00\n' > "$local_root/Invoices/invoice-2024-117.txt"
    printf 'Invoice 2024-118\nTotal: 99.00\n' > "$local_root/Invoices/invoice-2024-118.txt"

    local status=0
    printf '%s\n' "$DEMO_PASSWORD" | "$ZORVIFTP_DEMO_BUILD/tools/demo_profile/zorviftp-demo-profile" save \
        "$ZORVIFTP_DEMO_CONNECTION" sftp "$DEMO_HOST" "$DEMO_SFTP_PORT" "$DEMO_USER" "$local_root" / \
        >/dev/null 2>&1 || status=$?
    case "$status" in
    0) ZORVIFTP_DEMO_PASSWORD_IN_KEYRING=yes ;;
    3) ZORVIFTP_DEMO_PASSWORD_IN_KEYRING=no ;;
    *)
        echo "error: could not save the demo connection in $XDG_DATA_HOME" >&2
        return 1
        ;;
    esac
}

zorviftp_demo_describe() {
    cat <<TEXT

ZorviFtp demo
  Server      $DEMO_HOST on loopback: SFTP port $DEMO_SFTP_PORT, FTP port $DEMO_FTP_PORT
  Account     user "$DEMO_USER", password "$DEMO_PASSWORD" (made for this run)
  Host key    $DEMO_SFTP_KEY_TYPE $DEMO_SFTP_FINGERPRINT, already trusted in the demo profile
  Connection  "$ZORVIFTP_DEMO_CONNECTION" is loaded into the form: click Connect.
TEXT
    if [ "$ZORVIFTP_DEMO_PASSWORD_IN_KEYRING" = no ]; then
        echo "              No system keyring answered, so type the password into the Password field first."
    fi
    cat <<TEXT
  Profile     $ZORVIFTP_DEMO_DIR (removed with the server when ZorviFtp exits)

TEXT
}
