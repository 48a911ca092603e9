#!/bin/bash
# The whole show in real time under Xvfb, silent (SDL's dummy audio): the
# setup dialog's defaults are accepted, the intro shows a picture after its
# fade-in, the data scene plays in its letterbox a minute in, and Escape
# ends the run with status 0. Takes about 70 s. Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
SHOW=$BUILD/bin/plinthador
# A scratch folder of this run's own, shared with the case run under Xvfb.
if [ "${3:-}" = "" ]; then WORK=$(mktemp -d) && export WORK && trap 'rm -rf "$WORK"' EXIT; fi
DATA=$BUILD/data
export LC_ALL=C SDL_AUDIODRIVER=dummy
SKIPPED=77

if [ "${3:-}" = "" ]; then
    for f in "$DATA/gfx.dat" "$DATA/sce.dat" "$DATA/music.wav" "$SHOW"; do
        if [ ! -f "$f" ]; then
            echo "skipped: $f is not built"
            exit $SKIPPED
        fi
    done
    rm -rf "$WORK"
    mkdir -p "$WORK"
    timeout 240 xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$SRC" "$BUILD" run
    status=$?
    [ $status -eq 0 ] && echo "ok: the show from the dialog to Escape"
    exit $status
fi

fail() { echo "FAILED: $*"; cat "$WORK/stderr.txt" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }

# Brightness of a region of a screenshot, 0..1: "mean" or "maxima".
measure() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:$3]" info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Waits until $1 seconds after the show's window appeared, then shoots.
shoot() {
    local wait
    wait=$(awk -v t0="$shown" -v at="$1" -v now="$(date +%s.%N)" 'BEGIN { w = t0 + at - now; print (w > 0 ? w : 0) }')
    sleep "$wait"
    kill -0 "$pid" 2>/dev/null || fail "the show ended by itself before ${1} s"
    import -window root "$WORK/$2.png" || fail "no screenshot"
}

cd "$DATA" || exit 1
"$SHOW" 2>"$WORK/stderr.txt" &
pid=$!
dialog=$(timeout 30 xdotool search --sync --name '^The Plinthador$' | head -1)
[ -n "$dialog" ] || fail "no setup dialog"
xdotool windowfocus --sync "$dialog"
xdotool key Return
show=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
[ -n "$show" ] || fail "no show window"
shown=$(date +%s.%N)

# The intro after its fade-in (markers at 1 and 3 s): the scene is lit.
shoot 12 intro
mean=$(measure "$WORK/intro.png" 800x600+0+0 mean)
above "$mean" 0.05 || fail "the intro is dark at 12 s: mean $mean"

# The data scene ("s2start" at 50 s): a lit letterbox between black bars.
shoot 58 data
box=$(measure "$WORK/data.png" 800x440+0+80 mean)
top=$(measure "$WORK/data.png" 800x80+0+0 maxima)
bottom=$(measure "$WORK/data.png" 800x80+0+520 maxima)
above "$box" 0.05 || fail "the letterbox is dark at 58 s: mean $box"
above "$top" 0.02 && fail "the top bar is not black at 58 s: max $top"
above "$bottom" 0.02 && fail "the bottom bar is not black at 58 s: max $bottom"

xdotool windowfocus --sync "$show"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || fail "Escape did not end the run"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
exit 0
