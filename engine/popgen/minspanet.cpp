/*
 * Builds a minimum spanning tree over a distance matrix, collects further links as long as the
 * tree's own, and prints both. MakeNetwork adds one OTU at a time and records each link twice: in
 * the parallel lists linkFrom, linkTo and linkLength, and in a binary tree of nodes under root.
 * The lists feed the printed tables, while the nodes feed the NEXUS text and the walks that decide
 * which alternative links stay. Those walks leave marks in the nodes that must be cleared before
 * the next walk. The matrix must outlive the network, because printing reads distances from it
 * again.
 */
#include "minspanet.h"

#include <algorithm>
#include <iomanip>
#include <new>
#include <ostream>

#include "../datamodel/hapdef.h"
#include "../datamodel/hapldb.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"

namespace {
// The start value of the nearest distances: the largest float, above every
// finite distance of a matrix read from a project.
constexpr double unreached = 3.4028234663852886e38;

bool holds(const MY_TArrayAsVector<int>& list, int value) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == value) return true;
    return false;
}

// Removes the first occurrence of value: the last element takes its place.
void remove_first(MY_TArrayAsVector<int>& list, int value) {
    // A value that is absent leaves the list unchanged, so callers need not test first. The order
    // changes on removal, which is why MakeNetwork asks holds() for each OTU instead of stepping
    // through a list it is shrinking.
    for (int i = 0; i < list.count; ++i)
        if (list[i] == value) {
            list[i] = list[list.count - 1];
            --list.count;
            return;
        }
}

// The identifier of haplotype i of a list: the OTU's label.
const my_string& label_of(const Haplo_DB& list, int i) {
    return list.definitions.table[i]->id;
}
// The two pairs of overloads let one printing template serve both kinds of list; here the
// identifier is one pointer further away, in the definition.
const my_string& label_of(const MY_TIArrayAsVector<PHaploDef>& list, int i) {
    return list.table[i]->def->id;
}
int label_count(const Haplo_DB& list) {
    return list.definitions.count;
}
int label_count(const MY_TIArrayAsVector<PHaploDef>& list) {
    return list.count;
}
} // namespace

// ---------------------------------------------------------------------------
// Nodes of the tree

TListElem::~TListElem() {
    delete firstSon;
    delete secondSon;
}

void TListElem::AddSon(int c, int d, double x, bool& found) {
    if (found) return;
    if (otu == c) {
        // The OTU's chain of first sons ends in its single leaf, and only that leaf may be split.
        // With A, B, C as OTUs 0, 1, 2, the links A-B of 3 and then A-C of 4 give ((A:0, C:4):0,
        // B:3).
        TListElem* leaf = this;
        while (leaf->firstSon)
            leaf = leaf->firstSon;
        if (leaf->secondSon) return;
        leaf->firstSon = new (std::nothrow) TListElem(leaf, c);
        leaf->secondSon = new (std::nothrow) TListElem(leaf, d);
        if (!leaf->firstSon || !leaf->secondSon) {
            // A node has both sons or neither, so a half-made pair is undone and the node stays a
            // leaf. found stays false, which tells the caller that the tree lacks this link.
            delete leaf->firstSon;
            delete leaf->secondSon;
            leaf->firstSon = leaf->secondSon = nullptr;
            E.error(MEMORY, "TListElem::AddSon", 0);
            return;
        }
        leaf->secondSonLength = x;
        found = true;
        return;
    }
    // Once the first son's subtree has taken the link, found makes the second call return at once,
    // so the link is attached only once.
    if (firstSon) firstSon->AddSon(c, d, x, found);
    if (secondSon) secondSon->AddSon(c, d, x, found);
}

