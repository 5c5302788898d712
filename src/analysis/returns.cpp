// Daily-variation warning, log returns and the smoothed expected returns.
#include <cmath>

#include "analysis/classMyData2.h"
#include "analysis/modsuavitzat.h"
#include "analysis/statistics.h"
#include "core/precondition.h"
#include "core/runerror.h"
#include "core/host.h"
#include "core/regional.h"

namespace merivo {

namespace {
constexpr int kVariationPercent = 25;
}

bool classMyData2::CheckDailyVariation() {
    const double threshold = kVariationPercent / 100.0;
    std::string text =
        "ATENCIÓ: existeix variació diaria superior al " + std::to_string(kVariationPercent) + " % en:\r\n\r\n";
    int hits = 0;
    for (const Serie& S : series) {
        for (size_t j = 1; j < S.preus.size() && j < static_cast<size_t>(S.np); ++j) {
            if (S.preus[j - 1] == 0) throw DivisionByZero();
            const double v = std::fabs(S.preus[j] / S.preus[j - 1] - 1);
            if (v > threshold) {
                text += "\t" + regional().FormatDate(S.dates.at(j)) + " - " + S.nom + "\r\n";
                ++hits;
            }
        }
    }
    if (hits > 0) host().Message(text, kAppTitle, Icon::None, Buttons::OK);
    return true;
}

namespace {
// The first nret returns of S; too few slots is an index fault.
std::span<const double> Returns(const Serie& S) {
    const size_t n = static_cast<size_t>(S.nret > 0 ? S.nret : 0);
    MERIVO_REQUIRE(n <= S.ret.size(), "a slot for every return", n, " returns, ", S.ret.size(), " slots");
    return {S.ret.data(), n};
}
}  // namespace

bool classMyData2::ComputeReturns() {
    SolvePacer pacer;
    for (Serie& S : series) {
        pacer.Tick(static_cast<uint32_t>(S.nret > 0 ? S.nret : 0));
        if (S.nret < 1) continue;
        size_t written = 0;
        const size_t want = static_cast<size_t>(S.nret);
        if (S.np >= 0 && static_cast<size_t>(S.np) <= S.preus.size() && want <= S.ret.size()) {
            try {
                written = LogReturns({S.preus.data(), static_cast<size_t>(S.np)}, lag, {S.ret.data(), want});
            } catch (const PreconditionError&) {
                written = 0;  // a lag that reaches outside the prices: the line below
            }
        }
        if (written < want) {
            add_error("error en calcul dels retorns: preu inferior o igual a 0");
            return false;
        }
    }
    return true;
}

double classMyData2::WeightedMean(const Serie& S, double lambda, int32_t suavitzat) {
    return merivo::WeightedMean(Returns(S), WeightsOfSmoothing(suavitzat, lambda, Returns(S).size()));
}

bool classMyData2::ComputeExpectedReturns() {
    // Every series has nreturns returns: one weight table serves them all.
    std::vector<double> W;
    int16_t tableFor = -1;
    for (int i = 1; i <= nfons; ++i) {
        const Serie& S = series.at(static_cast<size_t>(i - 1));
        if (S.nret != tableFor) {
            W = WeightsOfSmoothing(suavitzat, lambda, static_cast<size_t>(S.nret > 0 ? S.nret : 0));
            tableFor = S.nret;
        }
        rendesp.at(static_cast<size_t>(i - 1)) = merivo::WeightedMean(Returns(S), W);
    }
    return true;
}

}  // namespace merivo
