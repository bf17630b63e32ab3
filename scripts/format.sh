#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (clang-format 15: it also puts braces
# around every if, else, for and while body). --check changes nothing and fails when a file is not
# formatted, naming it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZORVIFTP_ROOT"

tool=clang-format-15
command -v "$tool" >/dev/null || { echo "error: $tool is not installed (see scripts/packages.txt)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    report=$(mktemp)
    trap 'rm -f "$report"' EXIT
    if ! "$tool" --dry-run --Werror "${files[@]}" 2>"$report"; then
        grep -o '^[^:]*\.\(cpp\|h\)' "$report" | sort -u | sed 's/^/not formatted: /' >&2
        echo "Run scripts/format.sh to format them." >&2
        exit 1
    fi
    echo "All ${#files[@]} C++ sources are formatted."
else
    "$tool" -i "${files[@]}"
fi
