// The price history without a three-table join per fund: the fund's prices
// and its currency's rates are read apart and matched on equal dates here,
// as the join did (equal stored values: the same text, the same date).
#include "model/fund_query.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/host.h"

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
        db::Value date;  // as stored
        std::optional<Date> day;  // nullopt: it does not convert
        db::Value value;
    };
    std::vector<Row> rows;  // in date order
    std::unordered_multimap<size_t, size_t> byDate;  // CellHash of data -> row

    // The rate stored on the very date of a price, or nullptr. next is the
    // row after the last one met: prices and rates both come in date order,
    // so it is nearly always that one; the index finds the others (of equal
    // dates, the last one read).
    const Row* Find(const db::Cell& data, size_t& next) const {
        size_t at = next;
        if (at >= rows.size() || !db::SameValue(data, rows[at].date)) {
            at = rows.size();
            const auto range = byDate.equal_range(CellHash(data));
            for (auto it = range.first; it != range.second; ++it)
                if (db::SameValue(data, rows[it->second].date) && (at == rows.size() || it->second > at))
                    at = it->second;
            if (at == rows.size()) return nullptr;
        }
        next = at + 1;
        return &rows[at];
    }
};

const FundPriceReader::Rates& FundPriceReader::RatesOf(const db::Value& currency, Date from, Date to) {
    std::vector<db::Value> key = {currency, db::Value(from), db::Value(to)};
    for (const auto& [k, r] : rates_)
        if (k == key) return *r;
    auto rates = std::make_shared<Rates>();
    db_.Scan(fundsql::kCurrencyRates, key, [&rates](const db::Cell* row, int) {
        // A null date equals nothing in SQL, so it never meets a price.
        if (row[0].kind == db::Cell::Kind::Null) return;
        Rates::Row r{db::ToValue(row[0]), std::nullopt, db::ToValue(row[1])};
        try {
            r.day = db::AsDate(r.date);
        } catch (const db::Error&) {
            // FundQuote::Day converts it again, to fail, for each price it meets.
        }
        rates->byDate.emplace(CellHash(row[0]), rates->rows.size());
        rates->rows.push_back(std::move(r));
    });
    rates_.emplace_back(std::move(key), rates);
    return *rates;
}

std::vector<FundQuote> FundPriceReader::Read(int32_t fund_id, Date from, Date to) {
    std::vector<FundQuote> out;
    Read(fund_id, from, to, out);
    return out;
}

void FundPriceReader::Read(int32_t fund_id, Date from, Date to, std::vector<FundQuote>& out) {
    out.clear();
    const db::Value id(static_cast<int64_t>(fund_id));
    std::vector<db::Value> currencies;
    db_.Scan(fundsql::kFundCurrency, {id},
             [&](const db::Cell* row, int) { currencies.push_back(db::ToValue(row[0])); });
    if (currencies.size() > 1) throw DuplicateKey("fons", "idfons = " + std::to_string(fund_id));
    for (const db::Value& c : currencies) {
        const Rates& rates = RatesOf(c, from, to);
        size_t next = 0;
        db_.Scan(fundsql::kFundPrices, {id, db::Value(from), db::Value(to)}, [&](const db::Cell* row, int) {
            const Rates::Row* r = rates.Find(row[0], next);
            if (!r) return;
            out.push_back({r->day, r->day ? db::Value() : r->date, db::ToValue(row[1]), r->value});
        });
    }
}

namespace {
// Reading ahead pays for its connections from this many funds on, with at
// most kReaders of them, each at most kAheadPerReader funds ahead of the
// caller (a fund's quotes are kept until it takes them).
constexpr size_t kStreamFrom = 16, kReaders = 4, kAheadPerReader = 2;
}  // namespace

struct FundPriceStream::Ahead {
    struct Slot {
        bool done = false;
        std::vector<FundQuote> quotes;
        std::exception_ptr error;
    };
    std::mutex m;
    std::condition_variable ready, room;
    std::atomic<bool> cancel{false};  // the readers' queries stop
    std::vector<Slot> slots;
    std::vector<std::vector<FundQuote>> spare;  // storage handed back, for the next funds
    size_t next = 0, taken = 0, limit = 0;
    bool stop = false;
    std::vector<std::unique_ptr<db::Database>> connections;
    std::vector<std::thread> threads;

    void Work(db::Database& d, const std::vector<Fund>& funds) {
        db::NoWindowEventsHere events(&cancel);
        FundPriceReader reader(d);
        for (;;) {
            size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(m);
                room.wait(lock, [&] { return stop || next >= slots.size() || next < taken + limit; });
                if (stop || next >= slots.size()) return;
                k = next++;
            }
            Slot got;
            {
                std::lock_guard<std::mutex> lock(m);
                if (!spare.empty()) {
                    got.quotes = std::move(spare.back());
                    spare.pop_back();
                }
            }
            try {
                reader.Read(funds[k].fund_id, funds[k].from, funds[k].to, got.quotes);
            } catch (...) {
                got.error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m);
            got.done = true;
            slots[k] = std::move(got);
            ready.notify_all();
        }
    }
};