void TListElem::FindSecondOTU(int t, double x, bool& found, bool& linkFound) {
    if (otu == t) {
        if (found && x == secondSonLength) linkFound = true;
        found = true;
        return;
    }
    // Each mark is set before its step, so no edge is taken twice in the same direction and the
    // walk ends. A node can be entered again from a son while its first call is still open; it
    // then goes on with the directions not yet taken.
    if (firstSon && !firstSonVisited && !found) {
        firstSonVisited = true;
        firstSon->FindSecondOTU(t, x, found, linkFound);
    }
    if (!found) {
        if (secondSon && !secondSonVisited) {
            secondSonVisited = true;
            secondSon->FindSecondOTU(t, x, found, linkFound);
        }
        if (!found && parent && !parentVisited) {
            parentVisited = true;
            parent->FindSecondOTU(t, x, found, linkFound);
        }
    }
    // Runs as the recursion unwinds: each node passed on the way compares its own link with x. The
    // comparison is exact, which works because both values come unchanged from the same matrix.
    if (found && x == secondSonLength) linkFound = true;
}

void TListElem::CheckGivenLinkLength(int a, int b, double x, bool& found, bool& linkFound) {
    if (found || linkFound) return;
    if (otu == a || otu == b) {
        // Setting found stops the search for a starting node in the remaining subtrees. As this
        // node is the first of either OTU in preorder, the other OTU is never met by climbing, but
        // through the second son of a node that then compares its link.
        found = true;
        bool reached = false;
        FindSecondOTU(otu == a ? b : a, x, reached, linkFound);
        return;
    }
    if (firstSon) firstSon->CheckGivenLinkLength(a, b, x, found, linkFound);
    if (secondSon) secondSon->CheckGivenLinkLength(a, b, x, found, linkFound);
}

void TListElem::ResetAllFlags() {
    parentVisited = firstSonVisited = secondSonVisited = false;
    if (firstSon) firstSon->ResetAllFlags();
    if (secondSon) secondSon->ResetAllFlags();
}

template <class Label> void TListElem::print_tree(std::ostream& out, Label label) const {
    // A node with two sons is a link and gets parentheses; a leaf prints its label.
    const bool both = firstSon && secondSon;
    if (both) out << "(";
    if (firstSon) {
        firstSon->print_tree(out, label);
        if (both) out << ", ";
    } else {
        out << project_text(label(otu));
    }
    if (secondSon) {
        secondSon->print_tree(out, label);
        if (both) out << ")";
    }
    if (!parent)
        out << ";\n";
    else if (otu == parent->otu)
        out << ":0";
    else
        out << ":" << parent->secondSonLength;
}

void TListElem::print_tree_structure(std::ostream& out, const Haplo_DB& labels) const {
    print_tree(out, [&labels](int i) -> const my_string& { return label_of(labels, i); });
}

void TListElem::print_tree_structure(std::ostream& out, const MY_TIArrayAsVector<PHaploDef>& labels) const {
    print_tree(out, [&labels](int i) -> const my_string& { return label_of(labels, i); });
}

// ---------------------------------------------------------------------------
// The network

TMinSpaNet::~TMinSpaNet() {
    release();
}

void TMinSpaNet::release() {
    delete[] altLinks;
    altLinks = nullptr;
    delete root;
    root = nullptr;
    otus = 0;
}

