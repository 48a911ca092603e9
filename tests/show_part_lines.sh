#!/bin/bash
# The show's --stats part lines, offscreen with a silent sound driver.
# --stats --start 245: the seek hands over through the first five parts
# and the terminal scene takes over live at its marker; each is announced
# once, in play order, as "part NAME MUSIC_MS STEP", the terminal's with a
# music time 249000 to 249300 ms, and every step agreeing with its music
# time. The same run without --stats prints nothing on stdout. (The show
# plays on until Escape, which needs a display: the runs are stopped by a
# signal. xvfb_show_window checks that the figures follow the lines.)
# Under Xvfb, where Escape ends it, --gl es --stats prints the back end's
# driver table after the live figures.
# Args: source dir, build dir.
set -u
BUILD=$2
SHOW=$BUILD/bin/plinthador
DATA=$BUILD/data
SKIPPED=77
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

[ -x "$SHOW" ] || { echo "skipped: $SHOW is not built"; exit $SKIPPED; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit $SKIPPED; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$DATA" || exit 1

failed=0
ok() { echo "ok: $1"; }
bad() {
    echo "FAILED: $1"
    failed=1
}
PART_LINE='^part [A-Za-z]+ [0-9]+ [0-9]+$'

# ---- with --stats, until the terminal scene's line
started=$SECONDS
"$SHOW" --windowed --stats --start 245 >"$WORK/stats.out" 2>"$WORK/stats.err" &
pid=$!
for _ in $(seq 1800); do
    grep -q '^part terminalScenePart ' "$WORK/stats.out" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
took=$((SECONDS - started))
kill $pid 2>/dev/null
wait $pid 2>/dev/null
echo "the terminal scene's line after $took s"

names=$(grep -E "$PART_LINE" "$WORK/stats.out" | cut -d' ' -f2 | tr '\n' ' ')
play="introPart dataScenePart hiddenMessagePart portraitScenePart flowersPart terminalScenePart "
[ "$names" = "$play" ] && ok "a line for each part, in play order" || bad "part lines: '$names'"
others=$(grep -cvE "$PART_LINE" "$WORK/stats.out")
[ "$others" -eq 0 ] && ok "nothing else on stdout" || bad "$others other lines on stdout"
# Music times and steps grow from line to line, and STEP, the step of the
# hand-over, is at STEP * 1000/30 ms of music, give or take the output's
# latency once the show is live.
awk -v re="$PART_LINE" '$0 ~ re {
        if (n++ > 0 && ($3 < ms || $4 < step)) bad = 1
        d = $4 * 1000 / 30 - $3
        if (d < -300 || d > 300) bad = 1
        ms = $3; step = $4
    } END { exit bad }' "$WORK/stats.out" && ok "music times and steps agree" || bad "music times and steps"
set -- $(grep '^part terminalScenePart ' "$WORK/stats.out")
[ $# -eq 4 ] && [ "$3" -ge 249000 ] && [ "$3" -le 249300 ] && ok "live: '$*'" ||
    bad "live: '$*', not at 249000 to 249300 ms"

# ---- without --stats, as long
"$SHOW" --windowed --start 245 >"$WORK/plain.out" 2>"$WORK/plain.err" &
pid=$!
sleep $((took + 2))
kill -0 $pid 2>/dev/null && ok "without --stats still playing after $((took + 2)) s" ||
    bad "without --stats: ended by itself"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ ! -s "$WORK/plain.out" ] && ok "without --stats nothing on stdout" ||
    bad "without --stats: stdout '$(head -3 "$WORK/plain.out")'"

# ---- --gl es under Xvfb: the live figures, then the driver table
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    export SHOW WORK
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        env -u SDL_VIDEODRIVER "$SHOW" --windowed --stats --gl es --start 2 >"$WORK/es.out" 2>"$WORK/es.err" &
        pid=$!
        win=$(timeout 60 xdotool search --sync --name "^OpenGL application$" | head -1)
        for _ in $(seq 600); do grep -q "^part introPart " "$WORK/es.out" && break; sleep 0.1; done
        sleep 2
        xdotool windowfocus --sync "$win" 2>/dev/null
        xdotool key Escape
        timeout 30 tail --pid=$pid -f /dev/null || kill $pid'
    # Each header once, the driver table last; its intro row draws.
    awk '/^part +steps /{a = NR} /^part +calls\/frame +draws\/frame +programs\/frame +uniform B\/frame +buffer B\/frame$/{b = NR}
        b && $1 == "introPart" && $2 > $3 && $3 > 0 {row = 1}
        END { exit !(a && b > a + 1 && row) }' "$WORK/es.out" && ok "--gl es: the driver table after the figures" ||
        bad "--gl es: no driver table after the figures: '$(cat "$WORK/es.out")'"
else
    echo "skipped: --gl es figures (no xvfb-run or xdotool)"
fi

[ $failed -eq 0 ] || { cat "$WORK/stats.out" "$WORK/stats.err"; }
exit $failed
