#include "xml.h"

#include <ostream>

#include "settings.h"

// Built in this order before the program's entry.
TXmlTag QelXmlTags::rootTag("Qelevand");
TXmlTag QelXmlTags::refTag("reference");
TXmlTag QelXmlTags::dataTag("data");
TXmlTag QelXmlTags::headerTag("header");
my_string TXmlTag::time("not set yet");

namespace {
// What a character becomes in XML and HTML text; null for a character that
// stays as it is.
const char* escaped_form(unsigned char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    case '\t':
    case '\n':
    case '\r':
        return nullptr;
    default:
        return c < 0x20 ? "?" : nullptr;
    }
}

void put_fill(std::ostream& out, int n) {
    for (int k = 0; k < n; ++k)
        out.put(out.fill());
}
} // namespace

my_string xml_escape(const my_string& text) {
    my_string out;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text[i];
        if (const char* form = escaped_form(static_cast<unsigned char>(c)))
            out += form;
        else
            out += c;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const project_text& t) {
    const std::streamsize field = out.width(0);
    const int width = t.width_ > 0 ? t.width_ : static_cast<int>(field);
    int length = 0;
    while (t.text_[length])
        ++length;
    const int pad = width > length ? width - length : 0;
    const bool left = (out.flags() & std::ios::adjustfield) == std::ios::left;
    if (!left) put_fill(out, pad);
    // Runs of plain characters are written whole, each escaped one by itself.
    int start = 0;
    for (int i = 0; i < length; ++i) {
        const char* form = escaped_form(static_cast<unsigned char>(t.text_[i]));
        if (!form) continue;
        out.write(t.text_ + start, i - start);
        out << form;
        start = i + 1;
    }
    out.write(t.text_ + start, length - start);
    if (left) put_fill(out, pad);
    return out;
}

std::ostream& put_project_text(std::ostream& out, const my_string& text, bool document) {
    if (document) return out << project_text(text);
    return out << text;
}

namespace {
// An attribute value on one line: line ends inside it are kept as character
// references, so that the opening tag stays whole.
my_string attribute_text(const my_string& value) {
    my_string escaped = xml_escape(value);
    my_string out;
    for (int i = 0; i < escaped.length(); ++i) {
        if (escaped[i] == '\n')
            out += "&#10;";
        else if (escaped[i] == '\r')
            out += "&#13;";
        else if (escaped[i] == '\t')
            out += "&#9;";
        else
            out += escaped[i];
    }
    return out;
}
} // namespace

TXmlTag::TXmlTag(const char* element_name) : name(element_name) {}

TXmlTag::~TXmlTag() = default;

my_string TXmlTag::open() {
    my_string text = "</data> <";
    text += name;
    if (!attribute_name.is_null() && !attribute_value.is_null()) {
        text += " ";
        text += attribute_name;
        text += "=\"";
        text += attribute_text(attribute_value);
        text += "\"";
    }
    text += " time=\"";
    text += attribute_text(time);
    text += "\">\n";
    return text;
}

my_string TXmlTag::write() {
    return my_string("<") + name + ">\n";
}

my_string TXmlTag::close() {
    return my_string("</") + name + "> <data>\n";
}

my_string TXmlTag::end() {
    return my_string("</") + name + ">\n";
}

std::ostream& operator<<(std::ostream& out, const THeader& header) {
    // The same text in HTML and XML results: in an HTML result the data and
    // header tags are unknown elements that the browser ignores.
    out << "\n"
        << QelXmlTags::dataTag.end() << "\n<header>\n"
        << xml_escape(header.text) << "\n</header>"
        << "\n"
        << QelXmlTags::dataTag.write() << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const xml_anchor& anchor) {
    out << QelXmlTags::dataTag.end() << "\n"
        << " <A NAME=\"" << xml_escape(anchor.name) << "\"></A> "
        << "\n"
        << QelXmlTags::dataTag.write() << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const html_anchor& anchor) {
    out << "<A NAME=\"" << xml_escape(anchor.name) << "\"></A>\n";
    return out;
}
