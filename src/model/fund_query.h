#pragma once
// The fund database's queries, the one place their SQL lives: the manager and
// fund lists, the database check's probes, the input check's probe and the
// price history. Plain SQL-92 with "?" parameters, so the same texts run on
// SQLite files, Jet files (copied into SQLite) and ODBC sources.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.h"
#include "db/engine.h"

namespace merivo {

namespace fundsql {

inline constexpr const char* kManagers = "SELECT idgestora, nom FROM gestora ORDER BY nom";
// The funds of one manager (its key bound).
inline constexpr const char* kFundsOfManager =
    "SELECT fons.idfons AS idfons, fons.nom AS nom"
    " FROM gestora_fons INNER JOIN fons ON gestora_fons.fons = fons.idfons"
    " WHERE gestora_fons.gestora = ?"
    " ORDER BY nom";

// The database check: a query per table of the schema, with the message of
// its failure. Fixed texts without dates: they run as written everywhere.
struct Probe {
    const char* sql;
    const char* message;
};
inline constexpr Probe kProbes[] = {
    {"SELECT idgestora, nom FROM gestora WHERE idgestora = 0", "no existeix la taula gestora o algun dels seus camps "},
    {"SELECT idfons, nom FROM fons WHERE idfons = 0", "no existeix la taula fons o algun dels seus camps "},
    {"SELECT gestora, fons FROM gestora_fons WHERE gestora = 0 AND fons = 0",
     "no existeix la taula gestora_fons o algun dels seus camps "},
    {"SELECT iddivisa FROM divisa WHERE iddivisa = 'Z'", "no existeix la taula divisa o algun dels seus camps "},
    {"SELECT fons, data, valor FROM historic_fons WHERE valor = -1",
     "no existeix la taula historic_fons o algun dels seus camps "},
    {"SELECT divisa, data, valor FROM historic_divises WHERE valor = -1",
     "no existeix la taula historic_divises o algun dels seus camps "},
};

// How many times gestora_fons holds one (manager, fund) pair.
inline constexpr const char* kManagerFundPairs = "SELECT count(*) FROM gestora_fons WHERE gestora = ? AND fons = ?";

// The input check's question whether the price table answers (a date bound).
inline constexpr const char* kPriceTableAnswers = "SELECT * FROM historic_fons WHERE data = ?";

// The pieces of the price history: a fund's currency, its prices between two
// dates in date order, and a currency's rates between two dates.
inline constexpr const char* kFundCurrency = "SELECT divisa FROM fons WHERE idfons = ?";
inline constexpr const char* kFundPrices =
    "SELECT data, valor FROM historic_fons WHERE fons = ? AND data BETWEEN ? AND ? ORDER BY data";
inline constexpr const char* kCurrencyRates =
    "SELECT data, valor FROM historic_divises WHERE divisa = ? AND data BETWEEN ? AND ? ORDER BY data";

}  // namespace fundsql

// One quote of a fund in the common currency: its day, the fund's own price
// and its currency's rate of that day (the quote is their product).
struct FundQuote {
    std::optional<Date> day;  // nullopt: the stored date, in data, does not convert
    db::Value date, price, exchange_rate;
    // The day; throws db::Error for a stored date that is no date.
    Date Day() const { return day ? *day : db::AsDate(date); }
};

// The price history of funds in the common currency: for each day between two
// dates on which both the fund and its currency have a value, in date order,
// the fund's price and that day's rate. Each currency's rates are read once
// for every fund priced in it, and the product is the caller's, so a source
// need not join the three tables for every fund.
class FundPriceReader {
public:
    explicit FundPriceReader(db::Database& d) : db_(d) {}
    // Throws db::Error (a query refused; DuplicateKey for a fund that fons
    // holds twice).
    std::vector<FundQuote> Read(int32_t fund_id, Date from, Date to);
    // The same into out, whose storage is reused from fund to fund.
    void Read(int32_t fund_id, Date from, Date to, std::vector<FundQuote>& out);
    // How many currencies' rates have been read.
    size_t CurrenciesRead() const { return rates_.size(); }

private:
    struct Rates;
    const Rates& RatesOf(const db::Value& currency, Date from, Date to);

    db::Database& db_;
    std::vector<std::pair<std::vector<db::Value>, std::shared_ptr<Rates>>> rates_;  // by (divisa, from, to)
};

// The price histories of a list of funds, handed over in the list's order,
// each as FundPriceReader reads it. With enough funds, and a source that can
// have more connections, they are read ahead on a few connections of their
// own on other threads while the caller stores the ones already read; the
// rows, their order and the errors are the same either way.
class FundPriceStream {
public:
    struct Fund {
        int32_t fund_id;
        Date from, to;
    };
    FundPriceStream(db::Database& d, std::vector<Fund> funds);
    ~FundPriceStream();  // stops the reading ahead and waits for it
    FundPriceStream(const FundPriceStream&) = delete;
    FundPriceStream& operator=(const FundPriceStream&) = delete;

    // The quotes of fund k (0-based, k ascending from call to call); throws
    // what reading it threw. Window events run while it is waited for, and
    // SolveCancelled ends the wait when the user asks the solve to stop.
    void Take(size_t k, std::vector<FundQuote>& out);
    // How many connections read ahead (0: the funds are read on d itself).
    size_t Readers() const;

private:
    struct Ahead;
    db::Database& db_;
    std::vector<Fund> funds_;
    std::optional<FundPriceReader> reader_;  // without reading ahead
    std::unique_ptr<Ahead> ahead_;
};

// The error of a fund database holding one key twice (two rows of table
// with the key, given as "column = value, ..."), naming both.
db::Error DuplicateKey(const std::string& table, const std::string& key);

// Why a manager's fund list holds fund idfons twice: the pair twice in
// gestora_fons, else the key twice in fons.
db::Error DuplicateFund(db::Database& d, int32_t manager, int32_t fund_id);

// The price of a quote: the product, null when either value is null.
db::Value QuoteValue(const FundQuote& q);

}  // namespace merivo
