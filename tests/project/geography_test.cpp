// The geography of a sample set, the samples-section writer callbacks, the
// directive readers and the back-up writer of a project.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// A set of samples at the given (x, y) points.
void place(Samples& set, const std::vector<std::pair<double, double>>& points) {
    // Counts the points so that names and location labels share a number: the first sample is "s0"
    // at "loc0". The increment sits in the second use, so swapping the two assignments would shift
    // them apart.
    int k = 0;
    for (const auto& [x, y] : points) {
        auto* p = new Population;
        p->name = ("s" + std::to_string(k)).c_str();
        p->location_label = ("loc" + std::to_string(k++)).c_str();
        p->coordinate_x = x;
        p->coordinate_y = y;
        set.samples.Add(p);
    }
}

// Great-circle distance by the haversine formula, independent of the
// engine's dot-product form (pi to full precision here: the engine's pi of
// six decimals moves the result by less than 0.01 km).
double haversine_km(double lon1, double lat1, double lon2, double lat2) {
    const double r = M_PI / 180.0;
    const double dlat = (lat2 - lat1) * r, dlon = (lon2 - lon1) * r;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // The radius has to agree with the engine's closely enough for the tolerance used below. For a
    // quarter of the equator a is 0.5, its root has an arcsine of pi/4, and the result is 2 *
    // 6371.03 * 0.7854, about 10007.6 km.
    return 2 * 6371.03 * std::asin(std::sqrt(a));
}
} // namespace

TEST(SampleGeography, GridDistanceAndItsFile) {
    Samples set;
    place(set, {{0, 0}, {3, 4}});
    set.calc_geo_dist_on_grid();
    // The grid distance adds the steps along both axes, 3 + 4 = 7; a straight line would give 5.
    EXPECT_EQ(set.geographic_distances(1, 0), 7.0);
    EXPECT_EQ(read_file("dgeo.txt"), "Geographic distances\n7\n");
}

TEST(SampleGeography, GreatCircleDistances) {
    struct Case {
        double lon1, lat1, lon2, lat2;
    };
    const Case cases[] = {
        {0, 0, 90, 0},      // a quarter of the equator, about 10007.6 km
        {6.1, 46.2, 2.35, 48.85},
        {-70, -33, 151, -34},  // more than a quarter of the way round
        // Close points, whose cosine rounds to just above 1.
        {10.5, 45, 10.5000001, 45},
        {10, 46.2, 10.0000001, 46.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon1 << " " << c.lat1 << " " << c.lon2 << " " << c.lat2);
        Samples set;
        place(set, {{c.lon1, c.lat1}, {c.lon2, c.lat2}});
        set.calc_geo_dist();
        const double d = set.geographic_distances(1, 0);
        // An arccosine of a value just above 1 is not a number, so the close points fail here if
        // the cosine isn't limited first. Stopping at this point keeps the comparison below
        // meaningful.
        ASSERT_TRUE(std::isfinite(d));
        EXPECT_NEAR(d, haversine_km(c.lon1, c.lat1, c.lon2, c.lat2), 0.05);
    }
    Samples same;
    place(same, {{7.5, 47}, {7.5, 47}});
    same.calc_geo_dist();
    // Identical points must give exactly 0, not a small rounding remainder, and the file then
    // holds this one pair without values from the earlier sets.
    EXPECT_EQ(same.geographic_distances(1, 0), 0.0);
    EXPECT_EQ(read_file("dgeo.txt"), "Geographic distances\n0\n");
}

TEST(SampleGeography, SegmentIntersections) {
    // The arguments are the two ends of the first segment followed by the two ends of the second,
    // each as x then y. These diagonals cross at (1, 1). Vertical segments have no finite slope,
    // so they are tried in either place and as a pair.
    EXPECT_EQ(Samples::intersect(0, 0, 2, 2, 0, 2, 2, 0), 1);
    EXPECT_EQ(Samples::intersect(0, 0, 1, 1, 0, 1, 1, 2), 0);  // parallel
    EXPECT_EQ(Samples::intersect(0, 0, 2, 2, 3, 0, 3, 1), 0);  // meets at (3, 3), outside
    EXPECT_EQ(Samples::intersect(0, 0, 2, 2, 1, 0, 1, 3), 1);  // vertical second segment
    EXPECT_EQ(Samples::intersect(1, 0, 1, 3, 0, 0, 2, 2), 1);  // vertical first line
    EXPECT_EQ(Samples::intersect(1, 0, 1, 3, 2, 0, 2, 3), 0);  // two vertical lines
}

