#!/bin/bash
# The browser build in headless Chromium with its frame callbacks held for
# 10.6 s across the terminal scene's hand-over, as in a hidden tab: the
# hand-over still falls on its own step (see tests/web/hidden_tab.js).
# Args: source dir, build dir.
set -u
SRC=$1
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT

web_require
web_serve "$WEB_BUILD" "$WORK/server.log" || exit 1
web_node "$SRC/tests/web/hidden_tab.js" "$WEB_URL"
