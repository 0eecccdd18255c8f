#!/bin/sh
# The report in POSIX sh with printf. Shell arithmetic is integer only: for
# these positive values (9c + 160) / 5 truncates as the program does.
printf '%22s%s%11s%s\n' '' celsious '' fahr
for reading in januh:18 Uessalonikh:22 auhna:23 Xania:24 Katerinh:16; do
    city=${reading%:*} celsius=${reading#*:}
    printf '%-18s%3d celsious    %6d fahr\n' "$city" "$celsius" $(((9 * celsius + 160) / 5))
done
