#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Weighs line_rate programs against each other in one run: two builds, or a
# build with and without a technique. Each round runs every program once in
# turn (one round of `line_rate --platform xcb`), all on one Xvfb (tools/xvfb.sh), so that
# the machine's slow spells fall on all of them alike; each program measures
# its own floors. Prints each row's best round and median for each program,
# and for an edition the median over the rounds of its share over the same
# run's Qt window floor, against the first program's.
#   bench/line_rate_compare.sh [-s seconds a row] [-r rounds] [-o rows] PROGRAM...
# A PROGRAM is a line_rate executable, or several words run as one command
# ("env NAME=1 build/bench/line_rate"). -o picks the rows whose name holds
# it, as line_rate's third argument does (default: visor, every edition row);
# -k keeps each round's output in a folder.
set -euo pipefail

seconds=6
rounds=5
only=visor
keep=
while getopts "s:r:o:k:" option; do
    case "$option" in
        s) seconds="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        o) only="$OPTARG" ;;
        k) keep="$(mkdir -p "$OPTARG" && cd "$OPTARG" && pwd)" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-s seconds] [-r rounds] [-o rows] [-k folder] PROGRAM..." >&2; exit 2; }

# line_rate measures the X server's CPU beside its own: XVFB_PID.
if [ -z "${XVFB_PID:-}" ]; then
    command -v Xvfb > /dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }
    exec "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb.sh" \
        "$0" -s "$seconds" -r "$rounds" -o "$only" ${keep:+-k "$keep"} "$@"
fi
export QT_QPA_PLATFORM=xcb
if [ -n "$keep" ]; then
    scratch="$keep"
else
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
fi

for round in $(seq "$rounds"); do
    # Each round starts one program later, so that no program always runs
    # first or right after another.
    for turn in $(seq 0 $(($# - 1))); do
        i=$(((round - 1 + turn) % $# + 1))
        # shellcheck disable=SC2086 # a PROGRAM's words are split on purpose
        ${!i} --platform xcb "$seconds" 1 "$only" > "$scratch/$i.$round" 2> /dev/null \
            || { echo "program $i failed in round $round: ${!i}" >&2; cat "$scratch/$i.$round" >&2; exit 1; }
    done
    echo "round $round of $rounds done, load average $(cut -d ' ' -f 1-3 /proc/loadavg)" >&2
done

echo "under Xvfb, $seconds s a row, $rounds rounds; for each program: the CPU share of a core, best round (median);"
echo "for an edition, the median of each round's share over the same round's Qt window floor at the same pace;"
echo "for programs after the first, the median ratio against program 1's"
for i in $(seq $#); do
    echo "  program $i: ${!i}"
done
for i in $(seq $#); do
    for round in $(seq "$rounds"); do
        awk -v program="$i" -v round="$round" '/^(floor|Qt window floor|visor)/ {
                name = substr($0, 1, 34); sub(/ +$/, "", name)
                split(substr($0, 35), field, " "); sub(/%/, "", field[1])
                print program "\t" round "\t" name "\t" field[1]
            }' "$scratch/$i.$round"
    done
done | awk -F '\t' -v programs=$# -v rounds="$rounds" '
    !(($3) in seen) { seen[$3] = 1; order[++rows] = $3 }
    { share[$1, $2, $3] = $4 }
    function median(list, n,    i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] + 0 > list[j] + 0; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    END {
        printf "%-34s", ""
        for (p = 1; p <= programs; p++) printf " %-26s", "program " p
        printf "\n"
        for (r = 1; r <= rows; r++) {
            name = order[r]
            floor = name ~ /1 byte per write/ ? "Qt window floor, 1 byte per write" : "Qt window floor, 16-byte bursts"
            edition = name ~ /^visor/
            printf "%-34s", name
            for (p = 1; p <= programs; p++) {
                n = 0; m = 0; best = ""
                for (k = 1; k <= rounds; k++) {
                    if (!((p, k, name) in share)) continue
                    shares[++n] = share[p, k, name]
                    if (best == "" || share[p, k, name] + 0 < best + 0) best = share[p, k, name]
                    if (edition && share[p, k, floor] > 0) ratios[++m] = share[p, k, name] / share[p, k, floor]
                }
                if (n == 0) { printf " %-26s", "-"; continue }
                cell = sprintf("%.2f%% (%.2f)", best, median(shares, n))
                if (m > 0) {
                    ratio = median(ratios, m)
                    if (p == 1) first = ratio
                    cell = cell sprintf(" x%.2f", ratio)
                    if (p > 1 && first > 0) cell = cell sprintf(" %+.0f%%", 100 * (ratio / first - 1))
                }
                printf " %-26s", cell
            }
            printf "\n"
        }
    }'
