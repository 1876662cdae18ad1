#!/usr/bin/env python3
"""Renders every manual page as man(1) shows it and checks what a reader sees there.

usage: man_page_check.py MAN_FOLDER MORLIND_CLI

- Each page renders with groff's warnings on (-ww) without a word.
- A .TP tag takes one source line only: a tag written over several runs its rest into the
  description, and nothing warns. So every tag must close the brackets it opens and hold no
  "[ " (a space inside a bracket).
- Every command of morlind-cli has a tag that is its whole synopsis, the usage line its --help
  gives, word for word.
The pages are rendered 400 columns wide, so that no tag wraps and each stands on one line.
"""

import pathlib
import re
import subprocess
import sys

TAG_INDENT = 7  # columns before a tag and before a paragraph
OVERSTRIKE = re.compile(r".\x08")


def render(page, width="400n"):
    result = subprocess.run(
        ["groff", "-man", "-ww", "-Tutf8", "-P", "-c", f"-rLL={width}", str(page)],
        capture_output=True, text=True, check=True)
    return OVERSTRIKE.sub("", result.stdout), result.stderr


def tags(rendered):
    """The lines at the tag indent that come right before an indented description (several
    when .TQ stacks them)."""
    found = []
    run = []
    for line in rendered.splitlines():
        indent = len(line) - len(line.lstrip(" "))
        if line.strip() and indent == TAG_INDENT:
            run.append(" ".join(line.split()))
            continue
        if line.strip() and indent > TAG_INDENT:
            found.extend(run)
        run = []
    return found


def bracket_problems(tag):
    depth = {"[": 0, "(": 0}
    closing = {"]": "[", ")": "("}
    for char in tag:
        if char in depth:
            depth[char] += 1
        elif char in closing:
            depth[closing[char]] -= 1
    problems = [f"unbalanced {opening}" for opening, count in depth.items() if count != 0]
    if "[ " in tag or "( " in tag:
        problems.append("a blank after an opening bracket")
    return problems


def commands(program, words=()):
    """Each command's words, its subcommands in place of a command that has them."""
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True)
    listed = re.search(r"^Subcommands:\n((?:  .*\n)+)", result.stdout, re.MULTILINE)
    if not listed:
        return [list(words)]
    names = [line.split()[0] for line in listed.group(1).splitlines()
             if re.match(r"  \S", line)]
    return [command for name in names for command in commands(program, [*words, name])]


def usage(program, words):
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True)
    prefix = "Usage: " + pathlib.Path(program).name + " "
    lines = [line for line in result.stdout.splitlines() if line.startswith(prefix)]
    if result.returncode != 0 or not lines:
        return None
    return " ".join(lines[0][len(prefix):].split())


def main(folder, program):
    failures = []
    pages = sorted(pathlib.Path(folder).glob("*.1"))
    for page in pages:
        rendered, warnings = render(page)
        if warnings:
            failures.append(f"{page.name}: groff warns:\n{warnings}")
        for tag in tags(rendered):
            for problem in bracket_problems(tag):
                failures.append(f"{page.name}: tag {tag!r}: {problem}")
    cli_tags = set(tags(render(pathlib.Path(folder) / "morlind-cli.1")[0]))
    for words in commands(program):
        synopsis = usage(program, words)
        if synopsis is None:
            failures.append(f"morlind-cli {' '.join(words)} --help gives no usage line")
        elif synopsis not in cli_tags:
            failures.append(f"morlind-cli.1: no tag line {synopsis!r} for {' '.join(words)}")
    for failure in failures:
        print(failure)
    print(f"{len(pages)} pages checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
