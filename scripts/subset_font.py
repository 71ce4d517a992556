#!/usr/bin/env python3
"""Subsets the interface fonts to the characters the game can show, for the browser page.

The page downloads its fonts, and the whole of DejaVu Sans would be most of its size; the
native build keeps using the system's font. Kept: every character of every string in the
content's JSON files, printable ASCII (level numbers, the frame-time overlay), and the
replacement character that the text layout draws for bad bytes. Hinting is dropped (the
renderer draws distance fields, never hinted outlines); the name table, which carries the
font's copyright and licence, is kept whole.

Usage: subset_font.py CONTENT_DIR FONT_DIR OUT_DIR
Needs fontTools (Debian's python3-fonttools).
"""

import json
import os
import sys

FONTS = ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf")
ALWAYS = "".join(chr(c) for c in range(0x20, 0x7F)) + "\ufffd"


def strings_of(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            yield from strings_of(item)
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings_of(item)


def content_characters(content_dir):
    chars = set(ALWAYS)
    for folder, _, files in os.walk(content_dir):
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(folder, name)
            try:
                with open(path, encoding="utf-8") as f:
                    document = json.load(f)
            except (OSError, ValueError) as e:
                sys.exit(f"subset_font: {path}: {e}")
            for text in strings_of(document):
                chars.update(text)
    chars.discard("\n")
    return "".join(sorted(chars))


def main():
    if len(sys.argv) != 4 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0 if len(sys.argv) == 2 else 2)
    content_dir, font_dir, out_dir = sys.argv[1:]
    try:
        from fontTools import subset
    except ImportError:
        sys.exit("subset_font: fontTools is missing (Debian's python3-fonttools; scripts/install-deps.sh)")
    text = content_characters(content_dir)
    os.makedirs(out_dir, exist_ok=True)
    for name in FONTS:
        source = os.path.join(font_dir, name)
        if not os.path.isfile(source):
            sys.exit(f"subset_font: {source} is missing (Debian's fonts-dejavu-core)")
        options = subset.Options()
        options.layout_features = ["kern"]
        options.hinting = False
        options.name_IDs = ["*"]
        options.name_languages = ["*"]
        options.notdef_outline = True
        options.drop_tables += ["FFTM"]  # a font-forge time stamp, nothing the renderer reads
        font = subset.load_font(source, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        target = os.path.join(out_dir, name)
        subset.save_font(font, target + ".tmp", options)
        os.replace(target + ".tmp", target)
        print(f"subset_font: {name}: {len(text)} characters, "
              f"{os.path.getsize(source) // 1024} KiB -> {os.path.getsize(target) // 1024} KiB")


if __name__ == "__main__":
    main()
