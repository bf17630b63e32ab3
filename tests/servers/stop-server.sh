# Shared by the fixtures' stop scripts; sourced, not run.

# zorviftp_stop_server PID COMMAND: stops the process only when it is still a COMMAND (a pid of an
# earlier run may belong to another program by now): TERM, up to five seconds to end, then KILL.
zorviftp_stop_server() {
    local pid="$1" command="$2" state
    [ -n "$pid" ] && [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = "$command" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 100); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null) || break
        case "$state" in Z*) break ;; esac
        sleep 0.05
    done
    ps -o stat= -p "$pid" >/dev/null 2>&1 && kill -KILL "$pid" 2>/dev/null
    return 0
}
