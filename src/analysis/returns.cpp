// Daily-variation warning, log returns and the smoothed expected returns.
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/smoothing_weights.h"
#include "analysis/statistics.h"
#include "core/precondition.h"
#include "core/runerror.h"
#include "core/host.h"
#include "core/regional.h"

namespace merivo {

namespace {
constexpr int kVariationPercent = 25;
}

// Answers true whatever it finds; the hits only reach the user through the message box. The test
// is strict: 100 to 125 gives exactly 0.25 and is not listed, 100 to 126 is.
bool Analysis::CheckDailyVariation() {
    const double threshold = kVariationPercent / 100.0;
    std::string text =
        "ATENCIÓ: existeix variació diaria superior al " + std::to_string(kVariationPercent) + " % en:\r\n\r\n";
    int hits = 0;
    for (const PriceSeries& S : series) {
        for (size_t j = 1; j < S.prices.size() && j < static_cast<size_t>(S.price_count); ++j) {
            // A zero divisor would quietly give an infinity or NaN. The throw also drops the text
            // gathered so far, so no message appears.
            if (S.prices[j - 1] == 0) throw DivisionByZero();
            const double v = std::fabs(S.prices[j] / S.prices[j - 1] - 1);
            if (v > threshold) {
                text += "\t" + regional().FormatDate(S.dates.at(j)) + " - " + S.name + "\r\n";
                ++hits;
            }
        }
    }
    if (hits > 0) host().Message(text, kAppTitle, Icon::None, Buttons::OK);
    return true;
}

namespace {
// The first return_count returns of S; too few slots is an index fault.
std::span<const double> Returns(const PriceSeries& S) {
    const size_t n = static_cast<size_t>(S.return_count > 0 ? S.return_count : 0);
    MERIVO_REQUIRE(n <= S.returns.size(), "a slot for every return", n, " returns, ", S.returns.size(), " slots");
    return {S.returns.data(), n};
}
}  // namespace

// Fills each series' returns in place and stops at the first series that fails; those before it
// keep their new returns.
bool Analysis::ComputeReturns() {
    SolvePacer pacer;
    for (PriceSeries& S : series) {
        pacer.Tick(static_cast<uint32_t>(S.return_count > 0 ? S.return_count : 0));
        if (S.return_count < 1) continue;
        size_t written = 0;
        const size_t want = static_cast<size_t>(S.return_count);
        // The sign is tested before the cast, since a negative price_count would turn into a huge
        // size. When a condition fails, written stays 0 and the error branch below runs.
        if (S.price_count >= 0 && static_cast<size_t>(S.price_count) <= S.prices.size() && want <= S.returns.size()) {
            try {
                written = LogReturns({S.prices.data(), static_cast<size_t>(S.price_count)}, problem.parameters.lag,
                                     {S.returns.data(), want});
            } catch (const PreconditionError&) {
                written = 0;  // a lag that reaches outside the prices: the line below
            }
        }
        if (written < want) {
            problem.add_error("error en calcul dels retorns: preu inferior o igual a 0");
            return false;
        }
    }
    return true;
}

// The merivo:: prefix is needed: inside the class, the plain name finds this member and hides the
// free function.
double Analysis::WeightedMean(const PriceSeries& S, double lambda, int32_t smoothing) {
    return merivo::WeightedMean(Returns(S), WeightsOfSmoothing(smoothing, lambda, Returns(S).size()));
}

bool Analysis::ComputeExpectedReturns() {
    // Every series has return_count returns: one weight table serves them all.
    std::vector<double> W;
    // Matches no real count, so the first series with returns builds the table. A return_count of
    // -1 matches it and leaves W empty, which fits its zero returns.
    int tableFor = -1;
    for (int i = 1; i <= problem.fund_count; ++i) {
        const PriceSeries& S = series.at(static_cast<size_t>(i - 1));
        // Rebuilds only when the count changes from the previous series: counts 250, 250, 240
        // build two tables.
        if (S.return_count != tableFor) {
            W = WeightsOfSmoothing(problem.parameters.smoothing, problem.parameters.lambda,
                                   static_cast<size_t>(S.return_count > 0 ? S.return_count : 0));
            tableFor = S.return_count;
        }
        // Results go by series position, so expected_returns needs fund_count slots beforehand;
        // at() throws if it is shorter.
        problem.statistics.expected_returns.at(static_cast<size_t>(i - 1)) = merivo::WeightedMean(Returns(S), W);
    }
    return true;
}

}  // namespace merivo
