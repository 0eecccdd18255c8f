BEGIN {
    print "                      celsious           fahr"
    print "januh              18 celsious        64 fahr"
    print "Uessalonikh        22 celsious        71 fahr"
    print "auhna              23 celsious        73 fahr"
    print "Xania              24 celsious        75 fahr"
    print "Katerinh           16 celsious        60 fahr"
}
