#!/bin/bash
# gen-music: the file is 44.1 kHz stereo 16-bit PCM of 320 s; every marker
# the show reacts to is there at its time, read back by ffprobe (an
# independent reader) and by `datpack markers` (the show's reader); and two
# runs give the same bytes. The generator itself also checks the markers
# and the kicks of 180-249 s and exits non-zero on a fault. Args: source
# dir, build dir.
set -u
BUILD=$2
GEN=$BUILD/bin/gen-music
DATPACK=$BUILD/bin/datpack
[ -x "$GEN" ] || { echo "missing $GEN"; exit 1; }
command -v ffprobe >/dev/null || { echo "missing ffprobe"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }

"$GEN" "$WORK/a.wav" >/dev/null || bad "gen-music exits 0"
W=$WORK/a.wav
[ -s "$W" ] || { echo "FAILED: no file written"; exit 1; }

# Determinism: against the build's own data file when the build makes one,
# else a second run. A sanitizer build (about 10 times slower) skips the
# second run.
cache=$BUILD/CMakeCache.txt
if grep -q '^PLINTH_DATA:BOOL=ON' "$cache" 2>/dev/null && [ -f "$BUILD/data/music.wav" ]; then
    if cmp -s "$W" "$BUILD/data/music.wav"; then ok "identical to the build's data/music.wav"; else
        bad "differs from the build's data/music.wav"; fi
elif grep -q '^PLINTH_SANITIZE:BOOL=ON' "$cache" 2>/dev/null; then
    echo "skip: second run under the sanitizers"
else
    "$GEN" "$WORK/b.wav" >/dev/null || bad "second run exits 0"
    if cmp -s "$W" "$WORK/b.wav"; then ok "two runs are byte-identical"; else bad "two runs differ"; fi
fi

got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,duration_ts \
    -of default=noprint_wrappers=1 "$W" | sort | tr '\n' ' ')
want="channels=2 codec_name=pcm_s16le duration_ts=14112000 sample_rate=44100 "
if [ "$got" == "$want" ]; then ok "format: $got"; else bad "format: got '$got', want '$want'"; fi

# The markers, "MS NAME" in time order.
expected() {
    echo "1000 s1fadeBias"
    echo "3000 s1fadeScale"
    for i in $(seq 1 10); do echo "$((2000 + 4000 * i)) s1text$i"; done
    echo "50000 s2start"
    echo "66000 s2firstbass"
    echo "70000 s2secbass"
    for t in $(seq 74000 4000 126000); do echo "$t s2bass"; done
    echo "128000 s2fade"
    echo "133300 s3start"
    echo "180000 s4start"
}
[ "$(expected | wc -l)" == 32 ] || bad "the expected table has 32 markers"

# ffprobe turns cue points into chapters (start in samples, which must be
# exact) and labl names into titles.
chapters=$(ffprobe -v error -show_chapters -of csv=p=0 -show_entries chapter=start:chapter_tags=title "$W")
wantChapters=$(expected | awk '{ printf "%d,%s\n", $1 * 441 / 10, $2 }')
if [ "$chapters" == "$wantChapters" ]; then ok "ffprobe lists the 32 markers at their sample offsets"; else
    bad "ffprobe's chapters differ"; diff <(echo "$chapters") <(echo "$wantChapters") | head; fi

if [ -x "$DATPACK" ]; then
    listed=$("$DATPACK" markers "$W")
    if [ "$listed" == "$(expected)" ]; then ok "datpack markers lists the 32 markers at their times"; else
        bad "datpack markers differs"; diff <(echo "$listed") <(expected) | head; fi
else
    bad "missing $DATPACK"
fi

# The RIFF chunks in file order: the cue points and their names come after
# the sample data.
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
tag() { od -An -c -j "$2" -N 4 "$1" | tr -d ' '; }
size=$(stat -c %s "$W")
[ "$(u32 "$W" 4)" == $((size - 8)) ] && ok "RIFF size matches the file" || bad "RIFF size $(u32 "$W" 4), file $size"
pos=12
chunks=""
while [ $pos -lt "$size" ]; do
    t=$(tag "$W" $pos)
    n=$(u32 "$W" $((pos + 4)))
    chunks="$chunks$t "
    [ "$t" == "LIST" ] && chunks="$chunks$(tag "$W" $((pos + 8))) "
    pos=$((pos + 8 + n + n % 2))
done
if [ "$chunks" == "fmt data cue LIST adtl " ]; then ok "chunk order: $chunks"; else bad "chunk order: got '$chunks'"; fi

[ $failed == 0 ] && echo "all passed"
exit $failed
