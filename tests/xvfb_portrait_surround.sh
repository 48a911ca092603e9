#!/bin/bash
# The live show under Xvfb, started one second before the portrait scene
# (--start 179): once the portrait's 512 x 512 view shows, the window around
# it is black, and still black seconds later, whether the marker "s4start"
# or the music time handed over. Takes about 30 s. Args: source dir, build
# dir.
set -u
BUILD=$2
SHOW=$BUILD/bin/plinthador
DATA=$BUILD/data
export LC_ALL=C SDL_AUDIODRIVER=dummy

if [ "${3:-}" = "" ]; then
    for f in "$DATA/gfx.dat" "$DATA/sce.dat" "$DATA/music.wav" "$SHOW"; do
        [ -f "$f" ] || { echo "skipped: $f is not built"; exit 77; }
    done
    command -v xvfb-run >/dev/null && command -v import >/dev/null && command -v xdotool >/dev/null ||
        { echo "skipped: xvfb-run, import or xdotool missing"; exit 77; }
    timeout 180 xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$1" "$BUILD" run
    exit $?
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAILED: $*"
    cat "$WORK/stderr.txt" 2>/dev/null
    kill "$pid" 2>/dev/null
    exit 1
}

# Brightest grey (0..1) around the view, and mean grey inside it, of the
# screen (the window sits at the origin).
shoot() { import -window root "$WORK/shot.png" || fail "no screenshot"; }
surround() {
    convert "$WORK/shot.png" -fill black -draw "rectangle 144,44 655,555" -colorspace Gray \
        -format "%[fx:maxima]" info:
}
inside() { convert "$WORK/shot.png" -crop 512x512+144+44 +repage -colorspace Gray -format "%[fx:mean]" info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

cd "$DATA" || exit 1
"$SHOW" --windowed --start 179 2>"$WORK/stderr.txt" &
pid=$!
show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
[ -n "$show" ] || fail "no show window"

# Until the portrait shows: a lit view inside a black window. Before it the
# splash and the hidden message fill the whole window.
seen=0
for _ in $(seq 60); do
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the show ended by itself"
    shoot
    if above "$(inside)" 0.05 && ! above "$(surround)" 0.02; then
        seen=1
        break
    fi
done
[ $seen -eq 1 ] || fail "no portrait inside a black window within 30 s (around it: $(surround), inside: $(inside))"
echo "ok: the portrait shows inside a black window"

sleep 3
shoot
above "$(surround)" 0.02 && fail "3 s later the window around the portrait is not black: $(surround)"
echo "ok: still black around it 3 s later"

xdotool windowfocus --sync "$show"
xdotool key Escape
timeout 30 tail --pid="$pid" -f /dev/null || fail "Escape did not end the run"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
exit 0
