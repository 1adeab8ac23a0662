#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the pictures in docs/ from the programs as they are:
#   tools/screenshots.sh [BUILD_TREE]    (default: build/, configured when missing;
#                                         JOBS compile jobs, default: all cores)
# It installs what is missing, builds visor1, visor, rm52sim and controlplaces,
# and starts an Xvfb of its own with a window manager and the fonts the
# package recommends. rm52sim runs in an xterm as port 1 of a private
# XDG_RUNTIME_DIR; the windows are driven as a technician would drive them,
# and each picture is the window's frame, title bar included. Nothing is left
# running, and docs/ changes only when every picture was taken.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$(realpath -m "${1:-$here/build}")"
docs="$here/docs"
patience=30  # seconds for a window to show or the simulator to answer

packages=(
    cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-freefont-ttf
    xvfb x11-utils x11-xserver-utils openbox xterm xdotool maim optipng
)

# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"
# shellcheck source=tools/xvfb.sh
. "$here/tools/xvfb.sh"
install_missing "${packages[@]}"

[ -f "$tree/CMakeCache.txt" ] || (cd "$here" && cmake --preset default -B "$tree")
cmake --build "$tree" -j"${JOBS:-$(nproc)}" --target visor1 visor rm52sim controlplaces

scratch="$(mktemp -d)"
pids=()
# Ends what this script started, newest first, the X server last.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$scratch" ${runtime:+"$runtime"}
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "screenshots: $*" >&2
    local log
    for log in "$scratch"/*.log; do
        [ -s "$log" ] || continue
        echo "--- ${log##*/}" >&2
        tail -n 20 "$log" | tr -d '\033' >&2
    done
    exit 1
}

# Polls a command until it succeeds.
wait_for() {
    local what="$1" deadline=$((SECONDS + patience))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "no $what after $patience s"
        sleep 0.1
    done
}

mkdir -m 700 "$scratch/home" "$scratch/shots"

# The private runtime folder, where rm52sim publishes port 1. Its path shows in
# the simulator's view, so it is the same at every run rather than random; a
# folder left by a killed run is replaced, one that a run still uses is not.
folder="/tmp/zervik-shots-$(id -u)"
if [ -e "$folder" ] || [ -L "$folder" ]; then
    if [ ! -d "$folder" ] || [ -L "$folder" ] || [ ! -O "$folder" ]; then
        fail "$folder is not a folder of this user's"
    fi
    [ ! -e "$folder/visor/com1" ] || fail "$folder/visor/com1 leads to a live device: another run is going on"
    rm -rf "$folder"
fi
mkdir -m 700 "$folder"
runtime="$folder"  # from here on, cleanup removes it

# Only the recommended fonts and DejaVu, which Qt's fontconfig brings, so that
# other fonts on the machine change nothing; the ACK's control picture comes
# from FreeFont.
cat >"$scratch/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/freefont</dir>
  <cachedir>$scratch/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF

cat >"$scratch/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>9</size><weight>bold</weight></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>9</size><weight>bold</weight></font>
  </theme>
  <desktops><number>1</number></desktops>
</openbox_config>
EOF

start_xvfb 1280x800x24 -dpi 96
pids+=("$xvfb_pid")
display="$xvfb_display"

# Every program runs in the same clean environment: no settings of the
# user's, no Qt variables, the private runtime folder.
run() {
    env -i PATH=/usr/bin:/bin HOME="$scratch/home" LANG=C.UTF-8 DISPLAY="$display" \
        XDG_RUNTIME_DIR="$runtime" FONTCONFIG_FILE="$scratch/fonts.conf" QT_QPA_PLATFORM=xcb "$@"
}

