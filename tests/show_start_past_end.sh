#!/bin/bash
# A start at or past the music's end is refused at once, in the same words,
# by the show (--start) and the capture tool (--at, --from), with the
# music's length. A start just before the end plays the greetings, which
# then hold their closing line in silence until Escape, as at the end of a
# whole run (the run is stopped by a signal here). Offscreen with a silent
# sound driver. Args: source dir, build dir.
set -u
BUILD=$2
SHOW=$BUILD/bin/plinthador
CAPTURE=$BUILD/bin/plinthador-capture
DATA=$BUILD/data
SKIPPED=77
LIMIT_S=20 # a refusal reads one header; a seek to the end takes minutes
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

for p in "$SHOW" "$CAPTURE"; do
    [ -x "$p" ] || { echo "skipped: $p is not built"; exit $SKIPPED; }
done
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit $SKIPPED; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$DATA" || exit 1
length=$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print("%.1f" % (w.getnframes() / w.getframerate()))' music.wav)

failed=0
# name, expected status, expected words on stderr ('' for none), command...
check() {
    local name=$1 want_status=$2 want=$3
    shift 3
    timeout $LIMIT_S "$@" >"$WORK/out" 2>"$WORK/err"
    local status=$?
    if [ $status -ne "$want_status" ]; then
        echo "FAILED: $name: status $status, wanted $want_status (124: still running after $LIMIT_S s)"
        sed 's/^/  /' "$WORK/err" | tail -5
        failed=1
    elif [ -n "$want" ] && ! grep -qxF "$want" "$WORK/err"; then
        echo "FAILED: $name: no line '$want' on stderr:"
        sed 's/^/  /' "$WORK/err" | tail -5
        failed=1
    else
        echo "ok: $name"
    fi
}

words() { echo "Cannot start at $1 s: the music is $length s long"; }
check "plinthador --start 99999" 1 "ERROR: $(words 99999)" "$SHOW" --windowed --start 99999
check "plinthador --start at the very end" 1 "ERROR: $(words "${length%.0}")" "$SHOW" --windowed --start "$length"
check "plinthador --start with a long value" 1 "ERROR: $(words 10000000000000000198...)" \
    "$SHOW" --windowed --start 1000000000000000000000000000000
check "plinthador-capture --at past the end" 1 "plinthador-capture: $(words 330.5)" \
    "$CAPTURE" --frames "$WORK/frames" --at 20,330.5
check "plinthador-capture --from past the end" 1 "plinthador-capture: $(words 400)" \
    "$CAPTURE" --frames "$WORK/frames" --from 400

near_end=$(awk -v l="$length" 'BEGIN { print l - 0.5 }')
"$SHOW" --windowed --stats --start "$near_end" >"$WORK/out" 2>"$WORK/err" &
pid=$!
for _ in $(seq $((LIMIT_S * 10))); do
    grep -q '^part greetingsPart ' "$WORK/out" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
sleep 1.5 # past the music's end
if grep -q '^part greetingsPart ' "$WORK/out" && kill -0 $pid 2>/dev/null; then
    echo "ok: plinthador --start $near_end plays the greetings and holds them past the music's end"
else
    echo "FAILED: plinthador --start $near_end: no greetings, or it ended by itself:"
    cat "$WORK/out" "$WORK/err" | sed 's/^/  /' | tail -8
    failed=1
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit $failed
