#!/bin/bash
# gen-images: two runs give identical files; the files are the formats the
# show reads; and the pictures have the properties the show relies on,
# checked with ImageMagick as an independent decoder. Args: source dir,
# build dir.
set -u
BUILD=$2
GEN=$BUILD/bin/gen-images
[ -x "$GEN" ] || { echo "missing $GEN"; exit 1; }
command -v convert >/dev/null || { echo "missing ImageMagick's convert"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }
# expect NAME AWK-CONDITION VALUE: passes when the condition holds for v.
expect() {
    if [ -n "$3" ] && awk -v v="$3" "BEGIN { exit !($2) }"; then ok "$1 ($3)"; else bad "$1: got '$3', want $2"; fi
}

"$GEN" "$WORK/a" >/dev/null || bad "first run exits 0"
"$GEN" "$WORK/b" >/dev/null || bad "second run exits 0"
hashes() { (cd "$1" && find . -type f | sort | xargs md5sum); }
if [ "$(hashes "$WORK/a")" == "$(hashes "$WORK/b")" ]; then ok "two runs are byte-identical"; else
    bad "two runs differ"; diff <(hashes "$WORK/a") <(hashes "$WORK/b") | head; fi
G=$WORK/a
find_one() { find "$G" -name "$1" -type f | head -1; }

# Header bytes as the show's decoders read them.
byte() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '; }
while read -r name kind bits; do
    f=$(find_one "$name")
    if [ -z "$f" ]; then bad "$name exists"; continue; fi
    case $kind in
    bmp) got="$(head -c 2 "$f") $(u16 "$f" 28) $(byte "$f" 30)"; want="BM $bits 0" ;;
    tga) got="$(byte "$f" 2) $(byte "$f" 16) $(byte "$f" 0) $(byte "$f" 1)"; want="2 $bits 0 0" ;;
    esac
    if [ "$got" == "$want" ]; then ok "$name is $kind $bits"; else bad "$name header: got '$got', want '$want'"; fi
done <<EOF
splash.bmp bmp 8
fixedsys.tga tga 32
c64.tga tga 32
fontPres.tga tga 32
tahoma.bold.emboss.tga tga 32
quarm-arm.tga tga 32
blue_frame.tga tga 24
pil.tga tga 32
A149.bmp bmp 24
frame.tga tga 32
quarm_bg.bmp bmp 24
quarm.tga tga 24
water.bmp bmp 24
particle01.bmp bmp 24
particle03.tga tga 32
partmap1.tga tga 32
EOF
for i in $(seq 1 16); do [ -n "$(find_one "d$i.bmp")" ] || bad "d$i.bmp exists"; done
n=$(find "$G" -type f -printf '%f\n' | tr a-z A-Z | sort | uniq -d | wc -l)
expect "no file name used twice (names are looked up without folders)" "v == 0" "$n"

# Statistic (maxima, minima or mean) of a region's alpha or colour:
# alpha FILE GEOMETRY STAT, colour FILE GEOMETRY STAT.
alpha() { convert "$1" -auto-orient -crop "$2" +repage -alpha extract -format "%[fx:$3]" info:; }
colour() { convert "$1" -auto-orient -crop "$2" +repage -alpha off -format "%[fx:$3]" info:; }
size() { identify -format '%w %h' "$1"; }

# Fonts: 16 x 16 cells, row 0 at the top; 'A' (65) in column 1, row 4.
# The flipped row (11) holds codes 176..191, which stay empty.
for font in fixedsys.tga c64.tga fontPres.tga tahoma.bold.emboss.tga; do
    f=$(find_one $font)
    read -r w h < <(size "$f")
    c=$((w / 16))
    expect "$font is square" "v == $h" "$w"
    expect "$font 'A' cell has ink" "v > 0.05" "$(alpha "$f" ${c}x${c}+$c+$((4 * c)) maxima)"
    expect "$font row 11 is empty (rows not flipped)" "v == 0" "$(alpha "$f" ${w}x${c}+0+$((11 * c)) maxima)"
    expect "$font 'M' ink stays off the outer eighths of its cell" "v < 0.02" \
        "$(alpha "$f" $((c / 8))x${c}+$((13 * c))+$((4 * c)) maxima)"
    # White ink pre-multiplied by coverage: nothing shows where alpha is 0.
    expect "$font colour is black where transparent" "v == 0" "$(colour "$f" ${w}x${c}+0+$((12 * c)) maxima)"