// Prim's algorithm from OTU 0, then the alternative links: every OTU
// collects the OTUs as far from it as its tree link, the tree links and the
// second listing of each pair are removed, and a link is kept only where it
// closes a cycle with a tree link of its own length.
int TMinSpaNet::MakeNetwork() {
    static const char* const place = "TMinSpaNet::MakeNetwork()";
    release();
    const int n = std::max(std::min(distances->rows(), distances->cols()), 0);
    linkFrom.Reallocate(n + 1);
    linkTo.Reallocate(n + 1);
    linkLength.Reallocate(n + 1);
    // With no OTUs, root and altLinks stay null and otus stays 0, the state the printing loops
    // rely on to skip altLinks.
    if (n == 0) return 1;
    altLinks = new (std::nothrow) MY_TArrayAsVector<int>[n];
    root = new (std::nothrow) TListElem(nullptr, 0);
    if (!altLinks || !root) {
        release();
        E.error(MEMORY, place, 0);
        return 1;
    }
    // Set only after both allocations succeeded, so a nonzero otus implies that altLinks can be
    // indexed.
    otus = n;

    MY_TArrayAsVector<double> best(n, 10);
    // An OTU that no finite distance reaches keeps OTU 0 as its nearest.
    MY_TArrayAsVector<int> nearest(n, 10);
    MY_TArrayAsVector<int> candidates(n, 10);
    for (int i = 0; i < n; ++i) {
        best[i] = unreached;
        nearest[i] = 0;
        candidates[i] = i;
    }
    int last = 0;
    int p = 0;
    for (int s = 0; s + 1 < n; ++s) {
        // Slots s + 1 to n - 1 must hold the OTUs outside the tree. The OTU in slot s moves into
        // the slot freed by the last choice: if OTU 2 was taken from slot 2 first, OTU 1 moves
        // there and slots 2 and 3 hold 1 and 3.
        candidates[p] = candidates[s];
        double m = best[candidates[s + 1]];
        p = s + 1;
        for (int q = s + 1; q < n; ++q) {
            const int o = candidates[q];
            // Only the OTU added last can shorten a nearest distance, so one pass both updates
            // best and finds the minimum, and the whole tree takes about n * n / 2 distance reads.
            const double d = distance(last, o);
            if (d < best[o]) {
                best[o] = d;
                nearest[o] = last;
            }
            if (best[o] < m) {
                m = best[o];
                p = q;
            }
        }
        const int t = candidates[p];
        // No distance lay below the start value. The OTU is still linked, to OTU 0 and with the
        // start value as length, so that the tree spans all n OTUs.
        if (!(best[t] < unreached)) {
            my_string where = place;
            where += " (OTU ";
            my_string number;
            number = t + 1;
            where += number;
            where += " at no finite distance from the tree)";
            E.error(WARNING, where, 204);
        }
        linkFrom.Add(nearest[t]);
        linkTo.Add(t);
        linkLength.Add(m);
        bool found = false;
        root->AddSon(nearest[t], t, m, found);
        if (!found) E.error(WARNING, place, 204);
        // When m is 0, a zero diagonal makes t list itself; the pass over pairs below removes that
        // entry.
        for (int k = 0; k < n; ++k)
            if (k != nearest[t] && distance(t, k) == m && !holds(altLinks[t], k)) altLinks[t].Add(k);
        last = t;
    }

    for (int j = 0; j < linkFrom.count; ++j) {
        // An OTU may have listed a partner that joined the tree through it later. With links 0-1
        // and 1-2 both of length 2, OTU 1 lists OTU 2 before 1-2 becomes a tree link.
        remove_first(altLinks[linkFrom[j]], linkTo[j]);
        remove_first(altLinks[linkTo[j]], linkFrom[j]);
    }
    // Going upwards, the lower OTU of a pair listed twice keeps the entry. Three OTUs all 2 apart
    // give the tree links 0-1 and 0-2, and 1-2 stays listed under OTU 1 only.
    for (int u = 0; u < n; ++u) {
        if (altLinks[u].count == 0) continue;
        for (int v = 0; v < n; ++v)
            if (holds(altLinks[u], v)) remove_first(altLinks[v], u);
    }
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            if (!holds(altLinks[a], b)) continue;
            // Marks left by the previous pair would block directions and could hide the other OTU.
            root->ResetAllFlags();
            bool found = false;
            bool linkFound = false;
            root->CheckGivenLinkLength(a, b, distance(a, b), found, linkFound);
            if (!linkFound) {
                remove_first(altLinks[a], b);
                remove_first(altLinks[b], a);
            }
        }
    return 1;
}

template <class Labels>
void TMinSpaNet::print_mst(std::ostream& out, const my_string& name, const Labels& labels) const {
    my_string tree_name = name;
    tree_name.remove_blanks();
    out << "#NEXUS\n"
        << "begin trees;  [NEXUS Treefile section generated by Qelevand]\n"
        << "tree " << project_text(tree_name) << "_MST = [&amp;U] ";
    if (root) root->print_tree_structure(out, labels);
    out << "end;\n" << std::endl;
}

void TMinSpaNet::printMST(std::ostream& out, const my_string& name, const Haplo_DB& labels) const {
    print_mst(out, name, labels);
}

void TMinSpaNet::printMST(std::ostream& out, const my_string& name,
                          const MY_TIArrayAsVector<PHaploDef>& labels) const {
    print_mst(out, name, labels);
}

