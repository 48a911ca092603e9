#!/bin/bash
# plinthador --start 216 under Xvfb: after the fast seek the live show plays
# the flowers, whose blue-grey wash fills the whole window (the portrait
# before them leaves everything outside its 512x512 view black, the
# terminal after them washes white); Escape still ends it with status 0.
# A bad --start value is a usage error. Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
SHOW=$BUILD/bin/plinthador
DATA=$BUILD/data
# A scratch folder of this run's own, shared with the case run under Xvfb.
if [ "${3:-}" = "" ]; then WORK=$(mktemp -d) && export WORK && trap 'rm -rf "$WORK"' EXIT; fi
export LC_ALL=C SDL_AUDIODRIVER=dummy

if [ "${3:-}" = "" ]; then
    [ -x "$SHOW" ] || { echo "skipped: $SHOW is not built"; exit 77; }
    for f in gfx.dat sce.dat music.wav; do
        [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit 77; }
    done
    command -v convert >/dev/null || { echo "skipped: imagemagick is not installed"; exit 77; }
    mkdir -p "$WORK"
    failed=0
    "$SHOW" --start -5 >/dev/null 2>"$WORK/stderr.txt"
    if [ $? -eq 2 ] && grep -q '^usage: plinthador' "$WORK/stderr.txt"; then echo "ok: bad --start"; else
        echo "FAILED: bad --start"; failed=1; fi
    timeout 180 xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$SRC" "$BUILD" live || failed=1
    exit $failed
fi

fail() { echo "FAILED: $*"; cat "$WORK/stderr.txt" 2>/dev/null; kill -9 "$pid" 2>/dev/null; exit 1; }
cd "$DATA" || exit 1
"$SHOW" --windowed --start 216 2>"$WORK/stderr.txt" &
pid=$!
show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
[ -n "$show" ] || fail "no show window"
# Loading and the seek through 216 s of updates take a few seconds; the
# flowers then play for 33 s of music.
sleep 10
kill -0 "$pid" 2>/dev/null || fail "ended by itself"
import -window root "$WORK/shot.png" || fail "no screenshot"
xdotool windowfocus --sync "$show"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || fail "still running after Escape"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status, not 0"

# The flowers fill the whole window: both sides of the portrait's 512x512
# view are lit, the fog, sky and water make it blue on the whole, and
# little of it is white (the terminal after them washes everything white).
mean() { convert "$WORK/shot.png" -crop "$1" -resize 1x1 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
for side in 144x600+0+0 144x600+656+0; do
    set -- $(mean $side)
    [ $(($1 + $2 + $3)) -gt 90 ] || fail "the side $side is dark ($*): not the flowers"
done
set -- $(mean 800x600+0+0)
[ "$3" -gt $(($1 + 10)) ] || fail "mean colour $*: not the flowers"
white=$(convert "$WORK/shot.png" -separate -evaluate-sequence min -threshold 90% -format '%[fx:int(100*mean)]' info:)
[ "$white" -lt 10 ] || fail "$white % of the picture is white: the terminal's wash, not the flowers"
echo "ok: --start 216 plays the flowers"
exit 0
