# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks a published site's feed of releases, SITE/releases.atom, as a
feed reader reads it (Debian's python3-feedparser): it parses as Atom
without an error; every entry has its id, title, date and link, and the
ids are distinct; its entries are the site's versions, each linking the
version's page of the site, and the feed is dated by the newest. Each
check says "ok" or "FAIL" and why.

usage: python3 -m release feed SITE"""

import argparse
import re
import time
from pathlib import Path

import feedparser

from release import declaration


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release feed", description=__doc__.split("\n\n")[0])
    parser.add_argument("site", type=Path)
    site = parser.parse_args(argv).site
    failed = 0

    def result(ok, label, why):
        nonlocal failed
        print(f"ok   {label}" if ok else f"FAIL {label}: {why}")
        failed += not ok

    feed = feedparser.parse((site / "releases.atom").read_bytes())
    result(
        not feed.bozo and feed.version == "atom10",
        "releases.atom is Atom without an error",
        feed.get("bozo_exception") or feed.version,
    )
    entries = feed.entries
    incomplete = [
        entry.get("title", "?")
        for entry in entries
        if not all(entry.get(key) for key in ("id", "title", "updated_parsed", "link"))
    ]
    ids = [entry.get("id") for entry in entries]
    result(
        entries and not incomplete and len(set(ids)) == len(ids),
        f"each of its {len(entries)} entries has its own id, a title, a date and a link",
        f"incomplete: {incomplete}, ids {ids}",
    )
    versions = sorted(
        (path.name for path in site.iterdir() if path.is_dir() and re.fullmatch(declaration.VERSION_PATTERN, path.name)),
        key=declaration.version_key,
        reverse=True,
    )
    # An entry's version is that of the page it links, which the site holds.
    linked = [re.search(rf"/({declaration.VERSION_PATTERN})\.html$", entry.get("link", "")) for entry in entries]
    linked = [match[1] for match in linked if match and (site / f"{match[1]}.html").is_file()]
    result(
        linked == versions,
        f"its entries link the pages of the site's versions ({', '.join(versions)})",
        f"they link {linked}",
    )
    dates = sorted((entry.updated_parsed for entry in entries if entry.get("updated_parsed")), reverse=True)
    result(
        bool(dates) and feed.feed.get("updated_parsed") == dates[0],
        "it is dated by the newest release",
        f"{feed.feed.get('updated')}, the newest entry {time.strftime('%F', dates[0]) if dates else 'none'}",
    )
    return 1 if failed else 0
