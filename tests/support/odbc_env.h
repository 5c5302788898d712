#pragma once
// The test program's own ODBC configuration: an odbcinst.ini naming the test
// drivers by absolute path and an odbc.ini with the test's data sources, with
// ODBCSYSINI and ODBCINI pointed at them before the first ODBC call (unixODBC
// finds a user's ~/.odbc.ini by account, not by $HOME, so nothing else would
// keep the machine's own sources out).
#include <string>
#include <utility>
#include <vector>

#include "support/funddb_fixture.h"

namespace merivo::test {

class OdbcEnv {
public:
    // Set up once per test program; throws when a driver is missing.
    static OdbcEnv& Shared();

    static constexpr const char* kSqliteDriver = "Merivo SQLite3";
    static constexpr const char* kPgDriver = "Merivo PostgreSQL";
    // Data sources of odbc.ini: two SQLite files (one driver for both) and one
    // PostgreSQL source on loopback.
    static constexpr const char* kFonsDsn = "MerivoFons";
    static constexpr const char* kAltresDsn = "MerivoAltres";
    static constexpr const char* kPgDsn = "MerivoPg";

    // The SQLite files the two SQLite data sources name (the tests write them).
    std::string FonsFile() const { return dir_.File("fons.db"); }
    std::string AltresFile() const { return dir_.File("altres.db"); }
    const std::string& folder() const { return dir_.path(); }

    // Adds a user data source to odbc.ini (the driver manager reads the file
    // again on its next call): driver names a driver of odbcinst.ini, or any
    // text for a source that is only listed; lines are further key=value items.
    void AddUserDataSource(const std::string& name, const std::string& driver,
                           const std::vector<std::pair<std::string, std::string>>& lines = {});

private:
    OdbcEnv();
    TempDir dir_;
};

// The absolute path of an ODBC driver library by file name, from the usual
// driver folders; empty when it is not installed.
std::string FindOdbcDriver(const std::string& file);

}  // namespace merivo::test
