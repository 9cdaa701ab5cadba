// The R script beside the program and the Rcmd button: graphics from an XML
// result. Skipped where R's Rscript is not installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "launch_log.h"

namespace {

QString rscript() { return QStandardPaths::findExecutable(QStringLiteral("Rscript")); }

// The folder of the program, which holds Rfunctions/ after the build.
QString program_dir() { return QFileInfo(QStringLiteral(WINQEL35_PATH)).absolutePath() + QLatin1Char('/'); }
QString script() { return program_dir() + QStringLiteral("Rfunctions/parseQelevand.r"); }

struct Finished {
    int status;
    QString errors;
    QString output;
};

// R run with its arguments; with `locale`, in that locale (LC_ALL).
Finished run_r(const QStringList& arguments, const QString& locale = QString()) {
    QProcess r;
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.remove(QStringLiteral("LANG"));
        environment.remove(QStringLiteral("LANGUAGE"));
        r.setProcessEnvironment(environment);
    }
    r.start(rscript(), arguments);
    EXPECT_TRUE(r.waitForFinished(120000));
    return {r.exitStatus() == QProcess::NormalExit ? r.exitCode() : -1, QString::fromLocal8Bit(r.readAllStandardError()),
            QString::fromLocal8Bit(r.readAllStandardOutput())};
}

// The console engine's run of a project `name`.qep with its settings
// `name`.qes in `folder` of the working directory: the project's path, or
// nothing when the run failed.
QString run_engine(const QString& folder, const QString& name, const std::string& project,
                   const std::string& settings) {
    const QString dir = QDir::currentPath() + "/" + folder + "/";
    const QString qep = fronttest::write_project(folder + "/" + name + ".qep", project);
    fronttest::write_file(dir + name + ".qes", settings);
    QProcess engine;
    engine.setWorkingDirectory(dir);
    engine.start(QStringLiteral(QELECORE64_PATH), {qep, dir + name + ".qes", "run_silent"});
    const bool ended = engine.waitForFinished(120000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(engine.exitCode(), 0);
    return ended && engine.exitCode() == 0 ? qep : QString();
}

// A small result document as the engine writes one (ISO-8859-1, a title
// with a byte of that code), with a sample name holding a blank.
const std::string document =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!--Qelevand results file-->\n\n<Qelevand>\n\n<data>\n"
    "Title: B\xE4le samples\n"
    "</data> <mismatchDemogExp pop=\"north\" time=\"now\">\n\n"
    "-----------------------------------------------------\n"
    "        #Diff     Observed    Simulated   Model Freq.\n"
    "-----------------------------------------------------\n"
    "          0.0          4.0          3.6          3.9\n"
    "          1.0          8.0          6.4          7.7\n"
    "          2.0          2.0          2.6          2.4\n"
    "-----------------------------------------------------\n"
    "</mismatchDemogExp> <data>\n"
    "</data> <mismatchDemogExp pop=\"south bay\" time=\"now\">\n\n"
    "        #Diff     Observed    Simulated   Model Freq.\n"
    "          0.0          1.0          1.6          1.9\n"
    "          1.0          5.0          4.4          4.7\n"
    "</mismatchDemogExp> <data>\n"
    "Expected heterozygosity</data> <sumExpHeterozygosity samp=\"heteroz\" time=\"now\">\n"
    "------------------------------------------------------------------\n"
    "Locus#       north   south bay        Mean        s.d.   Tot. Het.\n"
    "------------------------------------------------------------------\n"
    "     1     0.10000     0.30000     0.20000     0.14142     0.25000\n"
    "     2     0.50000     0.70000     0.60000     0.14142     0.65000\n"
    "------------------------------------------------------------------\n"
    "  Mean     0.30000     0.50000     0.40000     0.14142     0.45000\n"
    "</sumExpHeterozygosity> <data>\n"
    "</data> <sumMolecDivIndexes samp=\"moldiv\" time=\"now\">\n\n"
    "-------------------------------------------------\n"
    "               Statistics       north   south bay\n"
    "-------------------------------------------------\n"
    "      No. of subst. sites           4           7  Total:          10\n"
    "                       Pi       1.857       2.536\n"
    "</sumMolecDivIndexes> <data>\n"
    "</data> <PairFstMat time=\"now\">\n\n\n"
    "Distance method: Pairwise difference\n"
    "                     1         2\n"
    "           1   0.00000\n"
    "           2   0.33693   0.00000\n"
    "</PairFstMat> <data>\n"
    "</data> <PairFstPvalMat time=\"now\">\n\n"
    "                       1                 2\n"
    "           1           *\n"
    "           2   0.00901+-0.0091           *\n"
    "</PairFstPvalMat> <data>\n"
    "</data> <pairwiseDifferenceMatrix time=\"now\">\n\n"
    "                       1          2\n"
    "            1    1.85714    3.31250\n"
    "            2    1.11607    2.53571\n"
    "</pairwiseDifferenceMatrix> <data>\n"
    "</data>\n</Qelevand>\n";

void expect_graphics(const QString& folder, const QStringList& pngs, const QString& pdf) {
    QStringList found = QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    QStringList wanted = pngs;
    wanted.sort();
    EXPECT_EQ(found, wanted);
    for (const QString& png : pngs) {
        QImage image(folder + png);
        EXPECT_FALSE(image.isNull()) << png.toStdString();
        EXPECT_GE(image.width(), 400) << png.toStdString();
    }
    const std::string bytes = fronttest::read_file(folder + pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("%%EOF", bytes.size() > 16 ? bytes.size() - 16 : 0), std::string::npos);
}

} // namespace

