#pragma once
// The price query: one fund's prices in the common currency between two dates,
// with the fund key and both dates bound as parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "core/date.h"
#include "db/engine.h"

namespace merivo {

std::string PriceQuerySql();
std::vector<db::Value> PriceQueryParams(int32_t idfons, Date from, Date to);

}  // namespace merivo
