#!/bin/bash
# The setup dialog under Xvfb, driven with xdotool: its defaults give a
# full-screen run on the desktop's own mode, the picture scaled to fit with
# black bars where the screen is wider than 4:3 (1024x768 has no 800x600
# mode, 1920x1080 needs bars), "Windowed" gives a resizable window, and the
# close box ends the run before any window appears. The show starts in the
# intro (--start alone keeps the dialog), whose picture is lit to its
# edges. Args: source dir, build dir.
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
    for c in "defaults 1024x768x24" "defaults 1920x1080x24" "windowed 1024x768x24" "close 800x600x24"; do
        set -- $c
        if [ "$1" != close ] && ! have_data; then
            echo "skipped: $1 (no show data in $DATA)"
            skipped=1
        elif timeout 120 xvfb-run -a -s "-screen 0 $2" bash "$0" "$SRC" "$BUILD" "$1" "$2"; then
            echo "ok: $1 on $2"
        else
            echo "FAILED: $1 on $2"
            failed=1
        fi
    done
    [ $failed -eq 0 ] && [ $skipped -eq 1 ] && exit $SKIPPED
    exit $failed
fi

fail() { echo "$CASE: $*"; cat "$WORK/stderr.txt" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
CASE=$3
SCREEN_W=${4%%x*}
rest=${4#*x}
SCREEN_H=${rest%%x*}
mkdir -p "$DATA"
cd "$DATA" || exit 1

. "$SRC/tests/xvfb_picture.bash"

"$SHOW" --start 10 2>"$WORK/stderr.txt" &
pid=$!
dialog=$(timeout 30 xdotool search --sync --name '^The Plinthador$' | head -1)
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

show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
[ -n "$show" ] || fail "no show window"
# Full screen covers the whole screen; a window starts at 800x600.
want_w=800 want_h=600
[ "$CASE" = defaults ] && want_w=$SCREEN_W want_h=$SCREEN_H
for i in $(seq 150); do
    geometry=$(xwininfo -id "$show")
    echo "$geometry" | grep -q "Width: $want_w\$" && echo "$geometry" | grep -q "Height: $want_h\$" && break
    sleep 0.1
done
echo "$geometry" | grep -q "Width: $want_w\$" || fail "width, not $want_w: $geometry"
echo "$geometry" | grep -q "Height: $want_h\$" || fail "height, not $want_h: $geometry"
echo "$geometry" | grep -q 'Depth: 24' || fail "depth: $geometry"
hints=$(xprop -id "$show" WM_NORMAL_HINTS)
if [ "$CASE" = windowed ]; then
    # A resizable captioned window.
    echo "$hints" | grep -q 'minimum size: 200 by 150' || fail "not a resizable window: $hints"
    echo "$hints" | grep -q 'maximum size' && fail "not a resizable window: $hints"
else
    echo "$geometry" | grep -q 'Absolute upper-left X:  0' || fail "not at the origin: $geometry"
    # The 4:3 picture, as large as fits, centred: its outer strips show the
    # intro's scene; beside it, black bars.
    end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ]; do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || fail "ended by itself"
        import -window root "$WORK/shot.png" || fail "no screenshot"
        sides_lit "$WORK/shot.png" "$SCREEN_W" "$SCREEN_H" &&
            [ -z "$(lit_bars "$WORK/shot.png" "$SCREEN_W" "$SCREEN_H")" ] && break
    done
    sides_lit "$WORK/shot.png" "$SCREEN_W" "$SCREEN_H" || fail "the picture's sides are dark: $sides"
    bars=$(lit_bars "$WORK/shot.png" "$SCREEN_W" "$SCREEN_H")
    [ -z "$bars" ] || fail "bars not black: $bars"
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
