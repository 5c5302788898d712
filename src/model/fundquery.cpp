// The price query. Plain SQL-92 joins and "?" parameters, so the same text
// runs on SQLite files, Jet files (copied into SQLite) and ODBC sources.
#include "model/fundquery.h"

namespace merivo {

std::string PriceQuerySql() {
    return "SELECT h1.data AS data, h1.valor*h2.valor AS valor, h1.valor AS preu, h2.valor AS canvi "
           " FROM historic_divises AS h2 INNER JOIN (fons AS f1 INNER JOIN historic_fons AS h1 ON f1.idfons = h1.fons)"
           " ON h2.divisa = f1.divisa "
           " WHERE f1.idfons = ?"
           " AND h1.data = h2.data"
           " AND h1.data BETWEEN ? AND ?"
           " ORDER BY 1";
}

std::vector<db::Value> PriceQueryParams(int32_t idfons, Date from, Date to) {
    return {db::Value(static_cast<int64_t>(idfons)), db::Value(from), db::Value(to)};
}

}  // namespace merivo
