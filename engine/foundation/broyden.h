// Globally convergent Broyden solver of non-linear systems (Numerical Recipes
// form, in long double) and the divergence-time equations of two populations
// of different sizes that the pairwise distances solve with it.
#pragma once

// f[1 .. n] of the system at x; x and f are 1-based.
typedef void (*TBroydenFunction)(int n, long double* x, long double* f);
// jac[1 .. n][1 .. n] = d f_i / d x_j at x.
typedef void (*TBroydenJacobian)(int n, long double* x, long double** jac);

// 1-based storage in the published manner: my_vector(nl, nh) is indexed
// nl .. nh, my_matrix(nrl, nrh, ncl, nch) is indexed [nrl .. nrh][ncl .. nch]
// with its elements in one block. Null (after a memory report) when the
// memory cannot be had.
long double* my_vector(int nl, int nh);
long double** my_matrix(int nrl, int nrh, int ncl, int nch);
void my_free_vector(long double* v, int nl, int nh);
void my_free_matrix(long double** m, int nrl, int nrh, int ncl, int nch);

// e^x and the square root of a long double, computed in double.
long double my_expl(long double x);
long double my_sqrtl(long double x);

class TBroyden {
  public:
    // Without a Jacobian function the Jacobian is approximated by forward
    // differences and then kept up to date by Broyden's rank-one updates.
    TBroyden(int n, long double* x, TBroydenFunction funcv);
    // With one, the Jacobian is evaluated and factorised anew at every step.
    TBroyden(int n, long double* x, TBroydenFunction funcv, TBroydenJacobian jacobian);

    // Solves funcv(x) = 0 from the start point in x[1 .. n]; check is 0 on
    // convergence and 1 otherwise (iteration limit, singular Jacobian, a line
    // search that cannot go on, or convergence to a local minimum of the sum
    // of squares). funcv is always called on this x, so it may keep
    // constants of the system beyond x[n].
    void broydn(long double* x, int n, int* check);
    void lnsrch(int n, long double* xold, long double fold, long double* g, long double* p, long double* x,
                long double* f, long double stpmax, int* check);
    void approx_fdjac(int n, long double* x, long double* fvec, long double** df);
    void qrdcmp(long double** a, int n, long double* c, long double* d, int* sing);
    void qrupdt(long double** r, long double** qt, int n, long double* u, long double* v);
    void rotate(long double** r, long double** qt, int n, int i, long double a, long double b);
    void rsolv(long double** a, int n, long double* d, long double* b);
    // Half the sum of squares of the function values at x (kept in fvec).
    long double fmin(long double* x);

    int nn = 0;
    int n;
    long double* fvec = nullptr;
    long double* x;
    TBroydenJacobian jacobian;
    TBroydenFunction funcv;
    int hasJacobian;
};

// The three equations tying the mean numbers of pairwise differences within
// population 1 (m1), within population 2 (m2) and between them (m12) to the
// ancestral size theta0, the relative size k of population 1 and the
// divergence time tau:
//   m1  = theta0 (k + (1 - k) exp(-tau / (theta0 k)))
//   m2  = theta0 ((1 - k) + k exp(-tau / (theta0 (1 - k))))
//   m12 = theta0 + tau
// x[1..3] = theta0, k, tau; x[4..6] = m1, m2, m12 (constants).
void vecfunc2(int n, long double* x, long double* f);
void my_jacobian2(int n, long double* x, long double** jac);

class TSolveDivTimes {
  public:
    TSolveDivTimes(const long double& mean1, const long double& mean2, const long double& mean12);
    TSolveDivTimes(const TSolveDivTimes&) = delete;
    TSolveDivTimes& operator=(const TSolveDivTimes&) = delete;

    // Up to max_tries attempts, the first from start values taken from the
    // means and the others from those values scattered at random. 0 when a
    // try converged to a non-negative theta0; theta0, k and tau then hold the
    // solution in the units of the means.
    int solve(const int& max_tries);

    TBroyden solver;
    int converged = 0;
    long double mean1;
    long double mean2;
    long double mean12;
    long double x[7] = {0, 0, 0, 0, 0, 0, 0};
    long double theta0 = 0;
    long double tau = 0;
    long double k = 0;
    int maxTries = 20;
};
