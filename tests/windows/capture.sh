#!/bin/bash
# plinthador-capture.exe --at under Wine, one moment a part, against the
# native capture of the same steps: Wine draws through the same Mesa, so
# each full frame must reach 40 dB PSNR (identical frames print "inf").
# Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
. "$SRC/tests/windows/common.bash"
NATIVE=$BUILD/bin/plinthador-capture
[ -x "$NATIVE" ] || { echo "skipped: $NATIVE is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$BUILD/data/$f" ] || { echo "skipped: no show data in $BUILD/data"; exit 77; }
done
command -v compare >/dev/null || { echo "skipped: imagemagick is not installed"; exit 77; }
MOMENTS=20,65,141,186,222,254,281
start_x 1024x768x24
start_wine
cd "$SHOWDIR" || exit 1

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$NATIVE" --data "$BUILD/data" --frames "$WORK/native" --at $MOMENTS \
    >"$WORK/native.out" 2>&1 || { bad "the native capture failed"; cat "$WORK/native.out"; }
wine plinthador-capture.exe --frames "$(winepath -w "$WORK/wine")" --at $MOMENTS >"$WORK/wine.out" 2>&1 ||
    { bad "plinthador-capture.exe failed"; tr -d '\r' <"$WORK/wine.out"; }
for native in "$WORK"/native/frame-*.png; do
    [ -f "$native" ] || { bad "no native frames"; break; }
    name=$(basename "$native")
    if [ ! -f "$WORK/wine/$name" ]; then bad "no $name from plinthador-capture.exe"; continue; fi
    psnr=$(compare -metric PSNR "$native" "$WORK/wine/$name" null: 2>&1)
    case "$psnr" in
        inf) ok "$name: identical" ;;
        *) if awk -v p="$psnr" 'BEGIN {exit !(p + 0 >= 40)}'; then ok "$name: $psnr dB"; else bad "$name: $psnr dB, under 40"; fi ;;
    esac
done
exit $failed
