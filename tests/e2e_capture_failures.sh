#!/bin/bash
# plinthador-capture when an output fails: a disk that fills up leaves no
# partial PNG and no temporary file; an ffmpeg that fails or dies is named
# with its exit status or signal and leaves no MP4, and a file of that name
# from before stays as it was; a capture stopped by a signal abandons its
# video and ends by that signal. Fake ffmpeg scripts stand in for ffmpeg.
# Args: source dir, build dir.
set -u
BUILD=$2
. "$1/tests/capture_common.bash"
# Hidden temporary files left in a folder.
leftovers() { find "$1" -name '.*.tmp' | wc -l; }

# A full disk, made by a file size limit: writes past 200 KB fail with
# EFBIG (the limit's signal ignored). The flowers' frames take 150 to
# 450 KB: some fit, and the first that does not ends the capture.
(
    ulimit -f 200
    trap '' XFSZ
    capture --from 216 --to 217 --frames "$WORK/full" >/dev/null 2>"$WORK/full.err"
)
check '[ $? -eq 1 ]' "full disk: exit status 1"
named=$(sed -n 's/: File too large$//p' "$WORK/full.err")
check '[[ "$named" == "$WORK"/full/frame-*.png ]] && [ ! -e "$named" ]' \
    "full disk: the file and the cause named, no partial file ($named)"
check '[ "$(leftovers "$WORK/full")" -eq 0 ]' "full disk: no temporary file"
whole=1
for f in "$WORK"/full/frame-*.png; do
    [ -e "$f" ] || continue
    tail -c 12 "$f" | grep -q IEND || whole=0
done
check '[ $whole -eq 1 ]' "full disk: the frames before are whole ($(ls "$WORK/full" | wc -l))"

# Fake ffmpegs: each writes its output file part-way, then fails or dies.
mkdir "$WORK/bin"
fake() {
    cat >"$WORK/bin/ffmpeg" <<EOF
#!/bin/sh
for out; do :; done
head -c 100000 >"\$out"
$1
EOF
    chmod +x "$WORK/bin/ffmpeg"
}
while IFS='|' read -r ending message; do
    fake "$ending"
    echo "old" >"$WORK/old.mp4"
    PATH=$WORK/bin:$PATH capture --from 64 --to 65 --video "$WORK/new.mp4" >/dev/null 2>"$WORK/v.err"
    check '[ $? -eq 1 ] && grep -q "^plinthador-capture: $message" "$WORK/v.err"' "$message"
    check '[ ! -e "$WORK/new.mp4" ] && [ "$(leftovers "$WORK")" -eq 0 ]' "$message: no MP4 left"
    PATH=$WORK/bin:$PATH capture --from 64 --to 65 --video "$WORK/old.mp4" >/dev/null 2>&1
    check '[ "$(cat "$WORK/old.mp4")" = old ] && [ "$(leftovers "$WORK")" -eq 0 ]' "$message: an older MP4 kept"
done <<'EOF'
exit 3|ffmpeg exited with status 3 (its messages are above)
kill -KILL $$|ffmpeg was killed by signal 9 (Killed)
EOF

# Stopped part-way by SIGTERM while ffmpeg takes every frame it gets.
fake "cat >>\"\$out\""
# The tool itself in the background, not a subshell that runs it: $! must
# be its process.
PATH=$WORK/bin:$PATH "$TOOL" --data "$DATA" --from 64 --to 100 --video "$WORK/stopped.mp4" >/dev/null \
    2>"$WORK/s.err" &
pid=$!
for _ in $(seq 300); do
    [ "$(find "$WORK" -name '.stopped.mp4.*.tmp' -size +100k | wc -l)" -gt 0 ] && break
    sleep 0.1
done
kill -TERM $pid
wait $pid
check '[ $? -eq 143 ] && grep -q "stopped by signal 15" "$WORK/s.err"' "SIGTERM: ends by the signal, named"
check '[ ! -e "$WORK/stopped.mp4" ] && [ "$(leftovers "$WORK")" -eq 0 ]' "SIGTERM: no MP4 left"

exit $failed
