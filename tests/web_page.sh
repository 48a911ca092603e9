#!/bin/bash
# The browser page's own behaviour in headless Chromium: the start screen,
# the errors it reports and the download's progress (see
# tests/web/page_checks.js). Copies of the build without music.ogg and
# without gfx.dat are folders of symbolic links. Args: source dir, build dir.
set -u
SRC=$1
WORK=$(mktemp -d)
. "$SRC/tests/web/common.bash"
trap 'web_stop_server; rm -rf "$WORK"' EXIT

web_require
SITE=$WORK/site
mkdir -p "$SITE"
ln -s "$WEB_BUILD" "$SITE/full"
for missing in music gfx; do
    mkdir "$SITE/no-$missing"
    for f in "$WEB_BUILD"/*; do
        case $(basename "$f") in "$missing".*) continue ;; esac
        ln -s "$f" "$SITE/no-$missing/"
    done
done
web_serve "$SITE" "$WORK/server.log" || exit 1
node "$SRC/tests/web/page_checks.js" "$WEB_URL" "$WEB_BUILD"
