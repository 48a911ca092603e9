#!/bin/bash
# The setup dialog under Xvfb, driven with xdotool: its defaults give a
# full-screen run, "Windowed" gives a windowed one, and the close box ends
# the run before any window appears. Args: source dir, build dir.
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
    cc -O1 -o "$WORK/close-request" "$SRC/tests/xvfb_close_request.c" -lX11 || exit 1
    failed=0
    skipped=0
    # 800x600 is the only full-screen mode that this screen can switch to;
    # on 1024x768 a full-screen run would stop at the ERROR box.
    for c in "defaults 800x600x24" "windowed 1024x768x24" "close 800x600x24"; do
        set -- $c
        if [ "$1" != close ] && ! have_data; then
            echo "skipped: $1 (no show data in $DATA)"
            skipped=1
        elif timeout 120 xvfb-run -a -s "-screen 0 $2" bash "$0" "$SRC" "$BUILD" "$1"; then
            echo "ok: $1"
        else
            echo "FAILED: $1"
            failed=1
        fi
    done
    [ $failed -eq 0 ] && [ $skipped -eq 1 ] && exit $SKIPPED
    exit $failed
fi

fail() { echo "$CASE: $*"; cat "$WORK/stderr.txt" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
CASE=$3
mkdir -p "$DATA"
cd "$DATA" || exit 1

"$SHOW" 2>"$WORK/stderr.txt" &
pid=$!
dialog=$(timeout 10 xdotool search --sync --name '^The Plinthador$' | head -1)
[ -n "$dialog" ] || fail "no setup dialog"
xdotool windowfocus --sync "$dialog"

if [ "$CASE" = close ]; then
    "$WORK/close-request" "$dialog"
    timeout 60 tail --pid="$pid" -f /dev/null || fail "still running after the close box"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "status $status"
    [ ! -s "$WORK/stderr.txt" ] || fail "unexpected output"
    exit 0
fi

if [ "$CASE" = windowed ]; then
    # The "Windowed" check box, in the dialog's own coordinates.
    xdotool mousemove --window "$dialog" 30 95 click 1
fi
xdotool key Return

show=$(timeout 10 xdotool search --sync --name '^OpenGL application$' | head -1)
[ -n "$show" ] || fail "no show window"
geometry=$(xwininfo -id "$show")
echo "$geometry" | grep -q 'Width: 800' || fail "width: $geometry"
echo "$geometry" | grep -q 'Height: 600' || fail "height: $geometry"
echo "$geometry" | grep -q 'Depth: 24' || fail "depth: $geometry"
hints=$(xprop -id "$show" WM_NORMAL_HINTS)
if [ "$CASE" = windowed ]; then
    # A fixed-size captioned window.
    echo "$hints" | grep -q 'minimum size: 800 by 600' || fail "not a fixed 800x600 window: $hints"
else
    echo "$geometry" | grep -q 'Absolute upper-left X:  0' || fail "not at the origin: $geometry"
    # A full-screen window may take any size the display mode has.
    echo "$hints" | grep -q 'minimum size' && fail "not full screen: $hints"
fi

# Close requests are swallowed; only Escape ends the run.
"$WORK/close-request" "$show"
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "a close request ended the run"
xdotool windowfocus --sync "$show"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || fail "Escape did not end the run"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
exit 0
