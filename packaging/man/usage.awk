# Puts a program's --help text into the form help2man reads: the synopsis
# on one line that starts with "Usage:". The programs write "usage:" and
# continue a long synopsis on lines that start with spaces and '['.
NR == 1 { sub(/^usage:/, "Usage:"); synopsis = $0; joining = 1; next }
joining && /^ +\[/ { sub(/^ +/, " "); synopsis = synopsis $0; next }
joining { print synopsis; joining = 0 }
{ print }
END { if (joining) print synopsis }
