#!/bin/bash
# The show's generated data in BUILD/data: every member the parts open,
# every scene object they look up, every music marker (read by the show's
# own reader and by ffprobe), and that generating again gives the same
# bytes. Args: source dir, build dir.
set -u
BUILD=$2
DATA=$BUILD/data
BIN=$BUILD/bin
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }

# A build configured without the data has nothing to check.
if grep -q '^PLINTH_DATA:BOOL=OFF' "$BUILD/CMakeCache.txt" 2>/dev/null; then
    echo "skipped: this build does not generate the data (PLINTH_DATA=OFF)"
    exit 0
fi
for f in gfx.dat sce.dat music.wav; do
    if [ ! -s "$DATA/$f" ]; then
        echo "FAILED: $DATA/$f is missing (configure with -DPLINTH_DATA=ON and build)"
        exit 1
    fi
done
for tool in datpack gen-images gen-scenes gen-music; do
    [ -x "$BIN/$tool" ] || { echo "FAILED: $BIN/$tool is missing"; exit 1; }
done
command -v ffprobe >/dev/null || { echo "FAILED: ffprobe is missing"; exit 1; }

# Every file name in an archive, all folders down: members 'ARCHIVE|' [SUBDIR]
members() {
    local archive=$1 sub=${2:-}
    "$BIN/datpack" list "$archive|$sub" | while read -r name kind _; do
        if [ "$kind" == dir ]; then members "$archive" "${sub:+$sub/}$name"; else echo "$name"; fi
    done
}

# ---- gfx.dat ----------------------------------------------------------------
gfx=$(members "$DATA/gfx.dat")
missing=""
for name in splash.bmp fixedsys.tga c64.tga fontPres.tga tahoma.bold.emboss.tga quarm-arm.tga blue_frame.tga \
    pil.tga A149.bmp frame.tga quarm_bg.bmp quarm.tga water.bmp particle01.bmp particle03.tga partmap1.tga \
    $(seq -f 'd%g.bmp' 1 16); do
    grep -qxF "$name" <<<"$gfx" || missing="$missing $name"
done
if [ -z "$missing" ]; then ok "gfx.dat holds every image the parts open"; else bad "gfx.dat lacks:$missing"; fi
twice=$(tr a-z A-Z <<<"$gfx" | sort | uniq -d | tr '\n' ' ')
if [ -z "$twice" ]; then ok "gfx.dat names are unique (looked up by name alone)"; else bad "gfx.dat names used twice: $twice"; fi

# ---- sce.dat ----------------------------------------------------------------
sce=$(members "$DATA/sce.dat")
missing=""
for name in alv_scene03.sce data_scenen.sce test03.sce Blommor.sce boxar.sce alv_scene4.sce scrollkod.txt; do
    grep -qxF "$name" <<<"$sce" || missing="$missing $name"
done
if [ -z "$missing" ]; then ok "sce.dat holds the six scenes and the scroll text"; else bad "sce.dat lacks:$missing"; fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if "$BIN/datpack" extract "$DATA/sce.dat|scrollkod.txt" "$WORK/scroll.txt" >/dev/null; then
    lines=$(wc -l <"$WORK/scroll.txt")
    if [ "$lines" -ge 150 ]; then ok "scrollkod.txt has $lines lines"; else bad "scrollkod.txt has only $lines lines"; fi
else
    bad "scrollkod.txt cannot be extracted"
fi

# expect_object SCENE PATTERN WHAT: a line of `datpack scene` matches.
declare -A tree
for scene in alv_scene03.sce data_scenen.sce test03.sce Blommor.sce boxar.sce alv_scene4.sce; do
    tree[$scene]=$("$BIN/datpack" scene "$DATA/sce.dat|$scene" 2>&1) || bad "$scene does not load: ${tree[$scene]}"
