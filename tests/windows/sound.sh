#!/bin/bash
# plinthador.exe under Wine playing through a sound server (PulseAudio with
# a null sink): it opens a device (no "plays silently" line), and the music
# position keeps pace, loosely: the terminal scene takes over at its marker
# (249 s) within a second, and the run ends with Escape and status 0.
# Args: source dir, build dir.
set -u
SRC=$1
. "$SRC/tests/windows/common.bash"
command -v pulseaudio >/dev/null || { echo "skipped: pulseaudio is not installed"; exit 77; }
start_x 1024x768x24
start_wine
mkdir -p "$WORK/pulse"
XDG_RUNTIME_DIR="$WORK/pulse" HOME="$WORK/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --load="module-null-sink sink_name=null" \
    --load="module-native-protocol-unix socket=$WORK/pulse/socket auth-anonymous=1" >/dev/null 2>&1 &
PULSE_PID=$!
trap 'kill $PULSE_PID 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do [ -S "$WORK/pulse/socket" ] && break; sleep 0.1; done
[ -S "$WORK/pulse/socket" ] || { echo "FAILED: no sound server"; exit 1; }
export PULSE_SERVER="unix:$WORK/pulse/socket"
cd "$SHOWDIR" || exit 1

wine plinthador.exe --windowed --stats --start 245 >"$WORK/out" 2>"$WORK/err" &
pid=$!
win=$(find_window '^OpenGL application$' 60)
for _ in $(seq 300); do grep -q '^part terminalScenePart ' "$WORK/out" && break; sleep 0.1; done
line=$(tr -d '\r' <"$WORK/out" | grep '^part terminalScenePart ' | head -1)
set -- $line
check "[ -n '${3:-}' ] && [ ${3:-0} -ge 249000 ] && [ ${3:-0} -le 250000 ]" \
    "through the sound server the terminal scene takes over at 249000 ms + 1000 (line: '$line')"
check "! grep -q 'plays silently' '$WORK/err'" "a sound device opened ($(tr -d '\r' <"$WORK/err" | head -2))"
if [ -n "$win" ]; then
    xdotool key --window "$win" Escape 2>/dev/null
    wait_exit "$pid" 60
else
    kill -9 "$pid"; status=1
fi
check "[ $status -eq 0 ]" "Escape ends it with status 0 (status $status)"
exit $failed
