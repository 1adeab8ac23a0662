#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# changelogrender, which writes CHANGELOG.md as the package's Debian
# changelog: a well-formed file in dpkg's format, and each kind of bad
# CHANGELOG.md stopping the build with its line and reason.
#
#   changelogtest.sh <changelogrender>
set -euo pipefail

render="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
maintainer="Bench Maintainers <bench@example.invalid>"

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# rejects <case> <version> <expected message> < CHANGELOG.md text
rejects() {
    local name="$1" version="$2" expected="$3" status=0
    cat >"$scratch/CHANGELOG.md"
    rm -f "$scratch/changelog"
    "$render" "$scratch/CHANGELOG.md" demo "$version" "$maintainer" "$scratch/changelog" \
        2>"$scratch/err" || status=$?
    if [ "$status" -eq 0 ]; then
        fail "$name: accepted"
    elif ! grep -qF -- "$expected" "$scratch/err"; then
        fail "$name: says \"$(cat "$scratch/err")\", not \"$expected\""
    elif [ -e "$scratch/changelog" ]; then
        fail "$name: wrote a changelog all the same"
    else
        echo "PASS: $name"
    fi
}

# Two entries, an introduction and Windows line ends left out; an item fills
# its line up to column 80 exactly, a sub-item wraps where a word would reach
# column 81.
printf '%s\r\n' \
    "# Changelog" \
    "" \
    "Some introduction, not part of any entry." \
    "" \
    "## 1.2.0 (2026-03-01)" \
    "" \
    "- A change whose description runs well past the eighty columns of a Debian log" \
    "  line, so that it wraps." \
    "  - A sub-item, long enough that one more short word would end at column 81: so" \
    "    it wraps." \
    "- Second change." \
    "" \
    "## 1.1.0 (2024-02-29)" \
    "" \
    "- First." >"$scratch/CHANGELOG.md"
cat >"$scratch/expected" <<EOF
demo (1.2.0) unstable; urgency=medium

  * A change whose description runs well past the eighty columns of a Debian log
    line, so that it wraps.
    - A sub-item, long enough that one more short word would end at column 81:
      so it wraps.
  * Second change.

 -- $maintainer  Sun, 01 Mar 2026 00:00:00 +0000

demo (1.1.0) unstable; urgency=medium

  * First.

 -- $maintainer  Thu, 29 Feb 2024 00:00:00 +0000
EOF
if ! "$render" "$scratch/CHANGELOG.md" demo 1.2.0 "$maintainer" "$scratch/changelog"; then
    fail "well-formed: rejected"
elif ! diff -u "$scratch/expected" "$scratch/changelog"; then
    fail "well-formed: another changelog than expected"
else
    versions="$(dpkg-parsechangelog -l "$scratch/changelog" --format rfc822 --all | sed -n 's/^Version: //p')"
    if [ "$versions" != $'1.2.0\n1.1.0' ]; then
        fail "well-formed: dpkg-parsechangelog reads the versions ${versions//$'\n'/ }"
    else
        echo "PASS: well-formed"
    fi
fi

rejects "version without an entry" 1.3.0 "has no entry for version 1.3.0 at the top (the newest is 1.2.0)" <<'EOF'
## 1.2.0 (2026-03-01)
- Change.
EOF
rejects "version's entry not the newest" 1.1.0 "has no entry for version 1.1.0 at the top (the newest is 1.2.0)" <<'EOF'
## 1.2.0 (2026-03-01)
- Change.
## 1.1.0 (2026-02-01)
- Change.
EOF
rejects "no entry at all" 1.2.0 "has no \"## <version> (<YYYY-MM-DD>)\" entry" <<'EOF'
# Changelog
EOF
rejects "heading without a date" 1.2.0 "CHANGELOG.md:2: a version heading reads" <<'EOF'
# Changelog
## 1.2.0
- Change.
EOF
rejects "impossible date" 1.2.0 "CHANGELOG.md:1: 2026-02-30 is not a date" <<'EOF'
## 1.2.0 (2026-02-30)
- Change.
EOF
rejects "version with a Debian revision" 1.2-1 \
    "CHANGELOG.md:1: 1.2-1 is not a version of a native Debian package" <<'EOF'
## 1.2-1 (2026-03-01)
- Change.
EOF
rejects "entry without a change" 1.2.0 "CHANGELOG.md:1: the entry of 1.2.0 lists no change" <<'EOF'
## 1.2.0 (2026-03-01)

## 1.1.0 (2026-02-01)
- Change.
EOF
rejects "prose instead of an item" 1.2.0 "CHANGELOG.md:3: expected a \"- \" item" <<'EOF'
## 1.2.0 (2026-03-01)

Changed things.
EOF
rejects "third-level item" 1.2.0 "CHANGELOG.md:4: expected a \"- \" item" <<'EOF'
## 1.2.0 (2026-03-01)
- Change.
  - Detail.
    - Finer detail.
EOF
rejects "sub-item first" 1.2.0 "CHANGELOG.md:2: a sub-item needs an item above it" <<'EOF'
## 1.2.0 (2026-03-01)
  - Detail.
EOF
rejects "version twice" 1.2.0 "CHANGELOG.md:3: a second entry of 1.2.0" <<'EOF'
## 1.2.0 (2026-03-01)
- Change.
## 1.2.0 (2026-02-01)
- Change.
EOF
rejects "older entry dated later" 1.2.0 \
    "CHANGELOG.md:3: the entry of 1.1.0 is dated after the newer entry above it" <<'EOF'
## 1.2.0 (2026-03-01)
- Change.
## 1.1.0 (2026-04-01)
- Change.
EOF

[ "$failures" -eq 0 ] || exit 1
