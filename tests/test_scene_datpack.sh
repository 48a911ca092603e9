#!/bin/bash
# datpack scene: the tree of a small scene, and the loader's message with
# exit status 1 for a file it refuses. Args: source dir, build dir.
set -u
BUILD=$2
DATPACK=$BUILD/bin/datpack
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$DATPACK" ] || { echo "missing $DATPACK"; exit 1; }
failed=0
check() { # name expected actual
    if [ "$2" == "$3" ]; then echo "ok: $1"; else
        echo "FAILED: $1"; diff <(echo "$2") <(echo "$3"); failed=1; fi
}

I="1 0 0 0 1 0 0 0 1 0 0 0"
cat > "$WORK/small.sce" <<EOF
RootObject 1 1 3 
0 0 0 .2 .2 .2 .8 .8 .8 0 0 0 0 0 0 0 1 "" 0 0 
3 1 
0 0 0 1 0 0 0 1 0 
0 0 0 1 1 0 2 0 1 
1 Path01 $I $I -1 0 -1 0 -1 0 0 0 Shape 1 0 2 0 0 0 0 0 0 0 0 0 9 0 0 9 0 0 9 0 0 0 
2 Camera01 $I $I 1 0 -1 1 0 0 0 0 0 3 0 0 0 Camera 45 1 500 0 
3 "Big Box" $I $I -1 0 -1 1 0 0 0 0 0 0 0 0 0 0 0 -1 0 1 0 0 0 1 0.5 0 MeshObject 0 0 1 1 3 1 0 1 1 0 1 1 0 1 1 
4 Kid $I $I -1 0 -1 0 -1 0 0 0 BoxGizmo 1 2 3 4 0 
EOF
expected='materials 1
meshes 1
RootObject "" id 0
  Shape "path01" id 1
  Camera "camera01" id 2 tracks=percent path=1 target=3
  MeshObject "big box" id 3 tracks=position,rotation bones=1
    BoxGizmo "kid" id 4
vertices 3
faces 1'
check tree "$expected" "$("$DATPACK" scene "$WORK/small.sce" 2>&1)"

printf 'RootObject 0 1 0 3 1 0 0 0 1 0 0 0 1 0 0 0 0 1 0 0 7 0 0 ' > "$WORK/bad.sce"
out=$("$DATPACK" scene "$WORK/bad.sce" 2>&1)
check "bad status" 1 $?
check "bad message" "datpack scene: $WORK/bad.sce: token 22: face corner 7 is outside the mesh's 3 vertices" "$out"

"$DATPACK" scene "$WORK/none.sce" > /dev/null 2>&1
check "missing status" 1 $?
exit $failed
