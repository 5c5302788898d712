#include "reporting/tables.h"

#include <cmath>
#include <stdexcept>

#include "analysis/classMyData2.h"
#include "analysis/modsuavitzat.h"
#include "core/regional.h"
#include "core/strings.h"

namespace merivo {
namespace {

// The first missing item ends the table (rows already added stay).
struct MissingItem {};

const Serie& SerieAt(const classMyData2& s, int i) {
    if (i < 1 || i > static_cast<int>(s.series.size())) throw MissingItem{};
    return s.series[static_cast<size_t>(i - 1)];
}

template <class V>
auto At(const V& v, int i) -> decltype(v[0]) {
    if (i < 1 || i > static_cast<int>(v.size())) throw MissingItem{};
    return v[static_cast<size_t>(i - 1)];
}

std::string Gen(double v) { return regional().FormatGeneral(v); }
std::string Fix4(double v) { return regional().FormatFixed(v, 4); }
std::string Fix3(double v) { return regional().FormatFixed(v, 3); }

ResultTable Begin(const classMyData2& s, int code, int titleId) {
    ResultTable t;
    t.code = code;
    t.title = FileBaseName(s.nomdoc) + " - " + LoadResString(titleId);
    return t;
}

void FundHeadings(const classMyData2& s, ResultTable& t) {
    // Headings come from the series; a missing series ends the headings.
    for (int k = 1; k <= s.nfons && k <= static_cast<int>(s.series.size()); ++k)
        t.headings.push_back(s.series[static_cast<size_t>(k - 1)].nom);
}

// A row is added with its label and key before its cells are made, so the
// row at which a table ends keeps them and the cells made so far.
std::vector<std::string>& AddRow(ResultTable& t, const std::string& label, int number) {
    t.rows.push_back({label, "p" + std::to_string(number), {}});
    return t.rows.back().cells;
}

template <class Fill>
ResultTable Rows(ResultTable t, Fill fill) {
    try {
        fill(t);
    } catch (const MissingItem&) {
        t.complete = false;
    } catch (const std::exception&) {
        t.complete = false;
    }
    return t;
}

}  // namespace

ResultTable ShowCorba(const classMyData2& s) {
    ResultTable t = Begin(s, kFrontier, 1222);
    t.nc = s.nfons + 3;
    t.headings = {"index", "risc", "rend"};
    FundHeadings(s, t);
    return Rows(std::move(t), [&](ResultTable& t) {
        if (s.punts.empty()) throw MissingItem{};
        for (size_t i = 0; i < s.punts.size(); ++i) {
            const Cartera& p = s.punts[i];
            auto& cells = AddRow(t, std::to_string(i), static_cast<int>(i));
            cells = {Fix4(p.risc), Fix4(p.rend)};
            for (int k = 1; k <= s.nfons; ++k) cells.push_back(Fix4(At(p.pessos, k) * 100));
        }
    });
}

ResultTable ShowWeights(const classMyData2& s) {
    ResultTable t = Begin(s, kWeights, 1223);
    WeightTable w;
    bool ok = true;
    try {
        w = pessos_suavitzat(s.suavitzat, s.lambda, s.nreturns);
    } catch (const std::exception&) {
        ok = false;
    }
    t.nc = 2;
    t.headings = {"index", "pes"};
    if (!ok) {
        t.complete = false;
        return t;
    }
    return Rows(std::move(t), [&](ResultTable& t) {
        if (w.empty()) return;  // a smoothing type without weights: no rows
        for (int i = 1; i <= s.nreturns; ++i) {
            auto& cells = AddRow(t, std::to_string(i), i);
            if (static_cast<size_t>(i) >= w.size()) throw MissingItem{};
            cells.push_back(Gen(w[static_cast<size_t>(i)][1]));
        }
    });
}

ResultTable ShowE(const classMyData2& s) {
    ResultTable t = Begin(s, kReturns, 1224);
    t.nc = 2;
    t.headings = {"fons", "rend (%)"};
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int i = 1; i <= s.nfons; ++i) {
            auto& cells = AddRow(t, SerieAt(s, i).nom, i);
            cells.push_back(Gen(s.AnnualReturn(At(s.rendesp, i))));
        }
    });
}

