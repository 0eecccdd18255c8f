# The report in awk, computed and formatted by awk itself: each Fahrenheit
# value from its own arithmetic, truncated toward zero by int().
BEGIN {
    split("januh Uessalonikh auhna Xania Katerinh", city, " ")
    split("18 22 23 24 16", celsius, " ")
    printf "%22s%-8s%11s%s\n", "", "celsious", "", "fahr"
    for (i = 1; i <= 5; ++i) {
        printf "%-18s%3d celsious    %6d fahr\n", city[i], celsius[i], int(celsius[i] * 1.8 + 32)
    }
}
