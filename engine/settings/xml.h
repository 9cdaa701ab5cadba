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

// An element of an XML result document around a piece of a section's
// output, from its opening to its closing text: made, it writes the opening
// text of its tag (TXmlTag::open) and `after_open`; close() writes the
// closing text (TXmlTag::close) and `after_close`, once, and leaving its
// scope does so when close() was not called: a section left early, by a
// stop inside its loop or a failed allocation, never leaves its element open
// behind it. Into an HTML result it writes nothing.
class document_element {
  public:
    document_element(std::ostream& out, TXmlTag& tag, const char* after_open = "\n",
                     const char* after_close = "\n");
    // An element without attribute.
    explicit document_element(std::ostream& out, const char* element_name, const char* after_open = "\n",
                              const char* after_close = "\n");
    ~document_element();
    document_element(const document_element&) = delete;
    document_element& operator=(const document_element&) = delete;

    void close();

  private:
    void open(TXmlTag& tag, const char* after_open, const char* after_close);

    std::ostream& out_;
    // The closing text, empty once written or in an HTML result.
    my_string closing_;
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

// Texts of a project are UTF-8. A byte that does not begin a valid UTF-8
// character (an overlong form, a surrogate, a cut sequence, a stray
// continuation byte) is one character of Windows-1252 by itself, as a
// browser reads a page declared ISO-8859-1: older project files typed in a
// Western code page keep their letters.
struct text_character {
    char32_t code; // the Unicode code point
    int bytes;     // the length of its encoding in the text
};
// The character that begins at byte `at` of a text of `length` bytes.
text_character character_at(const char* text, int length, int at);
// The number of characters of a text, as character_at reads them.
int character_count(const char* text, int length);
// The width a project text takes in a column of the result document: its
// number of characters (a name's bytes would widen columns of names beyond
// ASCII).
inline int shown_length(const my_string& text) {
    return character_count(text.c_str(), text.length());
}

// Text made safe for XML and HTML, as element content or as an attribute value
// in double or single quotes: "&", "<", ">" and both quotes become character
// references; control characters other than TAB, line feed and carriage
// return, which XML 1.0 cannot carry at all, become "?", and so do the C1
// controls U+0080 to U+009F. Every other character beyond ASCII becomes a
// numeric character reference ("&#225;" for an a with an acute accent), so
// that the documents hold ASCII only and read as written under the
// ISO-8859-1 their XML declaration names, or the default charset of an HTML
// page that names none.
my_string xml_escape(const my_string& text);

// The one way text taken from a project (a sample, group or structure name,
// a title, a haplotype identifier or definition, an allele name, a label, a
// comment) enters the result document: `out << project_text(name)` writes it
// escaped as xml_escape does, so that a name can neither break the XML
// document nor bring markup into the HTML page. With a width (or, without
// one, the stream's own field width, which it consumes as std::setw asks) the
// text is padded with the stream's fill character to that many characters as
// the reader sees them (its characters, unescaped), so that columns stay
// aligned; the padding goes after the text when the stream's adjustfield is
// left, else before it. Project files and the console take such text as it is.
class project_text {
  public:
    explicit project_text(const my_string& text, int width = 0) : text_(text.c_str()), width_(width) {}
    explicit project_text(const char* text, int width = 0) : text_(text ? text : ""), width_(width) {}

  private:
    friend std::ostream& operator<<(std::ostream& out, const project_text& t);

    // Borrowed: the wrapper lives only as long as the expression that writes it.
    const char* text_;
    int width_;
};

std::ostream& operator<<(std::ostream& out, const project_text& t);

// For the section writers that serve both a project file and the result
// document: the text as it is into a project file, through project_text into
// the document.
std::ostream& put_project_text(std::ostream& out, const my_string& text, bool document);
