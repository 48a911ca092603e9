#!/bin/bash
# tests/web_frames.sh in Firefox ESR: headless, WebGL 2 on llvmpipe in an
# Xvfb of its own, no sound device (the page's silent sink keeps the time).
# Args: source dir, build dir.
PLINTH_BROWSER=firefox exec bash "$1/tests/web_frames.sh" "$@"
