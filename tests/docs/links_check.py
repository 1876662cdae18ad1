#!/usr/bin/env python3
"""Checks that every relative link of the manuals leads somewhere.

usage: links_check.py SOURCE_FOLDER

Reads README.md, CONTRIBUTING.md and every docs/*.md of the source folder. Each link or image
that is not a web address must name a file or folder that exists, and a link to a heading
(page.md#heading, or #heading on the same page) must name a heading the page has, by the
anchor GitHub gives it: lower case, punctuation dropped, blanks turned into hyphens.
"""

import pathlib
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines outside fenced code blocks, with inline code taken out."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line.strip()):
            fenced = not fenced
            continue
        if not fenced:
            yield re.sub(r"`[^`]*`", "", line)


def anchor(heading):
    text = re.sub(r"[`*_]|\\", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    found = set()
    counts = {}
    for line in prose_lines(page.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if match:
            name = anchor(match.group(1))
            number = counts.get(name, 0)
            counts[name] = number + 1
            found.add(name if number == 0 else f"{name}-{number}")
    return found


def problems(page, root):
    for number, line in enumerate(prose_lines(page.read_text(encoding="utf-8")), 1):
        for target in LINK.findall(line):
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue  # a web address or mailto:, not a file of the checkout
            path, _, heading = target.partition("#")
            destination = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(root)}: link {target}"
            if not destination.exists():
                yield f"{where}: {path} does not exist"
            elif heading and destination.suffix == ".md" and heading not in anchors(destination):
                yield f"{where}: {destination.name} has no heading #{heading}"


def main(root):
    root = pathlib.Path(root).resolve()
    pages = [root / "README.md", root / "CONTRIBUTING.md", *sorted((root / "docs").glob("*.md"))]
    failures = [f"{page.name} is missing" for page in pages if not page.exists()]
    for page in pages:
        if page.exists():
            failures.extend(problems(page, root))
    for failure in failures:
        print(failure)
    print(f"{len(pages)} pages checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