ResultTable ShowCV(const classMyData2& s) {
    ResultTable t = Begin(s, kCovCorr, 1225);
    t.nc = s.nfons + 1;
    t.headings = {"Correlacions"};
    FundHeadings(s, t);
    return Rows(std::move(t), [&](ResultTable& t) {
        const size_t n = static_cast<size_t>(s.nfons);
        if (s.covar.size() < n * n) throw MissingItem{};
        for (int i = 1; i <= s.nfons; ++i) {
            auto& cells = AddRow(t, SerieAt(s, i).nom, i);
            for (int j = 1; j <= s.nfons; ++j) {
                double m = 0;
                if (j == i) {
                    m = s.AnnualRisk(s.cov(i, i) / s.factor);
                } else if (j < i) {
                    double d = std::sqrt(s.cov(i, i) * s.cov(j, j));
                    m = 100 * s.cov(i, j) / d;
                }
                // A fund without variation has no correlation: the table ends there.
                if (!std::isfinite(m)) throw MissingItem{};
                cells.push_back(Gen(m));
            }
        }
    });
}

ResultTable ShowLogReturns(const classMyData2& s) {
    ResultTable t = Begin(s, kLogReturns, 1226);
    t.nc = s.nfons + 1;
    t.headings = {"index"};
    FundHeadings(s, t);
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int r = 1; r <= s.nreturns; ++r) {
            auto& cells = AddRow(t, std::to_string(r), r);
            for (int j = 1; j <= s.nfons; ++j) cells.push_back(Gen(At(SerieAt(s, j).ret, r)));
        }
    });
}

namespace {
template <class Cell>
ResultTable ByPriceDay(const classMyData2& s, int code, int titleId, Cell cell) {
    ResultTable t = Begin(s, code, titleId);
    t.nc = s.nfons + 1;
    t.headings = {"data"};
    FundHeadings(s, t);
    return Rows(std::move(t), [&](ResultTable& t) {
        const Serie& first = SerieAt(s, 1);
        for (int d = 1; d <= first.np; ++d) {
            auto& cells = AddRow(t, regional().FormatDate(At(first.dates, d)), d);
            for (int j = 1; j <= s.nfons; ++j) cells.push_back(cell(SerieAt(s, j), d));
        }
    });
}
}  // namespace

ResultTable ShowPreus(const classMyData2& s) {
    return ByPriceDay(s, kPrices, 1227, [](const Serie& S, int d) { return Gen(At(S.preus, d)); });
}

ResultTable ShowItpl(const classMyData2& s) {
    return ByPriceDay(s, kInterpolations, 1229,
                      [](const Serie& S, int d) { return std::string(At(S.itpl, d) ? "True" : "False"); });
}

ResultTable ShowW(const classMyData2& s) {
    ResultTable t = Begin(s, kSolution, 1228);
    t.nc = 2;
    t.headings = {"fons", "pes (%)"};
    return Rows(std::move(t), [&](ResultTable& t) {
        for (int i = 1; i <= s.nfons; ++i) {
            auto& cells = AddRow(t, SerieAt(s, i).nom, i);
            cells.push_back(Fix3(At(s.pessos, i) * 100));
        }
    });
}

ResultTable ShowTable(const classMyData2& s, int code) {
    switch (code) {
        case kFrontier: return ShowCorba(s);
        case kReturns: return ShowE(s);
        case kCovCorr: return ShowCV(s);
        case kPrices: return ShowPreus(s);
        case kLogReturns: return ShowLogReturns(s);
        case kSolution: return ShowW(s);
        case kWeights: return ShowWeights(s);
        case kInterpolations: return ShowItpl(s);
    }
    throw std::invalid_argument("no such table: " + std::to_string(code));
}

std::optional<int> TableCodeByName(const std::string& name) {
    static const std::pair<const char*, int> names[] = {
        {"frontier", kFrontier}, {"weights", kWeights},       {"returns", kReturns},
        {"covcorr", kCovCorr},   {"logreturns", kLogReturns}, {"prices", kPrices},
        {"solution", kSolution}, {"interpolations", kInterpolations}};
    for (auto& [n, c] : names)
        if (name == n) return c;
    return std::nullopt;
}

std::string CopyText(const ResultTable& t, const std::vector<bool>& selected) {
    std::string out;
    for (int c = 1; c <= t.nc; ++c) {
        out += c <= static_cast<int>(t.headings.size()) ? t.headings[static_cast<size_t>(c - 1)] : "";
        out += c < t.nc ? "\t" : "\r\n";
    }
    for (size_t r = 0; r < t.rows.size(); ++r) {
        if (r >= selected.size() || !selected[r]) continue;
        const TableRow& row = t.rows[r];
        out += row.label;
        for (int c = 1; c <= t.nc - 1; ++c) {
            out += '\t';
            if (c <= static_cast<int>(row.cells.size())) out += row.cells[static_cast<size_t>(c - 1)];
        }
        out += "\r\n";
    }
    return out;
}

std::string CopyAllText(const ResultTable& t) { return CopyText(t, std::vector<bool>(t.rows.size(), true)); }

}  // namespace merivo
