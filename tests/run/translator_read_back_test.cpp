// Translations into Mega and Tolmerix that read back as the data they came
// from: missing data other than '?', symbols that a Mega file declares
// empty, names of copies that the writer joins into one name, distances of
// every precision, the title of a Tolmerix set and its group lines. Each
// translation is run by the console program; what it wrote is read back
// through this translator and as a run reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova_fixture.h"
#include "popgen/popgen.h"
#include "project/project.h"
#include "project/sample.h"
#include "run/imp_exp.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

// "Indel=" followed by the next key declared the first letter of that key
// ("M" of "Missing"), and every methionine became an indel. An empty value
// declares nothing, with a warning naming its line, on one line or over two.
TEST(TranslatorReadBack, AMegaSymbolDeclaredEmptyDeclaresNothing) {
    struct Case {
        const char* format;
        int line;
        const char* key;
    };
    const Case cases[] = {{"DataType=Protein Indel= Missing=?", 3, "Indel"},
                          {"DataType=Protein Missing= Indel=-", 3, "Missing"},
                          {"DataType=Protein Indel=\n  Missing=?", 3, "Indel"},
                          {"DataType=Protein\n  missing=\n  Indel=-", 4, "missing"},
                          {"DataType=Protein Gap=", 3, "Gap"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CaseDirectory dir(k++);
        write_file("in.meg",
                   "#mega\n!Title p;\n!Format " + std::string(c.format) + ";\n#a MKVIAL-?\n#b MKIIGL-A\n");
        ASSERT_EQ(translate("Mega", "Qelevand", "in.meg", "out.qep"), 0) << read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                          "\t\tWarning: Mega file \"in.meg\", line " + std::to_string(c.line) + ": \"" +
                              c.key + "=\" declares no symbol: it is read as declaring none\n"))
            << read_file("Qelevand_log.txt");
        ReadBack back("out.qep");
        ASSERT_EQ(back.result, 1) << read_file("out.qep");
        EXPECT_EQ(haplotype_entries(back.project),
                  (std::vector<std::vector<std::string>>{{"a MKVIAL-? 1", "b MKIIGL-A 1"}}));
    }
}
