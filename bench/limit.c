// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

/* The physical limit of the job: a process with no C library at all, whose
 * entry point makes the write and exit_group system calls and nothing else.
 * x86-64 Linux only. */
#include "report_text.h" /* made by bench/run from src/report.txt */

void _start(void)
{
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(1L), "D"(1L), "S"(report), "d"(sizeof report - 1)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(231L), "D"(result != sizeof report - 1) : "rcx", "r11");
    __builtin_unreachable();
}
