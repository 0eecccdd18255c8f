/* The report as the program writes it, for the programs that only print it. */
static const char report[] = "                      celsious           fahr\n"
                             "januh              18 celsious        64 fahr\n"
                             "Uessalonikh        22 celsious        71 fahr\n"
                             "auhna              23 celsious        73 fahr\n"
                             "Xania              24 celsious        75 fahr\n"
                             "Katerinh           16 celsious        60 fahr\n";
