#pragma once
// Writes a new fund database: an SQLite file with the six tables of the fund
// schema. The database is built in memory and written out by the engine's
// file-replace routine (core/files.h) only when complete, so a failed or
// interrupted write never leaves a half-written database, nor a temporary
// file, behind.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace merivo::db {

// A plain description of a whole fund database (also what tests build and
// load into other engines).
struct Quote {
    Date date;
    double value = 0;
};
struct ManagerRecord {
    int32_t id = 0;
    std::string name;
};
struct FundRecord {
    int32_t id = 0;
    std::string name;
    std::string currency;
    std::vector<int32_t> managers;  // keys of the managers that run the fund
    std::vector<Quote> prices;  // in the fund's currency
};
struct CurrencyRecord {
    std::string id;
    std::vector<Quote> rates;  // rate into the common currency
};
struct FundData {
    std::vector<ManagerRecord> managers;
    std::vector<FundRecord> funds;
    std::vector<CurrencyRecord> currencies;
};

// Gives currency (added when absent) the rate 1 on every date that any fund
// has a price, keeping rates it already has: the common currency, which the
// price query joins on equal dates like any other.
void AddUnitRates(FundData& data, const std::string& currency);

// Writes data into a new database at path (replacing a file there only on
// success). Throws db::Error.
void WriteFundDb(const FundData& data, const std::string& path);

// The same, row by row, for callers that stream their data.
class FundDbWriter {
public:
    explicit FundDbWriter(std::string path);
    ~FundDbWriter();  // abandons the write unless Commit() succeeded
    FundDbWriter(const FundDbWriter&) = delete;
    FundDbWriter& operator=(const FundDbWriter&) = delete;

    void AddManager(int32_t id, const std::string& name);
    void AddFund(int32_t id, const std::string& name, const std::string& currency);
    void AddManagerFund(int32_t manager, int32_t fund);
    void AddCurrency(const std::string& currency_id);
    void AddPrice(int32_t fund, Date date, double value);
    void AddRate(const std::string& currency, Date date, double value);
    // Ends the transaction, builds the indexes and replaces the file at path.
    void Commit();

private:
    void Abandon() noexcept;
    void Ensure() const;
    void Run(sqlite3_stmt* st);
    [[noreturn]] void Fail(const std::string& what);

    std::string path_;
    sqlite3* db_ = nullptr;
    enum { kManager, kFund, kManagerFund, kCurrency, kPrice, kRate, kCount };
    sqlite3_stmt* ins_[kCount] = {};
    bool done_ = false;
};

}  // namespace merivo::db