TEST(RGraphics, TheScriptDrawsEveryElementOfASmallDocument) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    fronttest::write_file("small.xml", document);
    const QString out = QDir::currentPath() + "/out/";
    Finished r = run_r({"--vanilla", script(), "small.xml", out, program_dir() + "Rfunctions/"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    expect_graphics(out,
                    {"mismatchDemogExp_north.png", "mismatchDemogExp_south_bay.png", "sumExpHeterozygosity.png",
                     "sumMolecDivIndexes.png", "PairFstMat.png", "PairFstPvalMat.png",
                     "pairwiseDifferenceMatrix.png"},
                    "small_graphics.pdf");

    // The tables as parsed: the names with blanks whole, the locus rows, a
    // value with its s.d., and "*" as no value.
    const QString probe = QStringLiteral(
        "source('%1'); con <- file('small.xml', encoding = 'latin1'); e <- qel.elements(readLines(con)); "
        "close(con); h <- qel.fixed.table(e[[3]]$body, 'Locus#', TRUE); "
        "cat(colnames(h), sep = '|'); cat('\\n'); cat(rownames(h), sep = '|'); cat('\\n'); cat(h[, 2], sep = '|'); "
        "cat('\\n'); m <- qel.fixed.table(e[[4]]$body, 'Statistics', TRUE); cat(rownames(m), sep = '|'); cat('\\n'); "
        "cat(m[, 'south bay'], sep = '|'); cat('\\n'); p <- qel.square.matrix(e[[6]]$body); cat(p, sep = '|')")
                              .arg(script());
    r = run_r({"--vanilla", "-e", probe});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(r.output, "north|south bay|Mean|s.d.|Tot. Het.\n1|2|Mean\n0.3|0.7|0.5\n"
                        "No. of subst. sites|Pi\n7|2.536\nNA|0.00901|NA|NA");
}

namespace {

// A cell right-aligned in `width` characters as a reader sees it: `shown`
// characters when the document escapes some of them.
std::string right(const std::string& text, int width, int shown = -1) {
    const int length = shown < 0 ? static_cast<int>(text.size()) : shown;
    return std::string(static_cast<std::size_t>(std::max(0, width - length)), ' ') + text;
}

// One summary table as the engine lays it out: the label in its width, the
// samples' cells in 12 characters each, the statistics' cells in `stat`
// (12, wider where a value needs it).
struct Table {
    const char* element;
    const char* samp;
    const char* head;
    int label_width;
    std::vector<std::string> totals;  // titles of the columns after the samples
    std::vector<std::vector<std::string>> rows;  // label, then one cell a column
    int stat = 12;
    std::string tail = {};  // after the cells of "No. of subst. sites"
};

// The names of the samples: one holding a blank, one a character the
// document escapes and a byte of ISO-8859-1.
const std::vector<std::pair<std::string, int>> sample_heads = {
    {"Loch Ard", 8}, {"B\xE4le &amp; Co", 9}, {"west", 4}};

std::string layout(const Table& t) {
    std::string text = std::string("</data> <") + t.element + " samp=\"" + t.samp + "\" time=\"now\">\n";
    const int rule = 3 * 12 + t.label_width + static_cast<int>(t.totals.size()) * t.stat;
    text += std::string(static_cast<std::size_t>(rule), '-') + "\n" + right(t.head, t.label_width);
    for (const auto& [name, shown] : sample_heads)
        text += right(name, 12, shown);
    for (const std::string& total : t.totals)
        text += right(total, t.stat);
    text += "\n" + std::string(static_cast<std::size_t>(rule), '-') + "\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::vector<std::string>& row = t.rows[r];
        text += row[0] == "Mean H" ? "Theta from\nMean H" : right(row[0], t.label_width);
        for (std::size_t c = 1; c < row.size(); ++c)
            text += right(row[c], c <= sample_heads.size() ? 12 : t.stat);
        if (row[0] == "No. of subst. sites") text += t.tail;
        text += "\n";
    }
    return text + std::string(static_cast<std::size_t>(rule), '-') + "\n</" + t.element + "> <data>\n";
}

// What the parser should give of a table: its element, the column names,
// then each row's label and values, "N.A." as NA and every number as R
// writes it (15 significant digits).
std::string expected_parse(const Table& t) {
    std::string text = std::string(t.element) + "\nLoch Ard|B\xC3\xA4le & Co|west";
    for (const std::string& total : t.totals)
        text += "|" + total;
    text += "\n";
    for (const std::vector<std::string>& row : t.rows) {
        text += row[0];
        for (std::size_t c = 1; c < row.size(); ++c) {
            char number[32];
            std::snprintf(number, sizeof number, "%.15g", std::strtod(row[c].c_str(), nullptr));
            text += "|" + (row[c] == "N.A." ? std::string("NA") : std::string(number));
        }
        text += "\n";
    }
    return text;
}

// The R lines that write every summary table of `document` as the script
// parses it into `out`, in the form of expected_parse.
QString parse_probe(const QString& document, const QString& out) {
    return QStringLiteral(
               "source('%1'); con <- file('%2', encoding = 'latin1'); e <- qel.elements(readLines(con)); "
               "close(con); out <- file('%3', 'w', encoding = 'UTF-8'); "
               "for (x in e) if (x$name %in% qel.summary.elements) { "
               "t <- qel.fixed.table(x$body, if (x$name == 'sumMolecDivIndexes') 'Statistics' else 'Locus#', TRUE); "
               "writeLines(c(x$name, paste(colnames(t), collapse = '|'), "
               "paste(rownames(t), apply(t, 1, function(r) paste(as.character(r), collapse = '|')), sep = '|')), out) }; "
               "close(out)")
        .arg(script(), document, out);
}

} // namespace

