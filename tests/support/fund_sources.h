#pragma once
// One set of fund data on the four kinds of source the program reads: an
// SQLite file, the Jet import path (see jet_fixture.h: no tool here writes Jet
// files), an SQLite file through the SQLite ODBC driver and a PostgreSQL
// database through psqlODBC. Each source is built on first use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "db/engine.h"
#include "model/definition.h"
#include "db/funddb_writer.h"
#include "support/funddb_fixture.h"

namespace merivo::test {

enum class SourceKind { SqliteFile, JetImported, SqliteOdbc, PgOdbc };
const char* SourceName(SourceKind k);
inline constexpr SourceKind kAllSources[] = {SourceKind::SqliteFile, SourceKind::JetImported, SourceKind::SqliteOdbc,
                                             SourceKind::PgOdbc};

// The schema as built, with the divisa table's key column named otherwise
// (the database check's fourth probe must fail on it), with gestora a
// recursive view that never ends (only the SQLite file and the two ODBC
// sources: the Jet import path cannot hold a view), with historic_fons's date
// column named otherwise, or without the historic_divises table.
enum class Schema { Whole, NoIddivisa, EndlessGestora, NoPriceDate, NoRateTable };
inline constexpr int kSchemas = 5;

class FundSources {
public:
    // name tells this set's files and PostgreSQL databases apart. The SQLite
    // ODBC source of the whole schema is the data source OdbcEnv::kFonsDsn,
    // so one set per test program uses it.
    FundSources(db::FundData data, std::string name);
    ~FundSources();

    const db::FundData& data() const { return data_; }

    // A new connection. Throws db::Error, or std::runtime_error saying why a
    // source could not be set up (PostgreSQL not starting, a driver missing).
    std::unique_ptr<db::Database> Open(SourceKind k, Schema s = Schema::Whole);
    // The database type and connection text a document binds with (File and
    // a file path, or Odbc and an ODBC text); nullopt for the Jet import
    // path, which has no file.
    std::optional<std::pair<SourceType, std::string>> Binding(SourceKind k, Schema s = Schema::Whole);

    // Binds a definition as a document binds (BindDatabase); the Jet import path,
    // having no file, gets the same steps with its database handed in.
    void Bind(Definition& d, SourceKind k);

private:
    std::string SqlitePath(Schema s);
    std::string OdbcText(SourceKind k, Schema s);

    db::FundData data_;
    std::string name_;
    TempDir dir_;
    bool sqlite_[kSchemas] = {}, odbcFile_[kSchemas] = {}, pg_[kSchemas] = {};
};

}  // namespace merivo::test
