#!/bin/bash
# The Windows zip holds the two programs, the data, README.txt and LICENSE,
# and each program imports only DLLs that every Windows 10 has (no
# libstdc++, libgcc or winpthread DLL, nothing of MinGW's).
# Args: source dir, build dir.
set -u
SRC=$1
ZIP=${PLINTH_WINDOWS_ZIP:-$SRC/build-windows/plinthador-windows-x64.zip}
[ -f "$ZIP" ] || { echo "skipped: $ZIP is not built (scripts/windows)"; exit 77; }
OBJDUMP=x86_64-w64-mingw32-objdump
command -v $OBJDUMP >/dev/null || { echo "skipped: no $OBJDUMP"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
unzip -q "$ZIP" -d "$WORK" || exit 1

want="LICENSE README.txt gfx.dat music.wav plinthador-capture.exe plinthador.exe sce.dat"
have=$(cd "$WORK" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$have" = "$want" ]; then echo "ok: the zip holds $want"; else
    echo "FAILED: the zip holds '$have', not '$want'"; failed=1; fi

# System DLLs of every Windows 10 (lower case).
allowed=" advapi32.dll comdlg32.dll gdi32.dll glu32.dll kernel32.dll msvcrt.dll ole32.dll opengl32.dll shell32.dll user32.dll winmm.dll comctl32.dll shcore.dll "
for exe in plinthador.exe plinthador-capture.exe; do
    [ -f "$WORK/$exe" ] || continue
    dlls=$($OBJDUMP -p "$WORK/$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
    foreign=""
    for d in $dlls; do
        case "$allowed" in *" $d "*) ;; *) foreign="$foreign $d" ;; esac
    done
    if [ -z "$foreign" ] && [ -n "$dlls" ]; then echo "ok: $exe imports only system DLLs:" $dlls; else
        echo "FAILED: $exe imports$foreign (all: $(echo $dlls))"; failed=1; fi
done
# The show is a windowed program (no console window on a double-click);
# the capture tool a console one.
subsystem() { $OBJDUMP -p "$WORK/$1" | awk '/^Subsystem/ {print $2}'; }
[ "$(subsystem plinthador.exe)" = 00000002 ] && echo "ok: plinthador.exe is a GUI program" ||
    { echo "FAILED: plinthador.exe subsystem $(subsystem plinthador.exe)"; failed=1; }
[ "$(subsystem plinthador-capture.exe)" = 00000003 ] && echo "ok: plinthador-capture.exe is a console program" ||
    { echo "FAILED: plinthador-capture.exe subsystem $(subsystem plinthador-capture.exe)"; failed=1; }
exit $failed
