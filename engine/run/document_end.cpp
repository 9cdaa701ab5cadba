#include "document_end.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../foundation/platform.h"
#include "../settings/settings.h"
#include "../settings/xml.h"

const char* const html_document_end = "\n</body>\n</PRE>\n</html>\n";

std::int64_t closing_root_tag(const my_string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in.is_open()) return -1;
    in.seekg(0, std::ios::end);
    const std::int64_t size = in.tellg();
    const std::int64_t tail = size < 4096 ? size : 4096;
    in.seekg(size - tail);
    std::string text(static_cast<std::size_t>(tail), '\0');
    in.read(text.data(), tail);
    const std::string tag = std::string("</") + QelXmlTags::rootTag.name.c_str() + ">";
    const std::size_t at = text.rfind(tag);
    if (at == std::string::npos) return -1;
    // Only blanks and line ends may follow the tag.
    if (text.find_first_not_of(" \t\r\n", at + tag.size()) != std::string::npos) return -1;
    return size - tail + static_cast<std::int64_t>(at);
}

namespace {

// What a scan of an XML document found: the elements left open in their
// order, and the length of the document up to the end of its last whole
// piece (text, tag, comment, processing instruction, character reference).
struct XmlScan {
    std::vector<std::string> open;
    std::int64_t whole_length = 0;
    bool element_seen = false;
    bool text_outside = false;
    bool nests = true;
};

// The name of the tag `markup` ("<name ...>" or "</name>"), from `from` on.
std::string tag_name(const std::string& markup, std::size_t from) {
    const std::size_t end = markup.find_first_of(" \t\r\n/>", from);
    return markup.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Whether the markup in progress is whole with its last character, a '>'.
bool markup_ends(const std::string& m, char quote) {
    if (m.starts_with("<!--")) return m.size() >= 7 && m.ends_with("-->");
    if (m.starts_with("<![CDATA[")) return m.ends_with("]]>");
    if (m.starts_with("<?")) return m.size() >= 4 && m.ends_with("?>");
    if (m.starts_with("<!")) return true;
    return quote == 0;
}

void take_markup(XmlScan& r, const std::string& m) {
    if (m.starts_with("</")) {
        if (r.open.empty() || r.open.back() != tag_name(m, 2))
            r.nests = false;
        else
            r.open.pop_back();
    } else if (!m.starts_with("<!") && !m.starts_with("<?")) {
        r.element_seen = true;
        if (!m.ends_with("/>")) r.open.push_back(tag_name(m, 1));
    }
}

// A streaming scan: a document of any size is read once, in blocks.
XmlScan scan_xml(std::istream& in) {
    XmlScan r;
    std::string markup;
    bool in_markup = false, in_reference = false;
    char quote = 0;
    std::int64_t at = 0;
    std::vector<char> block(1 << 16);
    while (r.nests && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize n = in.gcount();
        for (std::streamsize k = 0; k < n && r.nests; ++k, ++at) {
            const char c = block[static_cast<std::size_t>(k)];
            if (in_markup) {
                markup += c;
                const bool tag = markup.size() > 1 && markup[1] != '!' && markup[1] != '?';
                if (tag && quote == 0 && (c == '"' || c == '\'')) {
                    quote = c;
                } else if (tag && c == quote) {
                    quote = 0;
                } else if (c == '>' && markup_ends(markup, quote)) {
                    take_markup(r, markup);
                    in_markup = false;
                    r.whole_length = at + 1;
                }
            } else if (in_reference) {
                // A reference ends at its ';'; a '&' that starts none is text.
                if (c == ';' || !(std::isalnum(static_cast<unsigned char>(c)) || c == '#')) {
                    in_reference = false;
                    r.whole_length = at + 1;
                }
            } else if (c == '<') {
                in_markup = true;
                markup.assign(1, c);
                quote = 0;
            } else if (c == '&') {
                in_reference = true;
            } else {
                r.whole_length = at + 1;
                if (r.open.empty() && !std::isspace(static_cast<unsigned char>(c))) r.text_outside = true;
            }
        }
    }
    return r;
}

// Cuts the document at `length` and writes `end` after it.
bool end_document(const my_string& path, std::int64_t length, const std::string& end) {
    output_file file;
    if (!file.open(path.c_str(), output_mode::append) || !file.truncate(length)) return false;
    file << end;
    return file.close();
}

// A whole document is known by its tail; only a cut one is read through.
DocumentEnd close_xml(const my_string& path) {
    if (closing_root_tag(path) >= 0) return DocumentEnd::whole;
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in.is_open()) return DocumentEnd::unknown;
    const XmlScan r = scan_xml(in);
    in.close();
    if (!r.nests || r.text_outside) return DocumentEnd::unknown;
    if (r.open.empty()) return r.element_seen ? DocumentEnd::whole : DocumentEnd::empty;
    std::string end = settings::stop_marker;
    for (auto name = r.open.rbegin(); name != r.open.rend(); ++name)
        end += "</" + *name + ">\n";
    return end_document(path, r.whole_length, end) ? DocumentEnd::closed : DocumentEnd::unknown;
}

// An HTML document is whole when it ends with its closing tag; only its
// tail is read.
DocumentEnd close_html(const my_string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in.is_open()) return DocumentEnd::unknown;
    in.seekg(0, std::ios::end);
    const std::int64_t size = in.tellg();
    const std::int64_t tail_start = size > 65536 ? size - 65536 : 0;
    in.seekg(tail_start);
    std::string tail(static_cast<std::size_t>(size - tail_start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (in.gcount() != static_cast<std::streamsize>(tail.size())) return DocumentEnd::unknown;
    in.close();
    const std::size_t last = tail.find_last_not_of(" \t\r\n");
    if (last == std::string::npos) return tail_start == 0 ? DocumentEnd::empty : DocumentEnd::unknown;
    std::string ending = tail.substr(0, last + 1);
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending.ends_with("</html>")) return DocumentEnd::whole;
    // A tag, or a character reference, that the cut left unfinished goes.
    std::size_t cut = tail.size();
    const std::size_t lt = tail.rfind('<'), gt = tail.rfind('>');
    if (lt != std::string::npos && (gt == std::string::npos || lt > gt)) cut = lt;
    const std::size_t amp = tail.rfind('&', cut == 0 ? 0 : cut - 1);
    if (amp != std::string::npos && amp < cut) {
        bool unfinished = true;
        for (std::size_t k = amp + 1; k < cut && unfinished; ++k)
            unfinished = std::isalnum(static_cast<unsigned char>(tail[k])) || tail[k] == '#';
        if (unfinished) cut = amp;
    }
    std::string end = settings::stop_marker;
    end += html_document_end;
    end += '\n';
    return end_document(path, tail_start + static_cast<std::int64_t>(cut), end) ? DocumentEnd::closed
                                                                                : DocumentEnd::unknown;
}

} // namespace

DocumentEnd close_cut_document(const my_string& path) {
    if (!platform_is_regular_file(path.c_str())) return DocumentEnd::unknown;
    const std::string name = path.c_str();
    return name.ends_with(".xml") ? close_xml(path) : close_html(path);
}

int close_cut_documents_of(const my_string& project_path) {
    my_string base = results_folder_of(project_path);
    my_string name = project_path;
    name.rm_path();
    name.remove_extension();
    base += name;
    int closed = 0;
    for (const char* extension : {".xml", ".htm"}) {
        const my_string document = base + extension;
        if (platform_is_regular_file(document.c_str()) && close_cut_document(document) == DocumentEnd::closed)
            ++closed;
    }
    return closed;
}
