// The minimum spanning tree between OTUs (the haplotypes of a sample or of a
// project) by Prim's algorithm on their distance matrix, with the alternative
// links of equal length that extend it into a minimum spanning network, and
// the tree as a NEXUS tree text.
//
// The tree is held as a binary tree of TListElem nodes shaped so that
// printing it in preorder gives the nested-parenthesis text directly: the
// first son of a node always stands for the node's own OTU, its second son
// for the OTU that the node's link joins to it. An OTU linked to k OTUs below
// it thus owns a chain of k internal nodes joined through their first sons,
// each holding one link, ending in the OTU's one leaf.
#pragma once

#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/recmat.h"

class Haplo_DB;
struct PHaploDef;

class TListElem {
  public:
    TListElem(TListElem* parent_node, int otu_index) : parent(parent_node), otu(otu_index) {}
    // Deletes both sons, recursively.
    ~TListElem();
    TListElem(const TListElem&) = delete;
    TListElem& operator=(const TListElem&) = delete;

    // Attaches the link c-d of length x below the leaf of OTU c, the first
    // node of OTU c in preorder followed down its first sons; found tells
    // whether it was attached (nothing is attached at a node holding a second
    // son without a first one).
    void AddSon(int c, int d, double x, bool& found);
    // Walks the tree, taken as an undirected graph (sons first, then the
    // parent, one visit mark per direction), from this node to OTU t; once t
    // is reached, every node on the way back whose link is exactly x long
    // sets linkFound.
    void FindSecondOTU(int t, double x, bool& found, bool& linkFound);
    // From the first node in preorder whose OTU is a or b, searches the
    // other one: linkFound tells whether the path between the two OTUs holds
    // a tree link exactly x long, so that the link a-b closes a cycle with a
    // tree link of its own length.
    void CheckGivenLinkLength(int a, int b, double x, bool& found, bool& linkFound);
    // Clears the visit marks of this node and of every node below it.
    void ResetAllFlags();
    // The nested-parenthesis text of the tree below this node; lengths of
    // links in the stream's current number format, those of first sons "0".
    // Labels through project_text: the text goes into the result document.
    void print_tree_structure(std::ostream& out, const Haplo_DB& labels) const;
    void print_tree_structure(std::ostream& out, const MY_TIArrayAsVector<PHaploDef>& labels) const;

    TListElem* parent = nullptr;
    TListElem* firstSon = nullptr;
    TListElem* secondSon = nullptr;
    int otu = 0;
    // Length of the link between otu and the OTU of secondSon; 0 at a leaf.
    double secondSonLength = 0.0;
    bool parentVisited = false;
    bool firstSonVisited = false;
    bool secondSonVisited = false;

  private:
    template <class Label> void print_tree(std::ostream& out, Label label) const;
};

class TMinSpaNet {
  public:
    // A network to be built from the distances (not owned) between
    // min(rows, columns) OTUs; only the diagonal and the strict lower triangle
    // are read.
    explicit TMinSpaNet(RectMat* distance_matrix) : distances(distance_matrix) {}
    ~TMinSpaNet();
    TMinSpaNet(const TMinSpaNet&) = delete;
    TMinSpaNet& operator=(const TMinSpaNet&) = delete;

    // Builds the tree and the alternative links, discarding earlier ones.
    // Ties keep the earlier choice: an OTU stays attached to the tree OTU that
    // reached it first, and among candidates equally near the one at the
    // lowest position wins. Distances are compared exactly. Returns 1.
    int MakeNetwork();
    // The NEXUS text of the tree named name (blanks and tabs removed) with
    // the identifiers of the list's haplotypes as labels.
    void printMST(std::ostream& out, const my_string& name, const Haplo_DB& labels) const;
    void printMST(std::ostream& out, const my_string& name,
                  const MY_TIArrayAsVector<PHaploDef>& labels) const;
    // The tree links as a table of OTU numbers (from 1), lengths and the
    // distances of the matrix.
    std::ostream& PrintNetwork(std::ostream& out) const;

    // The result document's section of a built network between the labels'
    // haplotypes (one per OTU): the table of tree links, the NEXUS tree
    // named name and the alternative links, identifiers in columns as wide
    // as the longest of them plus 4 (at least 8). A sample's section leaves
    // a blank line after the table of links, the project's none. Leaves
    // fixed notation with 5 decimals on out.
    void print_section(std::ostream& out, const my_string& name, const Haplo_DB& labels,
                       bool line_after_links) const;
    void print_section(std::ostream& out, const my_string& name, const MY_TIArrayAsVector<PHaploDef>& labels,
                       bool line_after_links) const;

    // Distance between OTUs i and j, read in the lower triangle.
    double distance(int i, int j) const { return i >= j ? (*distances)(i, j) : (*distances)(j, i); }
    int num_otus() const { return otus; }

    // Per tree link, in order of construction: the OTU already in the tree,
    // the OTU it connected, and the link's length.
    MY_TArrayAsVector<int> linkFrom{1, 10};
    MY_TArrayAsVector<int> linkTo{1, 10};
    MY_TArrayAsVector<double> linkLength{1, 10};
    // Per OTU, the OTUs it has an alternative link to; each link listed by
    // one of its two ends only, in no particular order. Null before
    // MakeNetwork.
    MY_TArrayAsVector<int>* altLinks = nullptr;
    RectMat* distances;
    TListElem* root = nullptr;

  private:
    void release();
    template <class Labels>
    void print_mst(std::ostream& out, const my_string& name, const Labels& labels) const;
    template <class Labels>
    void print_network_section(std::ostream& out, const my_string& name, const Labels& labels,
                               bool line_after_links) const;
    // The number of OTUs of the last MakeNetwork.
    int otus = 0;
};
