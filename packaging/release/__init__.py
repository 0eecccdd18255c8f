# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The release of temperature_report, every step after the compilers: its
declaration, the making of the set, its checks and its publishing, run as
`python3 -m release SUBCOMMAND` with this folder's parent on PYTHONPATH."""
