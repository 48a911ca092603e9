#!/bin/bash
# The show live in headless Chromium on SwiftShader beside the native show
# on llvmpipe with --gl es, in the same run: the time from "Run Demo" to
# the show's first step and the music time there, then each part's frames
# drawn per second in the browser (its line of the ?stats table, at an
# 800x600 canvas, from 2 s into the part for SECONDS_PER_PART), the native
# figure at the same render size (bench/live.sh on an 800x600 screen) and
# their ratio.
#
#   bench/web_live.sh [SECONDS_PER_PART]
#
# WEB_RENDER_SIZES: the page's render sizes, one browser run each (default
# "auto 800x600": the automatic size, which starts at 800x600, and a fixed
# 800x600). The native show always draws at 800x600, the automatic size's
# largest. PLINTH_NATIVE_BUILD: the native build (default build/);
# PLINTH_WEB_OUT: the browser build (default build-web/). Needs the setup's
# Chromium and puppeteer-core, and what bench/live.sh needs. The page's
# AudioContext runs without a sound card.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT
SECONDS_PER_PART=${1:-8}
NATIVE=${PLINTH_NATIVE_BUILD:-$SRC/build}
web_require
echo "native: $NATIVE/bin/plinthador --gl es --render-size 800x600, ${SECONDS_PER_PART} s a part"
PLINTH_OPTIONS="--gl es --render-size 800x600" bash "$SRC/bench/live.sh" "$NATIVE" "$SECONDS_PER_PART" 800x600 \
    | tee "$WORK/native"
web_serve "$WEB_BUILD" "$WORK/server.log"
for size in ${WEB_RENDER_SIZES:-auto 800x600}; do
    echo "browser: ?render-size=$size, ${SECONDS_PER_PART} s a part"
    node "$SRC/bench/web_live.js" "${WEB_URL}index.html" "$SECONDS_PER_PART" "$size" "$WORK/native"
done
