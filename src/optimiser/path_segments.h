#pragma once
// The efficient path read in closed form. Between two turning points the
// weights are affine in the return target, w(s) = wa + s (wb - wa), so the
// variance is a quadratic in s known from its ends and the segment's
// curvature: v(s) = (1 - s) va + s vb - s (1 - s) h, with h = d'Cd.
#include <cmath>
#include <cstddef>
#include <vector>

namespace merivo::qp {

// w'Qw times scale, from w and Q w.
double QuadraticForm(const std::vector<double>& w, const std::vector<double>& qw, double scale);
// d'Qd times scale for d = wb - wa, from the ends and their Q w.
double SegmentCurvature(const std::vector<double>& wa, const std::vector<double>& qa, const std::vector<double>& wb,
                        const std::vector<double>& qb, double scale);

inline double SegmentValue(double va, double vb, double h, double s) { return (1 - s) * va + s * vb - s * (1 - s) * h; }

// Judging excess-return ratios (r - rf) / risk on closed-form variances.
// A closed form and w'Cw are both sums over the terms of w'Cw and its ends'
// Q w, so they differ by rounding: at most about 4 n eps times the terms'
// size |w|'|C||w| at either end of the segment, which (Sigma |w_i| sigma_i)^2
// bounds (|C_ij| <= sigma_i sigma_j). Relative to the variance v that is
// VarianceError; the risk, a square root, is off by half of it, and a ratio
// by that share of its size plus a few units of rounding (RatioError). Two
// ratios further apart than twice their errors compare the same on either
// variance (RatiosDecided); only closer ones, or a variance whose bound is
// above kClosedFormLimit, need the points' own w'Cw.
constexpr double kClosedFormLimit = 1e-6;
inline double VarianceError(int n, double bound, double v) { return v > 0 ? 4 * n * 2.3e-16 * bound / v : 1.0; }
inline double RatioError(double ratio, double variance_error) {
    return std::fabs(ratio) * (variance_error / 2 + 1e-15);
}
inline bool RatiosDecided(double a, double ea, double b, double eb) { return std::fabs(a - b) > 2 * (ea + eb); }
// (Sigma |w_i| sigma_i)^2, sigma the funds' standard deviations.
double TermsBound(const std::vector<double>& w, const std::vector<double>& sigma);

// Where target falls among turning points ascending in target (target_of
// reads one's): below the first or above the last (at_end: that end itself),
// else the segment from turn k - 1 to turn k at share s of its run.
struct PathPlace {
    bool at_end = false;
    size_t k = 0;  // the end's turn, or the segment's upper turn
    double s = 0;
};
template <class Turns, class TargetOf>
PathPlace PlaceOnPath(const Turns& T, TargetOf target_of, double target) {
    PathPlace p;
    if (T.empty()) return p;
    if (!(target > target_of(T.front())) || !(target < target_of(T.back()))) {
        p.at_end = true;
        p.k = target > target_of(T.front()) ? T.size() - 1 : 0;
        return p;
    }
    size_t lo = 0, hi = T.size() - 1;  // target_of(T[lo]) <= target < target_of(T[hi])
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (target < target_of(T[mid]) ? hi : lo) = mid;
    }
    p.k = hi;
    const double span = target_of(T[hi]) - target_of(T[lo]);
    if (!(span > 0)) {
        p.at_end = true;
        return p;
    }
    p.s = (target - target_of(T[lo])) / span;
    return p;
}

}  // namespace merivo::qp
