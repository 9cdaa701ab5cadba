"""Reads every page, result document and navigation script of a results
folder as a reader does: under the charset each declares, and tells what the
reader sees.

    python3 read_as_declared.py FOLDER

For each .htm, .xml and .js file of FOLDER (in name order) it prints, UTF-8:

    FILE <name> <charset>     the charset the file is read in
    TEXT <text>               a line of text the reader sees
    LINK <path>               a file the page or script names (unquoted)
    CONTROLS <n>              control characters in the text (not TAB, LF, CR)

An HTML page without a charset of its own is read in windows-1252, what
browsers take for a page that declares none (and for the label ISO-8859-1);
a navigation script in the charset of the page that loads it; an XML
document by Python's XML parser, which honours its declaration.
"""

import codecs
import html
import html.parser
import os
import re
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree

HTML_DEFAULT = "windows-1252"


# Browsers read the five bytes windows-1252 leaves undefined as the C1
# controls of the same value; Python's codec refuses them.
def _c1(error):
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("c1", _c1)


def decode(data, charset):
    return data.decode(codecs.lookup(charset).name, errors="c1")


def html_charset(data):
    m = re.search(rb"<meta[^>]*charset\s*=\s*[\"']?([A-Za-z0-9_.:-]+)", data, re.I)
    return m.group(1).decode("ascii") if m else HTML_DEFAULT


def xml_charset(data):
    m = re.match(rb"<\?xml[^>]*encoding\s*=\s*[\"']([^\"']+)[\"']", data)
    return m.group(1).decode("ascii") if m else "UTF-8"


def controls(text):
    return sum(1 for c in text if (ord(c) < 0x20 and c not in "\t\n\r") or 0x7F <= ord(c) < 0xA0)


def link(value):
    value = value.split("#", 1)[0]
    if not value or re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", value):
        return None
    return urllib.parse.unquote(value, encoding="utf-8", errors="strict")


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.links = []
        self.scripts = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href") and value is not None:
                target = link(value)
                if target:
                    self.links.append(target)
                    if tag == "script":
                        self.scripts.append(target)

    def handle_data(self, data):
        self.text.append(data)


def js_literal(body):
    """The value of a JavaScript string literal's body."""
    out = []
    i = 0
    simple = {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "f": "\f", "v": "\v", "0": "\0"}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            out.append(chr(int(body[i + 2:i + 4], 16)))
            i += 4
        elif e == "u":
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        else:
            out.append(simple.get(e, e))
            i += 2
    # Surrogate pairs written as two \u escapes make one character.
    return "".join(out).encode("utf-16", "surrogatepass").decode("utf-16")


def read_script(text):
    """The titles (HTML text, as the tree-menu script shows them) and links of
    a navigation script's entries."""
    literal = r'"((?:[^"\\]|\\.)*)"'
    titles, links = [], []
    for m in re.finditer(r"gFld\(" + literal + r",\s*" + literal + r"\)", text):
        titles.append(m.group(1))
        links.append(m.group(2))
    for m in re.finditer(r"gLnk\(" + literal + r",\s*" + literal + r",\s*" + literal + r"\)", text):
        titles.append(m.group(2))
        links.append(m.group(3))
    shown = []
    for t in titles:
        page = Page()
        page.feed(js_literal(t))
        page.close()
        shown.append("".join(page.text))
    return shown, [x for x in (link(js_literal(v)) for v in links) if x]


def main():
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith((".htm", ".xml", ".js")))
    data = {n: open(os.path.join(folder, n), "rb").read() for n in names}
    # The charset each script is read in: that of a page that loads it.
    script_charset = {}
    for n in names:
        if n.endswith(".htm"):
            page = Page()
            page.feed(decode(data[n], html_charset(data[n])))
            for s in page.scripts:
                script_charset.setdefault(s, html_charset(data[n]))
    out = sys.stdout
    for n in names:
        raw = data[n]
        if n.endswith(".xml"):
            charset = xml_charset(raw)
            root = ElementTree.fromstring(raw)
            pieces = []
            for element in root.iter():
                pieces.extend(element.attrib.values())
                pieces.append(element.text or "")
                pieces.append(element.tail or "")
            text = "\n".join(pieces)
            links = []
            m = re.search(rb"<\?xml-stylesheet[^>]*href=\"([^\"]+)\"", raw)
            if m:
                links.append(link(m.group(1).decode(charset)))
        elif n.endswith(".htm"):
            charset = html_charset(raw)
            page = Page()
            page.feed(decode(raw, charset))
            page.close()
            text = "".join(page.text)
            links = page.links
        else:
            if n not in script_charset:
                # A tree-menu script of the folder, loaded from its own name.
                charset = HTML_DEFAULT
            else:
                charset = script_charset[n]
            titles, links = read_script(decode(raw, charset))
            text = "\n".join(titles)
        out.write("FILE %s %s\n" % (n, charset))
        for line in text.split("\n"):
            out.write("TEXT %s\n" % line)
        for target in links:
            out.write("LINK %s\n" % target)
        out.write("CONTROLS %d\n" % controls(text))


if __name__ == "__main__":
    sys.stdout = open(sys.stdout.fileno(), "w", encoding="utf-8", newline="\n", closefd=False)
    main()
