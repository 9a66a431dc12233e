"""Reading and writing the report-text tables ddd/report/text/lang/<code>.inc.

Each table holds one `{"German source text", "translation"},` line per text, sorted by the German
text (byte order), after a few comment lines. English (en.inc) is the reference: it holds every
German text the documents write, and the completeness tests keep it so. uk and ru translate only
the texts of the instruction letter and the printed documents' running heads
(tests/report/text/letter_texts.txt).
"""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
LANG_DIR = ROOT / "ddd/report/text/lang"
LETTER_TEXTS = ROOT / "tests/report/text/letter_texts.txt"
FULL = ["bg", "ca", "cs", "da", "de-CH", "el", "en", "es", "et", "fi", "fr", "ga", "hr", "hu",
        "is", "it", "lb", "lt", "lv", "mt", "nb", "nl", "pl", "pt", "ro", "sk", "sl", "sv"]
PARTIAL = ["uk", "ru"]

_PAIR = re.compile(r'^\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\},$')


def unescape(literal):
    return re.sub(r'\\(.)', r'\1', literal)


def escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def table_path(code):
    return LANG_DIR / f"{code}.inc"


def read_table(code):
    """(header comment lines, [(german, text)]) of one table, in file order."""
    header, pairs, in_header = [], [], True
    for line in table_path(code).read_text(encoding="utf-8").splitlines():
        m = _PAIR.match(line)
        in_header = in_header and line.startswith("//")
        if m:
            pairs.append((unescape(m.group(1)), unescape(m.group(2))))
        elif in_header:
            header.append(line)
        elif line.strip() and not line.startswith("//"):
            raise SystemExit(f"{table_path(code)}: not a pair line: {line}")
    return header, pairs


def pair_line(german, text):
    return f'{{"{escape(german)}", "{escape(text)}"}},'


def write_table(code, header, pairs):
    pairs = sorted(dict(pairs).items(), key=lambda p: p[0].encode("utf-8"))
    lines = header + [""] + [pair_line(g, t) for g, t in pairs]
    table_path(code).write_text("\n".join(lines) + "\n", encoding="utf-8")


def source_texts(code):
    """The German texts the table of `code` must hold."""
    if code in PARTIAL:
        return LETTER_TEXTS.read_text(encoding="utf-8").splitlines()
    return [g for g, _ in read_table("en")[1]]


def swiss(german):
    """The Swiss German spelling of a German source text."""
    named = {"{0}, den {1}": "{0}, {1}", "den {0}": "{0}", "Bis": "Nach"}
    if german in named:
        return named[german]
    text = german.replace("ß", "ss").replace("„", "«").replace("“", "»")
    if german.startswith("Dieses Schreiben ist eine unternehmensinterne Belehrung"):
        text = text.replace("Abmahnung", "Verwarnung")
    return text
