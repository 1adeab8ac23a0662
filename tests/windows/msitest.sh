# shellcheck shell=bash disable=SC2154 # test.sh sets what it reads; check_msi checks
# SPDX-License-Identifier: MIT
# The MSI under Wine; sourced by test.sh. check_msi needs what test.sh has made and
# checks that each is there: windows_root (paths.sh), the prefix under scratch
# ($scratch/prefix), the far end's exchange folder (exchange), the Xvfb's display
# (display), Wine's program in the root (wine), the modem-line preload
# (with_modem_lines), and the functions in_wine_root, stop_wineserver, host_path and
# check_links. It sets nothing its caller reads but its status.
#
# check_msi MSI ZIP, in two rounds:
# 1. A fresh install, msiexec /i /qn: the folder in Program Files holds the zip's files
#    byte for byte and nothing else; one entry in the list of installed programs, of
#    this version, with its publisher, licence, read-me, folder and icon; a shortcut for
#    each program in the Start menu folder, to the installed program, with its
#    description, working folder and icon. visor1.exe, started through its shortcut,
#    shows its window; "Inicia a Porta Serial" opens port 1 (COM1) and "Escrever no
#    display" sends its frame to the far end, whose ACK shows in the hex log. Then
#    removed as the list of installed programs says (its UninstallString, /qn).
# 2. An upgrade: the previous version (the zip's files and one more, a lower version,
#    an MSI made here by msi.sh) installed, then this one over it: one entry, of this
#    version, and the zip's files alone (the previous version's own file gone); the
#    previous version refused over it; removed.
# After each removal nothing of the installer's is left against a snapshot of the prefix
# taken before the first install: no file or folder (but Windows Installer's own cache
# folder), and no registry key or value that names the product, its programs or its
# codes, plain or in the registry's packed form.

msi_patience=120
msitest_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The prefix's drive C as this machine sees it, for a path Wine gives.
unix_of() {
    local path="${1//\\//}"
    echo "$scratch/prefix/drive_c/${path#[Cc]:/}"
}

# A Windows Installer code in the registry's packed form: each of the first three
# groups reversed, each byte of the last two with its hex digits swapped.
packed_code() {
    local hex="${1//[\{\}-]/}" out="" i
    out+="$(rev <<<"${hex:0:8}")$(rev <<<"${hex:8:4}")$(rev <<<"${hex:12:4}")"
    for ((i = 16; i < 32; i += 2)); do out+="${hex:i+1:1}${hex:i:1}"; done
    echo "$out"
}

# msiexec with its arguments, its log in $scratch/msi.log; its status is msiexec's.
run_msiexec() {
    local status=0
    check_links
    rm -f "$scratch/msi.log"
    in_wine_root "$wine" msiexec "$@" /l*v "Z:$(host_path "$scratch/msi.log")" >"$scratch/msiexec.output" 2>&1 ||
        status=$?
    stop_wineserver -w
    return "$status"
}

# A value of one of the tables of the MSI under test ($the_msi), by its first column.
msi_table_value() {
    msiinfo export "$the_msi" "$1" | tr -d '\r' | awk -F'\t' -v key="$2" 'NR > 3 && $1 == key { print $2; exit }'
}

# A property as the install log gives it (Wine writes the log in the ANSI code page).
msi_property() {
    tr -d '\r' <"$scratch/msi.log" | sed -n "s/^Property(S): $1 = //p" | tail -n 1
}

msi_fail() {
    echo "msi: $*" >&2
    msi_failed=1
}

# The list of installed programs: each entry named "Teclado Zervik", one "key name=value" a line.
product_entries() {
    python3 "$msitest_dir/prefixstate.py" values "$scratch/prefix" \
        'Software\Microsoft\Windows\CurrentVersion\Uninstall\*' | awk -F'\t' '
        { entry[$1] = entry[$1] "\n" $0 } $2 == "DisplayName=Teclado Zervik" { ours[$1] = 1 }
        END { for (key in ours) print substr(entry[key], 2) }'
}