FundPriceStream::FundPriceStream(db::Database& d, std::vector<Fund> funds) : db_(d), funds_(std::move(funds)) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t want = funds_.size() < kStreamFrom ? 0 : std::min(kReaders, cores - 1);
    // Side by side: a server's logon takes milliseconds each, or seconds on
    // a slow network, and the window's events run meanwhile.
    std::vector<std::unique_ptr<db::Database>> opened(want);
    {
        std::mutex m;
        std::condition_variable done;
        size_t left = want;
        std::vector<std::thread> openers;
        for (size_t i = 0; i < want; ++i)
            openers.emplace_back([&, &c = opened[i]] {
                db::NoWindowEventsHere events(nullptr);  // the window's thread runs them
                try {
                    c = d.Reopen();
                } catch (...) {
                    // the source takes no more: read with those there are
                }
                std::lock_guard<std::mutex> lock(m);
                --left;
                done.notify_all();
            });
        std::unique_lock<std::mutex> lock(m);
        while (!done.wait_for(lock, kPauseEvery, [&] { return left == 0; })) {
            lock.unlock();
            host().DoEvents();
            lock.lock();
        }
        lock.unlock();
        for (auto& t : openers) t.join();
        // A stop asked meanwhile: the connections close with opened.
        if (host().CancelRequested()) throw SolveCancelled();
    }
    std::vector<std::unique_ptr<db::Database>> connections;
    for (auto& c : opened)
        if (c) connections.push_back(std::move(c));
    if (connections.empty()) {
        reader_.emplace(d);
        return;
    }
    ahead_ = std::make_unique<Ahead>();
    ahead_->slots.resize(funds_.size());
    ahead_->limit = kAheadPerReader * connections.size();
    ahead_->connections = std::move(connections);
    for (auto& c : ahead_->connections)
        ahead_->threads.emplace_back([this, db = c.get()] { ahead_->Work(*db, funds_); });
}

FundPriceStream::~FundPriceStream() {
    if (!ahead_) return;
    {
        std::lock_guard<std::mutex> lock(ahead_->m);
        ahead_->stop = true;
        ahead_->cancel = true;  // what is still being read is not wanted
    }
    ahead_->room.notify_all();
    for (auto& t : ahead_->threads) t.join();
    for (auto& c : ahead_->connections) c->Close();
}

size_t FundPriceStream::Readers() const { return ahead_ ? ahead_->connections.size() : 0; }

void FundPriceStream::Take(size_t k, std::vector<FundQuote>& out) {
    if (k >= funds_.size()) throw db::Error(kErrSubscript, "Subscript out of range.");
    if (reader_) {
        reader_->Read(funds_[k].fund_id, funds_[k].from, funds_[k].to, out);
        return;
    }
    Ahead& a = *ahead_;
    std::unique_lock<std::mutex> lock(a.m);
    if (k > a.taken) {
        // Funds skipped by the caller: the readers may pass them.
        a.taken = k;
        a.room.notify_all();
    }
    while (!a.ready.wait_for(lock, kPauseEvery, [&] { return a.slots[k].done; })) {
        lock.unlock();
        host().DoEvents();
        if (host().CancelRequested()) {
            a.cancel = true;
            throw SolveCancelled();
        }
        lock.lock();
    }
    Ahead::Slot slot = std::move(a.slots[k]);
    a.slots[k] = Ahead::Slot{};
    a.taken = std::max(a.taken, k + 1);
    std::swap(out, slot.quotes);
    // Fresh storage for every fund would be handed to the system and back.
    slot.quotes.clear();
    if (slot.quotes.capacity() > 0) a.spare.push_back(std::move(slot.quotes));
    lock.unlock();
    a.room.notify_all();
    if (slot.error) {
        out.clear();
        std::rethrow_exception(slot.error);
    }
}

db::Error DuplicateKey(const std::string& table, const std::string& key) {
    return db::Error(kErrDuplicateKey, "la taula " + table + " té més d'una fila amb la clau " + key);
}

db::Error DuplicateFund(db::Database& d, int32_t manager, int32_t fund_id) {
    const db::Value g(static_cast<int64_t>(manager)), f(static_cast<int64_t>(fund_id));
    auto pairs = d.OpenRecordset(fundsql::kManagerFundPairs, {g, f});
    if (!pairs->Eof() && db::AsInt(pairs->Field(0)) > 1)
        return DuplicateKey("gestora_fons",
                            "gestora = " + std::to_string(manager) + ", fons = " + std::to_string(fund_id));
    return DuplicateKey("fons", "idfons = " + std::to_string(fund_id));
}

db::Value QuoteValue(const FundQuote& q) {
    if (db::IsNull(q.price) || db::IsNull(q.exchange_rate)) return std::monostate{};
    return db::AsDouble(q.price) * db::AsDouble(q.exchange_rate);
}

}  // namespace merivo
