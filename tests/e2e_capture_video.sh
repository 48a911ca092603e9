#!/bin/bash
# plinthador-capture --video: two seconds of the data scene become an MP4
# with 60 video frames at 800x600 and an audio stream of the same length,
# as ffprobe reads them. Skipped when ffmpeg is absent (scripts/setup
# installs it). Args: source dir, build dir.
set -u
BUILD=$2
. "$1/tests/capture_common.bash"
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    echo "skipped: ffmpeg and ffprobe are not installed (scripts/setup installs them)"
    exit 77
fi

"$TOOL" --data "$DATA" --from 64 --to 66 --video "$WORK/clip.mp4" >/dev/null
check '[ $? -eq 0 ] && [ -s "$WORK/clip.mp4" ]' "video written"

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$WORK/clip.mp4"; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$WORK/clip.mp4")
check '[ "$frames" = 60 ]' "60 video frames ($frames)"
size=$(probe v:0 stream=width,height)
check '[ "$size" = "800,600" ]' "800x600 ($size)"
codec=$(probe a:0 stream=codec_type)
check '[ "$codec" = audio ]' "an audio stream ($codec)"
duration=$(probe a:0 stream=duration)
check 'awk -v d="$duration" "BEGIN { exit !(d > 1.9 && d < 2.1) }"' "two seconds of audio ($duration)"
chapters=$(ffprobe -v error -show_chapters -of csv=p=0 "$WORK/clip.mp4" | wc -l)
check '[ "$chapters" -eq 0 ]' "no chapters from the music's markers"

exit $failed