template <class Labels>
void TMinSpaNet::print_network_section(std::ostream& out, const my_string& name, const Labels& labels,
                                       bool line_after_links) const {
    const int n = label_count(labels);
    // Starting at 8 keeps the widths W - 5 and W - 3 below positive even for an empty list of
    // labels.
    int W = 8;
    for (int i = 0; i < n; ++i)
        W = std::max(W, 4 + shown_length(label_of(labels, i)));
    // An OTU beyond the labels (a matrix larger than the list) has no line.
    auto labelled = [&](int i) { return i >= 0 && i < n; };
    auto label = [&](int i) { return project_text(label_of(labels, i), W); };
    out << "\n\n===========================================\n"
        << "MINIMUM SPANNING TREE between " << std::setw(8) << n << " OTUs\n"
        << "===========================================\n";
    References(out, CitationKeys::MinimumSpanningTree);
    out << "\n"
        << std::setw(W - 5) << " "
        << "OTU 1  " << std::setw(W - 5) << " "
        << "OTU 2  "
        << "  Connection length\n"
        << std::setw(W + 2) << "=====  " << std::setw(W) << "====="
        << "    =================\n";
    // These settings persist on the stream, so the lengths in the NEXUS text below also get 5
    // decimals.
    out << std::fixed << std::showpoint << std::right << std::setprecision(5);
    for (int j = 0; j < linkFrom.count; ++j)
        if (labelled(linkFrom[j]) && labelled(linkTo[j]))
            out << label(linkFrom[j]) << "  " << label(linkTo[j]) << "  " << std::setw(18) << linkLength[j]
                << "\n";
    if (line_after_links) out << std::endl;
    out << "\n-------------------------------------------\n"
        << "NEXUS notation for MST"
        << "\n-------------------------------------------\n\n";
    printMST(out, name, labels);
    out << std::endl;
    out << "\n\n";
    for (int i = 0; i < 67; ++i)
        out << '=';
    out << "\nAlternative connections between OTUs\n"
        << "to extend the minimum spanning tree into a MINIMUM SPANNING NETWORK\n";
    for (int i = 0; i < 67; ++i)
        out << '=';
    out << "\n\n";
    out << std::setw(W - 3) << " "
        << "OTU" << std::setw(30) << "List of alternative links\n"
        << std::setw(W) << "===" << std::setw(30) << "=========================\n";
    out << std::fixed << std::showpoint << std::right << std::setprecision(5);
    // Both bounds are needed: altLinks has otus entries and the labels n. Each link appears once,
    // in the row of the OTU that kept it.
    for (int w = 0; w < otus && w < n; ++w) {
        const MY_TArrayAsVector<int>& list = altLinks[w];
        if (list.count == 0) continue;
        out << label(w);
        for (int i = 0; i < list.count; ++i)
            if (labelled(list[i]))
                out << project_text(label_of(labels, list[i]), W + 1) << " (" << distance(w, list[i]) << ") ";
        out << "\n";
    }
    out << "\n" << std::endl;
}

void TMinSpaNet::print_section(std::ostream& out, const my_string& name, const Haplo_DB& labels,
                               bool line_after_links) const {
    print_network_section(out, name, labels, line_after_links);
}

void TMinSpaNet::print_section(std::ostream& out, const my_string& name,
                               const MY_TIArrayAsVector<PHaploDef>& labels, bool line_after_links) const {
    print_network_section(out, name, labels, line_after_links);
}

std::ostream& TMinSpaNet::PrintNetwork(std::ostream& out) const {
    out << "\n\nMinimum spanning tree between " << otus << " OTUs"
        << "\n\n     OTU 1     OTU 2   Connection length   Original Distance"
        << "\n     =====     =====   =================   =================\n"
        << std::fixed << std::setprecision(5);
    // The two values agree for a link found through the matrix; they differ for an OTU that
    // nothing reached, whose length is the start value.
    for (int j = 0; j < linkFrom.count; ++j)
        out << std::setw(10) << linkFrom[j] + 1 << std::setw(10) << linkTo[j] + 1 << std::setw(18)
            << linkLength[j] << std::setw(20) << distance(linkFrom[j], linkTo[j]) << "\n";
    out << std::endl;
    return out;
}