done
expect_object() {
    if grep -qE "$2" <<<"${tree[$1]}"; then ok "$1: $3"; else bad "$1: $3 (no line matches /$2/)"; fi
}
expect_object alv_scene03.sce '^ *Camera "camera01" id' 'camera "camera01"'
expect_object alv_scene03.sce '^ *Light ' 'has lights'
expect_object data_scenen.sce '^ *Camera "camera01" id' 'camera "Camera01"'
expect_object data_scenen.sce '^ *MeshObject "viktig_grej" id' 'mesh "viktig_grej"'
expect_object data_scenen.sce ' bones=[1-9]' 'a skinned mesh'
expect_object test03.sce '^ *Camera "camera05" id' 'camera "Camera05"'
expect_object test03.sce '^ *Camera "camera03" id .*target=[0-9]+( |$)' 'camera "Camera03" with a target'
expect_object test03.sce '^  [A-Za-z]+ "point01" id' 'anchor "Point01" under the root'
expect_object Blommor.sce '^ *Camera "camera01" id' 'camera "camera01"'
expect_object Blommor.sce '"fluga01" id .*tracks=percent.* path=[0-9]+( |$)' '"fluga01" flies along a Shape'
expect_object Blommor.sce '"fluga02" id .*tracks=percent.* path=[0-9]+( |$)' '"fluga02" flies along a Shape'
expect_object Blommor.sce '^  [A-Za-z]+ "planpunkt" id' 'anchor "planpunkt" under the root'
expect_object boxar.sce '^ *Camera "camera01" id' 'camera "camera01"'
expect_object alv_scene4.sce '^ *Camera "camera01" id [0-9]+$' 'camera "camera01", not animated'

# ---- music.wav markers ---------------------------------------------------------
expected="1000 s1fadeBias
3000 s1fadeScale
$(for i in $(seq 1 10); do echo "$((2000 + 4000 * i)) s1text$i"; done)
50000 s2start
66000 s2firstbass
70000 s2secbass
$(for t in $(seq 74000 4000 126000); do echo "$t s2bass"; done)
128000 s2fade
133300 s3start
180000 s4start"
ours=$("$BIN/datpack" markers "$DATA/music.wav" 2>&1) || bad "datpack markers: $ours"
chapters=$(ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 "$DATA/music.wav" |
    awk -F, '{ printf "%d %s\n", $1 * 1000 + 0.5, $2 }')
for reader in ours chapters; do
    got=${!reader}
    missing=$(while read -r ms name; do
        # Within a millisecond: sample offsets round.
        awk -v ms="$ms" -v name="$name" '$2 == name && $1 - ms <= 1 && ms - $1 <= 1 { found = 1 } END { exit !found }' \
            <<<"$got" || echo -n " $name@$ms"
    done <<<"$expected")
    label=$([ $reader == ours ] && echo "datpack markers" || echo "ffprobe chapters")
    if [ -z "$missing" ]; then ok "$label: every marker at its time"; else bad "$label lack:$missing"; fi
done

# ---- determinism ----------------------------------------------------------------
# Generate all three again (images and music side by side) and compare.
start=$(date +%s.%N)
("$BIN/gen-images" "$WORK/gfx" >/dev/null && "$BIN/datpack" pack "$WORK/gfx" "$WORK/gfx.dat" >/dev/null &&
    "$BIN/gen-scenes" "$WORK/sce" --textures "$WORK/gfx" >/dev/null &&
    "$BIN/datpack" pack "$WORK/sce" "$WORK/sce.dat" >/dev/null) &
images=$!
"$BIN/gen-music" "$WORK/music.wav" >/dev/null || bad "gen-music runs again"
wait $images || bad "gen-images and gen-scenes run again"
seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
for f in gfx.dat sce.dat music.wav; do
    if cmp -s "$DATA/$f" "$WORK/$f"; then ok "$f is generated identically again"; else bad "$f differs when generated again"; fi
done
if awk -v s="$seconds" 'BEGIN { exit !(s < 60) }'; then ok "generating all three took ${seconds} s"; else
    bad "generating all three took ${seconds} s (limit 60)"; fi

exit $failed