done

# The sprite emblem: transparent corners, filled middle.
f=$(find_one partmap1.tga)
expect "partmap1 is about 48 wide" "v >= 32 && v <= 64" "$(identify -format %w "$f")"
expect "partmap1 corners are transparent" "v == 0" "$(alpha "$f" 4x4+0+0 maxima)"
expect "partmap1 centre is opaque" "v > 0.9" "$(alpha "$f" 4x4+22+22 minima)"

# Seamless tiling: the step across the seam is no larger than the steps
# between neighbouring pixels elsewhere in the picture.
seam() { # file axis
    local f=$1 w h
    read -r w h < <(size "$f")
    if [ "$2" == x ]; then
        convert "$f" \( -clone 0 -crop 1x${h}+$((w - 1))+0 +repage \) \( -clone 0 -crop 1x${h}+0+0 +repage \) \
            -delete 0 -compose difference -composite -format '%[fx:mean]' info:
    else
        convert "$f" \( -clone 0 -crop ${w}x1+0+$((h - 1)) +repage \) \( -clone 0 -crop ${w}x1+0+0 +repage \) \
            -delete 0 -compose difference -composite -format '%[fx:mean]' info:
    fi
}
inner() { # mean difference between columns 100 and 101
    local f=$1 h
    h=$(identify -format %h "$f")
    convert "$f" \( -clone 0 -crop 1x${h}+100+0 +repage \) \( -clone 0 -crop 1x${h}+101+0 +repage \) \
        -delete 0 -compose difference -composite -format '%[fx:mean]' info:
}
for name in A149.bmp water.bmp; do
    f=$(find_one $name)
    ref=$(inner "$f")
    for axis in x y; do
        expect "$name seamless across $axis (inner step $ref)" "v <= 2.5 * $ref + 0.01" "$(seam "$f" $axis)"
    done
done

# Overlays: the frame is open in the middle and solid at the edge; the
# arrow's head (right) is taller than its shaft (left); the arm is 1:2.
f=$(find_one frame.tga)
expect "frame centre is transparent" "v == 0" "$(alpha "$f" 100x100+206+206 maxima)"
expect "frame edge is opaque" "v == 1" "$(alpha "$f" 512x4+0+0 minima)"
f=$(find_one pil.tga)
head=$(alpha "$f" 1x128+80+0 mean)
shaft=$(alpha "$f" 1x128+30+0 mean)
expect "pil.tga points right (head column $head)" "v < $head" "$shaft"
read -r w h < <(size "$(find_one quarm-arm.tga)")
expect "quarm-arm is 1:2" "v == 2 * $w" "$h"

# Greetings backgrounds: sixteen different pictures, all darkish.
n=$(for i in $(seq 1 16); do md5sum < "$(find_one d$i.bmp)"; done | sort -u | wc -l)
expect "d1..d16 all differ" "v == 16" "$n"
for i in $(seq 1 16); do
    expect "d$i.bmp is darkish" "v < 0.35" "$(convert "$(find_one d$i.bmp)" -format '%[fx:mean]' info:)"
done
expect "quarm_bg is darker than quarm" "v < $(convert "$(find_one quarm.tga)" -format '%[fx:mean]' info:)" \
    "$(convert "$(find_one quarm_bg.bmp)" -format '%[fx:mean]' info:)"

# The self-check fails the run when an output cannot be written.
mkdir -p "$WORK/ro/fonts" && chmod a-w "$WORK/ro/fonts"
if [ "$(id -u)" != 0 ]; then
    if "$GEN" "$WORK/ro" >/dev/null 2>"$WORK/err"; then bad "unwritable output fails"; else
        grep -q "cannot write" "$WORK/err" && ok "unwritable output fails with a message" ||
            bad "message for unwritable output: $(cat "$WORK/err")"
    fi
fi

exit $failed
