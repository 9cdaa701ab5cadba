/*
 * Checks what a run writes for a browser: the navigation script, the frame and tree pages, the
 * head and tail of the result document, and the names of the result files. Most tests build a
 * Results, which points the settings at a folder and catches the document in a string stream. A
 * navigation entry goes two ways: its line is added to the script on disk and its anchor to the
 * document, and the link in the first must match the name in the second. xmlOutput is global, so
 * tests whose anchors depend on it set it themselves. The last test feeds a written script to the
 * tree menu in Node.js.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "project/project.h"
#include "run/qelestart.h"
#include "settings/html_out.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

// The prefix is this stamp as it appears in anchors, with slashes and colons turned into
// underscores; the two must be changed together.
const char* const stamp = "12/12/26at14:33:38";
const char* const prefix = "12_12_26at14_33_38";

// A results folder whose path holds a blank, as a run names its files.
struct Results {
    // The settings reference is bound to the member declared before it, so project has to stay
    // first. A copy of a Results would still refer to the project of the source.
    Project project;
    settings& s = project.Settings;
    std::stringstream document;
    // Ends with a slash, since file names are appended to it directly; the blank must show up as
    // %20 in each link but stay as it is in the paths on disk.
    std::string dir = working_dir() + "my data.res/";

    // The run copies the files the pages load into the results folder.
    explicit Results(const std::string& resource_dir = "") {
        // The folder has to exist before the script or a page is opened, as opening a file for
        // writing does not create folders. Without a resource folder the results folder takes its
        // place.
        std::filesystem::create_directories(dir);
        const std::string resources = resource_dir.empty() ? dir : resource_dir;
        // A static member, shared by all projects: the Results built last decides the name that
        // the pages show in their title.
        settings::input_file = (dir + "my data.qep").c_str();
        s.ResultFileName = (dir + "my data.htm").c_str();
        s.TreePageFileName = (dir + "my data_tree.htm").c_str();
        s.TreeScriptFileName = (dir + "my data.js").c_str();
        s.FramePageFileName = (dir + "my data_main.htm").c_str();
        // Neither the results folder nor anywhere below it, so that a page which still mentions
        // the program folder is noticed.
        s.ProgramDirectory = "/opt/qel prog/";
        s.TreeStyleFileName = (resources + "ftie4style.css").c_str();
        s.TreeMenuScriptFileName = (resources + "ftiens4.js").c_str();
        s.RunTimeStamp = stamp;
        s.ResultFile = &document;
    }
    // The head of the navigation script, as a run starts a new document.
    void start_script(const char* title = "QELEVAND RESULTS (my data.qep)") {
        // Truncates the script, while later entries append to it. The stream is closed when this
        // method returns, so the head is on disk before the first entry is added. It also has to
        // come first because it defines foldersTree, which the entries refer to.
        std::ofstream script(s.TreeScriptFileName.c_str(), std::ios::trunc);
        TJSOut(script).foldersTree("", "", title, "");
    }
    // Reads the name set by the constructor, even if a test has since pointed the settings at
    // another script.
    std::string script() const { return read_file(dir + "my data.js"); }
};

// Holds for the default title of start_script() only.
const char* const script_head = "\nUSETEXTLINKS = 1"
                                "\nSTARTALLOPEN = 0"
                                "\nWRAPTEXT = 1"
                                "\nPRESERVESTATE = 0"
                                "\nHIGHLIGHT = 1"
                                "\nICONPATH = './'    //change if the gif's folder is a "
                                "subfolder, for example: 'images/'\n\n"
                                "foldersTree = gFld(\"<i>QELEVAND RESULTS (my data.qep)</i>\", \"\")\n";

} // namespace

TEST(NavigationScript, EntriesNestAndLinkToTimeStampedAnchors) {
    Results r;
    // The log is placed in the results folder, where the script links to it by its bare name.
    LogCapture log(r.dir + "Qelevand_log.txt");
    xmlOutput = false;
    r.start_script();
    print_js_qelevand_log_entry(r.s);
    // An aux entry of level n opens folder auxn inside the folder one level up, where level 0 is
    // the root. An empty suffix makes its link point at the bare time stamp.
    print_js_aux_entry(r.s, 1, "", "Run of 12/12/26 at 14:33:38");
    print_js_doc_entry(r.s, 1, "_run_information", "Settings");
    // A second folder of level 1 assigns aux1 again, so entries that follow go under this one and
    // no longer under the first.
    print_js_aux_entry(r.s, 1, "_b", "Second");
    print_js_aux_entry(r.s, 2, "_pop_gen_struct", "Genetic structure (samp=pop)");
    print_js_doc_entry(r.s, 2, "_pop_amova", "AMOVA");
    // Level 0 puts the link straight into the root folder, whatever folders are open.
    print_js_doc_entry(r.s, 0, "_top", "Top");

    EXPECT_EQ(r.script(),
              std::string(script_head) +
                  "insDoc(foldersTree, gLnk(\"R\", \"Qelevand log file\", \"Qelevand_log.txt\"))\n"
                  "\taux1 = insFld(foldersTree, gFld(\"Run of 12/12/26 at 14:33:38\", "
                  "\"my%20data.htm#12_12_26at14_33_38\"))\n"
                  "\tinsDoc(aux1, gLnk(\"R\", \"Settings\", "
                  "\"my%20data.htm#12_12_26at14_33_38_run_information\"))\n"
                  "\taux1 = insFld(foldersTree, gFld(\"Second\", \"my%20data.htm#12_12_26at14_33_38_b\"))\n"
                  "\t\taux2 = insFld(aux1, gFld(\"Genetic structure (samp=pop)\", "
                  "\"my%20data.htm#12_12_26at14_33_38_pop_gen_struct\"))\n"
                  "\t\tinsDoc(aux2, gLnk(\"R\", \"AMOVA\", \"my%20data.htm#12_12_26at14_33_38_pop_amova\"))\n"
                  "insDoc(foldersTree, gLnk(\"R\", \"Top\", \"my%20data.htm#12_12_26at14_33_38_top\"))\n");
    // Six anchors for seven entries: the link to the log file points to another file and needs no
    // place in the document.
    EXPECT_EQ(r.document.str(), "<A NAME=\"12_12_26at14_33_38\"></A>\n"
                                "<A NAME=\"12_12_26at14_33_38_run_information\"></A>\n"
                                "<A NAME=\"12_12_26at14_33_38_b\"></A>\n"
                                "<A NAME=\"12_12_26at14_33_38_pop_gen_struct\"></A>\n"
                                "<A NAME=\"12_12_26at14_33_38_pop_amova\"></A>\n"
                                "<A NAME=\"12_12_26at14_33_38_top\"></A>\n");
}

TEST(NavigationScript, XmlAnchorsAndLostScript) {
    Results r;
    // In an XML document the anchor closes the data element before it and opens a new one after
    // it, so that it stands between two of them.
    xmlOutput = true;
    // Blanks and TABs of the time stamp are dropped; colons and both slashes
    // become "_".
    r.s.RunTimeStamp = "1/2/26 at\t3:4:5\\x";
    print_js_doc_entry(r.s, 1, "_SFS", "Site Frequency Spectrum");
    EXPECT_EQ(r.document.str(), "</data>\n\n <A NAME=\"1_2_26at3_4_5_x_SFS\"></A> \n<data>\n\n");
    // start_script() was not called, so the entry creates the file by itself and its line is the
    // only content.
    EXPECT_EQ(
        r.script(),
        "\tinsDoc(aux1, gLnk(\"R\", \"Site Frequency Spectrum\", \"my%20data.htm#1_2_26at3_4_5_x_SFS\"))\n");

    // A navigation script that cannot be opened loses the entry, not the anchor.
    r.document.str("");
    xmlOutput = false;
    // The folder in this path does not exist and, as the last check shows, the writer does not
    // create it.
    r.s.TreeScriptFileName = (r.dir + "missing/my data.js").c_str();
    print_js_aux_entry(r.s, 1, "_a", "A");
    EXPECT_EQ(r.document.str(), "<A NAME=\"1_2_26at3_4_5_x_a\"></A>\n");
    EXPECT_FALSE(file_exists(r.dir + "missing"));
}

TEST(NavigationScript, ProjectNamesCannotBreakTheScriptOrThePage) {
    Results r;
    xmlOutput = false;
    // Changes only the name of the document; the script and the frame page keep their names, so
    // they can still be read back below.
    r.s.ResultFileName = (r.dir + "odd#1:\"a\" 100%.htm").c_str();
    settings::input_file = (r.dir + "a<b>&c.qep").c_str();
    // A raw line break would end the JavaScript string in the middle, so it must reach the script
    // as a backslash and an n.
    r.start_script("two\nlines");
    print_js_doc_entry(r.s, 1, "_x", "<script>alert('x')</script> a&b \"c\"\\");
    r.project.New_print_html_frames_output();
    std::string script = r.script();
    // The title is HTML text inside a JavaScript string; the file name of the
    // link is percent-encoded and cannot be read as a scheme.
    EXPECT_NE(script.find("\tinsDoc(aux1, gLnk(\"R\", "
                          "\"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; a&amp;b &quot;c&quot;\\\\\", "
                          "\"odd%231%3A%22a%22%20100%25.htm#12_12_26at14_33_38_x\"))\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("foldersTree = gFld(\"<i>two\\nlines</i>\", \"\")\n"), std::string::npos);
    std::string frame = read_file(r.dir + "my data_main.htm");
    EXPECT_NE(frame.find("<title> Qelevand Result Browser - a&lt;b&gt;&amp;c.qep\n</title>"),
              std::string::npos);
    // Unencoded, the # would start a fragment and cut the file name short, and the % would be
    // taken for the start of an escape; they become %23 and %25.
    EXPECT_NE(frame.find("<FRAME SRC=\"odd%231%3A%22a%22%20100%25.htm\" name=\"basefrm\">"),
              std::string::npos);
}

// The pages and the navigation script declare no charset: a browser reads
// them as Windows-1252, and they hold ASCII only. A name beyond ASCII is a
// character reference in a title, a \u escape in the script's own strings and
// its UTF-8 bytes percent-encoded in an address.
TEST(NavigationScript, NamesBeyondAsciiAreWrittenInAscii) {
    Results r;
    xmlOutput = false;
    // The literal is split because e is a hexadecimal digit: written in one piece, \xA9 followed
    // by e would be read as one longer escape.
    const std::string name = "Loch\xC3\xA1n donn\xC3\xA9"
                             "es";
    r.s.ResultFileName = (r.dir + name + ".htm").c_str();
    r.s.TreePageFileName = (r.dir + name + "_tree.htm").c_str();
    settings::input_file = (r.dir + name + ".qep").c_str();
    r.start_script(("QELEVAND RESULTS (" + name + ".qep)").c_str());
    // The last name mixes encodings: the lone byte E4 is not valid UTF-8, so it is read as one
    // Windows-1252 character and becomes &#228;, while the valid sequences before it are decoded
    // as UTF-8.
    print_js_doc_entry(r.s, 1, "_s", "\xCE\x9A\xCF\x81\xCE\xAE\xCF\x84\xCE\xB7 \xF0\x9F\x90\x9F & B\xE4le");
    r.project.New_print_html_frames_output();
    // The same letter takes two forms here. The bytes C3 A1 are character 225, hence &#225; in the
    // title, but the address keeps the bytes and shows them as %C3%A1.
    EXPECT_NE(r.script().find(
                  "foldersTree = gFld(\"<i>QELEVAND RESULTS (Loch&#225;n donn&#233;es.qep)</i>\", \"\")\n"
                  "\tinsDoc(aux1, gLnk(\"R\", \"&#922;&#961;&#942;&#964;&#951; &#128031; &amp; B&#228;le\", "
                  "\"Loch%C3%A1n%20donn%C3%A9es.htm#12_12_26at14_33_38_s\"))\n"),
              std::string::npos)
        << r.script();
    // The frame page keeps its plain file name, since only the document and the tree page were
    // renamed; both new names have to appear inside it.
    const std::string frame = read_file(r.dir + "my data_main.htm");
    EXPECT_NE(frame.find("<title> Qelevand Result Browser - Loch&#225;n donn&#233;es.qep\n</title>"),
              std::string::npos)
        << frame;
    EXPECT_NE(frame.find("<FRAME src=\"Loch%C3%A1n%20donn%C3%A9es_tree.htm\" name=\"treeframe\">"),
              std::string::npos);
    EXPECT_NE(frame.find("<FRAME SRC=\"Loch%C3%A1n%20donn%C3%A9es.htm\" name=\"basefrm\">"),
              std::string::npos);

    EXPECT_STREQ(js_string("Loch\xC3\xA1n \xF0\x9F\x90\x9F \x96\"").c_str(),
                 "Loch\\u00E1n \\uD83D\\uDC1F \\u2013\\\"");
    // The cast is needed because plain char may be signed: a byte above 7F would then be negative
    // and pass the comparison.
    for (const std::string& file : {r.script(), frame, read_file(r.dir + name + "_tree.htm")})
        for (const char c : file)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << file;
}

TEST(ResultPages, FramePageAndTreePage) {
    // Every page names the files of the results folder by their bare names,
    // wherever the settings say the resources lie, so that the folder can be
    // moved or sent as it is.
    for (const std::string& resource_dir :
         {std::string(""), std::string("C:\\Qel dir\\"), std::string("/opt/qel prog/")}) {
        SCOPED_TRACE(resource_dir);
        // The folder passed here only changes the paths of the style sheet and the menu script in
        // the settings; the expected pages are the same for all three values.
        Results r(resource_dir);
        r.project.New_print_html_frames_output(false);
        // Compared as a whole, so that no path can slip in; blanks in the two frame addresses are
        // encoded, those in the title are not.
        EXPECT_EQ(
            read_file(r.dir + "my data_main.htm"),
            "\n<html>\n<!--Qelevand results frame file-->\n\n<head>"
            "\n<title> Qelevand Result Browser - my data.qep\n</title>"
            "\n<script>"
            "\nfunction op() { //This function is used with folders that do not open pages themselves. See "
            "online docs.\n}"
            "\n</script>\n</head>\n"
            "\n<!--"
            "\n     The navigation tree is drawn by ftiens4.js, the tree-menu script of"
            "\n     Qelevand, from the navigation script written beside the results."
            "\n-->"
            "\n\n<FRAMESET cols=\"200,*\">"
            "\n  <FRAME src=\"my%20data_tree.htm\" name=\"treeframe\">"
            "\n  <FRAME SRC=\"my%20data.htm\" name=\"basefrm\">"
            "\n</FRAMESET>\n\n\n</html>\n");

        std::string tree = read_file(r.dir + "my data_tree.htm");
        // rfind with position 0 can match only at the start of the text, so this checks that the
        // page opens with the comment.
        EXPECT_EQ(tree.rfind("\n<!--\n     The navigation tree is drawn by ftiens4.js", 0), 0u);
        // Looks for each line separately, so it proves that they are present but not in which
        // order they stand.
        for (const char* line : {
                 "\n<!-- Code for browser detection -->\n<script src=\"ua.js\"></script>\n",
                 "\n<!-- Infrastructure code for the tree -->\n<script src=\"ftiens4.js\"></script>\n",
                 "\n<script src=\"my%20data.js\"></script>\n",
                 "\n<body topmargin=16 marginheight=16>\n",
                 "color:silver\" href=\"ftiens4.js\" target=\"_blank\">Tree menu: Qelevand "
                 "ftiens4.js</a></div>",
                 "\n<script>initializeDocument()</script>\n<noscript>",
             })
            EXPECT_NE(tree.find(line), std::string::npos) << line;
        // The expected tail is ten characters long, which is where the 10 comes from.
        EXPECT_EQ(tree.substr(tree.size() - 10), "\n</html>\n\n");
        EXPECT_EQ(tree.find("file:"), std::string::npos);
        // "prog" occurs in the program directory and in the third resource folder, and "Qel%20dir"
        // would be the second one in encoded form.
        EXPECT_EQ(tree.find("prog"), std::string::npos);
        EXPECT_EQ(tree.find("Qel%20dir"), std::string::npos);
    }
}

TEST(ResultPages, DocumentHeadAndTail) {
    Results r("/opt/qel prog/");
    r.project.New_print_html_results_header(false);
    // The second argument of the footer must agree with the argument of the header: false for both
    // gives the HTML page, true for both the XML document below.
    r.project.New_print_html_results_footer(false, false);
    EXPECT_EQ(r.document.str(), "\n<html>\n<!--Qelevand results file-->\n\n<head>\n<style>"
                                "\nBODY {background-color: white; font-size: 8pt; font-family: Courier New}"
                                "\n</style>\n</head>\n\n<body bgcolor=white>\n\n<PRE>\n"
                                "\n</body>\n</PRE>\n</html>\n\n");

    // The XSL style sheet lies in the results folder beside the document.
    r.document.str("");
    r.project.New_print_html_results_header(true);
    r.project.New_print_html_results_footer(false, true);
    // The footer closes data and Qelevand in the reverse order of the header. The encoding
    // declared here is that of the XML form only; the HTML head has none.
    EXPECT_EQ(r.document.str(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                "\n<?xml-stylesheet type=\"text/xsl\" href=\"QelevandStyleSheet.xsl\"?>"
                                "\n<!--Qelevand results file-->\n\n<Qelevand>\n\n<data>\n\n"
                                "\n</data>\n\n</Qelevand>\n\n");
}

TEST(ResultPages, OlderWritersNameTheFolderFilesRelatively) {
    Results r("/opt/qel prog/");
    // These writers set the frame layout differently, with a tree column of 250 instead of 200 and
    // a blank before one closing bracket, so their text is checked apart from the New_ pages.
    r.project.print_html_frames_output();
    std::string frame = read_file(r.dir + "my data_main.htm");
    EXPECT_NE(frame.find("\n  <FRAME src=\"my%20data_tree.htm\" name=\"treeframe\" >"), std::string::npos)
        << frame;
    EXPECT_NE(frame.find("\n  <FRAME src=\"my%20data.htm\" name=\"basefrm\">"), std::string::npos);
    EXPECT_NE(frame.find("\n<FRAMESET cols=\"250,*\">"), std::string::npos);
    std::string tree = read_file(r.dir + "my data_tree.htm");
    // The settings give the style sheet and the menu script under /opt/qel prog/, yet the page
    // must name them without a folder. The menu script stands before the script of the project,
    // which calls its functions as it loads.
    EXPECT_NE(tree.find("\n<link rel=\"stylesheet\" href=\"ftie4style.css\">"
                        "\n<script src=\"ftiens4.js\"></script>"
                        "\n<script src=\"my%20data.js\"></script>"),
              std::string::npos)
        << tree;
    // Here the tree is drawn from the head, whereas the newer page calls initializeDocument() in
    // its body.
    EXPECT_NE(tree.find("\ninitializeDocument()\n</script>\n\n</head>"), std::string::npos);

    r.project.print_html_results_header();
    r.project.print_html_results_footer();
    EXPECT_EQ(r.document.str(),
              "\n<html>\n<!--Qelevand results file-->\n\n<head>\n</head>\n<style>"
              "\nbody    { background : white; color : black; margin: 10 }\n</style>\n<PRE>\n"
              "\n</PRE>\n</HTML>\n\n");
}

TEST(ResultFileNames, PathsOfAProject) {
    struct Case {
        const char* path;
        const char* removed; // removePath
        const char* frame;   // buildQelevandResultFileName
        const char* log;     // buildQelevandLogFileName
    };
    // removePath() cuts at a forward slash only and leaves a name alone whose only slash is its
    // first character, so the backslash path and /c.htm stay whole. The two builders also split at
    // a backslash: C:\data\test.qep gives test_main.htm in the folder C:\data\test.res. In
    // d.qep.x/p the dots belong to the folder, so nothing is cut from p.
    const Case cases[] = {
        {"C:/data/test.qep", "test.qep", "C:/data/test.res/test_main.htm",
         "C:/data/test.res/Qelevand_log.txt"},
        {"C:/data/batch.qeb", "batch.qeb", "C:/data/batch.res/batch_main.htm",
         "C:/data/batch.res/Qelevand_log.txt"},
        {"/home/u/my data.qep", "my data.qep", "/home/u/my data.res/my data_main.htm",
         "/home/u/my data.res/Qelevand_log.txt"},
        {"C:\\data\\test.qep", "C:\\data\\test.qep", "C:\\data\\test.res/test_main.htm",
         "C:\\data\\test.res/Qelevand_log.txt"},
        // Neither extension: cut as the results folder of the run is named.
        {"notes.txt", "notes.txt", "notes.res/notes_main.htm", "notes.res/Qelevand_log.txt"},
        {"/c.htm", "/c.htm", "/c.res/c_main.htm", "/c.res/Qelevand_log.txt"},
        {"a/b/c.htm", "c.htm", "a/b/c.res/c_main.htm", "a/b/c.res/Qelevand_log.txt"},
        // The folder the run writes into: only the last extension goes.
        {"d/p.qep.qep", "p.qep.qep", "d/p.qep.res/p.qep_main.htm", "d/p.qep.res/Qelevand_log.txt"},
        {"d.qep.x/p", "p", "d.qep.x/p.res/p_main.htm", "d.qep.x/p.res/Qelevand_log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // removePath() changes its argument in place, so it works on a copy; the builders return a
        // new name and get the original path.
        my_string path(c.path);
        removePath(path);
        EXPECT_STREQ(path.c_str(), c.removed);
        EXPECT_STREQ(buildQelevandResultFileName(c.path).c_str(), c.frame);
        EXPECT_STREQ(buildQelevandLogFileName(c.path).c_str(), c.log);
    }
}

namespace {
// Runs the tree-menu script of the repository with a navigation script in
// Node.js; returns the harness's output, or skips the test without Node.js.
bool node_available() {
    // command -v is a shell builtin that ends with 0 when the program is found; its output is
    // thrown away and only the status counts.
    return std::system("command -v node >/dev/null 2>&1") == 0;
}

// The paths stand in single quotes because the results folder holds a blank, so they must not
// contain a single quote themselves. The option is left bare: an empty one then adds no argument.
// The status is handed back through the reference and the returned text holds the normal output
// followed by the error output, so a failed run can be explained.
std::string run_tree(const std::string& navigation_script, const char* option, int& status) {
    const std::string src = QEL_SOURCE_DIR;
    std::string command = "node '" + src + "/tests/settings/nav_tree_harness.js' '" + src +
                          "/resources/ftiens4.js' '" + src + "/resources/ua.js' '" + navigation_script +
                          "' " + option + " >tree_out.txt 2>tree_err.txt";
    status = std::system(command.c_str());
    return read_file("tree_out.txt") + read_file("tree_err.txt");
}
} // namespace

TEST(TreeMenu, NavigationScriptRunsInTheTreeMenuScript) {
    if (!node_available()) GTEST_SKIP() << "node is not on the PATH";
    Results r;
    LogCapture log(r.dir + "Qelevand_log.txt");
    xmlOutput = false;
    r.start_script();
    print_js_qelevand_log_entry(r.s);
    print_js_aux_entry(r.s, 1, "", "Run A");
    print_js_aux_entry(r.s, 1, "_b", "Run B");
    print_js_aux_entry(r.s, 2, "_gs", "Genetic structure");
    print_js_doc_entry(r.s, 2, "_amova", "AMOVA");
    // Level 1 after entries of level 2 goes back to the folder in aux1, which by now is Run B, so
    // this document stands beside Genetic structure and not inside it.
    print_js_doc_entry(r.s, 1, "_s", "<script>alert(1)</script> a&b \"c\" <d>");
    print_js_doc_entry(r.s, 0, "_t", "Top");
    // A document whose folder was never written goes to the root.
    print_js_doc_entry(r.s, 5, "_lost", "Lost");

    // The harness is run twice on the same script, and both runs must give the same tree.
    for (const char* option : {"", "--no-body"}) {
        SCOPED_TRACE(option);
        int status = 0;
        std::string out = run_tree(r.dir + "my data.js", option, status);
        // Stops here if the run failed, since the checks of the output would only add noise; the
        // message shows what Node.js printed.
        ASSERT_EQ(status, 0) << out;
        const std::string link = "my%20data.htm#" + std::string(prefix);
        // The number after MODEL is the depth: the root is 0, Run B is 1, Genetic structure is 2
        // and AMOVA inside it is 3. The lines follow the tree from top to bottom, so the log file
        // entry comes before the runs, and a folder's contents before the next entry of its own
        // level.
        EXPECT_NE(out.find("MODEL 0 folder |<i>QELEVAND RESULTS (my data.qep)</i>| \n"
                           "MODEL 1 doc |Qelevand log file| Qelevand_log.txt\n"
                           "MODEL 1 folder |Run A| " +
                           link +
                           "\n"
                           "MODEL 1 folder |Run B| " +
                           link + "_b\nMODEL 2 folder |Genetic structure| " + link +
                           "_gs\nMODEL 3 doc |AMOVA| " + link +
                           "_amova\nMODEL 2 doc |&lt;script&gt;alert(1)&lt;/script&gt; a&amp;b &quot;c&quot; "
                           "&lt;d&gt;| " +
                           link + "_s\nMODEL 1 doc |Top| " + link + "_t\nMODEL 1 doc |Lost| " + link +
                           "_lost\n"),
                  std::string::npos)
            << out;
        // Drawn: the sample name as text, links into the result frame, the
        // style sheet from the resource folder, only the root folder open.
        EXPECT_NE(out.find("html=&lt;script&gt;alert(1)&lt;/script&gt; a&amp;b &quot;c&quot; &lt;d&gt;\n"),
                  std::string::npos)
            << out;
        // Turns the check above round: no label may start with a real script tag, which a browser
        // would run instead of showing.
        EXPECT_EQ(out.find("html=<script"), std::string::npos);
        // basefrm is the name the frame page gives to the frame of the result document, so a click
        // in the tree changes that frame and leaves the tree in place.
        EXPECT_NE(out.find("A href=" + link + "_amova target=basefrm\n"), std::string::npos) << out;
        EXPECT_NE(out.find("LINK rel=stylesheet href=./ftie4style.css\n"), std::string::npos) << out;
        EXPECT_NE(out.find("class=qtree-children display=block"), std::string::npos) << out;
        EXPECT_NE(out.find("class=qtree-children display=none"), std::string::npos) << out;
    }
}
