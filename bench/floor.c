// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

/* The floor with a C library: glibc's static start-up, one write, exit. */
#include <unistd.h>

#include "report_text.h" /* made by bench/run from src/report.txt */

int main(void)
{
    return write(1, report, sizeof report - 1) != sizeof report - 1;
}
