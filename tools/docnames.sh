#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every code name the docs quote exists in the tree: each
# backticked span (outside fenced blocks) of docs/*.md and of every README
# anywhere in the tree that has the form of one of the tree's names, and
# fails naming each missing one with its file and line.
#   tools/docnames.sh
#
# What counts as a code name (anything else, a design text, a shell command's
# options, a package, a value, is left alone):
# - a path from one of the tree's top-level entries (`panel/frmpainel.h`,
#   `bench/`), alone or as the first word of a command (`tools/naming.sh -B
#   build`): it must exist, match as a glob, or be a program that its
#   folder's CMakeLists.txt builds (`bench/line_rate`). Paths from elsewhere
#   (an absolute path, a build tree's, a package's, another project's) and
#   ones with a placeholder (`com<N>`) are not the tree's.
# - a file name alone, with a source file's extension (`frameparser.h`,
#   `*_windows.cpp`): a file of that name anywhere in the tree, or one that
#   the tree's code names (a file a script writes).
# - a qualified name (`a::b::c`, with an optional call after it): a must be a
#   namespace, class, struct or enum that the C++ sources define, b a word of
#   the code of a file that defines a, and so on. Qt's (Q..., Qt::) and the
#   standard library's (std::) are not the tree's.
# - an identifier in one of the forms of the tree's naming rule
#   (docs/style.md), with an optional call after it: LikeThis (upper case
#   first, lower case somewhere), likeThis (upper case after the first),
#   kLikeThis, likeThis_, or a design name's Name_Name: it must be a word of
#   the tree's code (C++, scripts, CMake, packaging) outside comments. A
#   single lower-case word (`poll`), ALL_CAPS (`EIO`, an environment
#   variable) and a name starting in Q are not taken for the tree's.
# - FOREIGN below: the few names of those forms that are others', each said
#   whose.
# The docs themselves are not the tree's code: a name is not found in them.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# Names in the tree's forms that belong to others.
FOREIGN=(
    LikeThis likeThis likeThis_ kLikeThis  # the naming rule's own forms (docs/style.md)
    ModemManager                           # a Debian service
    GetCommState wintab.h                  # Windows' API and headers
    InstallValidate AllowSameVersionUpgrades  # Windows Installer's and wixl's names
    qserialport_win.cpp                    # a file of Qt SerialPort's source
)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The tree's files: tracked, and new ones not ignored.
git ls-files --cached --others --exclude-standard | while read -r f; do [ -e "$f" ] && echo "$f"; done \
    | sort -u > "$scratch/files"
grep -E '\.(h|cpp|c)$' "$scratch/files" > "$scratch/sources"
sed 's|.*/||' "$scratch/files" | sort -u > "$scratch/basenames"
grep -E '^docs/.*\.md$|(^|/)README[^/]*$' "$scratch/files" > "$scratch/docs"