# The installed folder, the entry in the list of installed programs and the
# shortcuts, as check_msi's first part says, for an install of the given version.
check_installed() {
    local version="$1" zip_folder="$2" folder entries code menu name program lnk icon
    [ "$(msi_property ALLUSERS)" = 1 ] || msi_fail "not installed per machine (ALLUSERS is not 1)"
    folder="$(msi_property INSTALLDIR)"
    [ "$folder" = 'C:\Program Files\Teclado Zervik\' ] || msi_fail "installed into $folder"
    diff -r "$zip_folder" "$(unix_of "$folder")" >"$scratch/diff" ||
        { cat "$scratch/diff" >&2; msi_fail "the installed folder does not hold the zip's files alone"; }

    entries="$(product_entries)"
    [ "$(cut -f1 <<<"$entries" | sort -u | wc -l)" -eq 1 ] ||
        { echo "$entries" >&2; msi_fail "not one entry in the list of installed programs"; return; }
    code="$(cut -f1 <<<"$entries" | sort -u)"
    code="${code##*\\}"
    product_code="$code"
    for expected in "DisplayVersion=$version" "Publisher=Teclado Zervik" "InstallLocation=$folder" \
        "ReadMe=${folder}LICENSE.txt" "Comments=$(msi_table_value Property ARPCOMMENTS)" \
        "UninstallString=MsiExec.exe /X$code"; do
        grep -qxF "$expected" <(cut -f2 <<<"$entries") || msi_fail "the entry has no $expected"
    done
    grep -q "Licença MIT" <<<"$entries" || msi_fail "the entry names no licence"
    icon="$(python3 "$msitest_dir/prefixstate.py" values "$scratch/prefix" \
        "Software\\Classes\\Installer\\Products\\$(packed_code "$code")" | sed -n 's/^[^\t]*\tProductIcon=//p')"
    [ -n "$icon" ] && cmp -s "$(unix_of "$icon")" "$zip_folder/teclado-zervik.ico" ||
        msi_fail "the entry's icon ($icon) is not the zip's teclado-zervik.ico"

    # Wine's msi takes the user's Start menu for ProgramMenuFolder even per machine
    # (dlls/msi/package.c); Windows takes the one of all users.
    menu="$(msi_property ProgramMenuFolder)"
    for program in visor1 visor; do
        name="$(sed -n 's/^Name=//p' "$windows_root/packaging/teclado-zervik-$program.desktop")"
        lnk="$(unix_of "$menu")$name.lnk"
        [ -f "$lnk" ] || { msi_fail "no shortcut $menu$name.lnk"; continue; }
        python3 "$msitest_dir/prefixstate.py" shortcut "$lnk" >"$scratch/shortcut"
        for expected in "target=$folder$program.exe" "workdir=$folder" \
            "description=$(sed -n 's/^Comment=//p' "$windows_root/packaging/teclado-zervik-$program.desktop")"; do
            grep -qxF "$expected" "$scratch/shortcut" || msi_fail "the shortcut $name has no $expected"
        done
        icon="$(sed -n 's/^icon=//p' "$scratch/shortcut")"
        [ -n "$icon" ] && cmp -s "$(unix_of "$icon")" "$zip_folder/teclado-zervik.ico" ||
            msi_fail "the shortcut $name's icon ($icon) is not the zip's teclado-zervik.ico"
    done
    [ "$(find "$(unix_of "$menu")" -name '*.lnk' | wc -l)" -eq 2 ] || msi_fail "not two shortcuts in $menu"
}

# The text of the window's field at x, y, selected whole and copied through the clipboard.
copied() {
    local window="$1" x="$2" y="$3"
    DISPLAY="$display" xdotool mousemove --window "$window" "$x" "$y" click 1 key ctrl+a ctrl+c
    sleep 0.5
    DISPLAY="$display" xclip -selection clipboard -o 2>/dev/null || true
}

# visor1 through its shortcut, from the installed folder: its window, port 1, a frame,
# an ACK in its hex log. Places are those of the window in twips, 15 to a pixel.
check_visor1_starts() {
    local menu name window="" deadline pid text frame hex=""
    menu="$(msi_property ProgramMenuFolder)"
    name="$(sed -n 's/^Name=//p' "$windows_root/packaging/teclado-zervik-visor1.desktop")"
    check_links
    : >"$exchange/line1.rx"
    # start.exe opens the shortcut as the Start menu does: its target in its working
    # folder. It does not wait for a program started through a shortcut, so the window
    # is waited for alone.
    in_wine_root "${with_modem_lines[@]}" env -u WINEPATH -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM -u VISOR_FAR_END \
        WINEDEBUG=err+module DISPLAY="$display" "$wine" start "$menu$name.lnk" >"$scratch/visor1.output" 2>&1 &
    pid=$!
    deadline=$((SECONDS + msi_patience))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        window="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Teclado Zervik$' 2>/dev/null | head -n 1)" || true
        [ -n "$window" ] || sleep 1
    done
    if [ -z "$window" ]; then
        cat "$scratch/visor1.output" >&2
        msi_fail "visor1 showed no window through its shortcut"
    else
        echo "msi: visor1 shows its window through its shortcut"
        # "Inicia a Porta Serial" (frame at 90, 60, the button at 2820, 2760 in it, 2235 x 1245).
        DISPLAY="$display" xdotool mousemove --window "$window" $(((90 + 2820 + 2235 / 2) / 15)) \
            $(((60 + 2760 + 1245 / 2) / 15)) click 1
        sleep 2
        # "Escrever no display" (120, 4740, 2385 x 735) sends Text1's initial text.
        DISPLAY="$display" xdotool mousemove --window "$window" $(((120 + 2385 / 2) / 15)) \
            $(((4740 + 735 / 2) / 15)) click 1
        text=" TEXTE DO DISPLAY TECLADO RM 52 ZERVIK "
        frame="$(printf '\xa5%b%s' "\\x$(printf '%02x' ${#text})" "$text" | od -An -tx1 | tr -d ' \n')"
        deadline=$((SECONDS + 30))
        while [ "$(od -An -tx1 "$exchange/line1.rx" | tr -d ' \n')" != "$frame" ] && [ $SECONDS -lt $deadline ]; do
            sleep 0.5
        done
        if [ "$(od -An -tx1 "$exchange/line1.rx" | tr -d ' \n')" = "$frame" ]; then
            echo "msi: visor1 opened COM1 and its frame reached the far end"
            printf '\x06' >"$exchange/line1.tx.ack.part"
            mv "$exchange/line1.tx.ack.part" "$exchange/line1.tx.ack"
            # The hex log, Text3 (3120, 480, 2835 x 3375), copied whole.
            deadline=$((SECONDS + 30))
            while [ "$hex" != " 6" ] && [ $SECONDS -lt $deadline ]; do
                hex="$(copied "$window" $(((3120 + 2835 / 2) / 15)) $(((480 + 3375 / 2) / 15)))"
            done
            if [ "$hex" = " 6" ]; then
                echo "msi: the far end's ACK shows in visor1's hex log"
            else
                msi_fail "visor1's hex log holds \"$hex\", not the ACK \" 6\""
            fi
        else
            msi_fail "the far end received $(od -An -tx1 "$exchange/line1.rx"), not the frame $frame"
        fi
    fi
    stop_wineserver -k
    wait "$pid" 2>/dev/null || true
    stop_wineserver -w
}

# Removed as the list of installed programs says, and nothing of it left.
check_removed() {
    local markers=() component
    run_msiexec "/X$product_code" /qn || msi_fail "removing $product_code failed ($(tail -n 3 "$scratch/msi.log" | tr -d '\r'))"
    markers=("Teclado Zervik" visor1.exe visor.exe "$product_code" "$(packed_code "$product_code")"
        "$upgrade_code" "$(packed_code "$upgrade_code")")
    for code in $earlier_codes; do markers+=("$code" "$(packed_code "$code")"); done
    while read -r component; do
        markers+=("$component" "$(packed_code "$component")")
    done < <(msiinfo export "$the_msi" Component | tr -d '\r' | tail -n +4 | cut -f2)
    # Windows Installer's own folder for its cache, which a Windows has already.
    python3 "$msitest_dir/prefixstate.py" leftovers "$scratch/prefix" "$scratch/prefix-before.json" \
        --allow windows/Installer/ "${markers[@]}" >"$scratch/leftovers" || {
        grep -v "not the installer's" "$scratch/leftovers" >&2
        msi_fail "the removal left something behind"
        return
    }
    echo "msi: removed; nothing of it left in the prefix"
}

check_msi() {
    local msi="$1" zip="$2" version previous major minor build previous_msi zip_folder entries needed
    : "${windows_root:?}" "${scratch:?}" "${exchange:?}" "${display:?}" "${wine:?}"
    [ "${#with_modem_lines[@]}" -gt 0 ] || { echo "msitest.sh: with_modem_lines is not set" >&2; return 1; }
    for needed in in_wine_root stop_wineserver host_path check_links; do
        declare -F "$needed" >/dev/null || { echo "msitest.sh: $needed is not defined" >&2; return 1; }
    done
    the_msi="$msi"
    msi_failed=0
    earlier_codes=""
    version="$(msi_table_value Property ProductVersion)"
    upgrade_code="$(msi_table_value Property UpgradeCode)"
    IFS=. read -r major minor build <<<"$version"
    if [ "$build" -gt 0 ]; then previous="$major.$minor.$((build - 1))"
    elif [ "$minor" -gt 0 ]; then previous="$major.$((minor - 1)).0"
    elif [ "$major" -gt 0 ]; then previous="$((major - 1)).0.0"
    else msi_fail "version $version has no lower version"; return 1
    fi

    mkdir -p "$scratch/msi-zip" "$scratch/msi-previous"
    unzip -q "$zip" -d "$scratch/msi-zip"
    zip_folder="$(find "$scratch/msi-zip" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    cp -r "$zip_folder/." "$scratch/msi-previous/"
    echo "$previous" >"$scratch/msi-previous/anterior.txt"
    previous_msi="$scratch/previous.msi"
    "$windows_root/packaging/windows/msi.sh" "$scratch/msi-previous" "$previous" "$previous_msi" >/dev/null

    stop_wineserver -w
    python3 "$msitest_dir/prefixstate.py" snapshot "$scratch/prefix" "$scratch/prefix-before.json"

    echo "msi: ${msi##*/}, version $version: a fresh install"
    if run_msiexec /i "Z:$(host_path "$msi")" /qn; then
        check_installed "$version" "$zip_folder"
        check_visor1_starts
        check_removed
    else
        msi_fail "msiexec /i /qn failed ($(tail -n 3 "$scratch/msi.log" | tr -d '\r'))"
    fi

    echo "msi: an upgrade from version $previous"
    if run_msiexec /i "Z:$(host_path "$previous_msi")" /qn; then
        [ -f "$scratch/prefix/drive_c/Program Files/Teclado Zervik/anterior.txt" ] ||
            msi_fail "the previous version did not install its own file"
        entries="$(product_entries)"
        grep -q "DisplayVersion=$previous$" <<<"$entries" || msi_fail "the previous version is not in the list"
        earlier_codes="$(cut -f1 <<<"$entries" | sed 's/.*\\//' | sort -u)"
        if run_msiexec /i "Z:$(host_path "$msi")" /qn; then
            check_installed "$version" "$zip_folder"
            # Refused by the launch condition; Wine's msi does not log its message under /qn.
            if run_msiexec /i "Z:$(host_path "$previous_msi")" /qn; then
                msi_fail "the previous version installed over this one"
            else
                [ -n "$(msi_property WIX_DOWNGRADE_DETECTED)" ] ||
                    msi_fail "the previous version was refused, but not as a downgrade"
                [ "$(msi_table_value LaunchCondition "NOT WIX_DOWNGRADE_DETECTED")" = \
                    "Uma versão mais nova do Teclado Zervik já está instalada." ] ||
                    msi_fail "the refusal of a downgrade has not its message"
                entries="$(product_entries)"
                grep -q "DisplayVersion=$version$" <<<"$entries" || msi_fail "refusing the previous version changed the entry"
            fi
            check_removed
        else
            msi_fail "the upgrade failed ($(tail -n 3 "$scratch/msi.log" | tr -d '\r'))"
        fi
    else
        msi_fail "the previous version did not install ($(tail -n 3 "$scratch/msi.log" | tr -d '\r'))"
    fi
    return "$msi_failed"
}
