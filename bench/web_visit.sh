#!/bin/bash
# A visitor's first and second visit on an ordinary line: headless Chromium
# with a fresh profile, the line emulated at 20 Mbit/s down, 5 Mbit/s up and
# 40 ms latency (DevTools' Network.emulateNetworkConditions), the page
# served from the browser build. Times from the click on "Run Demo"
# ("Windowed" ticked) to the show's first step (its first "part" line), on
# a first visit and on a second one with the same profile (a new browser
# on it); then the folder's size per file. Goals: first visit within 6 s,
# second within 3 s, the folder at most 12 MB.
#
#   bench/web_visit.sh [RUNS]      (default 1 run of each visit)
#
# PLINTH_WEB_OUT: the browser build (default build-web/). Needs the setup's
# Chromium and puppeteer-core.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT
RUNS=${1:-1}
web_require
web_serve "$WEB_BUILD" "$WORK/server.log"
for run in $(seq "$RUNS"); do
    mkdir "$WORK/profile-$run"
    node "$SRC/bench/web_visit.js" "${WEB_URL}index.html" "$WORK/profile-$run"
done
echo "the folder ($WEB_BUILD):"
total=0
for f in "$WEB_BUILD"/*; do
    size=$(stat -c %s "$f")
    total=$((total + size))
    printf '  %-18s %12d bytes %8.2f MB\n' "$(basename "$f")" "$size" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')"
done
printf '  %-18s %12d bytes %8.2f MB (goal: at most 12 MB)\n' total "$total" "$(awk -v s="$total" 'BEGIN { print s / 1e6 }')"
