/*
 * Turns entries of the result tree into lines of JavaScript, and makes the paths and texts those
 * lines need. An entry starts in print_js_entry, which builds one anchor name, writes the anchor
 * into the result document and appends to the script a line linking to it. TJSOut only emits text:
 * the folder variables it names exist when the browser runs the script, so the root line must come
 * before any entry, and a folder before its contents. The script file is opened in append mode for
 * each piece, so call order is tree order.
 */
#include "html_out.h"

#include <ostream>

#include "glbobj.h"
#include "settings.h"
#include "xml.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

// Takes an unsigned char because a negative char would shift to a negative index. The slash, 0x2F,
// gives "2F".
void append_hex(my_string& out, unsigned char c) {
    out += hex_digits[c >> 4];
    out += hex_digits[c & 15];
}

// Position of the last "/" of a path, -1 without one (my_string::find_last_of
// answers the length when the character is missing).
int last_slash(const my_string& path) {
    int at = path.find_last_of('/');
    return at < path.length() ? at : -1;
}

// The link of a tree entry to an anchor of the result document.
my_string anchor_link(const settings& s, const my_string& anchor_name) {
    my_string file = s.ResultFileName;
    file.rm_path();
    // The "#" is joined on after the encoding, since url_path would turn it into "%23".
    return url_path(file, true) + "#" + anchor_name;
}

void write_anchor(settings& s, const my_string& anchor_name) {
    // With no result document open the anchor is skipped, but print_js_entry still adds its tree
    // entry.
    if (!s.ResultFile) return;
    if (xmlOutput)
        *s.ResultFile << xml_anchor(anchor_name);
    else
        *s.ResultFile << html_anchor(anchor_name);
}

void print_js_entry(settings& s, int level, const char* anchor, const char* title, bool folder) {
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
    // The one name serves both the anchor and the link, so they cannot drift apart. A null anchor
    // leaves the bare time stamp as the name.
    my_string anchor_name = anchor_time_stamp(s.RunTimeStamp) + (anchor ? anchor : "");
    write_anchor(s, anchor_name);
    TJSOut js(script);
    my_string link = anchor_link(s, anchor_name);
    my_string title_text = title ? title : "";
    if (folder)
        js.aux(level, title_text, link);
    else
        js.doc(level, title_text, link);
}

} // namespace

// ---------------------------------------------------------------------------
// Text conversions

my_string anchor_time_stamp(const my_string& run_time_stamp) {
    my_string stamp = run_time_stamp;
    stamp.remove_blanks();
    stamp.convert_to_underline();
    return stamp;
}

