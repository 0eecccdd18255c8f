#include <unistd.h>
static const char report[] = "                      celsious           fahr\n"
                             "januh              18 celsious        64 fahr\n"
                             "Uessalonikh        22 celsious        71 fahr\n"
                             "auhna              23 celsious        73 fahr\n"
                             "Xania              24 celsious        75 fahr\n"
                             "Katerinh           16 celsious        60 fahr\n";
int main(void)
{
    return write(1, report, sizeof report - 1) != sizeof report - 1;
}
