/*
 * Reads a frontier path between its stored turns and gives error figures for variances on it.
 * PlaceOnPath finds the segment, where k names the turn that closes it and k - 1 the one that
 * opens it. ClosedFormErrors computes a bound per turn once, and its methods pass these to
 * VarianceError.
 */
#include "optimiser/path_reading.h"

#include <algorithm>
#include <cmath>

#include "optimiser/path_segments.h"

namespace merivo {

void ReadPath(const FrontierPath& path, double target, std::vector<double>& weights, double& variance) {
    const auto& T = path.turns;
    variance = 0;
    if (T.empty()) {
        weights.clear();
        return;
    }
    const qp::PathPlace at = qp::PlaceOnPath(
        T, [](const PathTurn& t) { return t.target; }, target);
    const PathTurn& b = T[at.k];
    if (at.at_end) {
        weights = b.weights;
        variance = b.variance;
        return;
    }
    const PathTurn& a = T[at.k - 1];
    const double s = at.s;
    weights.resize(a.weights.size());
    // Linear between the two turns: with s = 0.25, weights 0.2 and 0.6 give 0.3.
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = a.weights[i] + s * (b.weights[i] - a.weights[i]);
    variance = qp::SegmentValue(a.variance, b.variance, b.curvature, s);
}

ClosedFormErrors::ClosedFormErrors(const PortfolioProblem& p)
    : path_(p.solution.path), n_(p.fund_count > 0 ? p.fund_count : 0) {
    const size_t n = static_cast<size_t>(n_);
    std::vector<double> sigma(n, 0.0);
    // sigma stays zero when the matrix is smaller than n by n, which avoids reading past its end.
    if (p.statistics.covariance.size() >= n * n)
        for (size_t i = 0; i < n; ++i)
            sigma[i] = std::sqrt(std::fabs(p.statistics.covariance[i * n + i] / p.statistics.factor));
    for (const PathTurn& t : path_.turns) bound_.push_back(qp::TermsBound(t.weights, sigma));
}

double ClosedFormErrors::OfSegment(size_t k, double v) const {
    // Also covers an empty path, which has no bounds.
    if (k >= bound_.size()) return 1.0;
    // The larger bound of the segment's two ends counts; segment 0 has no earlier turn.
    return qp::VarianceError(n_, std::max(bound_[k], k > 0 ? bound_[k - 1] : 0.0), v);
}

double ClosedFormErrors::AtTarget(double target, double v) const {
    const qp::PathPlace at = qp::PlaceOnPath(
        path_.turns, [](const PathTurn& t) { return t.target; }, target);
    if (at.at_end) return at.k < bound_.size() ? qp::VarianceError(n_, bound_[at.k], v) : 1.0;
    return OfSegment(at.k, v);
}

}  // namespace merivo
