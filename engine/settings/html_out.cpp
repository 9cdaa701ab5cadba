#include "html_out.h"

#include <ostream>

#include "../project/project.h"
#include "../run/qelestart.h"
#include "settings.h"
#include "xml.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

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

// The directory part of a path, through its last slash; empty without one.
my_string directory_of(const my_string& path) {
    my_string dir = path;
    int at = last_slash(dir);
    if (at < 0) return my_string("");
    dir.remove(at + 1, dir.length() - at - 1);
    return dir;
}

// A path as the pages name it: backslashes turned into slashes, then made fit
// for a URL (blanks as "%20").
my_string page_path(const my_string& path, bool relative) {
    my_string p = path;
    p.convert_to_html_slash();
    return url_path(p, relative);
}

// A path of the results folder as a page of that folder names it: its file
// name only, so that the folder can be moved or opened from anywhere.
my_string relative_page_path(const my_string& path) {
    my_string p = path;
    p.convert_to_html_slash();
    removePath(p);
    return url_path(p, true);
}

// The link of a tree entry to an anchor of the result document.
my_string anchor_link(const settings& s, const my_string& anchor_name) {
    my_string file = s.ResultFileName;
    file.rm_path();
    return url_path(file, true) + "#" + anchor_name;
}

void write_anchor(settings& s, const my_string& anchor_name) {
    if (!s.ResultFile) return;
    if (xmlOutput)
        *s.ResultFile << xml_anchor(anchor_name);
    else
        *s.ResultFile << html_anchor(anchor_name);
}

// The file name of the current project, as the page titles show it.
my_string project_file_name() {
    my_string name = settings::input_file;
    name.rm_path();
    return name;
}

