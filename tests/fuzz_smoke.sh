#!/bin/bash
# Builds every libFuzzer target with clang in build-fuzz/ (or FUZZ_BUILD_DIR)
# and runs each one briefly (FUZZ_SECONDS, default 20) from its seed corpus
# fuzz/corpus/NAME/ or fuzz/corpus/fuzz-NAME/ when there is one.
# Arguments: source dir, build dir.
set -eu
src=$1
bin=$2
seconds=${FUZZ_SECONDS:-20}

if grep -q '^PLINTH_SANITIZE:BOOL=ON' "$bin/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz_smoke: skipped in the sanitizer build; it runs from the plain build"
    exit 0
fi
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    echo "fuzz_smoke: SKIPPED: clang is not installed, so the fuzz targets cannot be built"
    exit 0
fi

fuzzdir=${FUZZ_BUILD_DIR:-$src/build-fuzz}
CC=clang CXX=clang++ cmake -S "$src" -B "$fuzzdir" -DPLINTH_FUZZ=ON -DPLINTH_DATA=OFF >/dev/null
targets=()
for f in "$src"/fuzz/fuzz_*.cpp; do
    [ -e "$f" ] || continue
    stem=$(basename "$f" .cpp)
    targets+=("${stem//_/-}")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_smoke: no fuzz targets"
    exit 0
fi
cmake --build "$fuzzdir" -j2 --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$fuzzdir/artifacts"
failed=0
ran=0
for exe in "$fuzzdir"/bin/fuzz-*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    name=${name#fuzz-}
    corpus=$work/$name
    mkdir -p "$corpus"
    for seeds in "$src/fuzz/corpus/$name" "$src/fuzz/corpus/fuzz-$name"; do
        if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
    done
    echo "fuzz_smoke: $name for ${seconds} s"
    if "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$fuzzdir/artifacts/$name-" >"$work/$name.log" 2>&1; then
        tail -n 1 "$work/$name.log"
        ran=$((ran + 1))
    else
        echo "fuzz_smoke: $name FAILED"
        tail -n 40 "$work/$name.log"
        failed=$((failed + 1))
    fi
done
echo "fuzz_smoke: $ran passed, $failed failed"
[ "$failed" -eq 0 ]
