#!/bin/bash
# The live show on this machine: under Xvfb, full screen on an 800x600
# screen and on a 1920x1080 one (the picture scaled into it), jump with
# --start into each part, let it play, end it with Escape and keep the
# part's line of the --stats table.
#
#   bench/live.sh [BUILD_DIR] [SECONDS_PER_PART] [SCREEN...]
#
# Defaults: build/, 15 s, 800x600 and 1920x1080. Needs xvfb-run, xauth and
# xdotool; the sound goes to SDL's dummy driver. Extra plinthador options
# can be passed in PLINTH_OPTIONS (for example "--bpp 16"). PLINTH_HANDOVER=1
# starts 3 s before each part instead (its skip/10 then counts the steps
# skipped among the first ten after a hand-over).
set -u
if [ "${1:-}" = --screen ]; then
    # Inside Xvfb: one run per part. Args: --screen SHOW SECONDS SCREEN
    SHOW=$2
    SECONDS_PER_PART=$3
    SCREEN=$4
    # Part names, where --start puts the show (2 s into each part), and
    # the seconds of music each one lasts at least.
    PARTS="introPart:0 dataScenePart:52 hiddenMessagePart:136 portraitScenePart:182
        flowersPart:218 terminalScenePart:251 greetingsPart:274"
    # From 3 s before each hand-over instead, so that the part's first
    # steps (its skip/10) are those of a show playing on, not of a jump.
    [ "${PLINTH_HANDOVER:-0}" = 1 ] && PARTS="dataScenePart:47 hiddenMessagePart:130.3
        portraitScenePart:177 flowersPart:213 terminalScenePart:246 greetingsPart:269"
    for p in $PARTS; do
        name=${p%%:*}
        start=${p#*:}
        out=$(mktemp)
        # shellcheck disable=SC2086
        "$SHOW" --fullscreen --stats --start "$start" ${PLINTH_OPTIONS:-} >"$out" 2>/dev/null &
        pid=$!
        win=$(timeout 30 xdotool search --sync --name '^OpenGL application$' | head -1)
        # The --stats figures start after loading and the seek, which runs
        # the steps before --start at some 20 times real time here.
        sleep "$((SECONDS_PER_PART + 3 + ${start%.*} / 15))"
        if [ -n "$win" ]; then
            xdotool windowfocus --sync "$win" 2>/dev/null
            xdotool key Escape
        fi
        timeout 30 tail --pid="$pid" -f /dev/null || kill "$pid"
        wait "$pid"
        line=$(awk -v n="$name" '$1 == n' "$out")
        printf '%-10s %s\n' "$SCREEN" "${line:-$name (no figures)}"
        rm -f "$out"
    done
    exit 0
fi

HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$HERE/build}" && pwd)
SECONDS_PER_PART=${2:-15}
shift $(($# > 2 ? 2 : $#))
SCREENS=("$@")
[ ${#SCREENS[@]} -gt 0 ] || SCREENS=(800x600 1920x1080)
SHOW=$BUILD/bin/plinthador
[ -x "$SHOW" ] || { echo "no $SHOW: build first"; exit 1; }
for tool in xvfb-run xauth xdotool; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
done
cd "$BUILD/data" || exit 1
export LC_ALL=C SDL_AUDIODRIVER=dummy
printf '%-10s %-18s %6s %6s %7s %7s %7s %6s %7s\n' screen part steps drawn skipped drawn/s "cpu s" "cpu %" skip/10
for screen in "${SCREENS[@]}"; do
    xvfb-run -a -s "-screen 0 ${screen}x24" bash "$HERE/bench/live.sh" --screen "$SHOW" "$SECONDS_PER_PART" "$screen"
done
