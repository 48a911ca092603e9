#!/bin/bash
# plinthador.exe from the Windows zip under Wine, unpacked into a folder
# with a non-ASCII name, on one Xvfb:
# - the setup dialog shows its texts; ticking "Windowed" and pressing
#   "Run Demo" starts the show in a window; the close box is swallowed;
#   Escape ends it with status 0;
# - --windowed --stats --start 245: the terminal scene takes over at its
#   marker (249 s) and says so with its music time; without a sound server
#   the show says that it plays silently;
# - a missing gfx.dat or music.wav: status 1 and an "ERROR" line naming it,
#   after the "ERROR" box is answered.
# Args: source dir, build dir.
set -u
SRC=$1
. "$SRC/tests/windows/common.bash"
command -v x86_64-w64-mingw32-gcc >/dev/null || { echo "skipped: no MinGW compiler"; exit 77; }
x86_64-w64-mingw32-gcc -O1 -o "$WORK/probe.exe" "$SRC/tests/windows/dialog_probe.c" || exit 1
cc -O1 -o "$WORK/close-request" "$SRC/tests/xvfb_close_request.c" -lX11 || exit 1
start_x 1024x768x24
start_wine
cd "$SHOWDIR" || exit 1

# Sends Escape to the show's window and waits for the show to end.
escape_show() {
    local win=$1 pid=$2
    xdotool key --window "$win" Escape 2>/dev/null
    wait_exit "$pid" 60
}

# ---- The dialog --------------------------------------------------------------
wine plinthador.exe >"$WORK/dialog.out" 2>"$WORK/dialog.err" &
pid=$!
wine "$WORK/probe.exe" >"$WORK/controls.txt" 2>/dev/null
tr -d '\r' <"$WORK/controls.txt" >"$WORK/controls"
for text in "dialog|The Plinthador" "|Run Demo|" "|800x600  16 Bpp|" "|800x600  32 Bpp|" "|Options|" "|Windowed|"; do
    check "grep -qF '$text' '$WORK/controls'" "the dialog shows \"${text//|/}\""
done
# The defaults: 32 Bpp ticked, 16 Bpp and Windowed not.
check "grep -q '|800x600  32 Bpp|.*|1\$' '$WORK/controls' && grep -q '|800x600  16 Bpp|.*|0\$' '$WORK/controls' && grep -q '|Windowed|.*|0\$' '$WORK/controls'" \
    "the dialog's defaults: 32 Bpp, full screen"
read -r l t r b < <(grep -F '|Windowed|' "$WORK/controls" | cut -d'|' -f3)
if [ -n "${l:-}" ]; then
    xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
    sleep 0.3
    dialog=$(find_window '^The Plinthador$' 10)
    xdotool key --window "$dialog" Return 2>/dev/null
fi
win=$(find_window '^OpenGL application$' 60)
if [ -n "$win" ]; then
    geometry=$(xwininfo -id "$win")
    check "echo '$geometry' | grep -q 'Width: 800\$' && echo '$geometry' | grep -q 'Height: 600\$'" \
        "\"Windowed\" and \"Run Demo\" start the show in an 800x600 window"
    "$WORK/close-request" "$win"
    sleep 1
    check "kill -0 $pid 2>/dev/null" "the close box is swallowed"
    escape_show "$win" "$pid"
    check "[ $status -eq 0 ]" "Escape ends the show with status 0 (status $status)"
else
    bad "no show window after \"Run Demo\""
    cat "$WORK/dialog.err"
    kill -9 "$pid" 2>/dev/null
fi

# ---- The hand-over and silent play ------------------------------------------
wine plinthador.exe --windowed --stats --start 245 >"$WORK/stats.out" 2>"$WORK/stats.err" &
pid=$!
win=$(find_window '^OpenGL application$' 60)
for _ in $(seq 300); do grep -q '^part terminalScenePart ' "$WORK/stats.out" && break; sleep 0.1; done
line=$(tr -d '\r' <"$WORK/stats.out" | grep '^part terminalScenePart ' | head -1)
set -- $line
check "[ -n '${3:-}' ] && [ ${3:-0} -ge 249000 ] && [ ${3:-0} -le 249300 ]" \
    "the terminal scene takes over at 249000 ms + 300 (line: '$line')"
check "grep -q 'no sound, the show plays silently' '$WORK/stats.err'" "without a sound server the show says it plays silently"
if [ -n "$win" ]; then escape_show "$win" "$pid"; else kill -9 "$pid"; status=1; fi
check "[ $status -eq 0 ]" "Escape ends the --start 245 run with status 0 (status $status)"
echo "--- its output:"; tr -d '\r' <"$WORK/stats.out" | head -20; tr -d '\r' <"$WORK/stats.err" | head -5

# ---- Missing files -------------------------------------------------------------
for f in gfx.dat music.wav; do
    mv "$f" "$WORK/$f"
    wine plinthador.exe --windowed >"$WORK/missing.out" 2>"$WORK/missing.err" &
    pid=$!
    box=$(find_window '^ERROR$' 60)
    [ -n "$box" ] && xdotool key --window "$box" Return 2>/dev/null
    wait_exit "$pid" 60
    check "[ -n '$box' ]" "a missing $f shows the \"ERROR\" box"
    check "[ $status -eq 1 ] && tr -d '\r' <'$WORK/missing.err' | grep -q '^ERROR: .*$f'" \
        "a missing $f: status 1 and an ERROR line naming it (status $status: $(tr -d '\r' <"$WORK/missing.err" | head -2))"
    mv "$WORK/$f" "$f"
done
exit $failed
