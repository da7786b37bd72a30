#!/usr/bin/env python3
"""Writes the shipped collation tables: every accented Latin letter counts as
its base letter, as DIN 5007 orders names; the umlauts count as a, o, u
(din1, dictionaries) or as ae, oe, ue (din2, name lists); ß as ss.

The tables for UTF-8 and ISO 8859-1 hold every such letter of their
character set; the one for code page 437 the letters that code page has.
Run from the project folder: python3 tools/make_tables.py
"""
import os
import unicodedata

# Letters whose base letters no decomposition gives.
SPECIAL = {
    "Æ": "AE", "æ": "ae", "Œ": "OE", "œ": "oe", "Ø": "O", "ø": "o",
    "Ð": "D", "ð": "d", "Đ": "D", "đ": "d", "Ł": "L", "ł": "l",
    "Ħ": "H", "ħ": "h", "Ŧ": "T", "ŧ": "t", "ı": "i", "Ŀ": "L", "ŀ": "l",
    "Ĳ": "IJ", "ĳ": "ij", "ß": "ss", "ẞ": "SS", "ſ": "s",
}
UMLAUTS = {
    "din1": {"ä": "a", "ö": "o", "ü": "u", "Ä": "A", "Ö": "O", "Ü": "U"},
    "din2": {"ä": "ae", "ö": "oe", "ü": "ue", "Ä": "Ae", "Ö": "Oe", "Ü": "Ue"},
}
# The letters, in the order the tables list them: ISO 8859-1, Latin
# Extended-A, and the capital sharp s.
LETTERS = [chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)]
LETTERS += [chr(c) for c in range(0x100, 0x180)] + ["ẞ"]


def base(letter, variant):
    if letter in UMLAUTS[variant]:
        return UMLAUTS[variant][letter]
    if letter in SPECIAL:
        return SPECIAL[letter]
    first = unicodedata.normalize("NFD", letter)[0]
    return first if first.isascii() and first.isalpha() else None


def table(variant, encoding):
    lines = []
    for letter in LETTERS:
        replacement = base(letter, variant)
        if replacement is None:
            continue
        try:
            defined = letter.encode(encoding)
        except UnicodeEncodeError:
            continue
        # A table line: the defined character, a space, its replacement.
        lines.append(defined + b" " + replacement.encode("ascii") + b"\n")
    return b"".join(lines)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tables")
    for variant in ("din1", "din2"):
        for name, encoding in (("utf8", "utf-8"), ("latin1", "latin-1"), ("cp437", "cp437")):
            with open(os.path.join(folder, f"de-{variant}-{name}.chr"), "wb") as out:
                out.write(table(variant, encoding))


if __name__ == "__main__":
    main()
