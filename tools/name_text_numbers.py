#!/usr/bin/env python3
"""Replaces bare language-text numbers by their named constants.

    python3 tools/name_text_numbers.py BUILD_DIR [FILE ...]

In the first argument of get_text and of the helpers that pass a text number on
(no_amp, abbrev, caption_text), every whole number between 1 and 2200 becomes the
constant of BUILD_DIR/generated/core/textnumbers.h (get_text(1164) becomes
get_text(tx::parameters_were_saved_1164)); ternaries and sums inside the argument
are covered. Without FILEs it works on every .cpp and .h under src/. Numbers
elsewhere (tables, other calls) are left alone; calls of the helpers that still
hold a number are listed, for a look by hand.
"""
import pathlib
import re
import sys

CALLS = ("get_text", "no_amp", "abbrev", "caption_text")
CALL_RE = re.compile(r"\b(?:%s)\s*\(" % "|".join(CALLS))
NUMBER_RE = re.compile(r"(?<![\w.:])(\d+)(?![\w.])")
STRING_RE = re.compile(r'"(?:\\.|[^"\\])*"')
COMPARISON_RE = re.compile(r"(==|!=|<=|>=|<|>)\s*$")
COMPARED_RE = re.compile(r"^\s*(==|!=|<=|>=|<|>)")
CONSTANT_RE = re.compile(r"inline constexpr int (\w+) = (\d+);")
# A number still in a call of one of the helpers.
LEFT_RE = re.compile(r"\b(?:%s)\s*\(\s*[^)]*?\b(\d{2,4})\b" % "|".join(CALLS))


def load_names(build_dir):
    header = pathlib.Path(build_dir) / "generated" / "core" / "textnumbers.h"
    names = {}
    for m in CONSTANT_RE.finditer(header.read_text(encoding="utf-8")):
        names[int(m.group(2))] = m.group(1)
    if not names:
        sys.exit("%s: no text numbers (build first)" % header)
    return names


def first_argument_end(text, start):
    """Index of the comma or closing parenthesis that ends the argument starting at `start`."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c == "," and depth == 0:
            return i
        elif c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        i += 1
    return len(text)


def rename_numbers(fragment, names):
    """The text numbers of an expression named; numbers in string literals and numbers
    compared with something (n == 331 ? 1592 : 579) are no text numbers."""
    def named(n):
        number = int(n.group(1))
        before, after = n.string[:n.start()], n.string[n.end():]
        if number not in names or COMPARISON_RE.search(before) or COMPARED_RE.match(after):
            return n.group(0)
        return "tx::" + names[number]

    out = []
    pos = 0
    for literal in STRING_RE.finditer(fragment):
        out.append(NUMBER_RE.sub(named, fragment[pos:literal.start()]))
        out.append(literal.group(0))
        pos = literal.end()
    out.append(NUMBER_RE.sub(named, fragment[pos:]))
    return "".join(out)


def rename(text, names):
    out = []
    pos = 0
    for m in CALL_RE.finditer(text):
        if m.start() < pos:
            continue
        end = first_argument_end(text, m.end())
        argument = text[m.end():end]

        out.append(text[pos:m.end()])
        out.append(rename_numbers(argument, names))
        pos = end
    out.append(text[pos:])
    return "".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    names = load_names(sys.argv[1])
    root = pathlib.Path(__file__).resolve().parent.parent
    files = [pathlib.Path(f) for f in sys.argv[2:]] or sorted(
        p for p in (root / "src").rglob("*") if p.suffix in (".cpp", ".h"))
    for path in files:
        text = path.read_text(encoding="utf-8")
        new = rename(text, names)
        if new != text:
            path.write_text(new, encoding="utf-8")
            print("renamed numbers in", path)
        for line_no, line in enumerate(new.splitlines(), 1):
            if LEFT_RE.search(line):
                print("%s:%d: left: %s" % (path, line_no, line.strip()))


if __name__ == "__main__":
    main()
