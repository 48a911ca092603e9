#!/bin/bash
# The show against broken copies of its data: a missing or garbled scene, a
# missing object, scroll text or music, or music without its hand-over
# marker stops it during loading with the "ERROR" message naming what is
# wrong and why, and status 1, after unloading what was loaded (no crash).
# Runs offscreen, without a display. Args: source dir, build dir.
set -u
BUILD=$2
SHOW=$BUILD/bin/plinthador
DATPACK=$BUILD/bin/datpack
DATA=$BUILD/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SKIPPED=77
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

for f in "$DATA/gfx.dat" "$DATA/sce.dat" "$DATA/music.wav" "$SHOW" "$DATPACK"; do
    if [ ! -f "$f" ]; then
        echo "skipped: $f is not built"
        exit $SKIPPED
    fi
done

mkdir -p "$WORK/sce"

# Copies every member of the archive directory $1 ("x.dat|dir") into the
# folder $2, sub-directories included.
unpack() {
    local name type size member
    mkdir -p "$2"
    "$DATPACK" list "$1" | while read -r name type size; do
        case $1 in
        *"|") member=$1$name ;;
        *) member=$1/$name ;;
        esac
        case $type in
        dir) unpack "$member" "$2/$name" ;;
        *) "$DATPACK" extract "$member" "$2/$name" >/dev/null ;;
        esac || exit 1
    done
}
unpack "$DATA/sce.dat|" "$WORK/sce" || { echo "cannot unpack sce.dat"; exit 1; }
[ -f "$WORK/sce/alv_scene4.sce" ] || { echo "sce.dat has no alv_scene4.sce"; exit 1; }

failed=0
# File, text, "line" (a whole line equals the text) or "prefix" (a line
# starts with it).
has_message() {
    awk -v text="$2" -v match_="$3" '
        (match_ == "line" && $0 == text) || (match_ == "prefix" && index($0, text) == 1) { found = 1 }
        END { exit !found }' "$1"
}

# case name, expected message (fixed string; with a 4th argument "prefix",
# the start of it), then the edit that breaks the data, run inside the
# case's folder whose sce/ is a copy of the members.
run_case() {
    local name=$1 expected=$2 edit=$3 match=${4:-line}
    local dir=$WORK/$name
    mkdir -p "$dir"
    cp -r "$WORK/sce" "$dir/sce"
    ln -sf "$DATA/gfx.dat" "$dir/gfx.dat"
    ln -sf "$DATA/music.wav" "$dir/music.wav"
    (cd "$dir" && eval "$edit") || { echo "FAILED: $name: cannot break the data"; failed=1; return; }
    "$DATPACK" pack "$dir/sce" "$dir/sce.dat" >/dev/null || { echo "FAILED: $name: pack"; failed=1; return; }

    (cd "$dir" && timeout 120 "$SHOW" --windowed >/dev/null 2>"$dir/stderr.txt")
    local status=$?
    if [ "$status" -ne 1 ]; then
        echo "FAILED: $name: status $status, not 1"
        cat "$dir/stderr.txt"
        failed=1
    elif ! has_message "$dir/stderr.txt" "ERROR: $expected" "$match"; then
        echo "FAILED: $name: no line 'ERROR: $expected' on stderr:"
        cat "$dir/stderr.txt"
        failed=1
    else
        echo "ok: $name"
    fi
}

# Without gfx.dat no image loads: the show stops instead of drawing white
# boxes. A gfx.dat that is no archive says so.
run_case gfx_missing 'Cant load "gfx.dat": the archive cannot be opened: No such file or directory' 'rm gfx.dat'
run_case gfx_garbage 'Cant load "gfx.dat": not an archive' 'rm gfx.dat && printf "garbage" >gfx.dat'
# The intro's scene: the loader part fails after starting the sound and
# loading the texture sets.
run_case intro_scene 'Cant load "sce.dat|alv_scene03.sce": no such member' 'rm sce/alv_scene03.sce'
run_case scroll_text 'Cant load "sce.dat|scrollkod.txt": no such member' 'rm sce/scrollkod.txt'
# The loader's reason follows the message.
run_case intro_garbage 'Cant load "sce.dat|alv_scene03.sce": token 1: not a scene file: the first token is not RootObject' \
    'printf "garbage" >sce/alv_scene03.sce'
# The greetings' camera: four parts loaded before, the greetings' own
# unload closes the music.
run_case greetings_camera 'Scene "sce.dat|alv_scene4.sce" has no object "camera01"' \
    'sed -i "s/^1 camera01 *\$/1 notacamera /" sce/alv_scene4.sce && ! grep -q camera01 sce/alv_scene4.sce'
# The last part in registry order: every other part is loaded and unloaded.
run_case flowers_scene 'Cant load "sce.dat|Blommor.sce": no such member' 'rm sce/Blommor.sce'
# A music file that is no WAVE file: the sound layer's reason names it.
run_case music 'Cannot play the music file "music.wav": ' 'rm music.wav && printf "not a wave file" >music.wav' prefix
# The other two files in place: no other folder's music is played instead.
run_case music_missing 'Cannot play the music file "music.wav": ' 'rm music.wav' prefix
# The music converted by a common tool, which keeps the sound (here as
# 48 kHz float) but drops the markers: without "s2start" the intro would
# never hand over.
if command -v ffmpeg >/dev/null; then
    run_case music_markers 'Music "music.wav" has no marker "s2start"' \
        'rm music.wav && ffmpeg -loglevel error -i "$DATA/music.wav" -c:a pcm_f32le -ar 48000 music.wav'
else
    echo "skipped: music_markers (no ffmpeg)"
fi

exit $failed
