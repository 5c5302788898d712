// Placeholder until the Jet reader lands.
#include "db/engine.h"
namespace merivo::db {
std::unique_ptr<Database> OpenJetFile(const std::string&) { throw Error(3051, "Jet files are not supported yet"); }
}  // namespace merivo::db
