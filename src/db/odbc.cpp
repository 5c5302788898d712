// Placeholder until the ODBC backend lands.
#include "db/engine.h"
namespace merivo::db {
std::unique_ptr<Database> OpenOdbc(const std::string&) { throw Error(3146, "ODBC is not supported yet"); }
}  // namespace merivo::db
