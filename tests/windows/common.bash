# shellcheck shell=bash disable=SC2034 # names are for the sourcing script
# Sourced by tests/windows/*.sh with the source dir in SRC. Skips (exit 77)
# unless the Windows build's zip (scripts/windows) and Wine are there.
# Then unpacks the zip into a folder with a non-ASCII name, and gives:
#   WORK     a scratch folder, removed at exit
#   SHOWDIR  the unpacked zip ("Demos — Äö")
#   start_x WxHxD   one Xvfb of this run's own (DISPLAY set)
#   start_wine      a throwaway WINEPREFIX in WORK, its wineserver kept up
#                   (-p) and ended (-k) at exit; sound through PulseAudio
#                   only (PULSE_SERVER), never ALSA's null device, which
#                   plays about 3.5 times too fast
#   ok, bad, check  one line per check; failed is 1 once one fails
#   wait_exit PID SECONDS   waits for the process, sets status
#   find_window NAME SECONDS   the X window id of a Wine window, or empty
ZIP=${PLINTH_WINDOWS_ZIP:-$SRC/build-windows/plinthador-windows-x64.zip}
[ -f "$ZIP" ] || { echo "skipped: $ZIP is not built (scripts/windows)"; exit 77; }
for tool in wine wineserver Xvfb xdotool unzip; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
export LC_ALL=C.UTF-8
WORK=$(mktemp -d)
XVFB_PID=
WINE_UP=0
cleanup() {
    if [ "$WINE_UP" = 1 ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }
check() { if eval "$1"; then ok "$2"; else bad "$2"; fi; }

SHOWDIR="$WORK/Demos — Äö"
mkdir -p "$SHOWDIR"
unzip -q "$ZIP" -d "$SHOWDIR" || { echo "FAILED: cannot unpack $ZIP"; exit 1; }

start_x() {
    local fifo="$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$fifo" ] && break; sleep 0.1; done
    [ -s "$fifo" ] || { echo "FAILED: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -1 "$fifo")"
}

start_wine() {
    export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # No sound server unless a test starts one: waveOut then has no device.
    export PULSE_SERVER="unix:$WORK/no-sound-server"
    WINE_UP=1
    wine wineboot -i >/dev/null 2>&1 || { echo "FAILED: wineboot"; exit 1; }
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
    wineserver -w
    wineserver -p
}

wait_exit() {
    local pid=$1 seconds=$2
    timeout "$seconds" tail --pid="$pid" -f /dev/null
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null; status=124; return 1; fi
    wait "$pid"
    status=$?
    return 0
}

# Polls rather than using xdotool's --sync: a window destroyed during its
# search (Wine's short-lived helper windows) ends --sync at once with an X
# error and no id.
find_window() {
    local deadline=$((SECONDS + $2)) id
    while :; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return; }
        [ "$SECONDS" -ge "$deadline" ] && return
        sleep 0.2
    done
}
