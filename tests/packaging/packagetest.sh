#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package, as a technician gets it.
#
#   packagetest.sh build   <cpack-config> <out-dir> <version> <programs...>
#       makes the .deb with cpack and checks its contents, its Depends, its
#       menu entries (desktop-file-validate), its man pages, its copyright
#       file and changelog, its AppStream entries (appstreamcli validate) and
#       the whole package with lintian
#   packagetest.sh install <cpack-config> <out-dir> <version> <programs...>
#       installs that .deb with dpkg -i, starts the installed programs
#       offscreen, and purges it again; only as root with CI set, since it
#       changes the machine (exit 77, a skip, otherwise)
set -euo pipefail

mode="$1" cpack_config="$2" out_dir="$3" version="$4"
shift 4
programs=("$@")
package=teclado-zervik
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
skip=77
tree=""
runtime=""
simulator=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The programs with a window, each with its own menu entry.
editions=()
for program in "${programs[@]}"; do
    [ "$program" = rm52sim ] || editions+=("$program")
done

expected_files() {
    local program edition size
    for program in "${programs[@]}"; do
        echo "./usr/bin/$program"
        echo "./usr/share/man/man1/$program.1.gz"
    done
    for edition in "${editions[@]}"; do
        echo "./usr/share/applications/$package-$edition.desktop"
        echo "./usr/share/metainfo/$(appstream_id "$edition").metainfo.xml"
    done
    for size in 32 256; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/$package.png"
    done
    echo "./usr/share/doc/$package/copyright"
    echo "./usr/share/doc/$package/changelog.gz"
}

appstream_id() {
    echo "invalid.teclado_zervik.$1"
}

# The one-line elements <tag> of an XML file, one text a line.
xml_texts() {
    sed -n "s|^ *<$2>\(.*\)</${2%% *}>\$|\1|p" "$1"
}

# An AppStream entry without its <developer> element, which AppStream 0.16
# does not know.
without_developer() {
    sed '/^  <developer id=/,/^  <\/developer>$/d' "$1"
}

deb_file() {
    echo "$out_dir/${package}_${version}_$(dpkg --print-architecture).deb"
}

# Width and height from a PNG's header, as "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

build_and_check() {
    rm -rf "$out_dir"
    mkdir -p "$out_dir"
    cpack -G DEB --config "$cpack_config" -B "$out_dir"
    local deb
    deb="$(deb_file)"
    [ -f "$deb" ] || fail "cpack made no $deb"

    local listing
    listing="$(dpkg-deb -c "$deb")"
    echo "$listing"
    local file
    while read -r file; do
        grep -qE "^-[-rwx]{9} root/root .* ${file//./\\.}$" <<<"$listing" ||
            fail "the package lacks $file (a root-owned regular file)"
    done < <(expected_files)
    for program in "${programs[@]}"; do
        grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program$" <<<"$listing" ||
            fail "/usr/bin/$program is not an executable for everyone"
    done

    local field
    for field in Package Version Architecture Maintainer Depends Description; do
        printf '%s: %s\n' "$field" "$(dpkg-deb -f "$deb" "$field")"
    done
    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "package name is not $package"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
    local depends dependency
    depends="$(dpkg-deb -f "$deb" Depends)"
    # Library packages come with the versions dpkg-shlibdeps found; the
    # window-system plugins are named by hand. Debian 13 names a library whose
    # ABI changed with the 64-bit time_t with a t64 suffix (libqt6core6t64),
    # Debian 12 without.
    for dependency in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
        grep -qE "(^|, )${dependency//+/\\+}(t64)? \(>= [^)]+\)(,|$)" <<<"$depends" ||
            fail "Depends lacks $dependency with a version from dpkg-shlibdeps: $depends"
    done
    grep -qE "(^|, )qt6-qpa-plugins(,|$)" <<<"$depends" || fail "Depends lacks qt6-qpa-plugins: $depends"

    tree="$(mktemp -d)"
    trap 'rm -rf "$tree"' EXIT
    dpkg-deb -x "$deb" "$tree"

    local edition entry
    for edition in "${editions[@]}"; do
        entry="$tree/usr/share/applications/$package-$edition.desktop"
        desktop-file-validate "$entry" || fail "desktop-file-validate rejects $package-$edition.desktop"
        grep -qx "Exec=$edition" "$entry" || fail "$package-$edition.desktop does not start $edition"
        grep -qx "Icon=$package" "$entry" || fail "$package-$edition.desktop does not show the $package icon"
    done

    local size
    for size in 32 256; do
        [ "$(png_size "$tree/usr/share/icons/hicolor/${size}x${size}/apps/$package.png")" = "$size $size" ] ||
            fail "the ${size}x${size} icon is not $size x $size pixels"
    done

    # man --warnings runs groff with its warnings on: any output is a fault
    # in the page.
    local page warnings
    for program in "${programs[@]}"; do
        page="$tree/usr/share/man/man1/$program.1.gz"
        warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "man page of $program: $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q "dialout" ||
            fail "man page of $program does not tell about the dialout group"
    done

    check_copyright
    check_changelog
    check_appstream

    # Information tags too: one kept on purpose is overridden in the package,
    # with its reason.
    lintian --display-info --fail-on error,warning,info "$deb" || fail "lintian reports the tags above"
}

