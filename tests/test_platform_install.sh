#!/bin/bash
# The installed show: `cmake --install --strip` into a temporary prefix, then
# the installed programs run from a folder outside both trees. Checks the
# installed files, --help, --version and a bad command line of every
# program, a short capture and a few seconds of the show with the installed
# data, a folder that holds only some of the data, and that no installed
# program carries a path of the source or build tree.
# Args: source dir, build dir.
set -u
SRC=$1
BUILD=$2
SKIPPED=77
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
PROGRAMS="plinthador plinthador-capture plinthador-view datpack"

for f in "$BUILD/data/gfx.dat" "$BUILD/data/sce.dat" "$BUILD/data/music.wav"; do
    [ -f "$f" ] || { echo "skipped: $f is not built"; exit $SKIPPED; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
BIN=$PREFIX/bin
if ! cmake --install "$BUILD" --prefix "$PREFIX" --strip >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi

failed=0
passed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1"; failed=$((failed + 1)); }

# ---- installed files
files="share/applications/plinthador.desktop share/doc/plinthador/copyright"
for p in $PROGRAMS; do files="$files bin/$p share/man/man1/$p.1.gz"; done
for f in gfx.dat sce.dat music.wav; do files="$files share/plinthador/$f"; done
for f in $files; do [ -s "$PREFIX/$f" ] || bad "installed: $f"; done
[ ! -e "$BIN/plinthador-build-tree" ] && ok "installed files" || bad "the build-tree marker is installed"
for size in 48 256; do
    icon=$PREFIX/share/icons/hicolor/${size}x$size/apps/plinthador.png
    [ "$(identify -format %wx%h "$icon" 2>/dev/null)" = "${size}x$size" ] && ok "icon $size" || bad "icon $size"
done
grep -qx 'Exec=plinthador' "$PREFIX/share/applications/plinthador.desktop" &&
    grep -qx 'Icon=plinthador' "$PREFIX/share/applications/plinthador.desktop" &&
    ok "desktop entry starts the show with its dialog" || bad "desktop entry"
page=$(MANWIDTH=80 man -l "$PREFIX/share/man/man1/plinthador.1.gz" 2>/dev/null)
[[ "$page" == *"--windowed"* && "$page" == *"EXIT STATUS"* ]] && ok "manual page" || bad "manual page: $page"

# ---- the command line, every program alike
for p in $PROGRAMS; do
    out=$("$BIN/$p" --help 2>"$WORK/err")
    [ $? -eq 0 ] && [[ "$out" == "usage: $p "* ]] && [ ! -s "$WORK/err" ] && ok "$p --help" || bad "$p --help: $out"
    out=$("$BIN/$p" --version 2>&1)
    [ $? -eq 0 ] && [[ "$out" =~ ^$p\ [0-9]+\.[0-9]+\.[0-9]+$ ]] && ok "$p --version" || bad "$p --version: $out"
    out=$("$BIN/$p" --no-such-option 2>&1 >/dev/null)
    [ $? -eq 2 ] && [[ "$out" == *"usage: $p "* ]] && ok "$p bad option" || bad "$p bad option: $out"
done
"$BIN/datpack" >/dev/null 2>&1
[ $? -eq 2 ] && ok "datpack without a command" || bad "datpack without a command"

# ---- no path of the trees in a stripped program
for p in $PROGRAMS; do
    if grep -q -a -F -e "$(realpath "$BUILD")" -e "$(realpath "$SRC")" "$BIN/$p"; then
        bad "$p carries a path of the source or build tree"
    fi
done

# ---- the installed data, from a folder that holds none of it
ELSEWHERE=$WORK/elsewhere
mkdir -p "$ELSEWHERE"
if (cd "$ELSEWHERE" && timeout 300 "$BIN/plinthador-capture" --from 60 --to 60.1 --frames frames \
    >"$WORK/capture.txt" 2>&1) && [ -s "$ELSEWHERE/frames/frame-001800.png" ]; then
    ok "capture with the installed data"
else
    bad "capture with the installed data: $(cat "$WORK/capture.txt")"
fi
(cd "$ELSEWHERE" && timeout 8 "$BIN/plinthador" --windowed >/dev/null 2>"$WORK/show.txt")
status=$?
[ $status -eq 124 ] && ! grep -q ERROR "$WORK/show.txt" && ok "the show plays with the installed data" ||
    bad "the show (status $status): $(cat "$WORK/show.txt")"

# ---- a folder with only some of the data: the missing file is named
PARTIAL=$WORK/partial
mkdir -p "$PARTIAL"
ln -s "$PREFIX/share/plinthador/gfx.dat" "$PREFIX/share/plinthador/sce.dat" "$PARTIAL/"
out=$(cd "$PARTIAL" && timeout 120 "$BIN/plinthador-capture" --from 0 --to 0.1 --frames frames 2>&1)
[ $? -eq 1 ] && [[ "$out" == *music.wav* ]] && ok "capture names the missing music.wav" ||
    bad "capture with music.wav missing: $out"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
