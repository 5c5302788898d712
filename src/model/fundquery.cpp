// The price history without a three-table join per fund: the fund's prices
// and its currency's rates are read apart and matched on equal dates here,
// as the join did (equal stored values: the same text, the same date).
#include "model/fundquery.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace merivo {
namespace {

// Hashes a stored value from its cell; equal values (SameValue) hash alike.
size_t CellHash(const db::Cell& c) {
    size_t h = 0;
    switch (c.kind) {
        case db::Cell::Kind::Integer:
        case db::Cell::Kind::Day: h = std::hash<int64_t>()(c.integer); break;
        case db::Cell::Kind::Real: h = std::hash<double>()(c.real); break;
        case db::Cell::Kind::Text:
        case db::Cell::Kind::Blob: h = std::hash<std::string_view>()(c.bytes); break;
        default: break;
    }
    // A text and a blob of the same bytes are one value, as both read as text.
    const auto kind = c.kind == db::Cell::Kind::Blob ? db::Cell::Kind::Text : c.kind;
    return h * 5 + static_cast<size_t>(kind);
}

}  // namespace

struct FundPriceReader::Rates {
    struct Row {
        db::Value data;           // as stored
        std::optional<Date> day;  // nullopt: it does not convert
        db::Value valor;
    };
    std::vector<Row> rows;                                 // in date order
    std::unordered_multimap<size_t, size_t> byDate;        // CellHash of data -> row

    // The rate stored on the very date of a price, or nullptr. next is the
    // row after the last one met: prices and rates both come in date order,
    // so it is nearly always that one; the index finds the others (of equal
    // dates, the last one read).
    const Row* Find(const db::Cell& data, size_t& next) const {
        size_t at = next;
        if (at >= rows.size() || !db::SameValue(data, rows[at].data)) {
            at = rows.size();
            const auto range = byDate.equal_range(CellHash(data));
            for (auto it = range.first; it != range.second; ++it)
                if (db::SameValue(data, rows[it->second].data) && (at == rows.size() || it->second > at))
                    at = it->second;
            if (at == rows.size()) return nullptr;
        }
        next = at + 1;
        return &rows[at];
    }
};

const FundPriceReader::Rates& FundPriceReader::RatesOf(const db::Value& divisa, Date from, Date to) {
    std::vector<db::Value> key = {divisa, db::Value(from), db::Value(to)};
    for (const auto& [k, r] : rates_)
        if (k == key) return *r;
    auto rates = std::make_shared<Rates>();
    db_.Scan(fundsql::kCurrencyRates, key, [&rates](const db::Cell* row, int) {
        // A null date equals nothing in SQL, so it never meets a price.
        if (row[0].kind == db::Cell::Kind::Null) return;
        Rates::Row r{db::ToValue(row[0]), std::nullopt, db::ToValue(row[1])};
        try {
            r.day = db::AsDate(r.data);
        } catch (const db::Error&) {
            // FundQuote::Day converts it again, to fail, for each price it meets.
        }
        rates->byDate.emplace(CellHash(row[0]), rates->rows.size());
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
    db_.Scan(fundsql::kFundCurrency, {id}, [&](const db::Cell* row, int) { currencies.push_back(db::ToValue(row[0])); });
    if (currencies.size() > 1) throw DuplicateKey("fons", "idfons = " + std::to_string(idfons));
    for (const db::Value& c : currencies) {
        const Rates& rates = RatesOf(c, from, to);
        size_t next = 0;
        db_.Scan(fundsql::kFundPrices, {id, db::Value(from), db::Value(to)}, [&](const db::Cell* row, int) {
            const Rates::Row* r = rates.Find(row[0], next);
            if (!r) return;
            out.push_back({r->day, r->day ? db::Value() : r->data, db::ToValue(row[1]), r->valor});
        });
    }
}

db::Error DuplicateKey(const std::string& table, const std::string& key) {
    return db::Error(kErrDuplicateKey, "la taula " + table + " té més d'una fila amb la clau " + key);
}

db::Error DuplicateFund(db::Database& d, int32_t gestora, int32_t idfons) {
    const db::Value g(static_cast<int64_t>(gestora)), f(static_cast<int64_t>(idfons));
    auto pairs = d.OpenRecordset(fundsql::kManagerFundPairs, {g, f});
    if (!pairs->Eof() && db::AsInt(pairs->Field(0)) > 1)
        return DuplicateKey("gestora_fons", "gestora = " + std::to_string(gestora) + ", fons = " + std::to_string(idfons));
    return DuplicateKey("fons", "idfons = " + std::to_string(idfons));
}

db::Value QuoteValue(const FundQuote& q) {
    if (db::IsNull(q.preu) || db::IsNull(q.canvi)) return std::monostate{};
    return db::AsDouble(q.preu) * db::AsDouble(q.canvi);
}

}  // namespace merivo
