# Shared steps of the scripts: install missing Debian packages, configure and build.
# Sourced, not run.

ZORVIFTP_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# zorviftp_missing_packages LIST...: the packages named in the lists that are not installed.
zorviftp_missing_packages() {
    local pkg list missing=()
    for list in "$@"; do
        while read -r pkg; do
            [ -z "$pkg" ] && continue
            case "$pkg" in \#*) continue ;; esac
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
                missing+=("$pkg")
            fi
        done < "$list"
    done
    echo "${missing[@]}"
}

# zorviftp_install_packages [EXTRA_LIST...]: installs every package of scripts/packages.txt (and of the
# extra lists, for tools only some scripts need) that is not installed yet, as root or through sudo.
zorviftp_install_packages() {
    local missing
    missing="$(zorviftp_missing_packages "$ZORVIFTP_ROOT/scripts/packages.txt" "$@")"
    [ -z "$missing" ] && return 0
    local -a elevate=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            elevate=(sudo)
        else
            echo "error: these Debian packages are missing and neither root nor sudo is available to install them:" >&2
            echo "  $missing" >&2
            echo "Install them with 'apt-get install $missing' as root, then run this script again." >&2
            return 1
        fi
    fi
    echo "Installing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    if ! "${elevate[@]}" apt-get update -qq ||
       ! "${elevate[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 $missing; then
        echo "error: apt-get could not install: $missing" >&2
        return 1
    fi
}

# zorviftp_available_kib: the memory the kernel can still hand out, in KiB ("" when it does not say).
zorviftp_available_kib() {
    awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null
}

# zorviftp_jobs: parallel jobs for builds and tests: one per processor, but no more than the memory that
# is free allows (about 1.5 GiB per compiler of the Qt sources), and at least one.
zorviftp_jobs() {
    local cpus available_kib by_memory
    cpus=$(nproc 2>/dev/null || echo 2)
    available_kib=$(zorviftp_available_kib)
    [ -n "$available_kib" ] || { echo "$cpus"; return; }
    by_memory=$((available_kib / (1536 * 1024)))
    [ "$by_memory" -ge 1 ] || by_memory=1
    [ "$by_memory" -lt "$cpus" ] && cpus=$by_memory
    echo "$cpus"
}

# zorviftp_report_memory: warns when little memory is free, which makes compilers fail for want of it.
zorviftp_report_memory() {
    local available_kib
    available_kib=$(zorviftp_available_kib)
    [ -n "$available_kib" ] || return 0
    if [ "$available_kib" -lt $((3 * 1024 * 1024)) ]; then
        echo "warning: only $((available_kib / 1024)) MiB of memory are free; the build may fail for want of it." >&2
        echo "  Files left in RAM folders (df -h /dev/shm) count against it." >&2
    fi
}

# ccache may reuse results of sources compiled with a precompiled header only when told that the header's
# macros and time stamps may be trusted (the header is rebuilt whenever what it includes changes).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# zorviftp_build BUILD_DIR [extra cmake arguments...]
zorviftp_build() {
    local dir="$1"; shift
    cmake -S "$ZORVIFTP_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$(zorviftp_jobs)"
}