void print_js_entry(settings& s, int level, const char* anchor, const char* title, bool folder) {
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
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

// The credit block of the frame page and of the tree page.
void write_credit_comment(std::ostream& out) {
    out << "\n<!--"
        << "\n     The navigation tree is drawn by ftiens4.js, the tree-menu script of"
        << "\n     Qelevand, from the navigation script written beside the results."
        << "\n-->";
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

my_string file_address(const my_string& path) {
    my_string address = path.length() > 0 && path[0] == '/' ? "file://" : "file:///";
    address += path;
    return address;
}

my_string url_path(const my_string& path, bool relative) {
    my_string out;
    for (int i = 0; i < path.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '\'' || c == '<' || c == '>' ||
                   c == '&' || c == '#' || c == '?' || c == '`' || (relative && c == ':')) {
            out += '%';
            append_hex(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

my_string js_string(const my_string& text) {
    my_string out;
    for (int i = 0; i < text.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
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
    my_string icon_path = page_path(icon_dir, false);
    out_ << "\nICONPATH = '" << js_string(file_address(icon_path))
         << "'    //change if the gif's folder is a subfolder, for example: 'images/'"
         << "\n\n";
    // The tree-menu script inserts titles as HTML: the title is escaped as
    // text, the italics around it are markup.
    out_ << "foldersTree = gFld(\"<i>" << js_string(xml_escape(title)) << "</i>\", \""
         << js_string(link.convert_blank_to_html_blank()) << "\")\n";
}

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

void print_js_doc_entry(settings& s, int level, const char* anchor, const char* title) {
    print_js_entry(s, level, anchor, title, false);
}

void print_js_aux_entry(settings& s, int level, const char* anchor, const char* title) {
    print_js_entry(s, level, anchor, title, true);
}

void print_js_qelevand_log_entry(settings& s) {
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
    my_string log = E.log_path;
    log.rm_path();
    TJSOut(script).doc(0, "Qelevand log file", url_path(log, true));
}

// ---------------------------------------------------------------------------
// File names

void removePath(my_string& path) {
    int at = last_slash(path);
    if (at > 0) path.remove(0, at + 1);
}

// Both names lie in the folder the run writes into.
my_string buildQelevandResultFileName(const my_string& project_path) {
    my_string name = project_path;
    name.rm_path();
    name.remove_extension();
    return results_folder_of(project_path) + name + "_main.htm";
}

my_string buildQelevandLogFileName(const my_string& project_path) {
    return results_folder_of(project_path) + "Qelevand_log.txt";
}

// ---------------------------------------------------------------------------
// Pages of the result

void Project::New_print_html_frames_output(bool) {
    settings& s = Settings;
    {
        output_file page(s.FramePageFileName.c_str(), output_mode::replace);
        my_string tree_source = relative_page_path(s.TreePageFileName);
        my_string result_source = relative_page_path(s.ResultFileName);
        page << "\n<html>"
             << "\n<!--Qelevand results frame file-->\n"
             << "\n<head>"
             << "\n<title> Qelevand Result Browser - " << xml_escape(project_file_name()) << "\n</title>"
             << "\n<script>"
             << "\nfunction op() { //This function is used with folders that do not open pages themselves. "
                "See online docs."
             << "\n}"
             << "\n</script>"
             << "\n</head>"
             << "\n";
        write_credit_comment(page);
        page << "\n"
             << "\n<FRAMESET cols=\"200,*\">"
             << "\n  <FRAME src=\"" << tree_source << "\" name=\"treeframe\">"
             << "\n  <FRAME SRC=\"" << result_source << "\" name=\"basefrm\">"
             << "\n</FRAMESET>"
             << "\n"
             << "\n"
             << "\n</html>" << std::endl;
    }
    output_file page(s.TreePageFileName.c_str(), output_mode::replace);
    my_string menu_script = page_path(s.TreeMenuScriptFileName, false);
    my_string detection_script = directory_of(menu_script) + "ua.js";
    my_string navigation_script = relative_page_path(s.TreeScriptFileName);
    write_credit_comment(page);
    page << "\n"
         << "\n<html>"
         << "\n"
         << "\n<head>"
         << "\n"
         << "\n<style>"
         << "\n   BODY {background-color: white}"
         << "\n   TD {font-size: 8pt;"
         << "\n       font-family: verdana,helvetica;"
         << "\n\t   text-decoration: none;}"
         << "\n   A  {text-decoration: none;"
         << "\n       color: black}"
         << "\n"
         << "\n    .specialClass {font-family:garamond; font-size:12pt;color:green;font-weight:bold;"
            "text-decoration:underline}"
         << "\n</style>"
         << "\n"
         << "\n"
         << "\n<!-- Code for browser detection -->"
         << "\n<script src=\"" << file_address(detection_script) << "\"></script>"
         << "\n"
         << "\n<!-- Infrastructure code for the tree -->"
         << "\n<script src=\"" << file_address(menu_script) << "\"></script>"
         << "\n"
         << "\n<!-- Execution of the code that actually builds the specific tree."
         << "\n     The variable foldersTree creates its structure with calls to"
         << "\n\t  gFld, insFld, and insDoc -->"
         << "\n<script src=\"" << navigation_script << "\"></script>"
         << "\n"
         << "\n</head>"
         << "\n"
         << "\n<body topmargin=16 marginheight=16>"
         << "\n"
         << "\n<!-- The credit line below names the tree-menu script; keep it on the page. -->"
         << "\n<div style=\"position:absolute; top:0; left:0;\"><a style=\"font-size:7pt; "
            "text-decoration:none; color:silver\" href=\""
         << file_address(menu_script) << "\" target=\"_blank\">Tree menu: Qelevand ftiens4.js</a></div>"
         << "\n"
         << "\n<!-- Build the browser's objects and display default view of the tree. -->"
         << "\n<script>initializeDocument()</script>"
         << "\n<noscript>"
         << "\nA tree for site navigation will open here if you enable JavaScript in your browser."
         << "\n</noscript>"
         << "\n"
         << "\n</html>"
         << "\n"
         << std::endl;
}

void Project::New_print_html_results_header(bool xml) {
    settings& s = Settings;
    if (!s.ResultFile) return;
    std::iostream& out = *s.ResultFile;
    if (xml) {
        my_string style = page_path(s.TreeStyleFileName, false);
        my_string reference = file_address(directory_of(style) + "QelevandStyleSheet.xsl");
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
            << "\n<?xml-stylesheet type=\"text/xsl\" href=\"" << reference << "\"?>"
            << "\n<!--Qelevand results file-->\n"
            << "\n"
            << QelXmlTags::rootTag.write() << "\n"
            << QelXmlTags::dataTag.write() << std::endl;
    } else {
        out << "\n<html>"
            << "\n<!--Qelevand results file-->\n"
            << "\n<head>"
            << "\n<style>"
            << "\nBODY {background-color: white; font-size: 8pt; font-family: Courier New}"
            << "\n</style>"
            << "\n</head>\n"
            << "\n<body bgcolor=white>\n"
            << "\n<PRE>" << std::endl;
    }
}

void Project::New_print_html_results_footer(bool, bool xml) {
    settings& s = Settings;
    if (!s.ResultFile) return;
    std::iostream& out = *s.ResultFile;
    if (xml)
        out << "\n" << QelXmlTags::dataTag.end() << "\n" << QelXmlTags::rootTag.end() << std::endl;
    else
        out << "\n</body>"
            << "\n</PRE>"
            << "\n</html>\n"
            << std::endl;
}

void Project::New_print_js_header(bool) {}

void Project::print_js_header() {}

void Project::print_html_frames_output() {
    settings& s = Settings;
    {
        output_file page(s.FramePageFileName.c_str(), output_mode::replace);
        page << "\n<HTML>"
             << "\n<!--Qelevand results frame file-->\n"
             << "\n<head>"
             << "\n <title> Qelevand Result Browser - " << xml_escape(project_file_name()) << "\n </title>"
             << "\n<style>"
             << "\nbody    { background : white; color : black; margin: 0 }"
             << "\n</style>"
             << "\n</head>"
             << "\n<FRAMESET cols=\"250,*\">"
             << "\n  <FRAME src=\"" << file_address(page_path(s.TreePageFileName, false))
             << "\" name=\"treeframe\" >"
             << "\n  <FRAME src=\"" << file_address(page_path(s.ResultFileName, false))
             << "\" name=\"basefrm\">"
             << "\n</FRAMESET>\n"
             << "\n</HTML>\n"
             << std::endl;
    }
    output_file page(s.TreePageFileName.c_str(), output_mode::replace);
    page << "\n<HTML>"
         << "\n<head>"
         << "\n<style>"
         << "\nbody    { background : white; color : black; margin: 10 }"
         << "\n</style>"
         << "\n<link rel=\"stylesheet\" href=\"" << file_address(page_path(s.TreeStyleFileName, false))
         << "\">"
         << "\n<script src=\"" << file_address(page_path(s.TreeMenuScriptFileName, false)) << "\"></script>"
         << "\n<script src=\"" << file_address(page_path(s.TreeScriptFileName, false)) << "\"></script>"
         << "\n<script>"
         << "\ninitializeDocument()"
         << "\n</script>"
         << "\n\n</head>"
         << "\n<body>"
         << "\n</body>"
         << "\n</HTML>\n"
         << std::endl;
}

void Project::print_html_results_header() {
    settings& s = Settings;
    if (!s.ResultFile) return;
    *s.ResultFile << "\n<html>"
                  << "\n<!--Qelevand results file-->\n"
                  << "\n<head>"
                  << "\n</head>"
                  << "\n<style>"
                  << "\nbody    { background : white; color : black; margin: 10 }"
                  << "\n</style>"
                  << "\n<PRE>" << std::endl;
}

void Project::print_html_results_footer() {
    settings& s = Settings;
    if (!s.ResultFile) return;
    *s.ResultFile << "\n</PRE>"
                  << "\n</HTML>\n"
                  << std::endl;
}
