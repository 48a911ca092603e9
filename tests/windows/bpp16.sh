#!/bin/bash
# plinthador.exe --bpp 16 under Wine on a 16-bit Xvfb (R5G6B5): the show
# plays the flowers in its window, their blue-grey wash over the whole
# picture, and ends with Escape and status 0.
# Args: source dir, build dir.
set -u
SRC=$1
. "$SRC/tests/windows/common.bash"
command -v convert >/dev/null || { echo "skipped: imagemagick is not installed"; exit 77; }
start_x 800x600x16
start_wine
cd "$SHOWDIR" || exit 1
wine plinthador.exe --windowed --bpp 16 --start 222 >"$WORK/out" 2>"$WORK/err" &
pid=$!
win=$(find_window '^OpenGL application$' 60)
[ -n "$win" ] || { bad "no show window"; tr -d '\r' <"$WORK/err"; kill -9 "$pid"; exit 1; }
sleep 12
check "kill -0 $pid 2>/dev/null" "the show plays on a 16-bit screen"
import -window "$win" "$WORK/shot.png" 2>/dev/null
mean=$(convert "$WORK/shot.png" -resize 1x1 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null)
set -- $mean
check "[ -n '${3:-}' ] && [ \$((${1:-0} + ${2:-0} + ${3:-0})) -gt 90 ] && [ ${3:-0} -gt \$((${1:-0} + 10)) ]" \
    "the 16-bit picture shows the flowers (mean colour $mean)"
xdotool key --window "$win" Escape 2>/dev/null
wait_exit "$pid" 60
check "[ $status -eq 0 ]" "Escape ends it with status 0 (status $status)"
exit $failed
