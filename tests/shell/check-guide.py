#!/usr/bin/env python3
"""check-guide.py GUIDE.pdf: every page of the user guide draws text and the guide holds pictures;
its contents name each chapter and section with the page it is on, every page after the cover
carries its number, and no heading stands alone at the foot of a page (pdftotext reads the pages)."""
import re
import subprocess
import sys
import zlib

path = sys.argv[1]
data = open(path, "rb").read()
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
    sys.exit(f"{path}: {len(pages)} pages")
for n in pages:
    contents = re.search(rb"/Contents\s+(\d+) 0 R", body(n))
    if not contents or not re.search(rb"T[jJ]", stream(int(contents.group(1)))):
        sys.exit(f"{path}: page object {n} draws no text")
images = [n for n in objects if b"/Subtype /Image" in body(n)]
if len(images) < 3:
    sys.exit(f"{path}: {len(images)} pictures")

text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True, check=True).stdout
texts = text.split("\f")
if texts and not texts[-1].strip():
    texts.pop()
if len(texts) != len(pages):
    sys.exit(f"{path}: pdftotext read {len(texts)} pages of {len(pages)}")


def lines(page):
    return [l.strip() for l in texts[page - 1].splitlines() if l.strip()]


def squash(s):
    return re.sub(r"\s+", " ", s).strip()


# The contents: the page that starts with its title, and the pages after it that hold only entries.
entry = re.compile(r"^(.*\S)\s{2,}(\d+)$")
start = next((p for p in range(2, len(texts) + 1) if any(l in ("Contents", "Sommaire") for l in lines(p)[:3])), None)
if start is None:
    sys.exit(f"{path}: no contents page")
entries = []
page = start
while page <= len(texts):
    body_lines = lines(page)[1:-1]  # without the page band and the footer
    found = [entry.match(l) for l in body_lines if l not in ("Contents", "Sommaire")]
    if page > start and (not found or not all(found)):
        break
    entries += [(squash(m.group(1)), int(m.group(2))) for m in found if m]
    page += 1
if len(entries) < 10:
    sys.exit(f"{path}: the contents list {len(entries)} headings")
headings = {title for title, _ in entries}
for title, number in entries:
    if not (page <= number <= len(texts)) or title not in squash(texts[number - 1]):
        sys.exit(f"{path}: the contents put \"{title}\" on page {number}, which does not hold it")

for p in range(2, len(texts) + 1):
    own = lines(p)
    footer = own[-1] if own else ""
    if not re.search(rf"\b{p}$", footer):
        sys.exit(f"{path}: page {p} does not carry its number (its last line: \"{footer}\")")
    if p >= page and len(own) >= 2 and squash(own[-2]) in headings:
        sys.exit(f"{path}: the heading \"{own[-2]}\" stands alone at the foot of page {p}")

print(f"{path}: {len(pages)} pages, {len(images)} pictures, {len(entries)} headings in the contents")
