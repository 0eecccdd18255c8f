print("""\
                      celsious           fahr
januh              18 celsious        64 fahr
Uessalonikh        22 celsious        71 fahr
auhna              23 celsious        73 fahr
Xania              24 celsious        75 fahr
Katerinh           16 celsious        60 fahr""")
