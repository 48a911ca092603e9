#!/bin/bash
# Every step of the whole show drawn through the fixed-function back end on
# OpenGL ES 3.0, small (160x120) to be cheap: the bench draws each step of
# the range once. Fails on a non-zero exit, on a bench that drew another
# number of frames or with another path, on any "gles: unsupported"
# line (a call the back end left out), and when the programs it draws with
# are not those of the back end's list (gles/show_programs.inc), which
# prepares them while the show loads.
# Args: source dir, build dir.
set -u
SOURCE=$1
BUILD=$2
TOOL=$BUILD/bin/plinthador-capture
DATA=$BUILD/data
SIZE=160x120
SHOW_STEPS=9600 # 320 s of music at 30 steps a second
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

[ -x "$TOOL" ] || { echo "skipped: $TOOL is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit 77; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

started=$SECONDS
PLINTH_GLES_PROGRAM_LIST="$WORK/programs.inc" \
    "$TOOL" --data "$DATA" --gl es --size "$SIZE" --bench >"$WORK/out" 2>"$WORK/err"
status=$?
echo "whole show at $SIZE with --gl es: $((SECONDS - started)) s"

failed=0
if [ $status -ne 0 ]; then
    echo "FAILED: exit status $status"
    failed=1
fi
if grep -q "gles: unsupported" "$WORK/err"; then
    echo "FAILED: calls the back end does not implement (count, call):"
    grep "gles: unsupported" "$WORK/err" | sort | uniq -c
    failed=1
fi
if ! diff -u "$SOURCE/gles/show_programs.inc" "$WORK/programs.inc" >"$WORK/programs.diff"; then
    echo "FAILED: the show draws with other programs than gles/show_programs.inc lists;"
    echo "write it again with PLINTH_GLES_PROGRAM_LIST=gles/show_programs.inc \\"
    echo "    build/bin/plinthador-capture --gl es --size $SIZE --bench"
    cat "$WORK/programs.diff"
    failed=1
fi
expected="bench: $SHOW_STEPS frames at $SIZE with gl es on "
if ! grep -q "^$expected" "$WORK/out"; then
    echo "FAILED: no line '$expected...' from the bench"
    failed=1
fi
if [ $failed -ne 0 ]; then
    echo "--- stdout"
    cat "$WORK/out"
    echo "--- stderr"
    cat "$WORK/err"
else
    grep -E "^(bench:|all) " "$WORK/out"
fi
exit $failed
