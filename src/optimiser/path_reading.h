#pragma once
// A point of the efficient path at a return target: its weights as the
// segment's affine blend of its ends, its variance from the segment's
// quadratic (optimiser/path_segments.h) instead of w'Cw.
#include <vector>

#include "optimiser/portfolio_problem.h"

namespace merivo {

// Empty weights and a variance of 0 on an empty path.
void ReadPath(const FrontierPath& path, double target, std::vector<double>& weights, double& variance);

// How far a variance read from the path may be from its weights' own w'Cw
// (see qp::VarianceError): relative, per segment.
class ClosedFormErrors {
public:
    explicit ClosedFormErrors(const PortfolioProblem& p);
    // Of the variance v on the segment that ends at turn k (turn k itself
    // for the first).
    double OfSegment(size_t k, double v) const;
    // Of the variance v read at target.
    double AtTarget(double target, double v) const;

private:
    const FrontierPath& path_;
    int n_ = 0;
    std::vector<double> bound_;  // qp::TermsBound of each turn
};

}  // namespace merivo
