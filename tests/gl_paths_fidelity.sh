#!/bin/bash
# How close the fixed-function back end draws to OpenGL 1.1: for every
# distinct time of tests/look/frames.txt, at 800x600 and at 1440x1080, one
# whole frame with --gl 1.1, --gl es and --gl core, and the full-frame PSNR
# (no thumbnails) of es and of core against 1.1. A PSNR below 35 dB fails,
# and so does a capture that fails or whose log has a "gles: unsupported"
# line (a call the back end left out). Prints a markdown table, one row a
# frame, and a last row with each path's minimum. Captures run two at a
# time (FIDELITY_JOBS), each drawing every time in one run (--at).
#
# Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
TOOL=$BUILD/bin/plinthador-capture
DATA=$BUILD/data
MIN_PSNR=35
SIZES="800x600 1440x1080"
PATHS="1.1 es core"
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

[ -x "$TOOL" ] || { echo "skipped: $TOOL is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit 77; }
done
command -v compare >/dev/null || { echo "skipped: ImageMagick's compare is not installed"; exit 77; }

WORK=$(mktemp -d)
keep=0
trap '[ $keep -eq 1 ] || rm -rf "$WORK"' EXIT

# One row a distinct time: the seconds and the name of its first row in
# frames.txt (the frame's name in the table).
times=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$SRC/tests/look/frames.txt" |
    awk '!seen[$2 + 0]++ { print $2, $1 }' | sort -n)
[ -n "$times" ] || { echo "FAILED: no frames in $SRC/tests/look/frames.txt"; exit 1; }

# The frames at every time, $1 in size, drawn with --gl $2, into
# $WORK/$1-$2/ with its log beside it; the exit status goes to .status.
at=$(awk '{ printf "%s%s", (NR > 1 ? "," : ""), $1 }' <<<"$times")
shoot() {
    local size=$1 gl=$2 out=$WORK/$1-$2
    "$TOOL" --data "$DATA" --gl "$gl" --at "$at" --size "$size" --frames "$out" >"$out.log" 2>&1
    echo $? >"$out.status"
}

started=$SECONDS
jobs=${FIDELITY_JOBS:-2}
running=0
for size in $SIZES; do
    for gl in $PATHS; do
        shoot "$size" "$gl" &
        running=$((running + 1))
        if [ $running -ge "$jobs" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
done
wait
captured=$((SECONDS - started))

failed=0

# FRAME: the frame of the capture at $1 seconds, $2 in size, with --gl $3;
# empty, reported and failed when the capture failed. A "gles: unsupported"
# line in its log is reported and fails.
frameOf() {
    local out=$WORK/$2-$3 status
    status=$(cat "$out.status" 2>/dev/null)
    FRAME=$out/frame-$(awk -v s="$1" 'BEGIN { printf "%06d", int(s * 30 + 0.5) }').png
    if [ "$status" != 0 ] || [ ! -f "$FRAME" ]; then
        echo "FAILED: --gl $3 at $1 s, $2: no frame (status $status):"
        cat "$out.log"
        FRAME=
        failed=1
    fi
    if grep -q "gles: unsupported" "$out.log" && [ -z "${reported[$out]:-}" ]; then
        reported[$out]=1
        echo "FAILED: --gl $3 at $1 s, $2: calls the back end does not implement:"
        grep "gles: unsupported" "$out.log" | sort | uniq -c
        failed=1
    fi
}

# PSNR: of frame $2 against frame $1 in dB ("inf" when identical), "-"
# when one is missing; a value below MIN_PSNR is reported, as $3, and fails.
psnrOf() {
    PSNR=-
    [ -n "$1" ] && [ -n "$2" ] || return
    PSNR=$(compare -metric PSNR "$1" "$2" null: 2>&1)
    if ! awk -v p="$PSNR" -v min=$MIN_PSNR 'BEGIN { exit !(p == "inf" || (p + 0 == p && p >= min)) }'; then
        echo "FAILED: $3: PSNR $PSNR dB against --gl 1.1, below $MIN_PSNR"
        failed=1
    fi
}

# dB with one decimal; "inf" and "-" as they are.
shown() { awk -v p="$1" 'BEGIN { if (p + 0 == p) printf "%.1f", p; else printf "%s", p }'; }

table="| frame | time s | size | es dB | core dB |
|---|---|---|---|---|"
declare -A all      # path -> every PSNR of that path, one a line
declare -A reported # capture folders whose unsupported calls were listed
while read -r seconds name; do
    for size in $SIZES; do
        frameOf "$seconds" "$size" 1.1
        ref=$FRAME
        row="| $name | $seconds | $size |"
        for gl in es core; do
            frameOf "$seconds" "$size" "$gl"
            psnrOf "$ref" "$FRAME" "--gl $gl at $seconds s, $size"
            row="$row $(shown "$PSNR") |"
            all[$gl]+="$PSNR"$'\n'
        done
        table+=$'\n'"$row"
    done
done <<<"$times"

# Each path's lowest PSNR: "-" when a frame is missing, "inf" when every
# frame is identical to 1.1's.
minimum="| minimum | | |"
for gl in es core; do
    low=$(awk 'NF { if ($1 == "-") bad = 1; else if ($1 != "inf" && (!n++ || $1 + 0 < low)) low = $1 + 0 }
        END { print bad ? "-" : n ? low : "inf" }' <<<"${all[$gl]}")
    minimum+=" $(shown "$low") |"
done

echo
echo "$table"
echo "$minimum"
echo
echo "captures: $(wc -l <<<"$times") times x 2 sizes x 3 paths in ${captured} s, $jobs runs at a time"
if [ $failed -ne 0 ]; then
    keep=1
    echo "FAILED: frames kept in $WORK"
fi
exit $failed
