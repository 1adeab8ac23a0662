#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the tree's names against its one naming rule (docs/style.md): runs
# clang-tidy's readability-identifier-naming (.clang-tidy; Debian's
# clang-tidy 14) over the C++ files of a built tree's compile_commands.json,
# leaves out the design's own names (tools/design-names.txt), and fails
# naming each name that breaks the rule, with a count for each folder.
#   tools/naming.sh [-B build dir] [folder...]
# With folders, only their files are checked. NAMING_JOBS (default: the
# number of processors) clang-tidy processes run at once.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build"
while getopts "B:" option; do
    case "$option" in
        B) build_dir="$(cd "$OPTARG" && pwd)" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(.)

# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"
install_missing clang-tidy
commands="$build_dir/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands: build the tree first (./build.sh test or cmake --build)" >&2; exit 1; }

# The exceptions, one whole-name pattern a line.
exceptions="$(grep -Ev '^[[:space:]]*(#|$)' "$here/tools/design-names.txt" | paste -sd '|')"

# The tree's own sources (not the build's generated ones) under the folders.
in_folders() {
    local path folder
    while read -r path; do
        for folder in "${folders[@]}"; do
            folder="$(cd "$here/$folder" && pwd)"
            case "$path" in "$folder"/*) echo "$path"; break ;; esac
        done
    done
}
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands" | grep -v "^$build_dir/" \
    | grep "^$here/" | in_folders | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files of ${folders[*]} in $commands" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
started=$SECONDS
printf '%s\n' "${files[@]}" | xargs -P "${NAMING_JOBS:-$(nproc)}" -I{} \
    sh -c 'clang-tidy -p "$1" --quiet "$2" > "$3/$(echo "$2" | tr / _).out" 2>&1 || true' _ "$build_dir" {} "$scratch"

# A file that does not compile cannot be checked: that fails the run too.
if grep -h ': error: ' "$scratch"/*.out | grep "^$here/" | sort -u > "$scratch/errors" && [ -s "$scratch/errors" ]; then
    echo "naming: clang-tidy could not read these files:" >&2
    cat "$scratch/errors" >&2
    exit 1
fi
# Each name once, where it is declared, if it lies under the folders.
grep -h 'warning: invalid case style for .* \[readability-identifier-naming\]' "$scratch"/*.out \
    | grep "^$here/" | grep -v "^$build_dir/" \
    | sed -e "s|^$here/||" -e "s|: warning: invalid case style for \(.*\) '\(.*\)' \[.*|\t\1\t\2|" \
    | sort -u | while IFS=$'\t' read -r place kind name; do
        file="$here/${place%%:*}"
        for folder in "${folders[@]}"; do
            folder="$(cd "$here/$folder" && pwd)"
            case "$file" in "$folder"/*) ;; *) continue ;; esac
            [[ "$name" =~ ^($exceptions)$ ]] || printf '%s\t%s\t%s\n' "$place" "$kind" "$name"
            break
        done
    done > "$scratch/breaking"

checked="${#files[@]} files in $((SECONDS - started)) s"
if [ -s "$scratch/breaking" ]; then
    echo "naming: $(wc -l < "$scratch/breaking") names break the rule of docs/style.md ($checked):" >&2
    awk -F '\t' '{ printf "  %s: %s %s\n", $1, $2, $3 }' "$scratch/breaking" >&2
    echo "by folder:" >&2
    cut -f 1 "$scratch/breaking" | awk -F / '{ n = NF > 2 ? $1 "/" $2 : $1; sub(/:.*/, "", n); count[n]++ }
        END { for (f in count) printf "  %s %d\n", f, count[f] }' | sort >&2
    exit 1
fi
echo "naming: every name follows the rule ($checked)"
