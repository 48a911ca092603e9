#!/bin/bash
# The show's window under Xvfb and its command line: --windowed opens the
# window and Escape ends the run with status 0; a resized window keeps the
# picture's 4:3 shape with black bars, and --stats prints the live figures
# at the end, after the part lines; no display and bad options are
# failures. Args: source dir, build dir.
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
    for c in "windowed 800x600x24" "windowed16 800x600x16" "resized 1024x768x24"; do
        set -- $c
        if ! have_data; then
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
    show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
    [ -n "$show" ] || fail "no show window"
    xwininfo -id "$show" | grep -q "Depth: $depth" || fail "depth: $(xwininfo -id "$show" | grep Depth)"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "ended by itself"
    xdotool windowfocus --sync "$show"
    xdotool key Escape
    finish 0
    ;;
resized)
    # In the intro, lit to the picture's edges. Too wide, then too tall:
    # the picture keeps 4:3, as large as fits, centred between black bars.
    "$SHOW" --windowed --stats --start 10 >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
    pid=$!
    show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
    [ -n "$show" ] || fail "no show window"
    . "$SRC/tests/xvfb_picture.bash"
    for size in 900x400 400x500; do
        w=${size%x*} h=${size#*x}
        xdotool windowsize "$show" "$w" "$h"
        end=$((SECONDS + 20))
        while [ $SECONDS -lt $end ]; do
            sleep 0.5
            kill -0 "$pid" 2>/dev/null || fail "ended by itself"
            import -window "$show" "$WORK/shot.png" || fail "no screenshot"
            [ "$(identify -format '%wx%h' "$WORK/shot.png")" = "$size" ] || continue
            # Loading and the seek show the splash as drawn; the live show's
            # frames are scaled.
            sides_lit "$WORK/shot.png" "$w" "$h" && [ -z "$(lit_bars "$WORK/shot.png" "$w" "$h")" ] && break
        done
        sides_lit "$WORK/shot.png" "$w" "$h" || fail "$size: the picture's sides are dark: $sides"
        bars=$(lit_bars "$WORK/shot.png" "$w" "$h")
        [ -z "$bars" ] || fail "$size: bars not black: $bars"
    done
    xdotool windowfocus --sync "$show"
    xdotool key Escape
    finish 0
    # The hand-overs' "part NAME MUSIC_MS STEP" lines come first.
    grep -vE '^part [A-Za-z]+ [0-9]+ [0-9]+$' "$WORK/stdout.txt" | head -1 |
        grep -q '^part  *steps  *drawn  *skipped  *drawn/s  *cpu s  *cpu %  *skip/10$' ||
        fail "no figures: $(cat "$WORK/stdout.txt")"
    grep -Eq '^introPart +[1-9][0-9]* +[1-9][0-9]* +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+$' "$WORK/stdout.txt" ||
        fail "no intro figures: $(cat "$WORK/stdout.txt")"
    ;;
esac
exit 0
