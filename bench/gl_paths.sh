#!/bin/bash
# The drawing paths side by side: plinthador-capture --bench with --gl 1.1
# (the baseline), es and, if asked, core, over a window of each part,
# round after round, the paths taking turns at going first. Prints per part
# the median over the rounds of each run's median ms per frame, and the
# ratios to the 1.1 runs; then the same for the CPU time per frame of the
# drawing thread (cpu main) and of all threads (cpu all).
#
#   bench/gl_paths.sh [BUILD_DIR] [ROUNDS] [SECONDS_PER_PART]
#
# Defaults: build/, 3 rounds, 10 s. Each part's window is SECONDS_PER_PART
# of music centred in the part (the whole part when it is shorter); 0
# takes every part whole. Environment:
#   GL_PATHS          the paths to compare, 1.1 first ("1.1 es" by default;
#                     "1.1 es core" adds core)
#   CAPTURE_OPTIONS   more plinthador-capture options, e.g. "--size 1440x1080"
# One round at 10 s a part takes 40 to 50 s per path on a quiet machine
# (2 cores, llvmpipe). A bench, not a test: nothing runs it in CI.
set -u
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$HERE/build}" && pwd) || exit 1
ROUNDS=${2:-3}
SECONDS_PER_PART=${3:-10}
read -r -a PATHS <<<"${GL_PATHS:-1.1 es}"
CAPTURE=$BUILD/bin/plinthador-capture
[ -x "$CAPTURE" ] || { echo "no $CAPTURE: build first"; exit 1; }
[ "${PATHS[0]:-}" = 1.1 ] || { echo "GL_PATHS must start with 1.1, the baseline"; exit 2; }
case $ROUNDS in '' | *[!0-9]* | 0) echo "ROUNDS must be a whole number above 0"; exit 2 ;; esac
awk -v s="$SECONDS_PER_PART" 'BEGIN { exit !(s ~ /^[0-9]+(\.[0-9]+)?$/) }' ||
    { echo "SECONDS_PER_PART must be a number of seconds"; exit 2; }

# Name, first and last second of music of each part, and its frames in the
# whole show (the weights of the "all" row).
PARTS=(introPart:0:50:1500 dataScenePart:50:133.3:2500 hiddenMessagePart:133.3:180:1400
    portraitScenePart:180:216:1081 flowersPart:216:249:990 terminalScenePart:249:272:690
    greetingsPart:272:320:1439)

