#!/bin/bash
# Captures the look test's frames again and writes them as the new
# references, after an intended change of the show's look or data. Build
# first. Args: the build dir (default: build in the source tree).
set -eu
SRC=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$SRC/tests/look_frames.sh" "$SRC" "${1:-$SRC/build}" --refresh
