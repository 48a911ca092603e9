#!/bin/bash
# The browser page's own behaviour in headless Chromium: the start screen,
# the errors it reports and the download's progress (see
# tests/web/page_checks.js). Copies of the build with a file missing or
# damaged are folders of symbolic links with that one file replaced: one
# where the damage is the build's own (the manifest written again, so that
# only the engine can find it), whose native error text the page must
# repeat word for word; two whose gfx.dat.gz matches the manifest but does
# not inflate, or inflates to other bytes than the manifest says.
# Args: source dir, build dir.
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
# The name the build gives file $1: $1.gz where it is compressed.
delivered() {
    if [ -f "$WEB_BUILD/$1.gz" ]; then echo "$1.gz"; else echo "$1"; fi
}
# Writes copy $1's own manifest: the build's, with file $2's size and
# SHA-256 taken from the copy's $2 (what it inflates to stays the build's).
rehash() {
    python3 - "$WEB_BUILD/manifest.json" "$SITE/$1" "$2" <<'PY' || exit 1
import hashlib, json, os, sys
source, folder, name = sys.argv[1:]
with open(source) as f:
    manifest = json.load(f)
with open(os.path.join(folder, name), 'rb') as f:
    data = f.read()
manifest['files'][name].update(size=len(data), sha256=hashlib.sha256(data).hexdigest())
os.remove(os.path.join(folder, 'manifest.json'))
with open(os.path.join(folder, 'manifest.json'), 'w') as f:
    json.dump(manifest, f)
PY
}
# The page's music: Ogg Vorbis where the build made it, else the WAV.
MUSIC=music.wav
[ -f "$WEB_BUILD/music.ogg" ] && MUSIC=music.ogg
GFX=$(delivered gfx.dat)
WASM=$(delivered plinthador.wasm)
copy_without no-music "$MUSIC"
copy_without no-gfx "$GFX"
copy_without no-wasm "$WASM"
copy_without cut-wasm "$WASM"
head -c $(($(stat -L -c %s "$WEB_BUILD/$WASM") / 2)) "$WEB_BUILD/$WASM" >"$SITE/cut-wasm/$WASM"
# One byte changed in the middle of the file.
flip_middle() {
    python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[len(d) // 2] ^= 0x5a; sys.stdout.buffer.write(d)' "$1"
}
copy_without changed-gfx "$GFX"
flip_middle "$WEB_BUILD/$GFX" >"$SITE/changed-gfx/$GFX"
[ "$GFX" = gfx.dat.gz ] || { echo "FAILED: the build does not compress gfx.dat"; exit 1; }
copy_without gz-cut gfx.dat.gz
head -c $(($(stat -L -c %s "$WEB_BUILD/gfx.dat.gz") / 2)) "$WEB_BUILD/gfx.dat.gz" >"$SITE/gz-cut/gfx.dat.gz"
rehash gz-cut gfx.dat.gz
copy_without gz-other gfx.dat.gz
gzip -dc "$WEB_BUILD/gfx.dat.gz" | flip_middle /dev/stdin | gzip -9 -n >"$SITE/gz-other/gfx.dat.gz"
rehash gz-other gfx.dat.gz
SCE=$(delivered sce.dat)
copy_without damaged-sce "$SCE"
# 300 bytes of noise (a fixed seed) in the middle of sce.dat.
python3 -c 'import random, sys
d = bytearray(open(sys.argv[1], "rb").read())
r = random.Random(7)
at = len(d) // 2
d[at:at + 300] = bytes(r.randrange(256) for _ in range(300))
sys.stdout.buffer.write(d)' "$BUILD/data/sce.dat" >"$WORK/sce.dat"
if [ "$SCE" = sce.dat.gz ]; then gzip -9 -n -c "$WORK/sce.dat" >"$SITE/damaged-sce/$SCE"; else cp "$WORK/sce.dat" "$SITE/damaged-sce/"; fi
"$SRC/scripts/web" manifest "$SITE/damaged-sce" >/dev/null || exit 1

# The native show's words for the damaged sce.dat.
mkdir "$WORK/native"
ln -s "$BUILD/data/gfx.dat" "$BUILD/data/music.wav" "$WORK/native/"
cp "$WORK/sce.dat" "$WORK/native/"
(cd "$WORK/native" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 \
    "$BUILD/bin/plinthador" --windowed </dev/null >/dev/null 2>"$WORK/native.err")
native=$(sed -n 's/^ERROR: //p' "$WORK/native.err" | head -1)
[ -n "$native" ] || { echo "FAILED: the native show found no fault in the damaged sce.dat:"; cat "$WORK/native.err"; exit 1; }
echo "native: $native"

web_serve "$SITE" "$WORK/server.log" || exit 1
web_node "$SRC/tests/web/page_checks.js" "$WEB_URL" "$WEB_BUILD" "$native" "$MUSIC"
