#pragma once
// The price query: one fund's prices in the common currency between two dates,
// with the fund key and both dates bound as parameters. Columns: data, valor
// (the price in the common currency), then the fund's own price and its
// currency's rate that valor is the product of, so a refused row can be told
// for what it is.
#include <cstdint>
#include <string>
#include <vector>

#include "core/date.h"
#include "db/engine.h"

namespace merivo {

std::string PriceQuerySql();
std::vector<db::Value> PriceQueryParams(int32_t idfons, Date from, Date to);

}  // namespace merivo
