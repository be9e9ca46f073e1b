#!/usr/bin/env python3
"""check-guide.py GUIDE.pdf: every page of the user guide draws text and the guide holds pictures."""
import re
import sys
import zlib

data = open(sys.argv[1], "rb").read()
objects = {int(m.group(1)): m.start() for m in re.finditer(rb"(\d+) 0 obj", data)}


def body(n):
    start = objects[n]
    return data[start:data.index(b"endobj", start)]


def stream(n):
    b = body(n)
    s = b.index(b"stream") + len(b"stream")
    s += 2 if b[s:s + 2] == b"\r\n" else 1
    raw = b[s:b.rindex(b"endstream")]
    return zlib.decompress(raw) if b"/FlateDecode" in b[:s] else raw


pages = [n for n in objects if re.search(rb"/Type\s*/Page\b(?!s)", body(n))]
if len(pages) < 3:
    sys.exit(f"{sys.argv[1]}: {len(pages)} pages")
for n in pages:
    contents = re.search(rb"/Contents\s+(\d+) 0 R", body(n))
    if not contents or not re.search(rb"T[jJ]", stream(int(contents.group(1)))):
        sys.exit(f"{sys.argv[1]}: page object {n} draws no text")
images = [n for n in objects if b"/Subtype /Image" in body(n)]
if len(images) < 3:
    sys.exit(f"{sys.argv[1]}: {len(images)} pictures")
print(f"{sys.argv[1]}: {len(pages)} pages, {len(images)} pictures")