TEST(SampleGeography, NormalizedCoordinates) {
    LogCapture log;
    Samples set;
    place(set, {{2, 1}, {4, 2}});
    set.normalize_coord();
    // Each axis is scaled from 0 to its largest value, not from its smallest: x values 2 and 4
    // become 0.5 and 1. Scaling from the smallest would have turned the first sample into 0.
    EXPECT_EQ(set.samples.table[0]->coordinate_x, 0.5);
    EXPECT_EQ(set.samples.table[0]->coordinate_y, 0.5);
    EXPECT_EQ(set.samples.table[1]->coordinate_x, 1.0);
    EXPECT_EQ(set.samples.table[1]->coordinate_y, 1.0);
    EXPECT_NE(log.text().find("loc0 0.5 0.5\nloc1 1 1\n"), std::string::npos) << log.text();

    // Every sample on the y axis: x has a range of zero width.
    Samples line;
    place(line, {{0, 2}, {0, 4}});
    line.normalize_coord();
    // A range of zero width must give 0; dividing by it would give a value that is not a number.
    EXPECT_EQ(line.samples.table[1]->coordinate_x, 0.0);
    EXPECT_EQ(line.samples.table[1]->coordinate_y, 1.0);
    // Value, lower end and upper end, in that order: (3 - 2) / (6 - 2) = 0.25.
    EXPECT_EQ(Samples::normalize_data(3, 2, 6), 0.25);
}

TEST(OlderProfileKeywords, DistanceMatrixAndDirectives) {
    ProfileSettings p;
    std::istringstream yes("YES\nno\n");
    p.read_dist_mat(yes);
    EXPECT_EQ(p.GivenDistMat, 0);
    yes.get();
    p.read_dist_mat(yes);
    EXPECT_EQ(p.GivenDistMat, 1);

    std::istringstream directives("  RunMode 42 x");
    // Room for three characters and the terminating zero. "RunMode" is therefore cut and put in
    // lower case as "run", and the rest of the word is still consumed, since the next read finds
    // 42.
    char word[4];
    EXPECT_EQ(read_directive_my_string(directives, word, sizeof word), 1);
    EXPECT_STREQ(word, "run");
    EXPECT_EQ(read_directive_value(directives), 42);
    // What remains is "x", which is no number, and -1 reports that.
    EXPECT_EQ(read_directive_value(directives), -1);
}

TEST(SamplesWriterCallbacks, PrintWritesABlock) {
    Haplo_DB list;
    auto* def = new HaploDef;
    def->id = "h1";
    list.definitions.Add(def);
    Population p;
    p.name = "North";
    p.sample_size = 5;
    auto* entry = new PHaploDef;
    // The entry points to the same definition that was added to the list, and Print() takes the
    // identifier from there; the count belongs to the sample alone.
    entry->def = def;
    entry->count = 5;
    p.haplotypes.Add(entry);
    std::ostringstream out;
    Print(p, &out);
    EXPECT_EQ(out.str(), "\t\tSampleName=\"North\"\n\t\tSampleSize=5\n\t\tSampleData={\n"
                         "              h1         5\n\t\t}\n");
    std::ostringstream name;
    PrintName(p, &name);
    EXPECT_EQ(name.str(), "North");
}

TEST(ProjectBackUp, WrittenOnlyWithTheWriterFlagAndReadBack) {
    const std::string text = "[Profile]\nTitle=\"backed up\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=0\n"
                             "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"A\"\nSampleSize=3\nSampleData={\nh1 2 X\nh2 1 Y\n}\n"
                             "SampleName=\"B\"\nSampleSize=2\nSampleData={\nh1 1 X\nh3 1 Z\n}\n"
                             "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"A\"\n\"B\"\n}\n";
    write_file("p.qep", text);
    LogCapture log;
    Project project;
    // The input file name is static and so shared by all projects. It has to be set before
    // build_res_bac_names(), which derives the back-up name from it, here p.bac from p.qep.
    settings::input_file = (working_dir() + "p.qep").c_str();
    project.build_res_bac_names();
    project.profile.RunSettings = &project.Settings;
    ASSERT_EQ(project.newOpen(), 1) << log.text();

    // Without the flag write() still returns 1, so the result alone doesn't tell whether a file
    // was made.
    EXPECT_EQ(project.write(), 1);
    EXPECT_FALSE(file_exists("p.bac"));
    project.writer_flag = 1;
    ASSERT_EQ(project.write(), 1);
    ASSERT_TRUE(file_exists("p.bac"));
    EXPECT_NE(log.text().find("Back-up file with input data written in " + working_dir() + "p.bac"),
              std::string::npos);

    Project back;
    // The second project takes the back-up itself as its input, so the checks below hold only if
    // the writer's output is a project the reader accepts.
    settings::input_file = (working_dir() + "p.bac").c_str();
    back.build_res_bac_names();
    back.profile.RunSettings = &back.Settings;
    ASSERT_EQ(back.newOpen(), 1) << log.text() << read_file("p.bac");
    EXPECT_EQ(back.profile.Title, "backed up");
    ASSERT_EQ(back.samples->samples.count, 2);
    EXPECT_EQ(back.samples->samples.table[1]->name, "B");
    // The sizes survive the round trip: sample A holds h1 twice and h2 once, which makes 3.
    EXPECT_EQ(back.samples->samples.table[0]->sample_size, 3.0);
    EXPECT_EQ(back.structure->NbGroups, 1);
    EXPECT_EQ(back.structure->total_members, 2);
    // The samples list four haplotype entries, but h1 occurs in both and is defined once, leaving
    // h1, h2 and h3.
    EXPECT_EQ(back.haplotypes.definitions.count, 3);

    Project::create_qep_example("skeleton.qep");
    EXPECT_TRUE(file_exists("skeleton.qep"));
    EXPECT_EQ(read_file("skeleton.qep"), "");
}