# The tree's code without its comments, one file each: the C++ sources, and
# the scripts, CMake and packaging files; and all their words.
# This script's own list of others' names grounds none.
grep -vE '\.(md|png|ico|xpm)$|(^|/)(corpus|LICENSE)(/|$)|^tools/docnames\.sh$' "$scratch/files" > "$scratch/code-files"
sed -n 's|/[^/]*$||p' "$scratch/code-files" | sort -u | (cd "$scratch" && sed 's|^|code/|' | xargs mkdir -p)
mkdir -p "$scratch/code"
xargs awk -v out="$scratch/code/" '
    FNR == 1 { if (file != "") close(out file); file = FILENAME; cpp = file ~ /\.(h|cpp|c)$/ }
    cpp { sub(/^[[:space:]]*\/\/.*/, ""); sub(/[[:space:]]\/\/[[:space:]].*/, ""); sub(/^[[:space:]]*\/?\*.*/, "") }
    !cpp { sub(/^[[:space:]]*#.*/, "") }
    { print > (out file) }' < "$scratch/code-files"
(cd "$scratch/code" && xargs cat < "$scratch/code-files") | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u \
    > "$scratch/words"

# Each backticked span outside fenced blocks: file, line, span.
while read -r doc; do
    awk -v doc="$doc" '
        /^[[:space:]]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            while (match(line, /`[^`]+`/)) {
                printf "%s\t%d\t%s\n", doc, NR, substr(line, RSTART + 1, RLENGTH - 2)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$doc"
done < "$scratch/docs" > "$scratch/spans"

is_foreign() {
    local name
    for name in "${FOREIGN[@]}"; do [ "$1" = "$name" ] && return 0; done
    return 1
}

# Whether a path is of the tree: from the top, a glob matching something,
# or a program its folder's CMakeLists.txt builds (bench/line_rate); a file
# name alone, a file anywhere in the tree or one its code names (a file a
# script writes).
path_exists() {
    local path="${1%/}" base
    [ -e "$path" ] && return 0
    if [[ "$path" == */* ]]; then
        compgen -G "$path" > /dev/null && return
        grep -qw -- "${path##*/}" "${path%/*}/CMakeLists.txt" 2> /dev/null
    elif [[ "$path" == *[*?[]* ]]; then
        while read -r base; do
            # shellcheck disable=SC2053 # the name is a glob
            [[ "$base" == $path ]] && return 0
        done < "$scratch/basenames"
        return 1
    else
        grep -qxF -- "$path" "$scratch/basenames" \
            || (cd "$scratch/code" && xargs grep -qF -- "$path" < "$scratch/code-files")
    fi
}

# Whether a::b::c is defined: each name a word in the code of a file that
# defines the name before it.
qualified_exists() {
    local -a parts
    local i files
    IFS=: read -r -a parts <<< "${1//::/:}"
    for ((i = 0; i + 1 < ${#parts[@]}; i++)); do
        files="$(cd "$scratch/code" && xargs grep -lE \
            "(^|[^A-Za-z0-9_])(namespace|class|struct|union|enum( class| struct)?) ${parts[$i]}([^A-Za-z0-9_:]|$)" \
            < "$scratch/sources" || true)"
        [ -n "$files" ] || return 1
        (cd "$scratch/code" && echo "$files" | xargs grep -qw -- "${parts[$((i + 1))]}") || return 1
    done
}

identifier='[A-Za-z_][A-Za-z0-9_]*'
call='(\(.*\))?'
while IFS=$'\t' read -r doc line span; do
    name=""
    kind=""
    first="${span%% *}"
    if [[ "$first" =~ ^(\./)?[A-Za-z0-9_.*?-]+(/[A-Za-z0-9_.*?-]*)+$ ]]; then
        # Only a path from one of the tree's own top-level entries is the tree's.
        name="${first#./}"
        top="${name%%/*}"
        awk -F / -v top="$top" '$1 == top { found = 1; exit } END { exit !found }' "$scratch/files" || continue
        kind=path
    elif [[ "$span" != *" "* && "$span" =~ ^[A-Za-z0-9_.*?-]+\.(h|cpp|c|sh|md|txt|json|cmake|awk|desktop|xml|in)$ ]]; then
        name="$span"
        kind=path
    elif [[ "$span" =~ ^($identifier(::~?$identifier)+)$call$ ]]; then
        name="${BASH_REMATCH[1]}"
        [[ "$name" =~ ^(std|Qt|Q[A-Z][A-Za-z0-9]*)::  ]] && continue
        kind=qualified
    elif [[ "$span" =~ ^($identifier)$call$ ]]; then
        name="${BASH_REMATCH[1]}"
        [[ "$name" =~ ^Q ]] && continue
        [[ "$name" =~ ^[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*$ \
            || "$name" =~ ^[a-z][a-z0-9]*[A-Z][A-Za-z0-9]*$ \
            || "$name" =~ ^k[A-Z][A-Za-z0-9]*$ \
            || "$name" =~ ^[a-z][A-Za-z0-9]*_$ \
            || "$name" =~ ^[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*(_[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)+$ ]] || continue
        kind=identifier
    else
        continue
    fi
    is_foreign "$name" && continue
    case "$kind" in
        path) path_exists "$name" ;;
        qualified) qualified_exists "$name" ;;
        identifier) grep -qxF -- "$name" "$scratch/words" ;;
    esac || printf '%s:%s: %s %s\n' "$doc" "$line" "$kind" "$name"
done < "$scratch/spans" > "$scratch/missing"

if [ -s "$scratch/missing" ]; then
    echo "docnames: $(wc -l < "$scratch/missing") code names in the docs are not in the tree:" >&2
    sed 's/^/  /' "$scratch/missing" >&2
    exit 1
fi
echo "docnames: every code name in $(wc -l < "$scratch/docs") docs is in the tree ($(wc -l < "$scratch/spans") spans)"
