#!/bin/bash
# The browser build played live in headless Chromium (sound allowed without
# a click): from index.html?start=245 to the terminal scene's start on time,
# Escape back to the start screen, then a second windowed run from the start
# screen (see tests/web/live.js). Args: source dir, build dir.
set -u
SRC=$1
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT

web_require
web_serve "$WEB_BUILD" "$WORK/server.log" || exit 1
web_node "$SRC/tests/web/live.js" "$WEB_URL"
