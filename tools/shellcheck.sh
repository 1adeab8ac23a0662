#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every shell script of the tree through Debian's shellcheck, warnings and
# errors (its notes on style are left to the writer): the files named *.sh and
# those whose first line starts a shell. Sourced scripts are followed from
# their callers (-x) and say their shell in a directive. ./build.sh test runs it.
#   tools/shellcheck.sh    lists each finding and fails when there is one
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# The files git tracks; outside a checkout, those of the source folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t candidates < <(git ls-files)
else
    mapfile -t candidates < <(find . -path './build*' -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
fi
scripts=()
for file in "${candidates[@]}"; do
    [ -f "$file" ] || continue
    case "$file" in
        *.sh) scripts+=("$file") ;;
        *) head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da|busybox )?sh( |$)' && scripts+=("$file") ;;
    esac
done
[ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts in $here" >&2; exit 1; }

if ! shellcheck -S warning -x -f gcc "${scripts[@]}"; then
    echo "shellcheck: findings above ($(shellcheck --version | sed -n 's/^version: //p'))" >&2
    exit 1
fi
echo "shellcheck: ${#scripts[@]} scripts clean ($(shellcheck --version | sed -n 's/^version: //p'))"
