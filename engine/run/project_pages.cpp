// The pages of a project's result: the frame page and the tree page of the
// results folder, and the head and tail of the result document.
#include <ostream>

#include "../foundation/platform.h"
#include "../project/project.h"
#include "../settings/html_out.h"
#include "../settings/xml.h"
#include "document_end.h"

namespace {
// The file name of the current project, as the page titles show it.
my_string project_file_name() {
    // Works on a copy because rm_path changes the string it is called on, while
    // settings::input_file must keep the full path that the run goes on using.
    my_string name = settings::input_file;
    name.rm_path();
    return name;
}
} // namespace

// Both pages are opened in replace mode, so each call writes them afresh, even when the run
// appends to an existing result document. The page and script names in Settings must be set before
// the call; ProjectRun::open_pages_and_banner derives them from the result path, so demo.htm gives
// demo_main.htm, demo_tree.htm and demo.js. The bool argument has no effect.
void Project::New_print_html_frames_output(bool) {
    settings& s = Settings;
    {
        // The inner block ends the life of this stream, and so finishes the frame page, before the
        // tree page is opened below under the same variable name.
        output_file page(s.FramePageFileName.c_str(), output_mode::replace);
        my_string tree_source = relative_page_path(s.TreePageFileName);
        my_string result_source = relative_page_path(s.ResultFileName);
        // The project name comes from the user's file system and may hold characters such as & or
        // <, so it is escaped before it goes into the markup.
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
        // The tree takes a fixed 200 pixels and the result document the rest: about 800 in a
        // window 1000 wide. A link opens in the right-hand pane by naming basefrm as its target,
        // so renaming a frame breaks the links that use its name.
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
    // The tree-menu files lie in the results folder beside the page (the run
    // copies them there), the browser-detection script beside the menu script.
    my_string menu_script = relative_page_path(s.TreeMenuScriptFileName);
    // Unlike the other two scripts, this one has no field in Settings. The literal must stay equal
    // to the entry in tree_page_resources, which is what gets the file copied into the results
    // folder.
    my_string detection_script = relative_page_path("ua.js");
    my_string navigation_script = relative_page_path(s.TreeScriptFileName);
    write_credit_comment(page);
    // The order of the script elements matters, as the browser runs them in page order: the
    // navigation script calls functions that must already be loaded, and initializeDocument() in
    // the body needs the finished tree.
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
         << "\n<script src=\"" << detection_script << "\"></script>"
         << "\n"
         << "\n<!-- Infrastructure code for the tree -->"
         << "\n<script src=\"" << menu_script << "\"></script>"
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
         << menu_script << "\" target=\"_blank\">Tree menu: Qelevand ftiens4.js</a></div>"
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

// Leaves its last elements open for the run to write into; New_print_html_results_footer closes
// them and must get the same xml value. The run calls this only for a new document. An appended
// XML run writes just another data tag, so two runs give one root element holding two data
// elements in sequence.
void Project::New_print_html_results_header(bool xml) {
    settings& s = Settings;
    if (!s.ResultFile) return;
    std::iostream& out = *s.ResultFile;
    if (xml) {
        // The XSL style sheet lies in the results folder beside the document,
        // as the tree's style sheet does (the run copies both there).
        my_string reference = relative_page_path("QelevandStyleSheet.xsl");
        // The XML declaration has to be the very first thing in the document, which is why this
        // text, unlike the HTML head, does not begin with a newline. The declared encoding also
        // binds everything written later: a parser reads all the bytes as ISO-8859-1.
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
            << "\n<?xml-stylesheet type=\"text/xsl\" href=\"" << reference << "\"?>"
            << "\n<!--Qelevand results file-->\n"
            << "\n"
            << QelXmlTags::rootTag.write() << "\n"
            << QelXmlTags::dataTag.write() << std::endl;
    } else {
        // The PRE element stays open so that the tabs, line breaks and ruled banners of the
        // plain-text results show as written. An appended run opens only a new PRE.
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

// Must run while the document is still open: both ProjectRun::fail and ProjectRun::end_of_run call
// it just before closing the stream, then set ResultFile to null. The first argument has no
// effect.
void Project::New_print_html_results_footer(bool, bool xml) {
    settings& s = Settings;
    if (!s.ResultFile) return;
    std::iostream& out = *s.ResultFile;
    // Tags close in the reverse of the header's order, data before root. A later appended run cuts
    // the document at the closing root tag, so this run's data element stays complete.
    if (xml)
        out << "\n" << QelXmlTags::dataTag.end() << "\n" << QelXmlTags::rootTag.end() << std::endl;
    else
        out << html_document_end << std::endl;
}

void Project::New_print_js_header(bool) {}

void Project::print_js_header() {}

// Writes to the same two paths as New_print_html_frames_output, also in replace mode, so the later
// call decides what is on disk. This form gives the tree 250 pixels, links its style sheet from
// the page itself and loads no browser-detection script.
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
             << "\n  <FRAME src=\"" << relative_page_path(s.TreePageFileName) << "\" name=\"treeframe\" >"
             << "\n  <FRAME src=\"" << relative_page_path(s.ResultFileName) << "\" name=\"basefrm\">"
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
         << "\n<link rel=\"stylesheet\" href=\"" << relative_page_path(s.TreeStyleFileName) << "\">"
         << "\n<script src=\"" << relative_page_path(s.TreeMenuScriptFileName) << "\"></script>"
         << "\n<script src=\"" << relative_page_path(s.TreeScriptFileName) << "\"></script>"
         << "\n<script>"
         << "\ninitializeDocument()"
         << "\n</script>"
         << "\n\n</head>"
         << "\n<body>"
         << "\n</body>"
         << "\n</HTML>\n"
         << std::endl;
}

// Writes HTML whatever the output format and leaves PRE open for print_html_results_footer. It
// opens no body element, so its footer closes none; keep these two together rather than mixing
// them with the New_ pair.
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
