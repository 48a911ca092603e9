#!/bin/bash
# The show's window under Xvfb and its command line: --windowed opens the
# window and Escape ends the run with status 0; a display without an
# 800x600 mode stops a full-screen run at the ERROR box with status 1; no
# display and bad options are failures. Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
SHOW=$BUILD/bin/plinthador
# A scratch folder of this run's own, shared with the case run under Xvfb.
if [ "${3:-}" = "" ]; then WORK=$(mktemp -d) && export WORK && trap 'rm -rf "$WORK"' EXIT; fi
export LC_ALL=C SDL_AUDIODRIVER=dummy
# The show reads its data from the working directory. Without the data
# (a build with PLINTH_DATA=OFF) the cases that run the show are skipped.
DATA=$BUILD/data
have_data() { [ -f "$DATA/gfx.dat" ] && [ -f "$DATA/sce.dat" ] && [ -f "$DATA/music.wav" ]; }
SKIPPED=77

if [ "${3:-}" = "" ]; then
    mkdir -p "$WORK"
    failed=0
    check() { if [ "$1" -eq 0 ]; then echo "ok: $2"; else echo "FAILED: $2"; failed=1; fi; }

    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$SHOW" >/dev/null 2>"$WORK/stderr.txt"
    status=$?
    [ "$status" -ne 0 ] && grep -q 'cannot open the setup dialog' "$WORK/stderr.txt"
    check $? "no display: status $status"

    "$SHOW" --bpp 24 >/dev/null 2>"$WORK/stderr.txt"
    status=$?
    [ "$status" -eq 2 ] && grep -q '^usage: plinthador' "$WORK/stderr.txt"
    check $? "bad option: status $status"

    skipped=0
    for c in "windowed 800x600x24" "windowed16 800x600x16" "nomode 1024x768x24"; do
        set -- $c
        if [ "$1" != nomode ] && ! have_data; then
            echo "skipped: $1 (no show data in $DATA)"
            skipped=1
            continue
        fi
        timeout 120 xvfb-run -a -s "-screen 0 $2" bash "$0" "$SRC" "$BUILD" "$1"
        check $? "$1"
    done
    [ $failed -eq 0 ] && [ $skipped -eq 1 ] && exit $SKIPPED
    exit $failed
fi

fail() { echo "$CASE: $*"; cat "$WORK/stderr.txt" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
finish() {
    timeout 60 tail --pid="$pid" -f /dev/null || fail "still running"
    wait "$pid"
    status=$?
    [ "$status" -eq "$1" ] || fail "status $status, not $1"
}
CASE=$3
mkdir -p "$DATA"
cd "$DATA" || exit 1

case $CASE in
windowed | windowed16)
    bits=32 depth=24
    [ "$CASE" = windowed16 ] && bits=16 depth=16
    "$SHOW" --windowed --bpp $bits 2>"$WORK/stderr.txt" &
    pid=$!
    show=$(timeout 10 xdotool search --sync --name '^OpenGL application$' | head -1)
    [ -n "$show" ] || fail "no show window"
    xwininfo -id "$show" | grep -q "Depth: $depth" || fail "depth: $(xwininfo -id "$show" | grep Depth)"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "ended by itself"
    xdotool windowfocus --sync "$show"
    xdotool key Escape
    finish 0
    ;;
nomode)
    "$SHOW" --fullscreen 2>"$WORK/stderr.txt" &
    pid=$!
    box=$(timeout 10 xdotool search --sync --name '^ERROR$' | head -1)
    [ -n "$box" ] || fail "no ERROR box"
    xdotool search --name '^OpenGL application$' >/dev/null && fail "the show window is still there"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    finish 1
    grep -qx 'ERROR: The requested fullscreen mode is not supported' "$WORK/stderr.txt" || fail "message"
    ;;
esac
exit 0