export SDL_VIDEODRIVER=offscreen LC_ALL=C
# Every run takes the same program and data, copied once, even if the build
# tree is rebuilt while the bench runs.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RAW=$WORK/runs
mkdir "$WORK/data"
cp "$CAPTURE" "$WORK/" && cp "$BUILD"/data/{gfx.dat,sce.dat,music.wav} "$WORK/data/" || exit 1
CAPTURE=$WORK/plinthador-capture
load() { cut -d' ' -f1 /proc/loadavg; }
loads=$(load)
started=$(date +%s)
echo "gl_paths: ${PATHS[*]}, $ROUNDS rounds, ${SECONDS_PER_PART} s a part (0: whole parts)," \
    "${CAPTURE_OPTIONS:-no further options}; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for ((round = 1; round <= ROUNDS; round++)); do
    for ((p = 0; p < ${#PARTS[@]}; p++)); do
        IFS=: read -r name first last weight <<<"${PARTS[p]}"
        window=$(awk -v a="$first" -v b="$last" -v s="$SECONDS_PER_PART" 'BEGIN {
            if (s == 0 || s >= b - a) print a, b; else print a + (b - a - s) / 2, a + (b - a + s) / 2 }')
        read -r from to <<<"$window"
        for ((k = 0; k < ${#PATHS[@]}; k++)); do
            # Each path goes first in turn, part after part and round after round.
            path=${PATHS[(k + round + p) % ${#PATHS[@]}]}
            # shellcheck disable=SC2086
            out=$("$CAPTURE" --data "$WORK/data" --gl "$path" --bench --from "$from" --to "$to" \
                ${CAPTURE_OPTIONS:-} 2>&1) ||
                { printf '\n%s\ngl_paths: plinthador-capture --gl %s --from %s --to %s failed\n' "$out" "$path" "$from" "$to" >&2; exit 1; }
            row=$(awk -v n="$name" '$1 == n && NF == 9' <<<"$out")
            [ -n "$row" ] || { printf '\n%s\ngl_paths: no %s row\n' "$out" "$name" >&2; exit 1; }
            # round path part weight frames median p95 p99 worst p99/33.3 cpu-main cpu-all
            echo "$round $path $weight $row" | awk '{ t = $3; $3 = $4; $4 = t; print }' >>"$RAW"
            printf '\rround %d/%d  %-18s %-4s %7.2f ms  ' "$round" "$ROUNDS" "$name" "$path" \
                "$(awk '{ print $6 }' <<<"$(tail -1 "$RAW")")" >&2
        done
        loads="$loads $(load)"
    done
done
printf '\r%60s\r' '' >&2

awk -v paths="${PATHS[*]}" -v parts="$(printf '%s\n' "${PARTS[@]}" | cut -d: -f1 | tr '\n' ' ')" \
    -v rounds="$ROUNDS" -v loads="$loads" -v secs="$(($(date +%s) - started))" '
function median(list,    v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function range(list, format,    v, n, i, lo, hi) {
    n = split(list, v, " ")
    lo = hi = v[1]
    for (i = 2; i <= n; i++) { if (v[i] + 0 < lo + 0) lo = v[i]; if (v[i] + 0 > hi + 0) hi = v[i] }
    return sprintf(format "-" format, lo, hi)
}
# field: 6 median ms, 11 cpu main, 12 cpu all
{
    frames[$3] = $5; weight[$3] = $4
    for (f = 6; f <= 12; f++) value[$2, $3, f, $1] = $f
}
function table(f, title,    i, j, r, name, list, pairs, m, base, total, wsum, allOf, allList, line) {
    printf "\n%s, median of %d rounds\n", title, rounds
    printf "%-18s %6s", "part", "frames"
    for (j = 1; j <= npaths; j++) printf " %8s", path[j]
    for (j = 2; j <= npaths; j++) printf " %8s %13s", path[j] "/1.1", "per round"
    printf "\n"
    for (r = 1; r <= rounds; r++) for (j = 1; j <= npaths; j++) { total[j, r] = 0; wsum[j, r] = 0 }
    for (i = 1; i <= nparts; i++) {
        name = part[i]
        printf "%-18s %6d", name, frames[name]
        for (j = 1; j <= npaths; j++) {
            list = ""
            for (r = 1; r <= rounds; r++) {
                list = list " " value[path[j], name, f, r]
                total[j, r] += weight[name] * value[path[j], name, f, r]
                wsum[j, r] += weight[name]
            }
            m[j] = median(list)
            printf " %8.2f", m[j]
        }
        for (j = 2; j <= npaths; j++) {
            pairs = ""
            for (r = 1; r <= rounds; r++)
                pairs = pairs " " (value[path[1], name, f, r] > 0 ? value[path[j], name, f, r] / value[path[1], name, f, r] : 0)
            printf " %8.3f %13s", (m[1] > 0 ? m[j] / m[1] : 0), range(pairs, "%.3f")
        }
        printf "\n"
    }
    printf "%-18s %6s", "all", ""
    for (j = 1; j <= npaths; j++) {
        allList[j] = ""
        for (r = 1; r <= rounds; r++) { allOf[j, r] = total[j, r] / wsum[j, r]; allList[j] = allList[j] " " allOf[j, r] }
        m[j] = median(allList[j])
        printf " %8.2f", m[j]
    }
    for (j = 2; j <= npaths; j++) {
        pairs = ""
        for (r = 1; r <= rounds; r++) pairs = pairs " " (allOf[1, r] > 0 ? allOf[j, r] / allOf[1, r] : 0)
        printf " %8.3f %13s", (m[1] > 0 ? m[j] / m[1] : 0), range(pairs, "%.3f")
    }
    printf "\n"
}
END {
    npaths = split(paths, path, " ")
    nparts = split(parts, part, " ")
    table(6, "median ms per frame (update + draw + glFinish)")
    table(11, "cpu main: CPU ms per frame of the drawing thread")
    table(12, "cpu all: CPU ms per frame of every thread")
    print "\nframes: per run; all: the part medians weighted by each part'"'"'s frames in the whole show;"
    print "per round: the lowest and highest ratio of two runs side by side in one round"
    printf "load average (1 min) during the runs: %s; %d s\n", range(loads, "%.2f"), secs
}' "$RAW"
