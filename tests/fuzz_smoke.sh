#!/bin/bash
# Builds every libFuzzer target with clang (in BUILD/fuzz-build, or
# FUZZ_BUILD_DIR) and runs each once over every input of its corpus
# fuzz/corpus/NAME/: the seeds and the inputs that once made a target fail.
# No mutation: this is a regression check that takes seconds; the fuzzing
# itself is scripts/fuzz.
# Arguments: source dir, build dir.
set -eu
src=$1
bin=$2

if grep -q '^PLINTH_SANITIZE:BOOL=ON' "$bin/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz_smoke: skipped in the sanitizer build; it runs from the plain build"
    exit 77
fi
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    echo "fuzz_smoke: SKIPPED: clang is not installed, so the fuzz targets cannot be built"
    exit 77
fi

fuzzdir=${FUZZ_BUILD_DIR:-$bin/fuzz-build}
targets=()
for f in "$src"/fuzz/fuzz_*.cpp; do
    [ -e "$f" ] || continue
    stem=$(basename "$f" .cpp)
    targets+=("${stem#fuzz_}")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_smoke: no fuzz targets"
    exit 0
fi
CC=clang CXX=clang++ cmake -S "$src" -B "$fuzzdir" -DPLINTH_FUZZ=ON -DPLINTH_DATA=OFF >/dev/null
cmake --build "$fuzzdir" -j2 --target "${targets[@]/#/fuzz-}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for name in "${targets[@]}"; do
    corpus=$src/fuzz/corpus/$name
    if [ ! -d "$corpus" ]; then
        echo "fuzz_smoke: $name has no corpus in fuzz/corpus/$name"
        failed=$((failed + 1))
        continue
    fi
    # Files, not the folder: a folder would be a corpus that libFuzzer adds to.
    if "$fuzzdir/bin/fuzz-$name" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/$name-" \
        "$corpus"/* >"$work/$name.log" 2>&1; then
        echo "fuzz_smoke: $name: $(ls "$corpus" | wc -l) inputs pass"
    else
        echo "fuzz_smoke: $name FAILED"
        tail -n 40 "$work/$name.log"
        failed=$((failed + 1))
    fi
done
[ "$failed" -eq 0 ]
