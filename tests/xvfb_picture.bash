# Sourced by the Xvfb tests (not a test itself: only *.sh files are): where
# the show's 4:3 picture lies in a W x H drawable, and checks of a screenshot of it.

# Brightness of a region of a picture file, 0..1: EXPR is "mean" or "maxima".
measure() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:$3]" info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Sets pw ph px py: the largest 4:3 rectangle in W x H, centred.
picture_rect() {
    pw=$(($2 * 4 / 3)) ph=$2
    [ $pw -gt "$1" ] && pw=$1 ph=$(($1 * 3 / 4))
    px=$((($1 - pw) / 2)) py=$((($2 - ph) / 2))
}

# True when both outer eighths of the picture in FILE (W x H) are lit;
# sets `sides` to their mean brightness.
sides_lit() {
    picture_rect "$2" "$3"
    local strip=$((pw / 8)) left right
    left=$(measure "$1" "${strip}x${ph}+${px}+${py}" mean)
    right=$(measure "$1" "${strip}x${ph}+$((px + pw - strip))+${py}" mean)
    sides="$left, $right"
    above "$left" 0.1 && above "$right" 0.1
}

# Prints the bars of FILE (W x H) that are not black; the bars are checked
# up to 2 pixels short of the picture.
lit_bars() {
    picture_rect "$2" "$3"
    local bars bar max
    if [ $px -gt 2 ]; then
        bars="$((px - 2))x${3}+0+0 $((px - 2))x${3}+$((px + pw + 2))+0"
    elif [ $py -gt 2 ]; then
        bars="${2}x$((py - 2))+0+0 ${2}x$((py - 2))+0+$((py + ph + 2))"
    fi
    for bar in $bars; do
        max=$(measure "$1" "$bar" maxima)
        above "$max" 0.02 && echo "$bar (max $max)"
    done
}
