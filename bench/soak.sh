#!/bin/bash
# The live show for a long run: under Xvfb, full screen on an 800x600
# screen, from --start 272 into the greetings, which stay current while the
# music loops, for an hour or the minutes given. Every minute it prints the
# show's resident memory (VmRSS), the frames drawn per second over that
# minute, and the drift of the music position against the wall clock (from
# the show's --soak-report lines); at the end, the memory's growth after
# the first minute, the first and last minute's frame rates and the
# largest drift.
#
#   bench/soak.sh [BUILD_DIR] [MINUTES]
#
# Defaults: build/, 60 minutes. Not run by ctest. Needs xvfb-run, xauth and
# xdotool. Extra plinthador options can be passed in PLINTH_OPTIONS.
#
# The sound goes to the show's silent sink, which keeps time by the steady
# clock: SDL_AUDIODRIVER=none names no SDL driver, so no device opens.
# SDL's dummy driver would open instead, and it sleeps a buffer's time
# after each callback: on a busy machine its music falls behind the wall
# clock by a second or more a minute. SOAK_AUDIODRIVER chooses another
# driver (dummy, alsa, pulseaudio, ...).
set -u
if [ "${1:-}" = --screen ]; then
    # Inside Xvfb. Args: --screen SHOW MINUTES
    SHOW=$2
    MINUTES=$3
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' EXIT
    mkfifo "$WORK/report"
    # shellcheck disable=SC2086
    "$SHOW" --fullscreen --start 272 --soak-report ${PLINTH_OPTIONS:-} >"$WORK/report" 2>"$WORK/err" &
    pid=$!
    exec 3<"$WORK/report"
    printf '%6s %8s %8s %9s\n' minute "rss MB" drawn/s "drift ms"
    last=-1
    while read -r -u 3 tag minute fps music wall; do
        [ "$tag" = soak ] || continue
        rss=$(awk '$1 == "VmRSS:" { printf "%.1f", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null)
        if [ "$minute" -eq 0 ]; then
            music0=$music
            continue
        fi
        drift=$((music - music0 - wall))
        printf '%6d %8s %8.2f %+9d\n' "$minute" "${rss:-?}" "$fps" "$drift"
        if [ "$minute" -eq 1 ]; then
            rss1=$rss
            fps1=$fps
            worst=$drift
        fi
        [ "${drift#-}" -gt "${worst#-}" ] && worst=$drift
        last=$minute
        lastRss=$rss
        lastFps=$fps
        [ "$minute" -ge "$MINUTES" ] && break
    done
    win=$(timeout 10 xdotool search --name '^OpenGL application$' 2>/dev/null | head -1)
    if [ -n "$win" ]; then
        xdotool windowfocus --sync "$win" 2>/dev/null
        xdotool key Escape
    fi
    timeout 30 tail --pid="$pid" -f /dev/null || kill "$pid"
    wait "$pid"
    status=$?
    exec 3<&-
    if [ "$last" -lt "$MINUTES" ]; then
        echo "the show stopped after $((last < 0 ? 0 : last)) minutes (exit status $status):"
        cat "$WORK/err"
        exit 1
    fi
    echo "rss growth after the first minute: $(awk -v a="$rss1" -v b="$lastRss" 'BEGIN { printf "%+.1f", b - a }') MB"
    echo "drawn/s: $fps1 in the first minute, $lastFps in the last"
    echo "largest drift: $worst ms"
    exit 0
fi

HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$HERE/build}" && pwd)
MINUTES=${2:-60}
SHOW=$BUILD/bin/plinthador
[ -x "$SHOW" ] || { echo "no $SHOW: build first"; exit 1; }
[ "$MINUTES" -ge 1 ] 2>/dev/null || { echo "usage: bench/soak.sh [BUILD_DIR] [MINUTES]"; exit 2; }
for tool in xvfb-run xauth xdotool; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
done
cd "$BUILD/data" || exit 1
export LC_ALL=C SDL_AUDIODRIVER=${SOAK_AUDIODRIVER:-none}
xvfb-run -a -s "-screen 0 800x600x24" bash "$HERE/bench/soak.sh" --screen "$SHOW" "$MINUTES"