// A sample without a value ("N.A.") at a locus, in the first column or
// another, in the statistics of a row or in every column of a locus: each
// summary table the script plots keeps every sample and every row, with NA
// in those cells, and its plot shows a gap there.
TEST(RGraphics, NotAvailableCellsReadAsMissingValuesInEverySummaryTable) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    using Rows = std::vector<std::vector<std::string>>;
    const std::vector<Table> tables = {
        {"sumExpHeterozygosity", "heteroz", "Locus#", 6, {"Mean", "s.d.", "Tot. Het."},
         Rows{{"1", "N.A.", "0.50000", "0.70000", "0.60000", "0.14142", "0.65000"},
              {"2", "0.10000", "0.30000", "N.A.", "0.20000", "0.14142", "0.25000"},
              {"3", "N.A.", "N.A.", "N.A.", "N.A.", "N.A.", "N.A."},
              {"Mean", "0.10000", "0.40000", "0.70000", "0.40000", "0.30000", "0.45000"},
              {"s.d.", "N.A.", "0.14142", "N.A.", "0.14142", "0.00000", "0.28284"}}},
        {"sumThetaH", "thetaH", "Locus#", 6, {"Mean", "s.d."},
         Rows{{"1", "N.A.", "1.25000", "0.50000", "0.87500", "0.53033"},
              {"2", "4.12500", "N.A.", "2.00000", "3.06250", "1.50260"},
              {"Mean H", "4.12500", "1.25000", "N.A.", "2.68750", "2.03293"}}},
        {"sumNumAlleles", "numAlleles", "Locus#", 6, {"Mean", "s.d.", "Tot. number"},
         Rows{{"1", "N.A.", "5", "7", "6.000", "1.414", "8"},
              {"2", "3", "N.A.", "4", "3.500", "0.707", "5"},
              {"Mean", "3.000", "5.000", "5.500", "4.500", "1.323", "6.500"}}},
        // Statistics' columns widened for values that need more room.
        {"sumAllelicSizeRange", "range", "Locus#", 6, {"Mean", "s.d.", "Tot. range"},
         Rows{{"1", "10", "N.A.", "12", "11.000", "1.414", "14"},
              {"2", "N.A.", "N.A.", "N.A.", "N.A.", "N.A.", "N.A."},
              {"Mean", "10.000", "N.A.", "12.000", "11.000", "1.414", "14.000"}},
         16},
        {"sumGWIndex", "GWIndex", "Locus#", 6, {"Mean", "s.d."},
         Rows{{"1", "N.A.", "0.45455", "0.38462", "0.41958", "0.04945"},
              {"Mean", "N.A.", "0.45455", "0.38462", "0.41958", "0.04945"}}},
        {"sumModGWIndex", "modGWIndex", "Locus#", 6, {"Mean", "s.d."},
         Rows{{"1", "0.40000", "0.33333", "N.A.", "0.36667", "0.04714"},
              {"2", "N.A.", "0.45455", "0.36364", "0.40909", "0.06428"}}},
        {"sumMolecDivIndexes", "moldiv", "Statistics", 25, {"Mean", "s.d."},
         Rows{{"No. of subst. sites", "4", "7", "3", "4.667", "2.082"},
              {"Pi", "1.857", "N.A.", "2.536", "N.A.", "N.A."},
              {"Theta_k", "N.A.", "2.50000", "1.75000", "N.A.", "N.A."}},
         12, "  Total:          10"},
    };
    std::string document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelevand>\n<data>\n";
    std::string expected;
    for (const Table& t : tables) {
        document += layout(t);
        expected += expected_parse(t);
    }
    fronttest::write_file("na.xml", document + "</data>\n</Qelevand>\n");

    Finished r = run_r({"--vanilla", "-e", parse_probe("na.xml", "na_parsed.txt")});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(fronttest::read_file("na_parsed.txt"), expected);
    EXPECT_FALSE(r.errors.contains("Warning")) << r.errors.toStdString();

    const QString out = QDir::currentPath() + "/na_out/";
    r = run_r({"--vanilla", script(), "na.xml", out, program_dir() + "Rfunctions/"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains("Warning")) << r.errors.toStdString();
    expect_graphics(out,
                    {"sumExpHeterozygosity.png", "sumThetaH.png", "sumNumAlleles.png", "sumAllelicSizeRange.png",
                     "sumGWIndex.png", "sumModGWIndex.png", "sumMolecDivIndexes.png"},
                    "na_graphics.pdf");
}

