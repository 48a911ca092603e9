#!/bin/bash
# The page's sound through its AudioWorklet in headless Chromium: the
# music streamed as Ogg Vorbis, a 250 ms main-thread stall during play with
# no underrun and the terminal scene on time, the worklet released by
# Escape (see tests/web/audio.js). Args: source dir, build dir.
set -u
SRC=$1
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT

web_require
web_serve "$WEB_BUILD" "$WORK/server.log" || exit 1
web_node "$SRC/tests/web/audio.js" "$WEB_URL"
