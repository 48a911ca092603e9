#!/bin/bash
# datpack's data commands: pack a tree, list it, extract every member and
# compare; compress/decompress; errors name the file and exit with 1.
# Args: source dir, build dir.
set -u
BUILD=$2
DATPACK=$BUILD/bin/datpack
[ -x "$DATPACK" ] || { echo "missing $DATPACK"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
passed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1"; failed=$((failed + 1)); }
check() { # name expected actual
    if [ "$2" == "$3" ]; then ok "$1"; else bad "$1"; diff <(echo "$2") <(echo "$3"); fi
}

T=$WORK/tree
mkdir -p "$T/fonts/deep" "$T/empty"
head -c 20000 "$1/data/lzss.cpp" > "$T/scroll.txt"
head -c 3000 /dev/urandom > "$T/fonts/noise.bin"
printf 'LZSS not really' > "$T/fonts/deep/fake.lz"
: > "$T/zero"

for mode in packed stored; do
    flag=
    [ $mode = stored ] && flag=--store
    A=$WORK/$mode.dat
    "$DATPACK" pack "$T" "$A" $flag || bad "pack $mode"
    check "$mode root listing" "empty dir
fonts dir
scroll.txt file
zero file" "$("$DATPACK" list "$A|" | cut -d' ' -f1,2)"
    check "$mode sub listing" "deep dir
noise.bin file" "$("$DATPACK" list "$A|fonts" | cut -d' ' -f1,2)"
    if [ $mode = stored ]; then
        check "stored sizes" "empty dir 0
fonts dir 0
scroll.txt file $(wc -c < "$T/scroll.txt")
zero file 0
fake.lz file 15" "$("$DATPACK" list "$A|"; "$DATPACK" list "$A|fonts\\deep")"
    fi
    check "$mode empty listing" "" "$("$DATPACK" list "$A|empty")"
    # Walk the archive with list and extract everything.
    walk() { # member-dir prefix
        "$DATPACK" list "$A|$1" | while read -r name type size; do
            path=${2}$name
            if [ "$type" = dir ]; then walk "$path" "$path/"; else
                "$DATPACK" extract "$A|$path" "$WORK/out" && cmp -s "$WORK/out" "$T/$path" && echo "$path"
            fi
        done
    }
    check "$mode extract all" "fonts/deep/fake.lz
fonts/noise.bin
scroll.txt
zero" "$(walk "" "" | LC_ALL=C sort)"
done
check "pack is deterministic" "$(cmp "$WORK/packed.dat" <("$DATPACK" pack "$T" "$WORK/again.dat" && cat "$WORK/again.dat") && echo same)" same
[ "$(stat -c %s "$WORK/packed.dat")" -lt "$(stat -c %s "$WORK/stored.dat")" ] && ok "packed is smaller" || bad "packed is smaller"

"$DATPACK" compress "$T/scroll.txt" "$WORK/s.lz" && "$DATPACK" decompress "$WORK/s.lz" "$WORK/s.out" &&
    cmp -s "$WORK/s.out" "$T/scroll.txt" && ok "compress round trip" || bad "compress round trip"
check "compressed header" "LZSS" "$(head -c 4 "$WORK/s.lz")"
"$DATPACK" decompress "$T/zero" "$WORK/z.out" && [ ! -s "$WORK/z.out" ] && ok "decompress plain" || bad "decompress plain"

# An empty folder that ends its parent's table is still found.
mkdir -p "$WORK/last/sub/zz" "$WORK/last/zz"
: > "$WORK/last/a"
"$DATPACK" pack "$WORK/last" "$WORK/last.dat" || bad "pack with an empty last folder"
check "empty last folder" "0 0" "$("$DATPACK" list "$WORK/last.dat|zz"; echo $?) $("$DATPACK" list "$WORK/last.dat|sub/zz"; echo $?)"

expect_error() { # name pattern command... (status 1, or $want_status)
    local name=$1 pattern=$2
    shift 2
    out=$("$@" 2>&1)
    status=$?
    if [ $status -eq "${want_status:-1}" ] && [[ "$out" == *$pattern* ]]; then ok "$name"; else
        bad "$name (status $status: $out)"; fi
}
expect_error "extract missing member" "packed.dat|nope: no such member" "$DATPACK" extract "$WORK/packed.dat|nope" "$WORK/x"
expect_error "extract directory" "member is a directory" "$DATPACK" extract "$WORK/packed.dat|fonts" "$WORK/x"
expect_error "extract not an archive" "zero|a: not an archive" "$DATPACK" extract "$T/zero|a" "$WORK/x"
expect_error "extract no separator" "not a member path" "$DATPACK" extract "$T/zero" "$WORK/x"
expect_error "list missing" "missing.dat|: cannot list" "$DATPACK" list "$WORK/missing.dat|"
expect_error "pack missing" "nofolder:" "$DATPACK" pack "$WORK/nofolder" "$WORK/o.dat"
expect_error "compress missing" "nofile:" "$DATPACK" compress "$WORK/nofile" "$WORK/o.lz"
expect_error "decompress missing" "nofile: cannot open" "$DATPACK" decompress "$WORK/nofile" "$WORK/o"
want_status=2 expect_error "pack usage" "usage: datpack pack" "$DATPACK" pack "$T"
# Cut data: an LZSS file cut short, and a stored archive whose table says
# its member "cut" holds 100 bytes where only 4 are left.
head -c 2000 "$WORK/s.lz" > "$WORK/cut.lz"
expect_error "decompress cut" "cut.lz: ends early" "$DATPACK" decompress "$WORK/cut.lz" "$WORK/x"
printf 'dataFILEcut\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\144\0\0\0ARCH\0\0\0\0\0\0\1\0\4\0\0\0' \
    > "$WORK/damaged.dat"
check "list marks damage" "cut file 100 damaged" "$("$DATPACK" list "$WORK/damaged.dat|" 2>&1)"
expect_error "extract damaged" "damaged.dat|cut: ends early" "$DATPACK" extract "$WORK/damaged.dat|cut" "$WORK/x"
touch "$T/fonts/abcdefghijklmnopqrstuvwxy"
expect_error "pack long name" "abcdefghijklmnopqrstuvwxy: name longer than 24" "$DATPACK" pack "$T" "$WORK/o.dat"
help=$("$DATPACK" --help)
for c in compress decompress pack list extract; do
    [[ "$help" == *"datpack $c "* ]] && ok "help lists $c" || bad "help lists $c"
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