// Encode a path once only: "%" is itself encoded, so a second pass would turn "%20" into "%2520".
// Slashes pass through as separators, and so do backslashes, which page_path converts beforehand.
my_string url_path(const my_string& path, bool relative) {
    my_string out;
    for (int i = 0; i < path.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c < 0x20 || c >= 0x7F || c == '%' || c == '"' || c == '\'' || c == '<' || c == '>' ||
                   c == '&' || c == '#' || c == '?' || c == '`' || (relative && c == ':')) {
            out += '%';
            append_hex(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {
// A character beyond ASCII as JavaScript escapes it: \uXXXX, a surrogate pair
// beyond U+FFFF.
void append_js_unicode(my_string& out, char32_t code) {
    auto unit = [&out](unsigned u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex_digits[(u >> shift) & 15];
    };
    if (code < 0x10000) {
        unit(code);
    } else {
        code -= 0x10000;
        unit(0xD800 + (code >> 10));
        unit(0xDC00 + (code & 0x3FF));
    }
}
} // namespace

my_string js_string(const my_string& text) {
    my_string out;
    for (int i = 0; i < text.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The script is read in the charset of the page that loads it,
            // which names none: characters beyond ASCII go in as escapes.
            const text_character u = character_at(text.c_str(), text.length(), i);
            append_js_unicode(out, u.code);
            // The loop's own ++i passes the last byte, so a character of two bytes adds 1 here.
            i += u.bytes - 1;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        // Both kinds of quote are escaped because foldersTree puts ICONPATH in single quotes and
        // the titles and links in double quotes.
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
        case '>':
            // Keeps "</script>" and "<!--" out of the script text.
            out += "\\x";
            append_hex(out, c);
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                append_hex(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Navigation script

void TJSOut::foldersTree(const my_string& icon_dir, const my_string& /*unused*/, const my_string& title,
                         const my_string& link) {
    out_ << "\nUSETEXTLINKS = 1"
         << "\nSTARTALLOPEN = 0"
         << "\nWRAPTEXT = 1"
         << "\nPRESERVESTATE = 0"
         << "\nHIGHLIGHT = 1";
    // The menu script loads nothing from an empty ICONPATH: the tree page's
    // own folder is "./".
    const my_string icon_path = icon_dir.length() > 0 ? page_path(icon_dir, true) : my_string("./");
    out_ << "\nICONPATH = '" << js_string(icon_path)
         << "'    //change if the gif's folder is a subfolder, for example: 'images/'"
         << "\n\n";
    // The tree-menu script inserts titles as HTML: the title is escaped as
    // text, the italics around it are markup.
    out_ << "foldersTree = gFld(\"<i>" << js_string(xml_escape(title)) << "</i>\", \""
         << js_string(link.convert_blank_to_html_blank()) << "\")\n";
}

// The parent is one level up: level 2 writes "aux2 = insFld(aux1, ...". The title is escaped for
// HTML first and for JavaScript second, because the browser undoes the string literal before it
// reads the HTML.
void TJSOut::aux(int level, const my_string& title, const my_string& link) {
    for (int i = 0; i < level; ++i)
        out_ << '\t';
    out_ << "aux" << level << " = insFld(";
    if (level == 1)
        out_ << "foldersTree";
    else
        out_ << "aux" << level - 1;
    out_ << ", gFld(\"" << js_string(xml_escape(title)) << "\", \""
         << js_string(link.convert_blank_to_html_blank()) << "\"))\n";
}

// Here level names the containing folder itself, unlike in aux: level 2 puts the document into
// aux2.
void TJSOut::doc(int level, const my_string& title, const my_string& link) {
    for (int i = 0; i < level; ++i)
        out_ << '\t';
    out_ << "insDoc(";
    if (level == 0)
        out_ << "foldersTree";
    else
        out_ << "aux" << level;
    out_ << ", gLnk(\"R\", \"" << js_string(xml_escape(title)) << "\", \""
         << js_string(link.convert_blank_to_html_blank()) << "\"))\n";
}

// Needs an aux<level> written earlier. There is one kept variable for each depth, so a second keep
// at the same depth before give_back replaces the first.
void TJSOut::keep(int level) {
    for (int i = 0; i < level; ++i)
        out_ << '\t';
    out_ << "var kept" << level << " = aux" << level << "\n";
}

void TJSOut::give_back(int level) {
    for (int i = 0; i < level; ++i)
        out_ << '\t';
    out_ << "aux" << level << " = kept" << level << "\n";
}

void print_js_doc_entry(settings& s, int level, const char* anchor, const char* title) {
    print_js_entry(s, level, anchor, title, false);
}

void print_js_aux_entry(settings& s, int level, const char* anchor, const char* title) {
    print_js_entry(s, level, anchor, title, true);
}

void print_js_side_folder(settings& s, int level, const char* folder_anchor, const char* folder_title,
                          const char* document_anchor, const char* document_title) {
    {
        // The inner block ends this output_file before print_js_entry opens the same script, so
        // that the lines land in order.
        output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
        TJSOut(script).keep(level);
    }
    print_js_entry(s, level, folder_anchor, folder_title, true);
    // Same level as the folder just written, because doc names the folder it goes into.
    print_js_entry(s, level, document_anchor, document_title, false);
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
    TJSOut(script).give_back(level);
}

void print_js_qelevand_log_entry(settings& s) {
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
    // The link is the bare file name, which the browser resolves against the folder of the page.
    my_string log = E.log_path;
    log.rm_path();
    TJSOut(script).doc(0, "Qelevand log file", url_path(log, true));
}

// ---------------------------------------------------------------------------
// File names

void removePath(my_string& path) {
    int at = last_slash(path);
    // "res/a.htm" has its slash at 3, so four characters go and "a.htm" stays. "/a.htm" is left
    // whole.
    if (at > 0) path.remove(0, at + 1);
}

// Both names lie in the folder the run writes into.
my_string buildQelevandResultFileName(const my_string& project_path) {
    // "data/run.v2.qep" becomes "run.v2", and the result is "data/run.v2.res/run.v2_main.htm".
    // settings::buildFilenamesFromCurrentProjectName composes FramePageFileName with the same
    // ending, so change both together.
    my_string name = project_path;
    name.rm_path();
    name.remove_extension();
    return results_folder_of(project_path) + name + "_main.htm";
}

my_string buildQelevandLogFileName(const my_string& project_path) {
    return results_folder_of(project_path) + "Qelevand_log.txt";
}

// ---------------------------------------------------------------------------
// Paths and blocks of the result pages

my_string path_directory(const my_string& path) {
    my_string dir = path;
    int at = last_slash(dir);
    if (at < 0) return my_string("");
    // For "res/a.htm" this removes 5 characters from position 4, leaving "res/". A slash at
    // position 0 counts here, unlike in removePath: "/a.htm" gives "/".
    dir.remove(at + 1, dir.length() - at - 1);
    return dir;
}

my_string page_path(const my_string& path, bool relative) {
    my_string p = path;
    p.convert_to_html_slash();
    return url_path(p, relative);
}

my_string relative_page_path(const my_string& path) {
    my_string p = path;
    // Must precede removePath, which looks for "/" only: "res\a.htm" would otherwise keep its
    // folder.
    p.convert_to_html_slash();
    removePath(p);
    return url_path(p, true);
}

// The text must stay free of "--", which HTML comments reserve for their end.
void write_credit_comment(std::ostream& out) {
    out << "\n<!--"
        << "\n     The navigation tree is drawn by ftiens4.js, the tree-menu script of"
        << "\n     Qelevand, from the navigation script written beside the results."
        << "\n-->";
}
