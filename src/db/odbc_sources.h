#pragma once
// ODBC connection texts and the driver manager's list of data sources.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secrets.h"

namespace merivo::db {

// The entry of the data-source list that means "no data source: use driver
// and server".
inline constexpr const char* kNoDataSource = "(Ninguno)";

// The two lists of the ODBC connection dialog. dsns starts with kNoDataSource,
// then the data sources in sorted order; drivers holds the driver of each data
// source, sorted, each once.
struct DataSourceLists {
    std::vector<std::string> dsns;
    std::vector<std::string> drivers;
};
// Asks the driver manager (SQLAllocEnv, SQLDataSources). Never throws: without
// an environment the lists hold only kNoDataSource.
DataSourceLists GetDSNsAndDrivers();

// What the connection dialog holds on OK. dsn empty (or kNoDataSource) means
// no data source chosen: the text names driver and server instead.
struct OdbcLogon {
    std::string dsn, uid, pwd, database, driver, server;
};
// "ODBC;" then DSN= (or Driver= and Server=), UID=, PWD= and, when given,
// Database=, each item ended by ";". A value holding ";", "{" or "}" is wrapped
// in braces (a "}" inside doubled) so that it cannot add attributes of its own.
std::string BuildConnectText(const OdbcLogon& logon);
// One value as it goes into a connection text.
std::string QuoteConnectValue(const std::string& value);
// A password as it goes into a connection text kept in memory: quoted, then
// sealed as SealConnectText seals it, with no clear copy left behind. Put in
// OdbcLogon::pwd, it makes BuildConnectText's text a kept one.
std::string SealConnectValue(std::string_view value);

// One key=value item of a connection text, with where its value lies in the
// text (raw, braces included) so callers can replace it in place.
struct ConnectItem {
    std::string key;  // as written
    std::string value;  // braces removed, "}}" read as "}"
    size_t valueBegin = 0, valueEnd = 0;
};
// Where one key=value item lies in a connection text (key trimmed, value raw,
// braces included). Reading positions only makes no copy of any value.
struct ConnectSpan {
    size_t keyBegin = 0, keyEnd = 0, valueBegin = 0, valueEnd = 0;
};
std::vector<ConnectSpan> ScanConnectText(std::string_view text);
// The items of a connection text (an "ODBC;" head is skipped). Pieces without
// "=" are left out.
std::vector<ConnectItem> ParseConnectText(const std::string& text);
// The first item whose key equals key, ignoring case.
std::optional<ConnectItem> FindConnectItem(const std::string& text, const std::string& key);
// Whether an item's key names a password: "PWD", or the "PASSWORD" some
// drivers write back in the completed text.
bool IsPasswordKey(std::string_view key);

// A connection text as the program keeps it in memory: the value of every
// password item, as written, sealed for this process (SealInMemory); the rest
// as it stands. A value already sealed stays as it is. No copy of a clear
// value is made on the way.
std::string SealConnectText(std::string_view text);
// The clear text of a kept one, for the call that connects and no longer.
// Values not sealed by this process pass as they stand.
SecretText OpenConnectText(std::string_view text);

// The text without its "ODBC;" head (any case), as the driver manager takes it.
std::string StripOdbcPrefix(const std::string& text);

}  // namespace merivo::db
