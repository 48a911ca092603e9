#!/bin/bash
# The look test with every frame drawn through the fixed-function back end
# on OpenGL ES 3.0, against the references of the default path.
# Args: source dir, build dir.
LOOK_GL=es exec bash "$(dirname "$0")/look_frames.sh" "$1" "$2"
