// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// Prints the layout as the program defines it, for report_layout_rules.sh:
// the name columns, the header and then the row tail, its own newline ending
// it.

#include "report_layout.hpp"

#include <cstdio>

int main()
{
    (void)std::printf("%u\n%s\n", static_cast<unsigned>(name_columns), header);
    (void)std::fputs(row_tail, stdout);
    return 0;
}
