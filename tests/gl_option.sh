#!/bin/bash
# --gl in every program: --help names it; a value other than 1.1, es or
# core is a bad command line (status 2, the usage on stderr); an OpenGL ES
# 3.0 or 3.3 core context that the driver refuses stops the program with
# an "ERROR" naming what was asked for and the driver's answer, status 1.
# Mesa refuses a context above the version its override variable caps:
# MESA_GLES_VERSION_OVERRIDE=2.0 refuses ES 3.0, MESA_GL_VERSION_OVERRIDE=3.0
# a 3.3 core profile, and neither touches the other kinds of context.
# Runs offscreen. Args: source dir, build dir.
set -u
BIN=$2/bin
DATA=$2/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SKIPPED=77
export LC_ALL=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY MESA_GL_VERSION_OVERRIDE MESA_GLES_VERSION_OVERRIDE
cd "$WORK" || exit 1

PROGRAMS="plinthador plinthador-capture plinthador-view"
for p in $PROGRAMS; do
    [ -x "$BIN/$p" ] || { echo "skipped: $p is not built"; exit $SKIPPED; }
done

failed=0
ok() { echo "ok: $1"; }
bad() {
    echo "FAILED: $1"
    failed=1
}

# What each program needs besides --gl to get as far as its window: the
# show skips the dialog, the capture reads the music's length first, the
# view loads its scene (here a missing one) only after the window.
set_args() {
    case $1 in
    plinthador) args=(--windowed) ;;
    plinthador-capture) args=(--data "$DATA" --to 1) ;;
    plinthador-view) args=(missing.sce --camera camera01) ;;
    esac
}

# ---- the command line
for p in $PROGRAMS; do
    out=$("$BIN/$p" --help)
    [[ "$out" == *"--gl 1.1|es|core"* ]] && ok "$p --help" || bad "$p --help does not name --gl: $out"
    set_args "$p"
    for value in 2.0 ES 1.1x "" missing; do
        if [ "$value" = missing ]; then
            timeout 60 "$BIN/$p" "${args[@]}" --gl >"$WORK/out" 2>"$WORK/err"
        else
            timeout 60 "$BIN/$p" "${args[@]}" --gl "$value" >"$WORK/out" 2>"$WORK/err"
        fi
        status=$?
        if [ $status -eq 2 ] && grep -q "^usage: $p " "$WORK/err"; then
            ok "$p --gl '$value'"
        else
            bad "$p --gl '$value': status $status, not 2 with the usage:"
            cat "$WORK/err"
        fi
    done
done

# ---- the driver's refusal
# program, --gl value, environment, then the stderr line's start that must
# be there ("+") or the text that must not be ("-").
run_case() {
    local p=$1 gl=$2 env=$3 expect=$4
    set_args "$p"
    if [ "$p" = plinthador-capture ] && [ ! -f "$DATA/music.wav" ]; then
        echo "skipped: $p --gl $gl with $env: $DATA/music.wav is not built"
        return
    fi
    env "$env" timeout 120 "$BIN/$p" "${args[@]}" --gl "$gl" >"$WORK/out" 2>"$WORK/err"
    local status=$? text=${expect#?} found=0
    grep -qF -- "$text" "$WORK/err" && found=1
    if [ $status -ne 1 ]; then
        bad "$p --gl $gl with $env: status $status, not 1"
        cat "$WORK/err"
    elif [[ $expect == +* ]] && ! grep -q "^ERROR: ${text}[^ ]" "$WORK/err"; then
        bad "$p --gl $gl with $env: no line 'ERROR: $text...' on stderr:"
        cat "$WORK/err"
    elif [[ $expect == -* ]] && [ $found -eq 1 ]; then
        bad "$p --gl $gl with $env: '$text' on stderr:"
        cat "$WORK/err"
    else
        ok "$p --gl $gl with $env"
    fi
}

for p in $PROGRAMS; do
    run_case "$p" es MESA_GLES_VERSION_OVERRIDE=2.0 "+Cant create an OpenGL ES 3.0 context: "
    run_case "$p" core MESA_GL_VERSION_OVERRIDE=3.0 "+Cant create an OpenGL 3.3 core profile context: "
done
# The other kinds of context are made in spite of each cap. The view then
# stops at its missing scene, or, for es and core, wherever the back end
# stops it; never at the context.
run_case plinthador-view 1.1 MESA_GL_VERSION_OVERRIDE=3.0 "-Cant create"
run_case plinthador-view es MESA_GL_VERSION_OVERRIDE=3.0 "-Cant create"
run_case plinthador-view core MESA_GLES_VERSION_OVERRIDE=2.0 "-Cant create"

exit $failed
