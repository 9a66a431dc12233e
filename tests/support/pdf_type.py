#!/usr/bin/env python3
"""Prints one line per page of a PDF: the page number, the smallest and the largest character
size in points and the page's text on one line, tab-separated. The size of a character is the
height of its font at the scale it is drawn, as a reader of the paper sees it."""

import sys

from pdfminer.high_level import extract_pages
from pdfminer.layout import LTChar, LTTextContainer


def characters(item):
    if isinstance(item, LTChar):
        yield item
        return
    for child in getattr(item, "_objs", []):
        yield from characters(child)


def main(path):
    for number, page in enumerate(extract_pages(path), start=1):
        sizes = [c.size for c in characters(page) if c.get_text().strip()]
        text = " ".join(t.get_text().replace("\n", " ") for t in page if isinstance(t, LTTextContainer))
        smallest = min(sizes) if sizes else 0
        largest = max(sizes) if sizes else 0
        print(f"{number}\t{smallest:.2f}\t{largest:.2f}\t{' '.join(text.split())}")


if __name__ == "__main__":
    main(sys.argv[1])
