# SPDX-License-Identifier: MIT
# Installing Debian packages from the project's scripts; sourced, not run.

# Runs a command as root, through sudo when not root already.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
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
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "${missing[@]}"
}

# The first bookworm mirror in apt's sources, one-line (.list) or deb822 (.sources).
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
                        if (types ~ /[ \t]deb([ \t]|$)/ && suites ~ /[ \t]bookworm([ \t]|$)/) {
                            split(uris, words, /[ \t]+/); print words[2]; exit
                        }
                    }' "$file"
                ;;
            *)
                awk '$1 == "deb" {
                        i = 2
                        if ($i ~ /^\[/) while ($i !~ /\]$/) i++
                        if ($i ~ /^\[/ || $i ~ /\]$/) i++
                        if ($(i + 1) == "bookworm") { print $i; exit }
                    }' "$file"
                ;;
        esac
    done | head -n 1
}
