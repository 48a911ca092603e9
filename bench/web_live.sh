#!/bin/bash
# The show live in headless Chromium on SwiftShader: the time from "Run
# Demo" to the show's first step, and each part's frames drawn per second
# (its line of the ?stats table, at an 800x600 canvas, from 2 s into the
# part for SECONDS_PER_PART).
#
#   bench/web_live.sh [SECONDS_PER_PART]
#
# Needs the browser build (scripts/web) and the setup's Chromium and
# puppeteer-core. The page's AudioContext runs without a sound card.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT
web_require
web_serve "$WEB_BUILD" "$WORK/server.log"
node "$SRC/bench/web_live.js" "${WEB_URL}index.html" "${1:-8}"
