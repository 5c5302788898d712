// Daily-variation warning, log returns and the smoothed expected returns.
#include <cmath>

#include "analysis/classMyData2.h"
#include "analysis/modsuavitzat.h"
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

bool classMyData2::ComputeReturns() {
    SolvePacer pacer;
    for (Serie& S : series) {
        pacer.Tick(static_cast<uint32_t>(S.nret > 0 ? S.nret : 0));
        for (int j = 1; j <= S.nret; ++j) {
            // The later price of return j is lag price days on, rounded half to even.
            const double later = std::nearbyint(j + lag);
            const bool inRange = later >= 1 && later <= S.np && static_cast<size_t>(S.np) <= S.preus.size() &&
                                 static_cast<size_t>(j) <= S.ret.size() && j <= S.np;
            double r = 0;
            bool failed = !inRange;
            if (!failed) {
                const double p0 = S.preus[static_cast<size_t>(j - 1)];
                const double p1 = S.preus[static_cast<size_t>(later) - 1];
                failed = !(p0 > 0 && p1 > 0);
                if (!failed) {
                    r = std::log(p1 / p0);
                    failed = !std::isfinite(r);
                }
            }
            if (failed) {
                add_error("error en calcul dels retorns: preu inferior o igual a 0");
                return false;
            }
            S.ret[static_cast<size_t>(j - 1)] = r;
        }
    }
    return true;
}

namespace {
double MeanWith(const Serie& S, const SmoothingWeights& W) {
    double sum = 0;
    for (int j = 1; j <= S.nret; ++j) sum += S.ret.at(static_cast<size_t>(j - 1)) * W.at(static_cast<size_t>(j))[1];
    return sum;
}
}  // namespace

double classMyData2::WeightedMean(const Serie& S, double lambda, int32_t suavitzat) {
    return MeanWith(S, pessos_suavitzat(suavitzat, lambda, S.nret));
}

bool classMyData2::ComputeExpectedReturns() {
    // Every series has nreturns returns: one weight table serves them all.
    SmoothingWeights W;
    int16_t tableFor = -1;
    for (int i = 1; i <= nfons; ++i) {
        const Serie& S = series.at(static_cast<size_t>(i - 1));
        if (S.nret != tableFor) {
            W = pessos_suavitzat(suavitzat, lambda, S.nret);
            tableFor = S.nret;
        }
        rendesp.at(static_cast<size_t>(i - 1)) = MeanWith(S, W);
    }
    return true;
}

}  // namespace merivo
