// Pieces of an XML result document. The document is one root element whose
// content is plain result text kept inside "data" elements; a structured piece
// (a table, a section header, an anchor) is inserted by closing the running
// data element, writing the piece and opening a new data element.
#pragma once

#include <iosfwd>

#include "../foundation/cstring.h"

// One kind of XML element of the result document, with an optional attribute
// that callers set directly (for example "pop" and a sample's name).
class TXmlTag {
  public:
    explicit TXmlTag(const char* element_name);
    ~TXmlTag();

    // "</data> <name attr="value" time="...">" and a newline: closes the
    // running data element and starts this element. The attribute is written
    // only when both its name and its value are non-empty; values are escaped.
    my_string open();
    // "<name>" and a newline.
    my_string write();
    // "</name> <data>" and a newline: ends this element and starts a new data
    // element.
    my_string close();
    // "</name>" and a newline.
    my_string end();

    my_string name;
    my_string attribute_name;
    my_string attribute_value;

    // The time written into every opening tag: the start of the current run,
    // "not set yet" before the first run.
    static my_string time;
};

// The fixed elements of the result document.
class QelXmlTags {
  public:
    static TXmlTag rootTag;   // "Qelevand"
    static TXmlTag refTag;    // "reference"
    static TXmlTag dataTag;   // "data"
    static TXmlTag headerTag; // "header"
};

// A section header; its output stands between two data elements.
class THeader {
  public:
    explicit THeader(const my_string& header_text) : text(header_text) {}
    my_string text;
};

// An anchor of an XML result, written between two data elements.
class xml_anchor {
  public:
    explicit xml_anchor(const my_string& anchor_name) : name(anchor_name) {}
    my_string name;
};

// An anchor of an HTML result.
class html_anchor {
  public:
    explicit html_anchor(const my_string& anchor_name) : name(anchor_name) {}
    my_string name;
};

std::ostream& operator<<(std::ostream& out, const THeader& header);
std::ostream& operator<<(std::ostream& out, const xml_anchor& anchor);
std::ostream& operator<<(std::ostream& out, const html_anchor& anchor);

// Text made safe for XML and HTML, as element content or as an attribute value
// in double or single quotes: "&", "<", ">" and both quotes become character
// references; control characters other than TAB, line feed and carriage
// return, which XML 1.0 cannot carry at all, become "?".
my_string xml_escape(const my_string& text);
