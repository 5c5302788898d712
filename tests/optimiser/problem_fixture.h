#pragma once
// Small optimisation problems built in the tests: bounds, the user's rows, the
// budget row, expected returns and a covariance scaled the way the analysis
// object scales it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "optimiser/bpmpd.h"
#include "optimiser/problem.h"

namespace merivo::test {

inline Restriccio Row(const std::string& nom, std::vector<double> coef, double min, double max) {
    Restriccio r;
    r.nom = nom;
    r.min = min;
    r.max = max;
    r.coef = std::move(coef);
    return r;
}

struct Spec {
    std::vector<double> rendesp;           // per period
    std::vector<std::vector<double>> cov;  // unscaled, per period
    std::vector<double> pmin, pmax;        // default 0 ... 1
    std::vector<Restriccio> rows;          // the user's rows, before the budget row
    double lag = 5;
};

// Scales the covariance like the analysis object (largest entry 1000).
inline void SetCovariance(Problem& p, const std::vector<std::vector<double>>& cov) {
    const size_t n = cov.size();
    double big = 0;
    for (const auto& r : cov)
        for (double x : r) big = std::max(big, std::fabs(x));
    p.factor = big > 0 ? 1000.0 / big : 1.0;
    p.covar.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) p.covar[i * n + j] = cov[i][j] * p.factor;
}

inline void Load(Problem& p, const Spec& s) {
    const size_t n = s.rendesp.size();
    p.ResetSolverState();
    p.nfons = static_cast<int16_t>(n);
    p.lag = s.lag;
    p.rendesp = s.rendesp;
    SetCovariance(p, s.cov);
    p.pmin = s.pmin.empty() ? std::vector<double>(n, 0.0) : s.pmin;
    p.pmax = s.pmax.empty() ? std::vector<double>(n, 1.0) : s.pmax;
    p.pessos.assign(n, 0.0);
    p.rests = s.rows;
    p.nR2 = static_cast<int16_t>(s.rows.size());
    p.rests.push_back(Row("suma de pessos igual a 1", std::vector<double>(n, 1.0), 1.0, 1.0));
    p.nrests = static_cast<int16_t>(p.rests.size());
    p.punts.clear();
    p.errors.clear();
    p.nerrors = 0;
    p.info = "trobada solució óptima!";
}

inline std::vector<std::vector<double>> Diagonal(const std::vector<double>& var) {
    std::vector<std::vector<double>> c(var.size(), std::vector<double>(var.size(), 0.0));
    for (size_t i = 0; i < var.size(); ++i) c[i][i] = var[i];
    return c;
}

inline double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = a.size() == b.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

}  // namespace merivo::test
