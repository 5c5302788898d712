#pragma once
// A fund database of the benchmarks' size: geometric random walks on
// weekdays from 2 January 2006, a market holiday now and then, one fund in
// five priced in EUR, all under one manager. The same seed every time.
#include "core/date.h"
#include "db/funddb_writer.h"

namespace merivo::test {

inline const Date kSyntheticFirstDay = Date::FromYmd(2006, 1, 2);

db::FundData SyntheticFundData(int funds, int weekdays);
// The last of those weekdays.
Date SyntheticLastDay(int weekdays);

}  // namespace merivo::test
