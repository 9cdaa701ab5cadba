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

Finished run_r(const QStringList& arguments) {
    QProcess r;
    r.start(rscript(), arguments);
    EXPECT_TRUE(r.waitForFinished(120000));
    return {r.exitStatus() == QProcess::NormalExit ? r.exitCode() : -1, QString::fromLocal8Bit(r.readAllStandardError()),
            QString::fromLocal8Bit(r.readAllStandardOutput())};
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
        "cat('\\n'); m <- qel.fixed.table(e[[4]]$body, 'Statistics'); cat(rownames(m), sep = '|'); cat('\\n'); "
        "cat(m[, 'south bay'], sep = '|'); cat('\\n'); p <- qel.square.matrix(e[[6]]$body); cat(p, sep = '|')")
                              .arg(script());
    r = run_r({"--vanilla", "-e", probe});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(r.output, "north|south bay|Mean|s.d.|Tot. Het.\n1|2|Mean\n0.3|0.7|0.5\n"
                        "No. of subst. sites|Pi\n7|2.536\nNA|0.00901|NA|NA");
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
        const QString qep = fronttest::write_project(QString(folder) + "/fits.qep", project);
        fronttest::write_file(dir + "fits.qes", settings);
        QProcess engine;
        engine.setWorkingDirectory(dir);
        engine.start(QStringLiteral(QELECORE64_PATH), {qep, dir + "fits.qes", "run_silent"});
        ASSERT_TRUE(engine.waitForFinished(120000));
        ASSERT_EQ(engine.exitCode(), 0);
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
