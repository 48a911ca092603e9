#!/bin/bash
# The live show under Wine beside the Linux build, on one 800x600 Xvfb:
# for each part, --start puts the show 2 s into it, full screen; it plays,
# Escape ends it, and each program's --stats line for the part gives its
# frames drawn per second. Linux and Wine take turns on the same screen.
#
#   bench/windows_live.sh [SECONDS_PER_PART]     (default 15)
#
# Needs the Windows zip (scripts/windows), the Linux build (build/), Wine,
# Xvfb and xdotool. The sound goes to no device on either side (SDL's dummy
# driver; Wine without a sound server), so both keep time by the clock.
set -u
SRC=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_PART=${1:-15}
SHOW=$SRC/build/bin/plinthador
[ -x "$SHOW" ] || { echo "no $SHOW: run scripts/build first"; exit 1; }
# The Windows tests' set-up: the unpacked zip, an Xvfb, a Wine prefix.
. "$SRC/tests/windows/common.bash"
start_x 800x600x24
start_wine
export SDL_AUDIODRIVER=dummy

# Runs one program (the rest of the arguments) 2 s into the part and prints
# the part's drawn frames per second from its --stats table.
drawn_per_second() {
    local name=$1 start=$2
    shift 2
    "$@" --fullscreen --stats --start "$start" >"$WORK/out" 2>/dev/null &
    local pid=$!
    local win
    win=$(find_window '^OpenGL application$' 60)
    # The figures start after loading and the seek, which runs the steps
    # before --start at some 20 times real time.
    sleep "$((SECONDS_PER_PART + 3 + ${start%.*} / 15))"
    if [ -n "$win" ]; then
        xdotool key --window "$win" Escape 2>/dev/null
    fi
    wait_exit "$pid" 60
    tr -d '\r' <"$WORK/out" | awk -v n="$name" '$1 == n {print $5; exit}'
}

printf '%-18s %10s %10s %7s\n' part "linux fps" "wine fps" "wine/linux"
for p in introPart:0 dataScenePart:52 hiddenMessagePart:136 portraitScenePart:182 \
    flowersPart:218 terminalScenePart:251 greetingsPart:274; do
    name=${p%%:*}
    start=${p#*:}
    linux=$(cd "$SRC/build/data" && drawn_per_second "$name" "$start" "$SHOW")
    wine=$(cd "$SHOWDIR" && drawn_per_second "$name" "$start" wine plinthador.exe)
    ratio=$(awk -v a="${wine:-0}" -v b="${linux:-0}" 'BEGIN {if (b > 0) printf "%.3f", a / b; else print "-"}')
    printf '%-18s %10s %10s %7s\n' "$name" "${linux:--}" "${wine:--}" "$ratio"
done