check_copyright() {
    local copyright="$tree/usr/share/doc/$package/copyright" notice
    head -n 1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "the copyright file is not in Debian's machine-readable format"
    notice="$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")"
    grep -qxF "Copyright: $notice" "$copyright" || fail "the copyright file lacks LICENSE's notice: $notice"
    # The licence paragraph folded back: one leading space off, "." an empty line.
    diff <(sed -n '/^License: Expat$/,/^$/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//') \
        <(sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}') ||
        fail "the licence text of the copyright file is not LICENSE's"
}

check_changelog() {
    local changelog="$tree/usr/share/doc/$package/changelog.gz" newest entries
    newest="$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version)" || fail "dpkg cannot read the changelog"
    [ "$newest" = "$version" ] || fail "the changelog's newest entry is $newest, not $version"
    entries="$(zcat "$changelog" | dpkg-parsechangelog -l - --format rfc822 --all | grep -c "^Version: ")"
    [ "$entries" -eq "$(grep -c '^## ' "$source_dir/CHANGELOG.md")" ] ||
        fail "the changelog has $entries entries, CHANGELOG.md another number"
}

check_appstream() {
    local appstream edition id metainfo entry url validated overrides developer
    appstream="$(appstreamcli --version | sed -n 's/^AppStream version: //p')"
    [ -n "$appstream" ] || fail "appstreamcli tells no version"
    for edition in "${editions[@]}"; do
        id="$(appstream_id "$edition")"
        metainfo="$tree/usr/share/metainfo/$id.metainfo.xml"
        entry="$tree/usr/share/applications/$package-$edition.desktop"
        # Strict: information counts too, all but the id's unknown top-level
        # domain, .invalid as in the maintainer's address, until the project
        # has a domain of its own. The entry names its developer both ways:
        # AppStream 1.0 (Debian 13) passes the deprecated <developer_name>
        # kept for 0.16 (Debian 12), and 0.16 checks the entry without the
        # <developer> it does not know. appstreamcli keeps only the last
        # --override, so all go in one.
        overrides=cid-maybe-not-rdns=pedantic
        validated="$metainfo"
        if dpkg --compare-versions "$appstream" ge 1.0; then
            overrides+=,developer-name-tag-deprecated=pedantic
        else
            validated="$tree/appstream-$appstream/$id.metainfo.xml"
            mkdir -p "${validated%/*}"
            without_developer "$metainfo" >"$validated"
        fi
        appstreamcli validate --no-net --strict --override="$overrides" "$validated" ||
            fail "appstreamcli $appstream rejects the AppStream entry of $edition"
        developer="$(sed -n '/^  <developer id=/,/^  <\/developer>$/s|^    <name>\(.*\)</name>$|\1|p' "$metainfo")"
        [[ -n "$developer" && "$developer" = "$(xml_texts "$metainfo" developer_name)" ]] ||
            fail "the AppStream entry of $edition does not name one developer in <developer> and <developer_name>"
        [ "$(xml_texts "$metainfo" id)" = "$id" ] || fail "$id.metainfo.xml is not named after its id"
        [ "$(xml_texts "$metainfo" 'launchable type="desktop-id"')" = "$package-$edition.desktop" ] ||
            fail "the AppStream entry of $edition does not launch $package-$edition.desktop"
        [ "$(xml_texts "$metainfo" binary)" = "$edition" ] ||
            fail "the AppStream entry of $edition provides another program"
        [ "$(xml_texts <(without_developer "$metainfo") name)" = "$(sed -n 's/^Name=//p' "$entry")" ] ||
            fail "the AppStream entry of $edition has another name than its menu entry"
        [ "$(xml_texts "$metainfo" category | tr '\n' ';')" = "$(sed -n 's/^Categories=//p' "$entry")" ] ||
            fail "the AppStream entry of $edition has other categories than its menu entry"
        [ -n "$(xml_texts "$metainfo" summary)" ] || fail "the AppStream entry of $edition lacks an English summary"
        [ -n "$(xml_texts "$metainfo" 'summary xml:lang="pt_BR"')" ] ||
            fail "the AppStream entry of $edition lacks a Portuguese summary"
        [ -n "$(xml_texts "$metainfo" 'url type="homepage"')" ] ||
            fail "the AppStream entry of $edition names no home page"
        [ "$(xml_texts "$metainfo" project_license)" = MIT ] ||
            fail "the AppStream entry of $edition is not MIT-licensed"
        [ -n "$(xml_texts "$metainfo" image)" ] || fail "the AppStream entry of $edition shows no screenshot"
        for url in $(xml_texts "$metainfo" image); do
            [ -f "$source_dir/docs/${url##*/}" ] || fail "the screenshot $url of $edition is not in docs/"
        done
    done
}

