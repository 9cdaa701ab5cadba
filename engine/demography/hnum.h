// Tables of the multi-rate mismatch model. With several mutations able to hit
// one site, the number of visible differences between two sequences is not
// the number of mutations between them: an H number H[i][c] is the chance
// that c mutations leave exactly i sites changed. The tables of one rate
// class follow from the occupancy recursion; those of several classes are
// combined by splitting the mutations among the classes binomially (two
// classes) or multinomially (three).
#pragma once

#include <string>
#include <vector>

// The chance that j mutations, each falling on one of n equally likely sites,
// hit exactly i distinct sites: rows i = 0 .. n, columns j = 0 .. m, by the
// recursion H[i][j] = ((n - i + 1) H[i-1][j-1] + i H[i][j-1]) / n.
class My_HNum {
  public:
    My_HNum(int n, int m);
    void delete_H();
    double operator()(int i, int j) const { return H[i][j]; }
    int rows() const { return static_cast<int>(H.size()); }
    int cols() const { return H.empty() ? 0 : static_cast<int>(H[0].size()); }
    std::vector<std::vector<double>> H;
};

// Binomial probabilities C(i, j) p^j (1 - p)^(i - j), j <= i <= n, computed in
// logarithms; 0 above the diagonal.
class Bin_pr {
  public:
    Bin_pr(int n, double p);
    void delete_H();
    // One value; outside the table, 0 with a log line.
    double bin_prob(int i, int j) const;
    std::vector<std::vector<double>> P;
};

// Trinomial probabilities (i + j + k)!/(i! j! k!) p1^i p2^j p3^k for i, j and
// k up to n.
class MULT_pr {
  public:
    MULT_pr(int n, double p1, double p2, double p3);
    void delete_H();
    // One value; outside the table, 0 with a log line.
    double mult_nom_prob(int i, int j, int k) const;
    int size = 0;
    std::vector<double> P;
};

// A matrix of H numbers with its row and column counts: read from an H-file,
// copied from one rate class's table or combined from several.
class Ex_HNum {
  public:
    // The H-file dir + "H" + n + ".txt", or dir + name: two integers (rows,
    // then columns), then each row's values followed by a line beginning
    // with "*". 1 when read; 0 with a log line when the file is missing or
    // its counts or rows are not as announced.
    int create(int n, const std::string& dir);
    int create(const std::string& name, const std::string& dir);
    // The table of one rate class of n sites, columns 0 .. m - 1.
    int create(const My_HNum& one_class);
    // Two rate classes of `first` and `second` sites (total = first +
    // second, else 0) whose sites of the first class mutate r times as fast:
    // a mutation hits the first class with q = r first/(second + r first),
    // and H[i][c] = sum_j Bin(c, j; q) sum_k ha[k][j] hb[i - k][c - j].
    // `columns` numbers of mutations, 200 by default.
    int create(int total, int first, int second, double r, const Ex_HNum* ha, const Ex_HNum* hb,
               int columns = default_columns);
    // Three classes: the first two at rates r1 and r2, the third at rate 1,
    // the mutations shared among them multinomially.
    int create(int total, int first, int second, int third, double r1, double r2, const Ex_HNum* ha,
               const Ex_HNum* hb, const Ex_HNum* hc, int columns = default_columns);
    void delete_H();

    // H[i][c]; 0 outside the table.
    double at(int i, int c) const { return i >= 0 && i < rows && c >= 0 && c < cols ? H[i][c] : 0.0; }

    static constexpr int default_columns = 200;
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<double>> H;

  private:
    int read(const std::string& path, const std::string& label);
    void size_to(int r, int c);
};
