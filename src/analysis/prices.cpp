// The price stage: the business-day grid, one query per fund, the quotes
// stored on their days (and the nearest ones outside), then interpolation.
#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/analysis.h"
#include "core/precondition.h"
#include "core/runerror.h"
#include "core/host.h"
#include "core/regional.h"
#include "model/definition.h"
#include "model/fund_query.h"

namespace merivo {

namespace {
constexpr int kWindowDays = 5;  // calendar days fetched on each side of the grid
constexpr int kMaxGapSpan = 5;  // b - a: at most 4 missing price days between known ones

double PriceValue(const db::Value& v) {
    double p = db::AsDouble(v);
    if (std::isnan(p) || (std::isinf(p) && p > 0)) throw Overflow();  // -inf is refused as a negative price
    return p;
}

std::string FormatDay(Date d) { return regional().FormatDate(d); }

// A stored value as a number: nullopt for a text that is not one, a blob or
// a value that is not finite. Null is left to the product (an error line).
std::optional<double> NumberOf(const db::Value& v, bool& infinite) {
    infinite = false;
    if (db::IsNull(v)) return 0.0;
    double x = 0;
    try {
        x = db::AsDouble(v);
    } catch (const db::Error&) {
        return std::nullopt;
    }
    if (std::isinf(x)) infinite = true;
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// Why a row's fund price or currency rate can give no price, as the tail of
// its error line after the fund's name; empty when the row is a price (or is
// refused by StorePrice as a negative one, the fund's own price 0 included).
std::string RefusedQuote(const db::Value& price, const db::Value& exchange_rate, Date day) {
    bool infinite = false;
    if (!NumberOf(price, infinite))
        return (infinite ? " conté un preu infinit -> " : " conté un preu que no és un número -> ") + FormatDay(day);
    const auto rate = NumberOf(exchange_rate, infinite);
    if (!rate)
        return std::string(infinite ? " té un canvi de divisa infinit -> "
                                    : " té un canvi de divisa que no és un número -> ") +
               FormatDay(day);
    if (*rate == 0 && !db::IsNull(exchange_rate)) return " té un canvi de divisa igual a 0 -> " + FormatDay(day);
    if (*rate < 0)
        return " té un canvi de divisa negatiu -> " + FormatDay(day) + " - " + regional().FormatGeneral(*rate);
    return {};
}
}  // namespace

bool Analysis::LoadPrices(const Definition& definition) {
    auto logError = [this] {
        ErrorInfo e = DescribeCurrentException();
        problem.add_error("error: " + e.description + " " + std::to_string(e.number));
    };
    try {
        const int price_count = series.empty() ? 0 : series.front().price_count;
        if (price_count < 1) throw SubscriptOutOfRange();
        std::vector<Date> D(static_cast<size_t>(price_count));
        Date d = problem.parameters.last_date;
        for (int k = price_count; k > 0; d = d - 1) {
            if (!d.IsWeekend()) D[static_cast<size_t>(--k)] = d;
        }
        for (PriceSeries& S : series) {
            S.dates = D;
            S.start_date = D.front() - kWindowDays;
            S.end_date = D.back() + kWindowDays;
        }
    } catch (...) {
        logError();
        return problem.solution.error_count == 0;
    }

    // Each currency's rates are read once, each fund's prices once (read
    // ahead where the source allows), and the two are multiplied here.
    std::optional<FundPriceStream> reader;
    if (definition.database) {
        std::vector<FundPriceStream::Fund> funds;
        for (int i = 1; i <= problem.fund_count && static_cast<size_t>(i) <= series.size(); ++i) {
            const PriceSeries& S = series[static_cast<size_t>(i - 1)];
            funds.push_back({S.id, S.start_date, S.end_date});
        }
        reader.emplace(*definition.database, std::move(funds));
    }
    std::vector<FundQuote> quotes;
    // A pause after each fund, and within one whose quotes take long.
    SolvePacer pacer;
    for (int i = 1; i <= problem.fund_count && static_cast<size_t>(i) <= series.size(); ++i) {
        PriceSeries& S = series[static_cast<size_t>(i - 1)];
        host().SetStatus("rescatant historic de " + S.name);
        host().SetProgress("Preus", i, problem.fund_count);
        bool read = false;
        try {
            if (!reader) throw RunError(kErrObjectNotSet);
            reader->Take(static_cast<size_t>(i - 1), quotes);
            read = true;
        } catch (const db::Error& e) {
            if (e.Number() == kErrDuplicateKey)
                problem.add_error("error: " + e.Description());
            else
                logError();
            // A source that let a query run out of time is not answering:
            // each fund after would wait as long again.
            if (e.Number() == kErrQueryTimeout) return false;
        } catch (...) {
            logError();
        }
        SolvePause();
        if (!read) continue;
        if (quotes.empty()) {
            problem.add_error(S.name + " no disposa de preus en aquestes dates");
            continue;
        }
        for (const FundQuote& q : quotes) {
            pacer.Tick();
            try {
                const Date day = q.Day();
                // The usual row, two finite numbers and a positive rate, needs no look at why it might be refused.
                const double* price = std::get_if<double>(&q.price);
                const double* exchange_rate = std::get_if<double>(&q.exchange_rate);
                if (price && exchange_rate && std::isfinite(*price) && std::isfinite(*exchange_rate) &&
                    *exchange_rate > 0) {
                    StorePrice(day, PriceValue(*price * *exchange_rate), S);
                    continue;
                }
                const std::string why = RefusedQuote(q.price, q.exchange_rate, day);
                if (!why.empty()) {
                    problem.add_error(S.name + why);  // the day stays without a price
                    continue;
                }
                StorePrice(day, PriceValue(QuoteValue(q)), S);
            } catch (...) {
                logError();
            }
        }
        try {
            InterpolateSeries(static_cast<size_t>(i - 1));
        } catch (...) {
            logError();
        }
    }
    return problem.solution.error_count == 0;
}

void Analysis::StorePrice(Date date, double price, PriceSeries& S) {
    if (price <= 0) {
        problem.add_error(S.name + " conté un preu negatiu -> " + FormatDay(date) + " - " +
                          regional().FormatGeneral(price));
        return;
    }
    if (S.dates.empty()) throw SubscriptOutOfRange();
    if (date < S.dates.front()) {
        if (S.start_price != -1 && S.start_date > date) return;
        S.start_date = date;
        S.start_price = price;
    } else if (date <= S.dates.back()) {
        // The price days ascend and so do the quotes: the day after the last
        // one stored is tried first, then a binary search finds the day the
        // linear search of old would, in a fraction of the time.
        size_t j = storeHint_;
        if (j >= S.dates.size() || S.dates[j] != date) {
            auto it = std::lower_bound(S.dates.begin(), S.dates.end(), date);
            if (it == S.dates.end() || *it != date) return;
            j = static_cast<size_t>(it - S.dates.begin());
        }
        storeHint_ = j + 1;
        S.prices.at(j) = price;
        S.interpolated.at(j) = false;
    } else {
        if (date > S.end_date && S.end_price != -1) return;
        S.end_date = date;
        S.end_price = price;
    }
}

bool Analysis::InterpolateSeries(size_t i) {
    MERIVO_REQUIRE(i < series.size(), "one of the series", "series ", i, " of ", series.size());
    PriceSeries& S = series[i];
    bool ok = true;
    for (int j = 1; j <= S.price_count; ++j) {
        if (S.prices.at(static_cast<size_t>(j - 1)) == -1 && !InterpolateDay(S, static_cast<int>(j))) ok = false;
    }
    return ok;
}

bool Analysis::InterpolateDay(PriceSeries& S, int j) {
    const int price_count = S.price_count;
    MERIVO_REQUIRE(j >= 1 && j <= price_count && S.prices.size() >= static_cast<size_t>(price_count) &&
                       S.interpolated.size() >= static_cast<size_t>(price_count) &&
                       S.dates.size() >= static_cast<size_t>(price_count),
                   "one of the series' price days, each with its price, mark and date", "day ", j, " of ", price_count,
                   ", ", S.prices.size(), " prices, ", S.interpolated.size(), " marks, ", S.dates.size(), " dates");
    auto P = [&S](int k) -> double& { return S.prices[static_cast<size_t>(k - 1)]; };

    int a = 0;
    double pa = S.start_price;
    for (int k = j - 1; k >= 1; --k) {
        if (P(k) != -1) {
            a = k;
            pa = P(k);
            break;
        }
    }
    int b = price_count + 1;
    double pb = S.end_price;
    for (int k = j + 1; k <= price_count; ++k) {
        if (P(k) != -1) {
            b = k;
            pb = P(k);
            break;
        }
    }

    const std::string head = "no es pot interpolar el preu del dia ";
    if (pa <= 0 || pb <= 0) {
        if (pa <= 0) problem.add_error(head + FormatDay(S.dates.front()) + " del fons " + S.name);
        if (pb <= 0)
            problem.add_error(head + FormatDay(S.dates[static_cast<size_t>(price_count - 1)]) + " del fons " + S.name);
        return false;
    }
    if (b - a > kMaxGapSpan) {
        problem.add_error(head + FormatDay(S.dates[static_cast<size_t>(j - 1)]) + " del fons " + S.name);
        return false;
    }
    const double m = (pb - pa) / (b - a);
    for (int k = a + 1; k <= b - 1; ++k) {
        P(k) = pa + m * (k - a);
        S.interpolated[static_cast<size_t>(k - 1)] = true;
    }
    return true;
}

}  // namespace merivo
