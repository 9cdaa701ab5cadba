#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <unistd.h>

#include "project/project.h"
#include "project/sample.h"
#include "run/qelestart.h"
#include "settings/html_out.h"
#include "settings/settings.h"
#include "settings/xml.h"
#include "support/test_files.h"

namespace {

std::string text(const my_string& s) {
    return s.c_str();
}

template <class T> std::string written(const T& piece) {
    std::ostringstream out;
    out << piece;
    return out.str();
}
} // namespace

TEST(XmlTag, TimeBeforeTheFirstRun) {
    TXmlTag tag("hapDistMatrixLabels");
    EXPECT_EQ(text(tag.open()), "</data> <hapDistMatrixLabels time=\"not set yet\">\n");
}

TEST(XmlTag, OpeningAndClosingTexts) {
    TXmlTag::time = "12/12/26 at 14:33:38";
    struct Case {
        const char* attribute_name;
        const char* attribute_value;
        const char* open;
    };
    const Case cases[] = {
        {"pop", "Pop 1", "</data> <obsHapFreq pop=\"Pop 1\" time=\"12/12/26 at 14:33:38\">\n"},
        // Without a value (or a name) no attribute but the time is written.
        {"pop", "", "</data> <obsHapFreq time=\"12/12/26 at 14:33:38\">\n"},
        {"", "Pop 1", "</data> <obsHapFreq time=\"12/12/26 at 14:33:38\">\n"},
        // Sample names are escaped, and a line end stays inside the tag.
        {"pop", "a&b \"c\" <d>",
         "</data> <obsHapFreq pop=\"a&amp;b &quot;c&quot; &lt;d&gt;\" time=\"12/12/26 at 14:33:38\">\n"},
        {"pop", "two\nlines", "</data> <obsHapFreq pop=\"two&#10;lines\" time=\"12/12/26 at 14:33:38\">\n"},
        {"pop", "Loch\xC3\xA1n Tay",
         "</data> <obsHapFreq pop=\"Loch&#225;n Tay\" time=\"12/12/26 at 14:33:38\">\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute_value);
        TXmlTag tag("obsHapFreq");
        tag.attribute_name = c.attribute_name;
        tag.attribute_value = c.attribute_value;
        EXPECT_EQ(text(tag.open()), c.open);
        EXPECT_EQ(text(tag.close()), "</obsHapFreq> <data>\n");
        EXPECT_EQ(text(tag.write()), "<obsHapFreq>\n");
        EXPECT_EQ(text(tag.end()), "</obsHapFreq>\n");
    }
    EXPECT_EQ(text(QelXmlTags::rootTag.write()), "<Qelevand>\n");
    EXPECT_EQ(text(QelXmlTags::dataTag.end()), "</data>\n");
    EXPECT_EQ(text(QelXmlTags::refTag.name), "reference");
    EXPECT_EQ(text(QelXmlTags::headerTag.name), "header");
}

// An element of the document closes once: where its section closes it, or
// where the section is left without closing it (a return at a stop, an
// exception), with the same text. An HTML result gets nothing of it.
TEST(XmlPieces, AnElementClosesOnceWhereverItsSectionIsLeft) {
    struct Restore {
        ~Restore() { xmlOutput = kept; }
        bool kept = xmlOutput;
    } restore;
    TXmlTag::time = "12/12/26 at 14:33:38";
    TXmlTag tag("obsHapFreq");
    tag.attribute_name = "pop";
    tag.attribute_value = "Pop 1";
    const std::string open = "</data> <obsHapFreq pop=\"Pop 1\" time=\"12/12/26 at 14:33:38\">\n";
    const std::string close = "</obsHapFreq> <data>\n";
    // The section, left at its end (closing the element), by a return
    // after its first row, or by an exception there.
    enum class Leaving { end, early_return, exception };
    auto section = [&](std::ostream& out, Leaving leaving) {
        document_element element(out, tag);
        out << "row 1\n";
        if (leaving == Leaving::early_return) return;
        if (leaving == Leaving::exception) throw 0;
        out << "row 2\n";
        element.close();
        out << "after\n";
    };
    for (const bool xml : {true, false}) {
        xmlOutput = xml;
        std::ostringstream whole, returned, thrown;
        section(whole, Leaving::end);
        section(returned, Leaving::early_return);
        try {
            section(thrown, Leaving::exception);
        } catch (int) {
        }
        EXPECT_EQ(whole.str(),
                  xml ? open + "\nrow 1\nrow 2\n" + close + "\nafter\n" : "row 1\nrow 2\nafter\n");
        EXPECT_EQ(returned.str(), xml ? open + "\nrow 1\n" + close + "\n" : "row 1\n");
        EXPECT_EQ(thrown.str(), returned.str());
    }
    // What follows the opening and the closing texts, and an element
    // without attribute.
    xmlOutput = true;
    std::ostringstream out;
    {
        document_element run(out, "run", "", "");
        out << "banner";
    }
    EXPECT_EQ(out.str(), "</data> <run time=\"12/12/26 at 14:33:38\">\nbanner</run> <data>\n");
}

TEST(XmlPieces, HeaderAndAnchors) {
    // The header is the same in HTML and XML results.
    EXPECT_EQ(written(THeader("Qelevand results")),
              "\n</data>\n\n<header>\nQelevand results\n</header>\n<data>\n\n");
    EXPECT_EQ(written(THeader("a&b <c>")), "\n</data>\n\n<header>\na&amp;b &lt;c&gt;\n</header>\n<data>\n\n");
    EXPECT_EQ(written(xml_anchor("12_12_26at14_33_38_x")),
              "</data>\n\n <A NAME=\"12_12_26at14_33_38_x\"></A> \n<data>\n\n");
    EXPECT_EQ(written(html_anchor("12_12_26at14_33_38_x")), "<A NAME=\"12_12_26at14_33_38_x\"></A>\n");
}

TEST(XmlPieces, ProjectTextIsEscapedAndPaddedAsTheReaderSeesIt) {
    struct Case {
        const char* text;
        int width;        // the wrapper's own width
        int field;        // std::setw before it, 0 for none
        bool left;        // left adjustfield
        const char* fill; // fill character, "" for the stream's blank
        const char* written;
    };
    const Case cases[] = {
        {"north", 0, 0, false, "", "north"},
        {"", 0, 0, false, "", ""},
        {"A&B <script>alert(1)</script>", 0, 0, false, "", "A&amp;B &lt;script&gt;alert(1)&lt;/script&gt;"},
        {"it's \"x\"", 0, 0, false, "", "it&#39;s &quot;x&quot;"},
        // Tabs and line ends stay; other control characters cannot be in XML.
        {"a\tb\nc\001d\037", 0, 0, false, "", "a\tb\nc?d?"},
        // Padding counts the characters as read: "A&B" is 3 wide, not 7.
        {"A&B", 6, 0, false, "", "   A&amp;B"},
        {"A&B", 6, 0, true, "", "A&amp;B   "},
        {"A&B", 6, 0, false, "*", "***A&amp;B"},
        {"<h2>", 2, 0, false, "", "&lt;h2&gt;"}, // never cut
        // Without a width of its own the stream's field width is honoured.
        {"A&B", 0, 5, false, "", "  A&amp;B"},
        {"A&B", 0, 5, true, "", "A&amp;B  "},
        {"A&B", 4, 8, false, "", " A&amp;B"},
        // Characters beyond ASCII (UTF-8) become numeric character
        // references, and count one each in the padding.
        {"Loch\xC3\xA1n Tay", 12, 0, false, "", "  Loch&#225;n Tay"},
        {"\xCE\x9A\xCF\x81\xCE\xAE\xCF\x84\xCE\xB7", 6, 0, true, "", "&#922;&#961;&#942;&#964;&#951; "},
        {"\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x90\x9F", 5, 0, false, "", " &#21271;&#20140; &#128031;"},
        {"\xC3\x84rd & Co", 0, 10, false, "", "  &#196;rd &amp; Co"},
        {"\xF4\x8F\xBF\xBF", 0, 0, false, "", "&#1114111;"},
        // A byte that begins no valid UTF-8 character is one character of
        // Windows-1252: ISO-8859-1 a-umlaut, the en dash at 0x96, and the
        // bytes of a surrogate, an overlong form, a cut sequence and a code
        // point beyond Unicode.
        {"B\xE4le \x96 x", 9, 0, false, "", " B&#228;le &#8211; x"},
        {"\xED\xA0\x80", 4, 0, false, "", " &#237;&#160;&#8364;"},
        {"\xC0\xAF", 0, 0, false, "", "&#192;&#175;"},
        {"a\xE2\x82", 0, 0, false, "", "a&#226;&#8218;"},
        {"\xF4\x90\x80\x80", 0, 0, false, "", "&#244;?&#8364;&#8364;"},
        // C1 controls (as UTF-8, or the bytes Windows-1252 leaves undefined)
        // and the non-characters U+FFFE and U+FFFF, which XML cannot carry.
        {"\xC2\x85|\x81|\x9D|\xEF\xBF\xBE|\xEF\xBF\xBF", 0, 0, false, "", "?|?|?|?|?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width) + " " + std::to_string(c.field));
        std::ostringstream out;
        if (c.left) out << std::left;
        if (*c.fill) out << std::setfill(*c.fill);
        if (c.field) out << std::setw(c.field);
        out << project_text(c.text, c.width) << "|" << 7;
        // The field width is used up: what follows is not padded.
        EXPECT_EQ(out.str(), std::string(c.written) + "|7");
    }
    // The same text into a project file as it is, into the document escaped.
    std::ostringstream file, document;
    put_project_text(file, "A&B", false);
    put_project_text(document, "A&B", true);
    EXPECT_EQ(file.str(), "A&B");
    EXPECT_EQ(document.str(), "A&amp;B");
    EXPECT_EQ(text(xml_escape("A&B <i>'q'\x02")), "A&amp;B &lt;i&gt;&#39;q&#39;?");
    EXPECT_EQ(text(xml_escape("\xC3\x84rd <\xCE\xB2> \xF0\x9F\x90\x9F")),
              "&#196;rd &lt;&#946;&gt; &#128031;");
}

TEST(XmlPieces, ComputationAnchorsOfThePopulationAndGroupLevels) {
    settings s;
    std::stringstream document;
    s.ResultFile = &document;
    s.ResultFileName = (working_dir() + "my data.res/my data.xml").c_str();
    s.TreeScriptFileName = "nav.js";
    s.RunTimeStamp = "12/12/26at14:33:38";
    xmlOutput = false;

    Samples samples;
    samples.print_computation_anchor(2, s, "moldiv", "Molecular diversity");
    samples.pooled = true;
    xmlOutput = true;
    samples.print_computation_anchor(2, s, "moldiv", "Molecular diversity");

    EXPECT_EQ(document.str(),
              "<A NAME=\"12_12_26at14_33_38_comp_sum_moldiv\"></A>\n"
              "</data>\n\n <A NAME=\"12_12_26at14_33_38_gr_comp_sum_moldiv\"></A> \n<data>\n\n");
    EXPECT_EQ(read_file("nav.js"), "\t\tinsDoc(aux2, gLnk(\"R\", \"Molecular diversity\", "
                                   "\"my%20data.xml#12_12_26at14_33_38_comp_sum_moldiv\"))\n"
                                   "\t\tinsDoc(aux2, gLnk(\"R\", \"Molecular diversity\", "
                                   "\"my%20data.xml#12_12_26at14_33_38_gr_comp_sum_moldiv\"))\n");
}

TEST(XmlPieces, ResultDocumentIsWellFormed) {
    Project project;
    settings& s = project.Settings;
    std::fstream document("result.xml", std::ios::in | std::ios::out | std::ios::trunc);
    s.ResultFile = &document;
    s.ResultFileName = (working_dir() + "result.xml").c_str();
    s.TreeScriptFileName = "result.js";
    s.TreeStyleFileName = "/opt/qel prog/ftie4style.css";
    s.RunTimeStamp = "12/12/26at14:33:38";
    TXmlTag::time = "12/12/26 at 14:33:38";
    xmlOutput = true;

    const char* name = "a&b \"c\" <d>";
    project.New_print_html_results_header(true);
    document << "Result text of the run\n";
    print_js_aux_entry(s, 1, "", "Run of 12/12/26 at 14:33:38");
    document << THeader(name);
    TXmlTag table("obsHapFreq");
    table.attribute_name = "pop";
    table.attribute_value = name;
    document << table.open() << "  1   0.5\n" << table.close();
    Samples samples;
    samples.print_computation_anchor(2, s, "moldiv", "Molecular diversity");
    document << "More text\n";
    project.New_print_html_results_footer(false, true);
    document.close();

    int result = well_formed("result.xml");
    if (result < 0) GTEST_SKIP() << "no XML parser (xmllint or python3) at hand";
    EXPECT_EQ(result, 1) << read_file("xml_err.txt") << read_file("result.xml");
}

TEST(XmlPieces, ShippedStyleSheetIsWellFormed) {
    int result = well_formed(std::string(QEL_SOURCE_DIR) + "/resources/QelevandStyleSheet.xsl");
    if (result < 0) GTEST_SKIP() << "no XML parser (xmllint or python3) at hand";
    EXPECT_EQ(result, 1) << read_file("xml_err.txt");
}