run openbox --config-file "$scratch/openbox.xml" >"$scratch/openbox.log" 2>&1 &
pids+=($!)
wm_running() { run xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "window manager" wm_running
run xsetroot -solid '#d6dbe1'

# The id of the shown window with this exact title.
window_named() { run xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_named "$1")" ]; }

# "x y width height" of a window's frame, title bar and borders included.
frame_of() {
    local geometry extents x y w h left right top bottom
    geometry="$(run xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
    extents="$(run xprop -id "$1" _NET_FRAME_EXTENTS | tr -dc '0-9 ')"
    read -r x y w h <<<"$geometry"
    read -r left right top bottom <<<"$extents"
    echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

# The frame's place once it has stopped moving.
settled_frame() {
    local now previous=""
    while now="$(frame_of "$1")" && [ "$now" != "$previous" ]; do
        previous="$now"
        sleep 0.2
    done
    echo "$now"
}

# Puts a window's frame at x, y, whichever gravity the window asks for: the
# first move shows how far the frame lands from where it was asked to go.
place() {
    local fx fy
    run xdotool windowmove "$1" "$2" "$3"
    read -r fx fy _ <<<"$(settled_frame "$1")"
    [ "$fx $fy" = "$2 $3" ] || run xdotool windowmove "$1" $(($2 * 2 - fx)) $(($3 * 2 - fy))
    read -r fx fy _ <<<"$(settled_frame "$1")"
    [ "$fx $fy" = "$2 $3" ] || fail "a window's frame is at $fx, $fy, not at $2, $3"
}

# A control's "left top width height" in pixels of its window's client area,
# as the program's window has it (tests/guisupport/controlplaces), so that
# the clicks follow the controls wherever the window puts them.
control() {
    run env QT_QPA_PLATFORM=offscreen "$tree/tests/guisupport/controlplaces" "$1" "$2" ||
        fail "no place for control $2 of $1"
}

# Clicks the middle of a control given by its place in pixels in the window's
# client area, then takes the pointer off every window so that nothing shows
# a hover.
click() {
    local window="$1" left="$2" top="$3" width="$4" height="$5"
    run xdotool windowactivate --sync "$window" \
        mousemove --window "$window" $((left + width / 2)) $((top + height / 2)) click 1 \
        mousemove 1279 799
}

# Types keys into a window one at a time, each arriving on the line by itself.
type_keys() {
    run xdotool windowactivate --sync "$1" type --delay 300 "$2"
}

# The simulator's view, as the xterm wrote it, holds this text.
simulator_shows() { grep -aq -- "$1" "$scratch/xterm.log"; }

# Takes the part x y width height of the screen once two shots in a row agree.
# A refresh key, when given, goes to the focused window before each shot (it
# shows a blinking caret the same way every time).
shoot() {
    local name="$1" x="$2" y="$3" width="$4" height="$5" refresh="${6:-}" previous=""
    for _ in $(seq 20); do
        [ -z "$refresh" ] || run xdotool key "$refresh"
        sleep 0.2
        run maim --hidecursor --geometry "${width}x${height}+${x}+${y}" "$scratch/shot.png"
        if [ -n "$previous" ] && cmp -s "$scratch/shot.png" "$previous"; then
            mv "$scratch/shot.png" "$scratch/shots/$name"
            echo "screenshots: $name ${width}x${height}"
            return 0
        fi
        previous="$scratch/previous.png"
        mv "$scratch/shot.png" "$previous"
    done
    fail "$name did not keep still"
}

shoot_window() {
    local name="$1" window="$2"
    shift 2
    # shellcheck disable=SC2046
    shoot "$name" $(frame_of "$window") "$@"
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Ends a program of the console with its "Sair" button.
press_sair() {
    local window="$1" pid="$2" program="$3"
    # shellcheck disable=SC2046
    click "$window" $(control "$program" Command2)
    wait_for "end of the program after Sair" ended "$pid"
    wait "$pid" || fail "the program ended with status $?"
}

gap=16

# The simulated terminal, in an xterm that logs what it shows.
run xterm -T "rm52sim --port 1" -fa "DejaVu Sans Mono" -fs 10 -b 10 -geometry 68x21 \
    -bg '#1e1e1e' -fg '#d8d8d8' -l -lf "$scratch/xterm.log" \
    -e "$tree/rm52sim/rm52sim" --port 1 >"$scratch/xterm-output.log" 2>&1 &
pids+=($!)
published() { [ -L "$runtime/visor/com1" ]; }
wait_for "port 1 from rm52sim" published
wait_for "rm52sim window" shown "rm52sim --port 1"
simulator="$(window_named "rm52sim --port 1")"

# visor1: the start screen with the port typed, then the test panel.
run "$tree/app/visor1" >"$scratch/visor1.log" 2>&1 &
visor1_pid=$!
pids+=("$visor1_pid")
wait_for "visor1 window" shown "Teclado Zervik"
console="$(window_named "Teclado Zervik")"
place "$console" "$gap" "$gap"
read -r cx cy cw ch <<<"$(frame_of "$console")"
place "$simulator" $((cx + cw + gap)) "$cy"
read -r sx sy sw sh <<<"$(frame_of "$simulator")"

# The port field has the focus, its number selected: typing replaces it.
type_keys "$console" 1
shoot_window visor1-start.png "$console" End

# "Inicia a Porta Serial" (CMDInicializar, inside the frame Inicia), then
# "Escrever no display" (Command3); the simulator's ACK comes back into both logs.
# shellcheck disable=SC2046
click "$console" $(control visor1 CMDInicializar)
# shellcheck disable=SC2046
click "$console" $(control visor1 Command3)
wait_for "ACK of the display text" simulator_shows "ACKs 1 "
right=$((sx + sw > cx + cw ? sx + sw : cx + cw))
bottom=$((sy + sh > cy + ch ? sy + sh : cy + ch))
shoot try-it.png "$cx" "$cy" $((right - cx)) $((bottom - cy))

# Two keys typed on the simulated terminal: logged and counted as "Erro".
type_keys "$simulator" '1é'
wait_for "keys sent by rm52sim" simulator_shows "sent      31 E9"
run xdotool windowactivate --sync "$console"
shoot_window visor1-panel.png "$console"
press_sair "$console" "$visor1_pid" visor1

# visor opens port 1 by itself.
run "$tree/app/visor" >"$scratch/visor.log" 2>&1 &
visor_pid=$!
pids+=("$visor_pid")
wait_for "visor window" shown "Teclado Zervik"
console="$(window_named "Teclado Zervik")"
place "$console" "$gap" "$gap"
# shellcheck disable=SC2046
click "$console" $(control visor Command3)
wait_for "ACK of the display text" simulator_shows "ACKs 2 "
type_keys "$simulator" '#0ç'
wait_for "keys sent by rm52sim" simulator_shows "sent      31 E9 23 30 E7"
run xdotool windowactivate --sync "$console"
shoot_window visor.png "$console"
press_sair "$console" "$visor_pid" visor

# The simulator ends with Ctrl-] and takes its alias away.
run xdotool windowactivate --sync "$simulator" key ctrl+bracketright
unpublished() { [ ! -e "$runtime/visor/com1" ] && [ ! -L "$runtime/visor/com1" ]; }
wait_for "end of rm52sim" unpublished

for shot in "$scratch"/shots/*.png; do
    optipng -quiet -o5 -strip all "$shot"
done
cp "$scratch"/shots/*.png "$docs/"
ls -l "$docs"/*.png
