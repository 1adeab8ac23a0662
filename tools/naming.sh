#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the tree's names against its one naming rule (docs/style.md): runs
# clang-tidy's readability-identifier-naming (.clang-tidy; Debian's
# clang-tidy 14) over the C++ files of a built tree's compile_commands.json,
# leaves out the design's own names where the design places them
# (tools/design-names.txt: a scope and the names exempt in it; the scope of a
# declaration is read by tools/declscope.awk), and fails naming each name
# that breaks the rule, with a count for each folder.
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

# The exceptions: a scope and the names exempt in it, two whole-string
# patterns a line.
exception_scopes=()
exception_names=()
while read -r scope names rest; do
    [ -n "$names" ] && [ -z "$rest" ] || { echo "tools/design-names.txt: not SCOPE NAMES: $scope $names $rest" >&2; exit 1; }
    exception_scopes+=("$scope")
    exception_names+=("$names")
done < <(grep -Ev '^[[:space:]]*(#|$)' "$here/tools/design-names.txt")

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
            case "$file" in "$folder"/*) printf '%s\t%s\t%s\n' "$place" "$kind" "$name"; break ;; esac
        done
    done > "$scratch/named"

# Whether a name declared in scope, of that kind, is one of the design's.
exempt() {
    local scope="$1" kind="$2" name="$3" i
    case "$kind" in *parameter* | local*) return 1 ;; esac
    for i in "${!exception_names[@]}"; do
        [[ "$name" =~ ^(${exception_names[$i]})$ && "$scope" =~ ^(${exception_scopes[$i]})$ ]] && return 0
    done
    return 1
}

# Each file's places, in order, with the scope each lies in.
cut -f 1 "$scratch/named" | sed 's/:\([0-9]*\):\([0-9]*\)$/\t\1:\2/' | sort -t $'\t' -k 1,1 -k 2,2V \
    | awk -F '\t' '{ places[$1] = places[$1] " " $2 } END { for (f in places) print f "\t" places[f] }' \
    | while IFS=$'\t' read -r file places; do
        awk -v places="$places" -f "$here/tools/declscope.awk" "$here/$file" | sed "s|^|$file:|"
    done > "$scratch/scopes"
declare -A scope_of
while IFS=$'\t' read -r place scope; do scope_of["$place"]="$scope"; done < "$scratch/scopes"
while IFS=$'\t' read -r place kind name; do
    scope="${scope_of["$place"]:-(unread)}"
    exempt "$scope" "$kind" "$name" || printf '%s\t%s\t%s\t%s\n' "$place" "$kind" "$name" "$scope"
done < "$scratch/named" > "$scratch/breaking"

checked="${#files[@]} files in $((SECONDS - started)) s"
if [ -s "$scratch/breaking" ]; then
    echo "naming: $(wc -l < "$scratch/breaking") names break the rule of docs/style.md ($checked):" >&2
    awk -F '\t' '{ printf "  %s: %s %s (in %s)\n", $1, $2, $3, $4 }' "$scratch/breaking" >&2
    echo "by folder:" >&2
    cut -f 1 "$scratch/breaking" | awk -F / '{ n = NF > 2 ? $1 "/" $2 : $1; sub(/:.*/, "", n); count[n]++ }
        END { for (f in count) printf "  %s %d\n", f, count[f] }' | sort >&2
    exit 1
fi
echo "naming: every name follows the rule ($checked)"