// The engine's own result of microsatellites where one sample has no typed
// gene copy at locus 1 and another none at locus 3: the heterozygosity, the
// number of alleles and the allelic range that R reads are those of the
// genotypes, the textbook formulas computed here, with NA where a sample has
// no copy, in the first column as in the last; the tables of theta(H) and
// the Garza-Williamson indices keep all three samples with NA in the same
// cells.
TEST(RGraphics, TheTablesOfARunKeepASampleWithoutALocus) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    struct Sample {
        std::string name;
        // Each individual's two lines of allele sizes at the three loci.
        std::vector<std::array<std::string, 2>> individuals;
    };
    const std::vector<Sample> samples = {
        {"Loch Ard",
         {{"? 152 209", "? 156 213"}, {"? 150 207", "? 152 213"}, {"? 154 211", "? 154 205"},
          {"? 156 209", "? 150 207"}}},
        {"Loch Awe",
         {{"120 152 211", "124 154 207"}, {"118 150 209", "120 158 213"}, {"122 154 205", "116 152 209"},
          {"120 156 207", "122 150 211"}}},
        {"Loch Earn",
         {{"114 152 ?", "120 156 ?"}, {"118 154 ?", "118 150 ?"}, {"122 158 ?", "116 154 ?"},
          {"120 150 ?", "124 152 ?"}}},
    };
    std::string project = "[Profile]\nTitle=\"three lochs\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=1\n"
                          "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    // Per sample and locus, the sizes of the typed gene copies.
    std::vector<std::array<std::vector<int>, 3>> copies(samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s) {
        project += "SampleName=\"" + samples[s].name + "\"\nSampleSize=4\nSampleData={\n";
        int k = 0;
        for (const auto& lines : samples[s].individuals) {
            project += "i" + std::to_string(++k) + " 1 " + lines[0] + "\n     " + lines[1] + "\n";
            for (const std::string& line : lines) {
                std::istringstream sizes(line);
                std::string size;
                for (int l = 0; l < 3 && sizes >> size; ++l)
                    if (size != "?") copies[s][l].push_back(std::stoi(size));
            }
        }
        project += "}\n";
    }
    std::string settings = fronttest::read_file(QStringLiteral(QEL_SOURCE_DIR "/examples/microsat/microsat.qes"));
    const std::size_t task = settings.find("TaskNumber=67123");
    ASSERT_NE(task, std::string::npos);
    settings.replace(task, std::string("TaskNumber=67123").size(), "TaskNumber=1");
    const QString dir = QDir::currentPath() + "/lochs/";
    ASSERT_FALSE(run_engine("lochs", "lochs", project, settings).isEmpty());

    const QString parsed = dir + "parsed.txt";
    Finished r = run_r({"--vanilla", "-e", parse_probe(dir + "lochs.res/lochs.xml", parsed)});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // element -> rows (label, then the values, "NA" for none).
    std::map<std::string, std::vector<std::vector<std::string>>> tables;
    {
        std::istringstream in(fronttest::read_file(parsed));
        std::string line, element;
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::stringstream split(line);
            for (std::string cell; std::getline(split, cell, '|');)
                cells.push_back(cell);
            if (cells.size() == 1) element = line;
            else tables[element].push_back(cells);
        }
    }
    const std::vector<std::string> microsat_tables = {"sumExpHeterozygosity", "sumThetaH",  "sumNumAlleles",
                                                      "sumAllelicSizeRange",  "sumGWIndex", "sumModGWIndex"};
    ASSERT_EQ(tables.size(), microsat_tables.size());
    for (const std::string& element : microsat_tables) {
        SCOPED_TRACE(element);
        const auto& t = tables[element];
        ASSERT_GE(t.size(), 4u);
        // The column names (the first row) start with the three samples.
        ASSERT_GE(t[0].size(), 3u);
        EXPECT_EQ(std::vector<std::string>(t[0].begin(), t[0].begin() + 3),
                  (std::vector<std::string>{"Loch Ard", "Loch Awe", "Loch Earn"}));
        for (int l = 0; l < 3; ++l) {
            const std::vector<std::string>& row = t[1 + l];
            ASSERT_EQ(row.size(), t[0].size() + 1);
            EXPECT_EQ(row[0], std::to_string(l + 1));
            for (std::size_t s = 0; s < samples.size(); ++s) {
                const bool none = copies[s][l].empty();
                EXPECT_EQ(row[1 + s] == "NA", none) << samples[s].name << " locus " << l + 1;
                if (none) continue;
                const std::vector<int>& c = copies[s][l];
                std::map<int, int> count;
                for (int size : c)
                    ++count[size];
                const double n = static_cast<double>(c.size());
                double squares = 0;
                for (const auto& [size, k] : count)
                    squares += (k / n) * (k / n);
                double exact = -1;
                if (element == "sumExpHeterozygosity") exact = n / (n - 1) * (1 - squares);
                if (element == "sumNumAlleles") exact = static_cast<double>(count.size());
                if (element == "sumAllelicSizeRange")
                    exact = *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end());
                if (exact >= 0) {
                    EXPECT_NEAR(std::stod(row[1 + s]), exact, 5.1e-6) << samples[s].name << " locus " << l + 1;
                }
            }
        }
    }
    const QString out = dir + "Graphics/";
    r = run_r({"--vanilla", script(), dir + "lochs.res/lochs.xml", out, program_dir() + "Rfunctions/"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    expect_graphics(out,
                    {"sumExpHeterozygosity.png", "sumThetaH.png", "sumNumAlleles.png", "sumAllelicSizeRange.png",
                     "sumGWIndex.png", "sumModGWIndex.png"},
                    "lochs_graphics.pdf");
}

TEST(RGraphics, TheScriptFailsWithAMessage) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    fronttest::write_file("empty.xml", "<?xml version=\"1.0\"?>\n<Qelevand>\n</Qelevand>\n");
    const QString out = QDir::currentPath() + "/out/";
    Finished r = run_r({"--vanilla", script(), "empty.xml", out, program_dir() + "Rfunctions/"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.errors.contains("holds no table")) << r.errors.toStdString();
    r = run_r({"--vanilla", script(), "missing.xml", out, program_dir() + "Rfunctions/"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.errors.contains("does not exist")) << r.errors.toStdString();
}

// The console engine writes the XML result of a project, the window opens
// the project and its Rcmd button runs R on that result.
TEST(RGraphics, TheRcmdButtonDrawsTheResultOfARealRun) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    const std::string project =
        "[Profile]\nTitle=\"R graphics\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"north\"\nSampleSize=8\nSampleData={\na1 2 ACGTTAGCCTAGGATCCATGCAAT\n"
        "a2 2 ACGTTAGCCTAGGATCCATGCAGT\na3 2 ACGTCAGCCTAGGATCCATGCAGT\na4 2 ACGTCAGCCTTGGATCCGTGCAGT\n}\n"
        "SampleName=\"south\"\nSampleSize=8\nSampleData={\nb1 3 GCGTCAGCCTTGGATCCGTGCAGT\n"
        "b2 2 ACGTCAGCATTGGATCCGTGCAGT\nb3 2 ACGTCAGCATTGGTTCCGTGCAGT\nb4 1 ACGTTAGCCTAGGATCCATGCAAT\n}\n"
        "SampleName=\"east\"\nSampleSize=8\nSampleData={\nc1 2 ACGTTAGCCTAGGATCCATGCAAT\n"
        "c2 2 ACCTTAGCCTAGGATCCATGGAAT\nc3 2 ACGTCAGCATTGGTTCCGTGCAGT\nc4 2 TCGTCAGCCTTGGATCCGTGCAGA\n}\n"
        "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"north\"\n\"south\"\n}\nGroup={\n\"east\"\n}\n";
    // The example's settings with XML output, summary tables, both mismatch
    // fits with bootstraps and the pairwise comparisons.
    std::string settings = fronttest::read_file(QStringLiteral(QEL_SOURCE_DIR "/examples/dna/dna.qes"));
    for (auto [from, to] : {std::pair{"TaskNumber=515", "TaskNumber=1543"}, std::pair{"XMLOutput=0", "XMLOutput=1"}}) {
        const std::size_t at = settings.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        settings.replace(at, std::string(from).size(), to);
    }
    settings += "MismatchDemogExp=1\nMismatchSpatialExp=1\nMismatchSpatialExpNumParams=3\nNumBootExpDem=20\n"
                "ComputePairwiseFST=1\nTestSignificancePairewiseFST=1\nNumPermutationsFST=100\nPrintFstVals=1\n"
                "PrintMissIntermatchs=1\n";
    qputenv("QELEVAND_SEED", "-2718");
    for (const char* folder : {"plain", "a \"quoted\" dir"}) {
        SCOPED_TRACE(folder);
        const QString dir = QDir::currentPath() + "/" + folder + "/";
        const QString qep = run_engine(folder, "fits", project, settings);
        ASSERT_FALSE(qep.isEmpty());
        ASSERT_TRUE(QFile::exists(dir + "fits.res/fits.xml"));

        auto w = fronttest::start_window();
        w->ExecutableDir = program_dir();
        w->RcmdPath = rscript();
        ASSERT_TRUE(w->OpenFileByName(qep));
        w->control<QToolButton>("ToolButtonRprocess")->click();
        ASSERT_NE(w->RProcess, nullptr);
        ASSERT_TRUE(w->RProcess->waitForFinished(120000));
        EXPECT_EQ(w->RProcess->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(w->RProcess->exitCode(), 0);
        QStringList pngs = {"sumExpHeterozygosity.png", "sumNumAlleles.png", "sumMolecDivIndexes.png",
                            "PairFstMat.png", "PairFstPvalMat.png", "pairwiseDifferenceMatrix.png"};
        for (const char* fit : {"mismatchDemogExp_", "mismatchSpatialExp_"})
            for (const char* sample : {"north", "south", "east"})
                pngs << QString(fit) + sample + ".png";
        expect_graphics(dir + "fits.res/Graphics/", pngs, "fits_graphics.pdf");
        QCoreApplication::processEvents();
        EXPECT_EQ(w->StatusBarQelevand->currentMessage(), "R has drawn the graphics");
    }
    qunsetenv("QELEVAND_SEED");
}

namespace {
// The characters a PDF's fonts map to (their ToUnicode tables), read with
// Python's zlib: the text the PDF's pages can show.
std::string pdf_characters(const QString& pdf) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {"-c",
                  "import re, sys, zlib\n"
                  "data = open(sys.argv[1], 'rb').read()\n"
                  "found = set()\n"
                  "for s in re.findall(rb'stream\\r?\\n(.*?)\\r?\\nendstream', data, re.S):\n"
                  "    try:\n"
                  "        t = zlib.decompress(s)\n"
                  "    except zlib.error:\n"
                  "        continue\n"
                  "    for block in re.findall(rb'beginbf(?:char|range)(.*?)endbf', t, re.S):\n"
                  "        for h in re.findall(rb'<([0-9a-fA-F]{4,})>\\s*(?:\\n|$)', block, re.M):\n"
                  "            found.add(bytes.fromhex(h.decode()).decode('utf-16-be', 'replace'))\n"
                  "sys.stdout.buffer.write(''.join(sorted(found)).encode('utf-8'))\n",
                  pdf});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) return "python3 failed";
    return python.readAllStandardOutput().toStdString();
}
} // namespace

