# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Installing Debian packages from the project's scripts; sourced, not run.

# The command that sourced this file, as typed, for the lines that say what to run again.
script_command="$0${*:+ $*}"

# Stops with one line saying why root is needed and what to run as root first: through
# su, which asks for root's password, as on a Debian installed with a root password and
# so without sudo.
stop_for_root() {
    echo "${0##*/}: $1 and there is no sudo here; run  su -c '$2'  (root's password), then $script_command again" >&2
    exit 1
}

# Runs a command as root: directly when root, else through sudo; with neither, stops
# with stop_for_root's line.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        stop_for_root "this needs root" "$*"
    fi
}

# Installs those of the given packages that are missing.
install_missing() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local install=(apt-get install -y --no-install-recommends "${missing[@]}")
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        stop_for_root "the Debian packages it needs are missing (${#missing[@]})" "apt-get update && ${install[*]}"
    fi
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    # Through env, as sudo passes on no variable of the caller's.
    as_root env DEBIAN_FRONTEND=noninteractive "${install[@]}"
}

# The first Debian mirror in apt's sources, one-line (.list) or deb822 (.sources): the
# first that serves bookworm or trixie, Debian 12 or 13. One Debian mirror serves every
# release, so a machine of either release finds one for both.
apt_mirror() {
    local files=()
    [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
    files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    local file
    for file in "${files[@]}"; do
        [ -f "$file" ] || continue
        case "$file" in
            *.sources)
                awk 'BEGIN { RS = ""; FS = "\n" }
                    {
                        types = uris = suites = ""
                        for (i = 1; i <= NF; i++) {
                            if ($i ~ /^Types:/) types = $i
                            if ($i ~ /^URIs:/) uris = $i
                            if ($i ~ /^Suites:/) suites = $i
                        }
                        if (types ~ /[ \t]deb([ \t]|$)/ && suites ~ /[ \t](bookworm|trixie)([ \t]|$)/) {
                            split(uris, words, /[ \t]+/); print words[2]; exit
                        }
                    }' "$file"
                ;;
            *)
                awk '$1 == "deb" {
                        i = 2
                        if ($i ~ /^\[/) while ($i !~ /\]$/) i++
                        if ($i ~ /^\[/ || $i ~ /\]$/) i++
                        if ($(i + 1) == "bookworm" || $(i + 1) == "trixie") { print $i; exit }
                    }' "$file"
                ;;
        esac
    done | head -n 1
}