install_and_start() {
    if [ "$(id -u)" -ne 0 ] || [ -z "${CI:-}" ]; then
        echo "SKIP: installing the package changes the machine; this runs only as root with CI set"
        exit "$skip"
    fi
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
        echo "SKIP: $package is already installed here; leaving it as it is"
        exit "$skip"
    fi
    local file
    while read -r file; do
        if [ -e "${file#.}" ]; then
            echo "SKIP: ${file#.} exists already; installing would replace it"
            exit "$skip"
        fi
    done < <(expected_files)

    local deb
    deb="$(deb_file)"
    [ -f "$deb" ] || fail "no $deb to install"

    runtime="$(mktemp -d)"
    # Leave the machine as found, whatever happened.
    cleanup() {
        if [ -n "$simulator" ]; then
            kill "$simulator" 2>/dev/null || true
        fi
        dpkg -P "$package" >/dev/null || echo "could not purge $package" >&2
        rm -rf "$runtime"
    }
    trap cleanup EXIT

    dpkg -i "$deb" || fail "dpkg -i $deb failed"
    dpkg-query -W -f='${Status}' "$package" | grep -qx "install ok installed" || fail "$package is not installed"

    # Port 1 is a simulated terminal and port 2 an alias to nothing, so that
    # neither edition ever reaches a real serial port of this machine.
    export XDG_RUNTIME_DIR="$runtime"
    mkdir -p "$runtime/visor"
    ln -s "$runtime/nothing" "$runtime/visor/com2"
    /usr/bin/rm52sim --port 1 --print >"$runtime/sim.out" 2>"$runtime/sim.err" &
    simulator=$!
    local waited=0
    until grep -q "^port com1 " "$runtime/sim.out"; do
        kill -0 "$simulator" 2>/dev/null || fail "rm52sim ended: $(cat "$runtime/sim.err")"
        [ "$waited" -lt 600 ] || fail "rm52sim did not publish port 1 within a minute"
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "installed rm52sim: $(head -n 1 "$runtime/sim.out")"

    # The programs take no arguments; alive when timeout stops them (124)
    # means they started and kept running.
    local edition status
    for edition in "${editions[@]}"; do
        status=0
        QT_QPA_PLATFORM=offscreen timeout 3 "/usr/bin/$edition" >"$runtime/$edition.log" 2>&1 || status=$?
        [ "$status" -eq 124 ] || fail "installed $edition ended with status $status: $(cat "$runtime/$edition.log")"
        echo "installed $edition was still running after 3 s"
    done

    kill -TERM "$simulator"
    status=0
    wait "$simulator" || status=$?
    simulator=""
    [ "$status" -eq 0 ] || fail "rm52sim ended with status $status: $(cat "$runtime/sim.err")"
    [ ! -e "$runtime/visor/com1" ] || fail "rm52sim left its alias behind"

    dpkg -P "$package" || fail "dpkg -P $package failed"
    trap - EXIT
    rm -rf "$runtime"
    while read -r file; do
        [ ! -e "${file#.}" ] || fail "${file#.} is still there after purging"
    done < <(expected_files)
}

case "$mode" in
    build) build_and_check ;;
    install) install_and_start ;;
    *) fail "unknown mode $mode" ;;
esac