// Names beyond ASCII in the engine's XML result (ISO-8859-1 with numeric
// character references): the script reads them as written in a UTF-8 locale
// and in the C locale alike, into the tables' columns, the mismatch fits'
// titles and the graphics, without a control character or a warning of R.
TEST(RGraphics, NamesBeyondAsciiReadAsWrittenInEveryLocale) {
    if (rscript().isEmpty()) GTEST_SKIP() << "Rscript is not installed: the R graphics are not tested";
    const std::vector<std::string> names = {
        "\xC3\x84rd M\xC3\xB3r & Co", "Loch\xC3\xA1n <Tay>",
        "\xCE\x9A\xCF\x81\xCE\xAE\xCF\x84\xCE\xB7 \xE5\x8C\x97\xE4\xBA\xAC "
        "\xF0\x9F\x90\x9F"};
    std::string project =
        "[Profile]\nTitle=\"names\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"@0\"\nSampleSize=8\nSampleData={\na1 2 ACGTTAGCCTAGGATCCATGCAAT\n"
        "a2 2 ACGTTAGCCTAGGATCCATGCAGT\na3 2 ACGTCAGCCTAGGATCCATGCAGT\na4 2 ACGTCAGCCTTGGATCCGTGCAGT\n}\n"
        "SampleName=\"@1\"\nSampleSize=8\nSampleData={\nb1 3 GCGTCAGCCTTGGATCCGTGCAGT\n"
        "b2 2 ACGTCAGCATTGGATCCGTGCAGT\nb3 2 ACGTCAGCATTGGTTCCGTGCAGT\nb4 1 ACGTTAGCCTAGGATCCATGCAAT\n}\n"
        "SampleName=\"@2\"\nSampleSize=8\nSampleData={\nc1 2 ACGTTAGCCTAGGATCCATGCAAT\n"
        "c2 2 ACCTTAGCCTAGGATCCATGGAAT\nc3 2 ACGTCAGCATTGGTTCCGTGCAGT\nc4 2 TCGTCAGCCTTGGATCCGTGCAGA\n}\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        project.replace(project.find("@" + std::to_string(k)), 2, names[k]);
    std::string settings = fronttest::read_file(QStringLiteral(QEL_SOURCE_DIR "/examples/dna/dna.qes"));
    for (auto [from, to] :
         {std::pair{"TaskNumber=515", "TaskNumber=7"}, std::pair{"XMLOutput=0", "XMLOutput=1"}}) {
        const std::size_t at = settings.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        settings.replace(at, std::string(from).size(), to);
    }
    settings += "MismatchDemogExp=1\nNumBootExpDem=10\n";
    qputenv("QELEVAND_SEED", "-2718");
    const QString qep = run_engine("names", "names", project, settings);
    qunsetenv("QELEVAND_SEED");
    ASSERT_FALSE(qep.isEmpty());
    const QString document = QDir::currentPath() + "/names/names.res/names.xml";

    std::string columns;
    for (const std::string& name : names)
        columns += (columns.empty() ? "" : "|") + name;
    for (const QString& locale : {QStringLiteral("C"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        // The sample columns of every summary table and the sample of every
        // mismatch fit, as the script reads them, written as UTF-8 bytes.
        const QString parsed = QDir::currentPath() + "/parsed_" + locale + ".txt";
        const QString probe =
            QStringLiteral(
                "source('%1'); e <- qel.elements(qel.read.document('%2')); lines <- character(0); "
                "for (x in e) if (x$name %in% qel.summary.elements) { "
                "t <- qel.fixed.table(x$body, if (x$name == 'sumMolecDivIndexes') 'Statistics' else "
                "'Locus#', TRUE); "
                "lines <- c(lines, paste(x$name, paste(colnames(t)[seq_along(colnames(t)) <= 3], collapse = "
                "'|'))) "
                "} else if (x$name %in% qel.mismatch.elements) lines <- c(lines, paste(x$name, x$pop)); "
                "con <- file('%3', 'wb'); writeLines(enc2utf8(lines), con, useBytes = TRUE); close(con)")
                .arg(script(), document, parsed);
        Finished r = run_r({"--vanilla", "-e", probe}, locale);
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        std::string expected;
        for (const char* table : {"sumExpHeterozygosity", "sumNumAlleles", "sumMolecDivIndexes"})
            expected += std::string(table) + " " + columns + "\n";
        for (const std::string& name : names)
            expected += "mismatchDemogExp " + name + "\n";
        // In any order: the fits come with their samples, the summary
        // tables after them.
        auto sorted_lines = [](const std::string& text) {
            std::vector<std::string> lines;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        const std::string got = fronttest::read_file(parsed);
        EXPECT_EQ(sorted_lines(got), sorted_lines(expected)) << got;

        const QString out = QDir::currentPath() + "/graphics_" + locale + "/";
        r = run_r({"--vanilla", script(), document, out, program_dir() + "Rfunctions/"}, locale);
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains("Warning")) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains("warning")) << r.errors.toStdString();
        for (const QChar c : r.errors)
            EXPECT_FALSE(c.category() == QChar::Other_Control && c != '\n' && c != '\t')
                << r.errors.toStdString();
        // Only ASCII in the files' names: a name's other characters are "_".
        expect_graphics(out,
                        {"sumExpHeterozygosity.png", "sumNumAlleles.png", "sumMolecDivIndexes.png",
                         "mismatchDemogExp__rd_M_r___Co.png", "mismatchDemogExp_Loch_n__Tay_.png",
                         "mismatchDemogExp___________.png"},
                        "names_graphics.pdf");
        // The legends' letters in the PDF's fonts: A with diaeresis, o and a
        // with acute, "<" and "&", where the document's bytes read as UTF-8
        // would give an A with tilde and a control character.
        const std::string shown = pdf_characters(out + "names_graphics.pdf");
        for (const char* letter : {"\xC3\x84", "\xC3\xB3", "\xC3\xA1", "<", "&"})
            EXPECT_NE(shown.find(letter), std::string::npos) << letter << " not in " << shown;
        EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << shown;
    }
}
