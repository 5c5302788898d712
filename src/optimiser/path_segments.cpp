/*
 * Sums over the funds that give a path segment's variance and the bound on its rounding from
 * weights and products already at hand; each loop stops at its shortest input, and empty input
 * yields 0.
 */
#include "optimiser/path_segments.h"

#include <algorithm>
#include <cmath>

namespace merivo::qp {

double QuadraticForm(const std::vector<double>& w, const std::vector<double>& qw, double scale) {
    double s = 0;
    for (size_t i = 0; i < w.size() && i < qw.size(); ++i) s += w[i] * qw[i];
    return s * scale;
}

double SegmentCurvature(const std::vector<double>& wa, const std::vector<double>& qa, const std::vector<double>& wb,
                        const std::vector<double>& qb, double scale) {
    double h = 0;
    const size_t n = std::min({wa.size(), wb.size(), qa.size(), qb.size()});
    for (size_t i = 0; i < n; ++i) h += (wb[i] - wa[i]) * (qb[i] - qa[i]);
    return std::max(h * scale, 0.0);  // Q is positive semidefinite: a negative h is rounding
}

// Weights 0.5 and -0.5 with sigmas 0.2 and 0.1 give (0.1 + 0.05) squared, 0.0225.
double TermsBound(const std::vector<double>& w, const std::vector<double>& sigma) {
    double bound = 0;
    for (size_t i = 0; i < w.size() && i < sigma.size(); ++i) bound += std::fabs(w[i]) * sigma[i];
    return bound * bound;
}

}  // namespace merivo::qp
