#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree's C++ files in the format of .clang-format, which clang-format 14
# (Debian 12) and clang-format 19 (Debian 13) both keep:
#   tools/format.sh           formats them in place
#   tools/format.sh --check   changes nothing; lists each file it would change
#                             and fails when there is one (./build.sh test runs it)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# The files git tracks; outside a checkout, those of the source folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files in $here" >&2; exit 1; }

case "${1:-}" in
    "")
        clang-format -i "${files[@]}"
        ;;
    --check)
        unformatted=()
        for file in "${files[@]}"; do
            clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
        done
        if [ ${#unformatted[@]} -gt 0 ]; then
            printf 'not in the format of .clang-format (tools/format.sh fixes it): %s\n' "${unformatted[@]}" >&2
            exit 1
        fi
        echo "format: ${#files[@]} files as .clang-format has them"
        ;;
    *)
        echo "usage: $0 [--check]" >&2
        exit 2
        ;;
esac
