#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer from a folder laid out as the zip's (packaging/windows/build.sh
# stages one, tests/windows/test.sh unzips one):
#   packaging/windows/msi.sh FOLDER VERSION OUT.msi
# wixl (Debian's wixl, of msitools) builds it from packaging/windows/teclado-zervik.wxs
# and wixl-heat's list of the folder's files other than the two programs. The Start
# menu entries take their names and descriptions from the Debian menu entries
# (packaging/*.desktop); the comments of the list of installed programs name the
# licence of LICENSE.txt's first line ("MIT License").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

[ $# -eq 3 ] || { echo "usage: $0 FOLDER VERSION OUT.msi" >&2; exit 2; }
folder="$(realpath "$1")" version="$2" out="$3"

# Windows Installer compares the first three fields of ProductVersion, each a number
# (at most 255.255.65535).
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] &&
    [ "${BASH_REMATCH[1]}" -le 255 ] && [ "${BASH_REMATCH[2]}" -le 255 ] && [ "${BASH_REMATCH[3]}" -le 65535 ] ||
    { echo "$0: version $version is not MAJOR.MINOR.BUILD within 255.255.65535" >&2; exit 2; }
for file in visor1.exe visor.exe LICENSE.txt teclado-zervik.ico; do
    [ -f "$folder/$file" ] || { echo "$0: $folder has no $file" >&2; exit 1; }
done
for tool in wixl wixl-heat; do
    command -v "$tool" >/dev/null || { echo "$0: no $tool: run packaging/windows/build.sh, which installs it" >&2; exit 1; }
done

desktop_value() {
    local value
    value="$(sed -n "s/^$2=//p" "$root/packaging/teclado-zervik-$1.desktop" | head -n 1)"
    [ -n "$value" ] || { echo "$0: packaging/teclado-zervik-$1.desktop has no $2" >&2; return 1; }
    echo "$value"
}
licence="$(sed -n '1s/ License$//p' "$folder/LICENSE.txt")"
[ -n "$licence" ] || { echo "$0: the first line of $folder/LICENSE.txt is not \"<name> License\"" >&2; exit 1; }
comments="$(desktop_value visor1 GenericName). Licença $licence: LICENSE.txt na pasta do programa."

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The two programs are in the main file, with their shortcuts.
find "$folder" -type f ! -path "$folder/visor1.exe" ! -path "$folder/visor.exe" | LC_ALL=C sort |
    wixl-heat -p "$folder/" --directory-ref INSTALLDIR --component-group Arquivos > "$scratch/files.wxs"
# Both lists name the folder's files as SourceDir/..., wixl run beside it.
ln -s "$folder" "$scratch/SourceDir"

# wixl 0.101 cannot convert a -D value beyond ASCII; an include file of its own carries
# them. A value there is taken as it stands, so it may hold no quote, "<" or "&".
define() {
    case "$2" in *[\"\<\&]*) echo "$0: $1 holds a quote, \"<\" or \"&\": $2" >&2; return 1 ;; esac
    echo "  <?define $1 = \"$2\" ?>"
}
{
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    define Version "$version"
    define Comments "$comments"
    define Visor1Name "$(desktop_value visor1 Name)"
    define Visor1Description "$(desktop_value visor1 Comment)"
    define VisorName "$(desktop_value visor Name)"
    define VisorDescription "$(desktop_value visor Comment)"
    echo '</Include>'
} > "$scratch/defines.wxi"

out="$(realpath -m "$out")"
(cd "$scratch" && wixl -a x64 -I "$scratch" -o "$out" "$here/teclado-zervik.wxs" files.wxs)
echo "made $out"
