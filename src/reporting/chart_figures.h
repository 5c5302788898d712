#pragma once
// The figures the result charts draw, taken from a solved analysis object:
// each fund at its own annual risk and return, the frontier (traced for the
// picture when the problem type traced none), the line from the interest rate
// through the optimal point, and a portfolio's largest weights.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "optimiser/portfolio_problem.h"

namespace merivo {

class Analysis;

struct FundFigure {
    std::string name;
    double annual_return = 0;  // annual percent expected return
    double annual_risk = 0;  // annual percent risk (standard deviation)
    double min_weights = 0;  // bounds, fractions
    double max_weights = 0;
    double weight = 0;  // weight in the solution (0 for a frontier)
    double riskShare = 0;  // its share of the solution's variance (0 for a frontier)
};

// One record per analysed fund, in fund order.
std::vector<FundFigure> FundFigures(const Analysis& s);

// The number of points a picture's frontier is traced at: the solve's point_count
// where the frontier routines accept it (so the optimal point lies on the
// picture), otherwise 100.
int PicturePoints(const PortfolioProblem& p);

// The exact efficient path as the picture draws it: each segment between two
// turning points sampled along its own curve (the risk is the square root of
// a quadratic in the return target there), densely enough that the chords
// between samples stay within a fraction of a pixel, and the turning points
// with what changes at each.
struct CurvePoint {
    double target = 0;  // per-period return target
    double annual_return = 0, annual_risk = 0;  // annual percent
};
struct TurnFigure {
    double target = 0;
    double annual_return = 0, annual_risk = 0;
    std::vector<double> weights;
    std::vector<std::string> events;  // "BAC enters", "Financeres binds"
};
struct PathFigure {
    std::vector<CurvePoint> curve;  // ascending in return, through every turn
    std::vector<TurnFigure> turns;
    std::string declined;  // the engine's reason when it declined the path
    bool ok() const { return !curve.empty(); }
};
// Empty (drawn through the solved points instead) when p holds no path.
PathFigure PathCurve(const PortfolioProblem& p);

// The frontier of p traced on a copy of it at `points` steps, with the frontier
// routine of the solve; p's results, the status line and the window events are
// left alone. Empty when the extremes cannot be found. With path given, the
// copy's exact path is drawn into it too.
std::vector<Portfolio> TraceFrontier(const PortfolioProblem& p, int points, PathFigure* path = nullptr);

// The line from the interest rate on the return axis through the optimal
// point: for the optimal-point type its answer; for a frontier with an
// interest rate set (rate not 0) the point of the best excess return per unit
// of risk. (x0, y0) = (0, rate), (x1, y1) = the optimal point.
struct RateLine {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int point = -1;  // frontier point it passes through, -1 for the type's answer
    double Slope() const { return (y1 - y0) / (x1 - x0); }
};
std::optional<RateLine> CapitalLine(const PortfolioProblem& s, const std::vector<Portfolio>& frontier);

// Funds (1-based) held with a weight above a millionth, largest first, at most k.
std::vector<std::pair<int, double>> LargestWeights(const std::vector<double>& weights, size_t k);

// A frontier point that holds a portfolio (a failed solve leaves zero weights).
bool HoldsPortfolio(const Portfolio& c);

}  // namespace merivo
