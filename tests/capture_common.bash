# shellcheck shell=bash disable=SC2034 # TOOL, DATA and WORK are for the sourcing script
# Sourced by tests/e2e_capture*.sh with the build dir in BUILD: skips (exit
# 77) unless plinthador-capture and the show's data are built, then sets the
# headless environment, a scratch folder WORK removed at exit, and the
# checks: ok, bad and check print a line each; failed is 1 once one fails.
TOOL=$BUILD/bin/plinthador-capture
DATA=$BUILD/data
[ -x "$TOOL" ] || { echo "skipped: $TOOL is not built"; exit 77; }
for f in gfx.dat sce.dat music.wav; do
    [ -f "$DATA/$f" ] || { echo "skipped: no show data in $DATA"; exit 77; }
done
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }
check() { if eval "$1"; then ok "$2"; else bad "$2"; fi; }
capture() { "$TOOL" --data "$DATA" "$@"; }
