#pragma once
// Fund data brought in through the Jet import path: the tables, column types,
// stored values (dates as day serials) and indexes a Jet fund file holds, fed
// to the same copy the libmdb reader fills. No tool here writes Jet files, so
// this is as close to a Jet fund database as the tests can come; the libmdb
// reading itself is tested on the real files in fixtures/mdb.
#include <map>
#include <memory>
#include <string>

#include "db/engine.h"
#include "db/funddb_writer.h"

namespace merivo::test {

// A test may spoil the schema: renamed maps a table ("divisa") or a column
// ("divisa.iddivisa") to the name it gets instead.
using JetRenames = std::map<std::string, std::string>;
std::unique_ptr<db::Database> JetImportedFundDb(const db::FundData& data, const std::string& connect = "fons.mdb",
                                                const JetRenames& renamed = {});

}  // namespace merivo::test
