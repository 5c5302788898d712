// The price history without a three-table join per fund: the fund's prices
// and its currency's rates are read apart and matched on equal dates here,
// as the join did (equal stored values: the same text, the same date).
#include "model/fundquery.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace merivo {
namespace {

struct ValueHash {
    size_t operator()(const db::Value& v) const {
        size_t h = 0;
        switch (v.index()) {
            case 1: h = std::hash<int64_t>()(std::get<int64_t>(v)); break;
            case 2: h = std::hash<double>()(std::get<double>(v)); break;
            case 3: h = std::hash<std::string>()(std::get<std::string>(v)); break;
            case 4: h = std::hash<int32_t>()(std::get<Date>(v).day); break;
            default: break;
        }
        return h * 5 + v.index();
    }
};

}  // namespace

struct FundPriceReader::Rates {
    struct Row {
        db::Value data;           // as stored
        std::optional<Date> day;  // nullopt: it does not convert
        db::Value valor;
    };
    std::vector<Row> rows;  // in date order
    std::unordered_map<db::Value, size_t, ValueHash> byDate;
};

const FundPriceReader::Rates& FundPriceReader::RatesOf(const db::Value& divisa, Date from, Date to) {
    std::vector<db::Value> key = {divisa, db::Value(from), db::Value(to)};
    for (const auto& [k, r] : rates_)
        if (k == key) return *r;
    auto rates = std::make_shared<Rates>();
    db_.Scan(fundsql::kCurrencyRates, key, [&rates](const std::vector<db::Value>& row) {
        // A null date equals nothing in SQL, so it never meets a price.
        if (db::IsNull(row.at(0))) return;
        Rates::Row r{row[0], std::nullopt, row.at(1)};
        try {
            r.day = db::AsDate(row[0]);
        } catch (const db::Error&) {
            // FundQuote::Day converts it again, to fail, for each price it meets.
        }
        rates->byDate[row[0]] = rates->rows.size();  // of equal dates, the last one read
        rates->rows.push_back(std::move(r));
    });
    rates_.emplace_back(std::move(key), rates);
    return *rates;
}

std::vector<FundQuote> FundPriceReader::Read(int32_t idfons, Date from, Date to) {
    std::vector<FundQuote> out;
    Read(idfons, from, to, out);
    return out;
}

void FundPriceReader::Read(int32_t idfons, Date from, Date to, std::vector<FundQuote>& out) {
    out.clear();
    const db::Value id(static_cast<int64_t>(idfons));
    std::vector<db::Value> currencies;
    db_.Scan(fundsql::kFundCurrency, {id}, [&](const std::vector<db::Value>& row) { currencies.push_back(row.at(0)); });
    for (const db::Value& c : currencies) {
        const Rates& rates = RatesOf(c, from, to);
        // Prices and rates both come in date order: the rate after the last
        // one met is nearly always the next one; the index finds the others.
        size_t next = 0;
        db_.Scan(fundsql::kFundPrices, {id, db::Value(from), db::Value(to)}, [&](const std::vector<db::Value>& row) {
            const db::Value& data = row.at(0);
            size_t at = next;
            if (at >= rates.rows.size() || !(rates.rows[at].data == data)) {
                const auto it = rates.byDate.find(data);
                if (it == rates.byDate.end()) return;
                at = it->second;
            }
            next = at + 1;
            const Rates::Row& r = rates.rows[at];
            out.push_back({r.day, r.day ? db::Value() : r.data, row.at(1), r.valor});
        });
    }
    // A fund listed under several currencies (no key on fons): in date order all the same.
    if (currencies.size() > 1)
        std::stable_sort(out.begin(), out.end(), [](const FundQuote& a, const FundQuote& b) { return a.day < b.day; });
}

db::Value QuoteValue(const FundQuote& q) {
    if (db::IsNull(q.preu) || db::IsNull(q.canvi)) return std::monostate{};
    return db::AsDouble(q.preu) * db::AsDouble(q.canvi);
}

}  // namespace merivo
