#!/bin/bash
# plinthador-capture on the real data: a short range gives one PNG per step;
# --from lands in the right part (its `part` lines); two runs give identical
# frames, a seek the frames of a run that draws all along; --size draws at
# that size between black bars; the contact sheet and the bench table come
# out; bad command lines and missing inputs fail with a message. Args:
# source dir, build dir.
set -u
BUILD=$2
. "$1/tests/capture_common.bash"

# One second from 216 s: steps 6480..6509. The flowers take over in the
# first step past 216000 ms; the part lines before it are the timeline.
capture --from 216 --to 217 --frames "$WORK/a" >"$WORK/a.txt" 2>"$WORK/a.err"
check '[ $? -eq 0 ]' "short range exits 0"
check '[ "$(ls "$WORK/a" | wc -l)" -eq 30 ]' "30 frames for one second ($(ls "$WORK/a" | wc -l))"
check '[ -f "$WORK/a/frame-006480.png" ] && [ -f "$WORK/a/frame-006509.png" ]' "frames numbered by step"
cat >"$WORK/expected.txt" <<'EOF'
part introPart 0 0
part dataScenePart 50000 1500
part hiddenMessagePart 133333 4000
part portraitScenePart 180000 5400
part flowersPart 216033 6481
EOF
check 'diff "$WORK/expected.txt" "$WORK/a.txt"' "part lines up to the flowers"
check '[ ! -s "$WORK/a.err" ]' "nothing on stderr"
check '! grep -q "ETA" "$WORK/a.txt"' "no progress bar without a terminal"
if command -v script >/dev/null; then
    script -qec "'$TOOL' --data '$DATA' --to 5" /dev/null >"$WORK/tty.txt"
    check 'grep -q "ETA" "$WORK/tty.txt"' "a progress bar on a terminal"
fi

# Determinism across the hidden message's hand-over to the portrait: random
# flicker, trails and beat-driven camera jolts.
for run in b c; do
    capture --from 179.5 --to 181 --frames "$WORK/$run" >/dev/null || bad "run $run exits 0"
done
hash() { (cd "$1" && md5sum frame-*.png | md5sum); }
check '[ "$(ls "$WORK/b" | wc -l)" -eq 45 ] && [ "$(hash "$WORK/b")" = "$(hash "$WORK/c")" ]' \
    "two runs give identical frames"

# A seek shows what drawing all along shows, the intro's frames-per-second
# figure included: the seek's skipped steps are not dropped frames.
capture --to 2.1 --frames "$WORK/all" >/dev/null || bad "run from 0 exits 0"
capture --from 2 --to 2.1 --frames "$WORK/seek" >/dev/null || bad "run from 2 s exits 0"
check '[ "$(ls "$WORK/seek" | wc -l)" -eq 3 ] && (cd "$WORK/seek" && for f in *; do cmp -s "$f" "../all/$f" || exit 1; done)' \
    "frames after a seek equal frames drawn all along"

# --size: the largest 4:3 picture, drawn at that size, between black bars;
# deterministic, the data scene's live screen copy included (112 s).
for run in h1 h2; do
    capture --from 112 --to 112.1 --size 1920x1080 --frames "$WORK/$run" >/dev/null || bad "--size run $run exits 0"
done
check '[ "$(ls "$WORK/h1" | wc -l)" -eq 3 ] && [ "$(hash "$WORK/h1")" = "$(hash "$WORK/h2")" ]' \
    "two runs at 1920x1080 give identical frames"
if command -v identify >/dev/null && command -v convert >/dev/null; then
    frame=$WORK/h1/frame-003360.png
    peak() { convert "$frame" -crop "$1" +repage -colorspace Gray -format "%[fx:maxima]" info:; }
    check '[ "$(identify -format %wx%h "$frame")" = 1920x1080 ]' "1920x1080 frames"
    check '[ "$(peak 240x1080+0+0)" = 0 ] && [ "$(peak 240x1080+1680+0)" = 0 ]' "black bars left and right"
    check 'awk -v m="$(peak 1440x1080+240+0)" "BEGIN { exit !(m > 0.2) }"' "the picture between the bars"
    capture --from 216 --to 216.04 --size 1440x1080 --frames "$WORK/h3" >/dev/null
    check '[ "$(identify -format %wx%h "$WORK/h3/frame-006480.png")" = 1440x1080 ]' "1440x1080: 4:3 without bars"
    capture --from 10 --to 30 --every 10 --size 1920x1080 --contact-sheet "$WORK/wide.png" >/dev/null
    check '[ "$(identify -format %wx%h "$WORK/wide.png")" = 438x139 ]' \
        "contact sheet of 213x120 thumbnails ($(identify -format %wx%h "$WORK/wide.png"))"
fi

# Contact sheet: three thumbnails of 160x120 with their labels, one row.
capture --from 10 --to 40 --every 10 --contact-sheet "$WORK/sheet.png" >/dev/null
check '[ $? -eq 0 ] && [ -s "$WORK/sheet.png" ]' "contact sheet written"
if command -v identify >/dev/null; then
    check '[ "$(identify -format %wx%h "$WORK/sheet.png")" = 496x139 ]' \
        "contact sheet size ($(identify -format %wx%h "$WORK/sheet.png"))"
fi

# Bench: the table names the part and the load time; the plot is written.
capture --from 300 --to 301 --bench --plot "$WORK/plot.png" >"$WORK/bench.txt"
check '[ $? -eq 0 ] && [ -s "$WORK/plot.png" ]' "bench with a plot"
check 'grep -Eq "^greetingsPart +30 " "$WORK/bench.txt"' "bench row of the greetings"
check 'grep -q "^load to the first frame: [0-9]* ms" "$WORK/bench.txt"' "bench load time"

# Failures.
capture --from 20 --to 10 >/dev/null 2>"$WORK/e.txt"
check '[ $? -eq 2 ] && grep -q "after --from" "$WORK/e.txt"' "--to before --from"
capture --every >/dev/null 2>&1
check '[ $? -eq 2 ]' "option without its value"
for size in 1920 0x600 1920x1080x 16385x600; do
    capture --size $size >/dev/null 2>"$WORK/e.txt"
    check '[ $? -eq 2 ] && grep -q "WIDTHxHEIGHT" "$WORK/e.txt"' "--size $size refused"
done
capture --size 1001x750 --video "$WORK/odd.mp4" >/dev/null 2>"$WORK/e.txt"
check '[ $? -eq 2 ] && grep -q "even width and height" "$WORK/e.txt"' "--video needs an even size"
"$TOOL" --data "$WORK/nowhere" >/dev/null 2>"$WORK/e.txt"
check '[ $? -eq 1 ] && grep -q "nowhere does not hold" "$WORK/e.txt"' "missing data folder"
PATH=/nonexistent capture --video "$WORK/x.mp4" >/dev/null 2>"$WORK/e.txt"
check '[ $? -eq 1 ] && grep -q "needs ffmpeg" "$WORK/e.txt"' "--video without ffmpeg"

exit $failed
