#!/bin/bash
# The show's look: plinthador-capture renders one frame for each row of
# tests/look/frames.txt, shrinks it to a 200x150 thumbnail and compares it
# with the reference tests/look/NAME.png; a PSNR below 30 dB fails (a
# missing object, a black or frozen area, a wrong colour), smaller rendering
# differences pass. Captures run two at a time (LOOK_JOBS).
#
# LOOK_GL (1.1, es or core; empty for the capture's default) is the drawing
# path of every capture, checked against the same references; a capture
# whose log has a "gles: unsupported" line (a call the fixed-function back
# end left out) fails too.
#
# Args: source dir, build dir, and optionally --refresh, which writes the
# references instead of comparing (tests/look/refresh.sh does that). A
# refresh always draws with the default path: the references are its look.
set -u
SRC=$1
BUILD=$2
MODE=${3:-check}
LOOK=$SRC/tests/look
TOOL=$BUILD/bin/plinthador-capture
DATA=$BUILD/data
MIN_PSNR=30
GL=${LOOK_GL:-}
[ "$MODE" = --refresh ] && GL=
case $GL in
'' | 1.1 | es | core) ;;
*)
    echo "FAILED: LOOK_GL=$GL is not 1.1, es or core"
    exit 1
    ;;
esac
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

[ -x "$TOOL" ] || { echo "skipped: $TOOL is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit 77; }
done
command -v convert >/dev/null && command -v compare >/dev/null ||
    { echo "skipped: ImageMagick's convert and compare are not installed"; exit 77; }

WORK=$(mktemp -d)
keep=0
trap '[ $keep -eq 1 ] || rm -rf "$WORK"' EXIT

# Rows: name, seconds, optional size (comments and blank lines skipped).
rows=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$LOOK/frames.txt")
[ -n "$rows" ] || { echo "FAILED: no frames in $LOOK/frames.txt"; exit 1; }

# One frame at $2 seconds, rendered at $3 (WIDTHxHEIGHT; the capture's
# default when empty), as $WORK/$1.png: PNG metadata without dates, so that
# a refresh of an unchanged look writes the same bytes.
shoot() {
    local name=$1 seconds=$2 size=${3:-} to
    to=$(awk -v s="$seconds" 'BEGIN { printf "%.3f", s + 0.02 }')
    "$TOOL" --data "$DATA" --from "$seconds" --to "$to" ${size:+--size "$size"} ${GL:+--gl "$GL"} \
        --frames "$WORK/$name" >"$WORK/$name.log" 2>&1 &&
        convert "$WORK/$name"/frame-*.png -resize '200x150!' -strip -define png:exclude-chunks=date,time \
            "$WORK/$name.png" >>"$WORK/$name.log" 2>&1
}

jobs=${LOOK_JOBS:-2}
running=0
while read -r name seconds size _; do
    shoot "$name" "$seconds" "$size" &
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done <<<"$rows"
wait

[ -z "$GL" ] || echo "drawing path: --gl $GL"
failed=0
while read -r name seconds _; do
    if grep -q "gles: unsupported" "$WORK/$name.log"; then
        echo "FAILED: $name at $seconds s: calls the back end does not implement:"
        grep "gles: unsupported" "$WORK/$name.log" | sort | uniq -c
        failed=1
    fi
    if [ ! -f "$WORK/$name.png" ]; then
        echo "FAILED: $name at $seconds s: no frame"
        cat "$WORK/$name.log"
        failed=1
    elif [ "$MODE" = --refresh ]; then
        cp "$WORK/$name.png" "$LOOK/$name.png"
        echo "refreshed: $name at $seconds s"
    elif [ ! -f "$LOOK/$name.png" ]; then
        echo "FAILED: $name at $seconds s: no reference $LOOK/$name.png"
        failed=1
    else
        psnr=$(compare -metric PSNR "$LOOK/$name.png" "$WORK/$name.png" null: 2>&1)
        if awk -v p="$psnr" -v min=$MIN_PSNR 'BEGIN { exit !(p == "inf" || (p + 0 == p && p >= min)) }'; then
            echo "ok: $name at $seconds s: PSNR $psnr dB"
        else
            echo "FAILED: $name at $seconds s: PSNR $psnr dB, below $MIN_PSNR (frame kept: $WORK/$name.png)"
            failed=1
        fi
    fi
done <<<"$rows"

if [ "$MODE" = --refresh ]; then
    # References of rows that are gone.
    for ref in "$LOOK"/*.png; do
        [ -e "$ref" ] || continue
        awk '{ print $1 }' <<<"$rows" | grep -qx "$(basename "$ref" .png)" || { rm "$ref"; echo "removed: $ref"; }
    done
fi
[ $failed -eq 0 ] || keep=1
exit $failed
