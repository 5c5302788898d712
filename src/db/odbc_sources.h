#pragma once
// ODBC connection texts and the driver manager's list of data sources.
#include <optional>
#include <string>
#include <vector>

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

// One key=value item of a connection text, with where its value lies in the
// text (raw, braces included) so callers can replace it in place.
struct ConnectItem {
    std::string key;    // as written
    std::string value;  // braces removed, "}}" read as "}"
    size_t valueBegin = 0, valueEnd = 0;
};
// The items of a connection text (an "ODBC;" head is skipped). Pieces without
// "=" are left out.
std::vector<ConnectItem> ParseConnectText(const std::string& text);
// The first item whose key equals key, ignoring case.
std::optional<ConnectItem> FindConnectItem(const std::string& text, const std::string& key);
// The text without its "ODBC;" head (any case), as the driver manager takes it.
std::string StripOdbcPrefix(const std::string& text);

}  // namespace merivo::db
