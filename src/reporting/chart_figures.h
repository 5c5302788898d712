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

#include "optimiser/problem.h"

namespace merivo {

class classMyData2;

struct FundFigure {
    std::string nom;
    double rend = 0;   // annual percent expected return
    double risc = 0;   // annual percent risk (standard deviation)
    double pmin = 0;   // bounds, fractions
    double pmax = 0;
    double pes = 0;    // weight in the solution (0 for a frontier)
};

// One record per analysed fund, in fund order.
std::vector<FundFigure> FundFigures(const classMyData2& s);

// The number of points a picture's frontier is traced at: the solve's npunts
// where the frontier routines accept it (so the optimal point lies on the
// picture), otherwise 100.
int16_t PicturePoints(const Problem& p);

// The frontier of p traced on a copy of it at `points` steps, with the frontier
// routine of the solve; p's results, the status line and the window events are
// left alone. Empty when the extremes cannot be found.
std::vector<Cartera> TraceFrontier(const Problem& p, int16_t points);

// The line from the interest rate on the return axis through the optimal
// point: for the optimal-point type its answer; for a frontier with an
// interest rate set (tint not 0) the point of the best excess return per unit
// of risk. (x0, y0) = (0, tint), (x1, y1) = the optimal point.
struct RateLine {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int point = -1;  // frontier point it passes through, -1 for the type's answer
    double Slope() const { return (y1 - y0) / (x1 - x0); }
};
std::optional<RateLine> CapitalLine(const Problem& s, const std::vector<Cartera>& frontier);

// Funds (1-based) held with a weight above a millionth, largest first, at most k.
std::vector<std::pair<int, double>> LargestWeights(const std::vector<double>& pessos, size_t k);

// A frontier point that holds a portfolio (a failed solve leaves zero weights).
bool HoldsPortfolio(const Cartera& c);

}  // namespace merivo
