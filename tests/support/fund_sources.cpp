/*
 * Puts one set of fund data behind every kind of source, each with its schema variations, and
 * hands out connections or connection texts for it. Open and Binding both go through SqlitePath or
 * OdbcText, which build the file or database when first asked for it and note that in flag arrays
 * indexed by schema. A flag is set only after its build has finished, so a build that throws is
 * tried again on the next call. The Jet import path keeps no such flag: each Open makes its
 * database anew. Bind uses the whole schema and loads a Definition from the result.
 */
#include "support/fund_sources.h"

#include "db/odbc_sources.h"
#include "support/jet_fixture.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"

#include <stdexcept>

namespace merivo::test {
namespace {

// What turns the whole schema into the others, in SQL both engines take.
const char* SchemaChange(Schema s) {
    switch (s) {
        // nullptr tells the callers that there is nothing to run after the data is written.
        case Schema::Whole: return nullptr;
        case Schema::NoIddivisa: return "ALTER TABLE divisa RENAME COLUMN iddivisa TO codi;";
        // The recursion has no end condition, so the view yields 1, 2, 3 and so on for as long as
        // it is read. The CAST gives nom the same type in both halves of the union.
        case Schema::EndlessGestora:
            return "DROP TABLE gestora; CREATE VIEW gestora AS WITH RECURSIVE r(idgestora, nom) AS"
                   " (SELECT 1, CAST('x' AS TEXT) UNION ALL SELECT idgestora + 1, nom FROM r) SELECT idgestora, nom "
                   "FROM r;";
        case Schema::NoPriceDate: return "ALTER TABLE historic_fons RENAME COLUMN data TO dia;";
        case Schema::NoRateTable: return "DROP TABLE historic_divises;";
    }
    return nullptr;
}

// The enum's order picks the slot in the flag arrays, so a new Schema value needs kSchemas raised
// with it.
int Index(Schema s) { return static_cast<int>(s); }

const char* Suffix(Schema s) {
    switch (s) {
        case Schema::Whole: return "";
        case Schema::NoIddivisa: return "_trencada";
        case Schema::EndlessGestora: return "_infinita";
        case Schema::NoPriceDate: return "_sense_data";
        case Schema::NoRateTable: return "_sense_canvis";
    }
    return "";
}

}  // namespace

const char* SourceName(SourceKind k) {
    switch (k) {
        case SourceKind::SqliteFile: return "SqliteFile";
        case SourceKind::JetImported: return "JetImported";
        case SourceKind::SqliteOdbc: return "SqliteOdbc";
        case SourceKind::PgOdbc: return "PgOdbc";
    }
    return "?";
}

FundSources::FundSources(db::FundData data, std::string name) : data_(std::move(data)), name_(std::move(name)) {}

FundSources::~FundSources() = default;

// The schema change runs once, on the file just written; a second run would fail, as the renamed
// column or dropped table is already gone.
std::string FundSources::SqlitePath(Schema s) {
    const std::string path = dir_.File(std::string("fons") + Suffix(s) + ".db");
    if (!sqlite_[Index(s)]) {
        db::WriteFundDb(data_, path);
        if (const char* change = SchemaChange(s)) ExecSql(path, change);
        sqlite_[Index(s)] = true;
    }
    return path;
}

std::string FundSources::OdbcText(SourceKind k, Schema s) {
    OdbcEnv& env = OdbcEnv::Shared();
    if (k == SourceKind::SqliteOdbc) {
        if (s == Schema::Whole) {
            // Through the data source, as a user picks it in the dialog.
            if (!odbcFile_[0]) {
                // This file belongs to the shared environment, not to dir_, so it has a flag of
                // its own, and only slot 0 of that array is used.
                db::WriteFundDb(data_, env.FonsFile());
                odbcFile_[0] = true;
            }
            db::OdbcLogon logon;
            logon.dsn = OdbcEnv::kFonsDsn;
            return db::BuildConnectText(logon);
        }
        // Without a data source: the driver by name and the file.
        return "ODBC;Driver=" + std::string(OdbcEnv::kSqliteDriver) + ";Database=" + SqlitePath(s) + ";";
    }
    PgServer& pg = PgServer::Shared();
    const std::string database = name_ + Suffix(s);
    if (!pg_[Index(s)]) {
        pg.LoadFundData(data_, database);
        // The grant follows the change because a view made in place of a dropped table has none of
        // the table's privileges, and the connection text logs in as kUser.
        if (const char* change = SchemaChange(s))
            pg.Psql(database,
                    std::string(change) + " GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + PgServer::kUser + ";");
        pg_[Index(s)] = true;
    }
    // The password holds ";", "{" and "}": the text must quote it to connect.
    return "ODBC;Driver=" + std::string(OdbcEnv::kPgDriver) + ";Server=127.0.0.1;Port=" + std::to_string(pg.port()) +
           ";Database=" + database + ";UID=" + PgServer::kUser + ";PWD=" + db::QuoteConnectValue(PgServer::kPassword) +
           ";";
}

// Asking for a binding also builds the source, since both text makers do so on first use.
std::optional<std::pair<SourceType, std::string>> FundSources::Binding(SourceKind k, Schema s) {
    switch (k) {
        case SourceKind::SqliteFile: return std::make_pair(SourceType::File, SqlitePath(s));
        case SourceKind::JetImported: return std::nullopt;
        case SourceKind::SqliteOdbc:
        case SourceKind::PgOdbc: return std::make_pair(SourceType::Odbc, OdbcText(k, s));
    }
    return std::nullopt;
}

void FundSources::Bind(Definition& d, SourceKind k) {
    if (auto b = Binding(k)) {
        d.BindDatabase(b->first, b->second);
        return;
    }
    d.BindDatabase(SourceType::None, "");  // the defaults and a fresh restriction, without database
    // Set by hand after the reset above, and the database before the load calls, which fill the
    // definition from it.
    d.source_type = SourceType::File;
    d.connect_string = name_ + ".mdb";
    d.database = Open(k);
    d.load_managers();
    d.load_funds();
    d.load_fund_bounds();
    d.load_restrictions();
}

std::unique_ptr<db::Database> FundSources::Open(SourceKind k, Schema s) {
    switch (k) {
        case SourceKind::SqliteFile: return db::OpenSqliteFile(SqlitePath(s));
        case SourceKind::JetImported:
            // Checked ahead of the switch, whose default would otherwise return the unchanged
            // schema and let a test run on the wrong data.
            if (s == Schema::EndlessGestora) throw std::runtime_error("the Jet import path holds no views");
            switch (s) {
                case Schema::NoIddivisa: return JetImportedFundDb(data_, name_ + ".mdb", {{"divisa.iddivisa", "codi"}});
                case Schema::NoPriceDate:
                    return JetImportedFundDb(data_, name_ + ".mdb", {{"historic_fons.data", "dia"}});
                case Schema::NoRateTable:
                    // The table is renamed here instead of dropped; either way no historic_divises
                    // is found.
                    return JetImportedFundDb(data_, name_ + ".mdb", {{"historic_divises", "historic_canvis"}});
                default: return JetImportedFundDb(data_, name_ + ".mdb");
            }
        case SourceKind::SqliteOdbc:
        case SourceKind::PgOdbc: return db::OpenOdbc(OdbcText(k, s));
    }
    return nullptr;
}

}  // namespace merivo::test
