#!/bin/bash
# The browser build's look: one frame a part drawn by the page's frame mode
# (index.html?frame=SECONDS in headless Chromium, WebGL 2 on SwiftShader)
# against plinthador-capture's frame of the same step, both shrunk to 200x150
# thumbnails; a PSNR below 30 dB fails. The times are the rows of
# tests/look/frames.txt that give a size: one a part. Prints a table: part,
# time, PSNR and the seconds the browser took for the frame.
# Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
TOOL=$BUILD/bin/plinthador-capture
MIN_PSNR=30
WORK=$(mktemp -d)
keep=0
native_pid=
. "$SRC/tests/web/common.bash"
trap '[ -z "$native_pid" ] || kill "$native_pid" 2>/dev/null; web_stop_server; [ $keep -eq 1 ] || rm -rf "$WORK"' EXIT

web_require
[ -x "$TOOL" ] || { echo "skipped: $TOOL is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$BUILD/data/$f" ] || { echo "skipped: no show data in $BUILD/data"; exit 77; }
done
command -v convert >/dev/null && command -v compare >/dev/null ||
    { echo "skipped: ImageMagick's convert and compare are not installed"; exit 77; }

times=$(sed -e "s/#.*//" "$SRC/tests/look/frames.txt" | awk 'NF >= 3 { print $2 }')
[ -n "$times" ] || { echo "FAILED: no rows with a size in $SRC/tests/look/frames.txt"; exit 1; }

# The page plays music.ogg, made from music.wav, and the native frames play
# music.wav itself. Some parts steer by the bass beats (the portrait's camera
# adds up a jolt at every strong beat), where a beat one step apart moves
# the picture well beyond what the drawing may: the Ogg carries the WAV's
# own bass spectrum (scripts/music-ogg), so that its beats are the WAV's.

# The native frames are drawn beside the browser's (the capture is quick,
# SwiftShader is slow), each by a capture of its own: the browser draws each
# frame in a new engine instance, and a frame drawn after another in one
# capture carries state (trails, random numbers) from it.
(
    for seconds in $times; do
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$TOOL" --data "$BUILD/data" \
            --frames "$WORK/native-$seconds" --at "$seconds" >"$WORK/native-$seconds.log" 2>&1 || exit 1
    done
) &
native_pid=$!

web_serve "$WEB_BUILD" "$WORK/server.log" || exit 1
mkdir -p "$WORK/web"
# shellcheck disable=SC2086 # one argument a frame
web_node "$SRC/tests/web/frames.js" "$WEB_URL" "$WORK/web" $times >"$WORK/web.log" 2>&1
web_status=$?
wait "$native_pid"
native_status=$?
native_pid=
web_stop_server

if [ $native_status -ne 0 ]; then
    echo "FAILED: plinthador-capture:"
    cat "$WORK"/native-*.log
    exit 1
fi

failed=0
[ $web_status -eq 0 ] || failed=1
printf '%-20s %8s %10s %10s\n' part seconds "PSNR (dB)" browser-s
for seconds in $times; do
    step=$(awk -v s="$seconds" 'BEGIN { x = s * 30 - 1e-6; n = int(x); if (n < x) n++; print n }')
    part=$(awk -v step="$step" '$1 == "part" && $4 <= step { name = $2 } END { print name }' "$WORK/native-$seconds.log")
    native=$(printf '%s/native-%s/frame-%06d.png' "$WORK" "$seconds" "$step")
    line=$(grep "^frame $seconds " "$WORK/web.log")
    taken=$(awk '{ print $4 }' <<<"$line")
    psnr=-
    if [ ! -f "$native" ]; then
        psnr="no native frame"
        failed=1
    elif [ "$(awk '{ print $3 }' <<<"$line")" != ok ]; then
        psnr="browser: $(cut -d' ' -f5- <<<"$line")"
        [ -n "$line" ] || psnr="browser: no frame"
        failed=1
    else
        convert "$native" -alpha off -resize '200x150!' "$WORK/thumb-native-$seconds.png" &&
            convert "$WORK/web/$seconds.png" -alpha off -resize '200x150!' "$WORK/thumb-web-$seconds.png"
        psnr=$(compare -metric PSNR "$WORK/thumb-native-$seconds.png" "$WORK/thumb-web-$seconds.png" null: 2>&1)
        if ! awk -v p="$psnr" -v min=$MIN_PSNR 'BEGIN { exit !(p == "inf" || (p + 0 == p && p >= min)) }'; then
            psnr="$psnr FAILED (below $MIN_PSNR; kept in $WORK)"
            failed=1
        fi
    fi
    printf '%-20s %8s %10s %10s\n' "${part:-?}" "$seconds" "$psnr" "${taken:--}"
done
if [ $failed -ne 0 ]; then
    keep=1
    echo "FAILED; the browser's log:"
    cat "$WORK/web.log"
fi
exit $failed
