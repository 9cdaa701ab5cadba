/*
 * Checks the container that holds loci and, under each, its alleles with counts, frequencies and
 * work vectors. Cases insert alleles by locus index or locus name, then read the nested tables
 * directly to see positions, totals and pointers. The frequency vectors are made in a separate
 * step after insertion, so an allele added later has none until they are made again. Their
 * requested lengths are also kept in static members of TAllele, which databases in one process
 * share, while each allele records the length of its own vector. Further cases cover deep copying,
 * random and re-estimated frequencies, sorting and the printed table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "datamodel/alldb.h"
#include "foundation/public.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// The string must hold text, since building a std::string from a null pointer is undefined.
std::string str(const my_string& s) {
    return s.c_str();
}

// A locus whose position 0 holds the blank allele "null", then the given
// one-character alleles.
void fill_locus(TAlleleDB& db, int i, const char* alleles) {
    // Weight 0 gives the blank allele a place without any count, so the alleles that follow start
    // at index 1, not 0.
    db.InsertAllPos(i, my_string("null"), 0.0);
    // Goes through the character overload, which matches an existing allele by its first
    // character. A letter 'n' here would therefore be counted on "null" instead of adding an
    // allele.
    for (const char* a = alleles; *a; ++a)
        db.InsertAllPos(i, *a, 1.0);
}
} // namespace

TEST(AlleleDataBase, InsertionCountsAndAppendsInOrder) {
    TAlleleDB db;
    // The return value is the allele's position within its locus. Repeating a name returns the
    // same position and adds the weight, here 1 + 2 = 3.
    EXPECT_EQ(db.InsertAllPos(0, my_string("A"), 1.0), 0);
    EXPECT_EQ(db.InsertAllPos(0, my_string("A"), 2.0), 0);
    ASSERT_EQ(db.loci.count, 1);
    EXPECT_EQ(str(db.loci.table[0]->name), "Locus 0");
    ASSERT_EQ(db.loci.table[0]->alleles.count, 1);
    EXPECT_DOUBLE_EQ(db.loci.table[0]->alleles.table[0]->count, 3.0);
    EXPECT_EQ(db.loci.table[0]->alleles.table[0]->present, 1);

    EXPECT_EQ(db.InsertAllPos(0, 'G', 0.5), 1);
    EXPECT_EQ(db.InsertAllPos(1, my_string("12"), 1.0), 0);
    // An index past the next one still appends a single locus, named after
    // the index asked for, and its allele records that index.
    EXPECT_EQ(db.InsertAllPos(5, my_string("T"), 1.0), 0);
    ASSERT_EQ(db.loci.count, 3);
    EXPECT_EQ(str(db.loci.table[2]->name), "Locus 5");
    // The recorded index is the one asked for, 5, although the locus sits at position 2, so in
    // such a case locus_index cannot be used to index the table.
    EXPECT_EQ(db.loci.table[2]->alleles.table[0]->locus_index, 5);

    // By locus name: a new locus at the end, whose alleles record its position.
    EXPECT_EQ(db.InsertAllPos(my_string("HLA-B"), my_string("b27"), 1.0), 0);
    EXPECT_EQ(db.InsertAllPos(my_string("HLA-B"), my_string("b08"), 1.0), 1);
    EXPECT_EQ(db.InsertAllPos(my_string("HLA-B"), my_string("b27"), 1.0), 0);
    ASSERT_EQ(db.loci.count, 4);
    EXPECT_EQ(str(db.loci.table[3]->name), "HLA-B");
    EXPECT_EQ(db.loci.table[3]->alleles.table[1]->locus_index, 3);
    // The two insertions of b27 add up to 2 although b08 came between them.
    EXPECT_DOUBLE_EQ(db.loci.table[3]->alleles.table[0]->count, 2.0);
}

TEST(AlleleDataBase, CharacterInsertionMatchesTheBlankAlleleByItsFirstCharacter) {
    TAlleleDB db;
    db.InsertAllPos(0, my_string("null"), 0.0);
    // 'n' meets the blank allele "null" at position 0 ...
    EXPECT_EQ(db.InsertAllPos(0, 'n', 1.0), 0);
    EXPECT_DOUBLE_EQ(db.loci.table[0]->alleles.table[0]->count, 1.0);
    // ... while the whole name "n" is a new allele.
    EXPECT_EQ(db.InsertAllPos(0, my_string("n"), 1.0), 1);
    double w = 2.0;
    // The four-argument overload also finds "n" by its whole name: 1 from the call before plus 2
    // here gives the 3 checked below.
    EXPECT_EQ(db.InsertAllPos(0, my_string("n"), w, 7), 1);
    EXPECT_DOUBLE_EQ(db.loci.table[0]->alleles.table[1]->count, 3.0);
}

TEST(AlleleDataBase, LookUps) {
    TAlleleDB db;
    db.InsertAllPos(my_string("L1"), my_string("AB"), 1.0);
    db.InsertAllPos(my_string("L1"), my_string("C"), 1.0);
    db.InsertAllPos(my_string("L2"), my_string("C"), 1.0);
    TLocus& l1 = *db.loci.table[0];
    TLocus& l2 = *db.loci.table[1];

    EXPECT_EQ(db(0, my_string("C")), l1.alleles.table[1]);
    EXPECT_EQ(db(1, my_string("C")), l2.alleles.table[0]);
    // Index 2 equals the number of loci, so it is just past the end and yields a null pointer
    // instead of a read outside the table.
    EXPECT_EQ(db(2, my_string("C")), nullptr);
    EXPECT_EQ(db(0, my_string("A")), nullptr);
    EXPECT_EQ(db(my_string("L2"), my_string("C")), l2.alleles.table[0]);
    EXPECT_EQ(db(my_string("L3"), my_string("C")), nullptr);
    EXPECT_EQ(db(my_string("L1"), 1), l1.alleles.table[1]);
    EXPECT_EQ(db(my_string("L1"), 2), nullptr);

    // The character form matches a longer name that begins with it.
    EXPECT_EQ(l1.find_allele_by_name('A'), l1.alleles.table[0]);
    EXPECT_EQ(l1.find_allele_pos_by_name('A'), 0);
    EXPECT_EQ(l1.find_allele_by_name(my_string("A")), nullptr);
    EXPECT_EQ(l1.find_allele_pos_by_name(my_string("AB")), 0);
    EXPECT_EQ(l1.find_allele_pos_by_name('Z'), -1);

    // Identity, not name.
    EXPECT_EQ(l1.get_allele_index(l1.alleles.table[1]), 1);
    // L2's allele is also named "C", as is L1's allele at position 1, yet it is not found because
    // pointers are compared.
    EXPECT_EQ(l1.get_allele_index(l2.alleles.table[0]), -1);
}

TEST(AlleleDataBase, PolymorphismTests) {
    struct Case {
        const char* alleles; // after the blank "null"
        int expected;
    };
    // Position matters in these expectations: with the blank first, "A?" gives 0 while "?A" gives
    // 1, so reordering the letters of a case can change its result.
    const Case with_missing_alone[] = {{"", 0}, {"A", 0}, {"A?", 0}, {"?A", 1}, {"AG?", 1}, {"AG", 1}};
    for (const Case& c : with_missing_alone) {
        // A fresh database for each case, because insertions accumulate and alleles of an earlier
        // case would change the answer.
        TAlleleDB db;
        fill_locus(db, 0, c.alleles);
        EXPECT_EQ(db.loci.table[0]->is_polymorph('?'), c.expected) << c.alleles;
    }
    // With "null" excluded by name as well as '?', "A?G" leaves A and G and gives 1, "A?" leaves
    // only A, and "?" leaves nothing.
    const Case with_exclusion[] = {{"A?", 0}, {"A?G", 1}, {"?", 0}};
    for (const Case& c : with_exclusion) {
        TAlleleDB db;
        fill_locus(db, 0, c.alleles);
        EXPECT_EQ(db.loci.table[0]->is_polymorph('?', my_string("null")), c.expected) << c.alleles;
    }
}

TEST(AlleleDataBase, FrequencyVectorsPerPopulationAndGroup) {
    TAlleleDB db;
    fill_locus(db, 0, "AG");
    fill_locus(db, 1, "T");
    db.create_pop_freq_vector(3);
    db.create_group_freq_vector(2);
    EXPECT_EQ(TAllele::numPop, 3);
    EXPECT_EQ(TAllele::numGroup, 2);
    for (int i = 0; i < db.loci.count; ++i)
        for (int k = 0; k < db.loci.table[i]->alleles.count; ++k) {
            TAllele* a = db.loci.table[i]->alleles.table[k];
            ASSERT_NE(a->pop_freqs, nullptr);
            ASSERT_NE(a->group_freqs, nullptr);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(a->pop_freqs[p], 0.0);
            EXPECT_EQ(a->group_freqs[1], 0.0);
        }
    // A distinctive value in the last slot shows below that the copy took the contents and not
    // just the length.
    db.loci.table[0]->alleles.table[1]->pop_freqs[2] = 0.75;

    TAlleleDB copy;
    copy = db;
    TAllele* copied = copy.loci.table[0]->alleles.table[1];
    EXPECT_NE(copied, db.loci.table[0]->alleles.table[1]);
    EXPECT_NE(copied->pop_freqs, db.loci.table[0]->alleles.table[1]->pop_freqs);
    EXPECT_EQ(copied->pop_freqs[2], 0.75);

    // Flushing frees the source's vectors and nulls its pointers. The copy must still read 0.75
    // afterwards, which holds only if it owns its own arrays.
    db.flush_pop_freq_vector();
    db.flush_group_freq_vector();
    EXPECT_EQ(db.loci.table[0]->alleles.table[1]->pop_freqs, nullptr);
    EXPECT_EQ(db.loci.table[1]->alleles.table[0]->group_freqs, nullptr);
    EXPECT_EQ(copy.loci.table[0]->alleles.table[1]->pop_freqs[2], 0.75);

    // Length 0: empty vectors, and a copy copies no values.
    db.create_pop_freq_vector(0);
    EXPECT_EQ(TAllele::numPop, 0);
    // A zero-length vector still has a non-null pointer, so a null pointer means that no vector
    // exists, not that its length is 0.
    EXPECT_NE(db.loci.table[0]->alleles.table[0]->pop_freqs, nullptr);
    TAllele empty_copy;
    empty_copy = *db.loci.table[0]->alleles.table[0];
    EXPECT_EQ(empty_copy.pop_freq_length, 0);
    // The group vectors were flushed above and not made again, so the copy carries over the null
    // pointer.
    EXPECT_EQ(empty_copy.group_freqs, nullptr);
}

TEST(AlleleDataBase, CopiesKeepEachVectorsOwnLength) {
    // The two data bases share the static lengths: vectors of length 2 in
    // one, then of length 6 in the other. A copy of the first must copy two
    // values, not six (the sanitizer build sees any read past the end).
    TAlleleDB project;
    fill_locus(project, 0, "AC");
    project.create_pop_freq_vector(2);
    project.loci.table[0]->alleles.table[1]->pop_freqs[0] = 4.0;
    project.loci.table[0]->alleles.table[1]->pop_freqs[1] = 0.4;
    TAlleleDB pooled;
    fill_locus(pooled, 0, "T");
    pooled.create_pop_freq_vector(6);
    // The shared static now says 6 while the project's vectors hold 2 values, so a copy sized by
    // the static would read past their end.
    ASSERT_EQ(TAllele::numPop, 6);

    TAlleleDB copy;
    copy = project;
    TAllele* a = copy.loci.table[0]->alleles.table[1];
    EXPECT_EQ(a->pop_freq_length, 2);
    EXPECT_EQ(a->pop_freqs[0], 4.0);
    EXPECT_EQ(a->pop_freqs[1], 0.4);
    TAllele b;
    b = *pooled.loci.table[0]->alleles.table[1];
    EXPECT_EQ(b.pop_freq_length, 6);
}

TEST(AlleleDataBase, NegativeVectorLengthIsAMemoryError) {
    LogCapture log;
    TAlleleDB db;
    fill_locus(db, 0, "A");
    db.create_pop_freq_vector(4);
    EXPECT_THROW(db.create_pop_freq_vector(-1), ExceptionType);
    // After the failed call the static keeps the earlier 4, but the old vectors are already gone,
    // so numPop alone does not show that vectors exist.
    EXPECT_EQ(TAllele::numPop, 4);
    EXPECT_EQ(db.loci.table[0]->alleles.table[1]->pop_freqs, nullptr);
    EXPECT_THROW(db.create_group_freq_vector(-2), ExceptionType);
    EXPECT_NE(log.text().find("\"TAlleleDB::create_pop_freq_vector\" : not enough memory"),
              std::string::npos);
    EXPECT_NE(log.text().find("\"TAlleleDB::create_group_freq_vector\" : not enough memory"),
              std::string::npos);
}

TEST(AlleleDataBase, ExpectedFrequencies) {
    // A fixed seed makes the random frequencies the same on each run.
    initialize_ran3(-4321);
    TAlleleDB db;
    fill_locus(db, 0, "ACGT");
    fill_locus(db, 1, "12");
    db.InsertAllPos(2, my_string("x"), 1.0);
    db.loci.table[2]->alleles.Flush(); // a locus without alleles is left alone
    db.assign_rand_exp_freq();
    // Only the first two loci are summed, since the third has no alleles. The inner loop starts at
    // 0, so the blank allele must also receive a positive share although its count is 0.
    for (int i = 0; i < 2; ++i) {
        double sum = 0.0;
        for (int k = 0; k < db.loci.table[i]->alleles.count; ++k) {
            double p = db.loci.table[i]->alleles.table[k]->exp_freq;
            EXPECT_GT(p, 0.0);
            sum += p;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    db.loci.table[0]->alleles.table[1]->ibd_accumulator = 2.0;
    db.reset_exp_freq();
    EXPECT_EQ(db.loci.table[0]->alleles.table[1]->exp_freq, 0.0);
    EXPECT_EQ(db.loci.table[0]->alleles.table[1]->ibd_accumulator, 0.0);
}

TEST(AlleleDataBase, UpdateUnderInbreeding) {
    TAlleleDB db;
    db.InsertAllPos(0, 'A', 1.0);
    db.InsertAllPos(0, 'B', 1.0);
    // Two slots per allele serve as work space: slot 0 for the observed copies and slot 1 for the
    // estimate of the previous round.
    db.create_pop_freq_vector(2);
    TAllele* a = db.loci.table[0]->alleles.table[0];
    TAllele* b = db.loci.table[0]->alleles.table[1];
    a->pop_freqs[0] = 6.0; // observed copies
    a->pop_freqs[1] = 0.5; // previous estimate
    a->ibd_accumulator = 1.0;
    b->pop_freqs[0] = 4.0;
    b->pop_freqs[1] = 0.2;
    a->exp_freq = b->exp_freq = 0.3;
    // An allele inserted after the work space was made has no vector.
    db.InsertAllPos(0, 'C', 1.0);

    // A divisor of zero or NaN is refused with -1 before anything is written, so exp_freq keeps
    // its 0.3.
    EXPECT_EQ(db.update_all_freq_with_inbreeding(0.0), -1.0);
    EXPECT_EQ(db.update_all_freq_with_inbreeding(std::nan("")), -1.0);
    EXPECT_EQ(a->exp_freq, 0.3);

    // A: (6 - 1) / 10 = 0.5, no change; B: 4 / 10 = 0.4, change 0.2.
    EXPECT_NEAR(db.update_all_freq_with_inbreeding(10.0), 0.2, 1e-15);
    EXPECT_DOUBLE_EQ(a->exp_freq, 0.5);
    EXPECT_DOUBLE_EQ(b->exp_freq, 0.4);
    // The new estimate is stored in slot 1 for the next round to compare with, and the accumulator
    // is cleared so that the next round starts from zero.
    EXPECT_DOUBLE_EQ(b->pop_freqs[1], 0.4);
    EXPECT_EQ(a->ibd_accumulator, 0.0);
    // C has no work vector, so the update passes over it and its frequency stays 0.
    EXPECT_EQ(db.loci.table[0]->alleles.table[2]->exp_freq, 0.0);
}

TEST(AlleleDataBase, AssignmentDestroyAndSelfAssignment) {
    TAlleleDB db;
    fill_locus(db, 0, "AG");
    db.loci.table[0]->stats[4] = 0.125;
    db.blank_alleles_placed = 1;
    TAllele* first = db.loci.table[0]->alleles.table[1];
    assign_to_itself(db);
    ASSERT_EQ(db.loci.count, 1);
    // The same allele object must survive: an assignment that emptied the target first would
    // destroy its own source.
    EXPECT_EQ(db.loci.table[0]->alleles.table[1], first);

    TAlleleDB copy;
    // The target already holds an allele, to show that assignment replaces the contents: 3 alleles
    // remain afterwards (null, A, G), with no X.
    copy.InsertAllPos(0, 'X', 1.0);
    copy = db;
    ASSERT_EQ(copy.loci.count, 1);
    ASSERT_EQ(copy.loci.table[0]->alleles.count, 3);
    EXPECT_EQ(str(copy.loci.table[0]->alleles.table[2]->name), "G");
    EXPECT_EQ(copy.loci.table[0]->stats[4], 0.125);
    EXPECT_EQ(copy.blank_alleles_placed, 1);

    db.destroy();
    EXPECT_EQ(db.loci.count, 0);
    EXPECT_EQ(db.blank_alleles_placed, 0);
    EXPECT_EQ(copy.loci.table[0]->alleles.count, 3);
}

TEST(AlleleDataBase, SortsAllelesByName) {
    TAlleleDB db;
    for (const char* name : {"T", "A", "GG", "C", "G"})
        db.InsertAllPos(0, my_string(name), 1.0);
    MY_TIArrayAsVector<TAllele>& alleles = db.loci.table[0]->alleles;
    // The sort takes an array counted from 1, so five alleles need six slots and slot 0 stays
    // unused.
    TAllele* one_based[6] = {nullptr};
    for (int k = 0; k < alleles.count; ++k)
        one_based[k + 1] = alleles.table[k];
    alleles.heapsort(alleles.count, one_based);
    std::string order;
    for (int k = 1; k <= alleles.count; ++k)
        order += str(one_based[k]->name) + " ";
    // A name that is the beginning of another sorts before it, so G comes ahead of GG.
    EXPECT_EQ(order, "A C G GG T ");
}

TEST(AlleleDataBase, PrintedTable) {
    TAlleleDB db;
    std::ostringstream empty;
    empty << db;
    EXPECT_EQ(empty.str(), "");

    db.InsertAllPos(0, my_string("A"), 1.0);
    db.InsertAllPos(0, my_string("G&"), 0.5);
    db.InsertAllPos(1, my_string("1"), 2.0);
    db.InsertAllPos(1, my_string("2"), 0.25);
    db.InsertAllPos(1, my_string("3"), 0.1);
    std::ostringstream out;
    out << db;
    // Name right-aligned in the longest name + 1 (escaped, in the width a
    // reader sees), then 100 x count truncated in width 4; an empty cell
    // keeps the width of the column.
    EXPECT_EQ(out.str(), "  A 100%| 1 200%|\n"
                         " G&amp;  50%| 2  25%|\n"
                         "        | 3  10%|\n");
    // The width is the longest name plus one: 2 + 1 for "G&", counted before escaping, and 1 + 1
    // for the digits.
    EXPECT_EQ(db.loci.table[0]->print_width, 3);
    EXPECT_EQ(db.loci.table[1]->print_width, 2);

    // Names beyond ASCII are as wide as their characters, not their bytes.
    TAlleleDB greek;
    greek.InsertAllPos(0, my_string("\xC3\x85"), 1.0);
    // Two characters in four bytes: the column is 3 wide, so the single character above gets two
    // blanks in front. Counting bytes would make it 5 wide.
    greek.InsertAllPos(0, my_string("\xCE\xA9\xCE\xA9"), 0.5);
    std::ostringstream wide;
    wide << greek;
    EXPECT_EQ(wide.str(), "  &#197; 100%|\n"
                          " &#937;&#937;  50%|\n");

    // The allele's own writer gives the name as it is.
    std::ostringstream one;
    one << *db.loci.table[0]->alleles.table[1];
    EXPECT_EQ(one.str(), "G&");
}
