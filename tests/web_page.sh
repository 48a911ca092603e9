#!/bin/bash
# The browser page's own behaviour in headless Chromium: the start screen,
# the errors it reports and the download's progress (see
# tests/web/page_checks.js). Copies of the build with a file missing or
# damaged are folders of symbolic links with that one file replaced: one
# where the damage is the build's own (the manifest written again, so that
# only the engine can find it), whose native error text the page must
# repeat word for word. Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT

web_require
[ -x "$BUILD/bin/plinthador" ] || { echo "skipped: $BUILD/bin/plinthador is not built"; exit 77; }
[ -f "$BUILD/data/music.wav" ] || { echo "skipped: no show data in $BUILD/data"; exit 77; }
SITE=$WORK/site
mkdir -p "$SITE"
ln -s "$WEB_BUILD" "$SITE/full"
# A copy of the build named $1 without file $2 (the links only).
copy_without() {
    mkdir "$SITE/$1"
    for f in "$WEB_BUILD"/*; do
        [ "$(basename "$f")" = "$2" ] || ln -s "$f" "$SITE/$1/"
    done
}
# The page's music: Ogg Vorbis where the build made it, else the WAV.
MUSIC=music.wav
[ -f "$WEB_BUILD/music.ogg" ] && MUSIC=music.ogg
copy_without no-music "$MUSIC"
copy_without no-gfx gfx.dat
copy_without no-wasm plinthador.wasm
copy_without cut-wasm plinthador.wasm
head -c 200000 "$WEB_BUILD/plinthador.wasm" >"$SITE/cut-wasm/plinthador.wasm"
copy_without changed-gfx gfx.dat
# One byte in the middle of the first image's pixels.
python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[len(d) // 2] ^= 0x5a; sys.stdout.buffer.write(d)' \
    "$WEB_BUILD/gfx.dat" >"$SITE/changed-gfx/gfx.dat"
copy_without damaged-sce sce.dat
# 300 bytes of noise (a fixed seed) in the middle of sce.dat.
python3 -c 'import random, sys
d = bytearray(open(sys.argv[1], "rb").read())
r = random.Random(7)
at = len(d) // 2
d[at:at + 300] = bytes(r.randrange(256) for _ in range(300))
sys.stdout.buffer.write(d)' "$WEB_BUILD/sce.dat" >"$SITE/damaged-sce/sce.dat"
"$SRC/scripts/web" manifest "$SITE/damaged-sce" >/dev/null || exit 1

# The native show's words for the damaged sce.dat.
mkdir "$WORK/native"
ln -s "$WEB_BUILD/gfx.dat" "$BUILD/data/music.wav" "$WORK/native/"
cp "$SITE/damaged-sce/sce.dat" "$WORK/native/"
(cd "$WORK/native" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 \
    "$BUILD/bin/plinthador" --windowed </dev/null >/dev/null 2>"$WORK/native.err")
native=$(sed -n 's/^ERROR: //p' "$WORK/native.err" | head -1)
[ -n "$native" ] || { echo "FAILED: the native show found no fault in the damaged sce.dat:"; cat "$WORK/native.err"; exit 1; }
echo "native: $native"

web_serve "$SITE" "$WORK/server.log" || exit 1
web_node "$SRC/tests/web/page_checks.js" "$WEB_URL" "$WEB_BUILD" "$native" "$MUSIC"
