#include "xml.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "glbobj.h"
#include "settings.h"

// Built in this order before the program's entry.
TXmlTag QelXmlTags::rootTag("Qelevand");
TXmlTag QelXmlTags::refTag("reference");
TXmlTag QelXmlTags::dataTag("data");
TXmlTag QelXmlTags::headerTag("header");
my_string TXmlTag::time("not set yet");

namespace {
// Windows-1252 at 0x80 to 0x9F; the five bytes it leaves undefined keep
// their ISO-8859-1 code points (C1 controls), as browsers read them.
constexpr char32_t windows_1252_c1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool continues(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// A numeric character reference, long enough for any code point.
using reference_text = char[16];

// What a character becomes in XML and HTML text; null for a character that
// stays as it is.
const char* escaped_form(char32_t c, reference_text& reference) {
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
        break;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) return "?";
    if (c < 0x80) return nullptr;
    std::snprintf(reference, sizeof reference, "&#%lu;", static_cast<unsigned long>(c));
    return reference;
}

// Hands the runs of a text that stay as they are to plain(begin, bytes) and
// the escaped form of every other character to escaped(form).
template <class Plain, class Escaped>
void escape_text(const char* text, int length, Plain plain, Escaped escaped) {
    reference_text reference;
    int start = 0;
    for (int i = 0; i < length;) {
        const text_character c = character_at(text, length, i);
        if (const char* form = escaped_form(c.code, reference)) {
            plain(text + start, i - start);
            escaped(form);
            start = i + c.bytes;
        }
        i += c.bytes;
    }
    plain(text + start, length - start);
}

void put_fill(std::ostream& out, int n) {
    for (int k = 0; k < n; ++k)
        out.put(out.fill());
}
} // namespace

text_character character_at(const char* text, int length, int at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text) + at;
    const unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1};
    // The sequence's length and the range of its second byte, which rules out
    // overlong forms, surrogates and code points beyond U+10FFFF.
    int n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    bool valid = n > 0 && length - at >= n && p[1] >= low && p[1] <= high;
    for (int k = 2; valid && k < n; ++k)
        valid = continues(p[k]);
    if (!valid) return {lead < 0xA0 ? windows_1252_c1[lead - 0x80] : lead, 1};
    char32_t code = lead & (0x7F >> n);
    for (int k = 1; k < n; ++k)
        code = code << 6 | (p[k] & 0x3F);
    return {code, n};
}

int character_count(const char* text, int length) {
    int count = 0;
    for (int i = 0; i < length; i += character_at(text, length, i).bytes)
        ++count;
    return count;
}

my_string xml_escape(const my_string& text) {
    my_string out;
    escape_text(
        text.c_str(), text.length(), [&out](const char* run, int bytes) { out.append(run, bytes); },
        [&out](const char* form) { out += form; });
    return out;
}

std::ostream& operator<<(std::ostream& out, const project_text& t) {
    const std::streamsize field = out.width(0);
    const int width = t.width_ > 0 ? t.width_ : static_cast<int>(field);
    const int length = static_cast<int>(std::strlen(t.text_));
    const int characters = character_count(t.text_, length);
    const int pad = width > characters ? width - characters : 0;
    const bool left = (out.flags() & std::ios::adjustfield) == std::ios::left;
    if (!left) put_fill(out, pad);
    escape_text(
        t.text_, length, [&out](const char* run, int bytes) { out.write(run, bytes); },
        [&out](const char* form) { out << form; });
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

document_element::document_element(std::ostream& out, TXmlTag& tag, const char* after_open,
                                   const char* after_close)
    : out_(out) {
    open(tag, after_open, after_close);
}

document_element::document_element(std::ostream& out, const char* element_name, const char* after_open,
                                   const char* after_close)
    : out_(out) {
    TXmlTag tag(element_name);
    open(tag, after_open, after_close);
}

void document_element::open(TXmlTag& tag, const char* after_open, const char* after_close) {
    if (!xmlOutput) return;
    out_ << tag.open() << after_open;
    closing_ = tag.close() + after_close;
}

document_element::~document_element() {
    close();
}

void document_element::close() {
    if (closing_.is_null()) return;
    out_ << closing_;
    closing_ = my_string();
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
