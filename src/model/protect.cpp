// Placeholder until password sealing lands: passes texts through.
#include "model/protect.h"
namespace merivo {
std::string protect(const std::string& p) { return p; }
std::optional<std::string> unprotect(const std::string& t) { return t; }
bool IsProtected(const std::string&) { return false; }
std::string ProtectConnectPassword(const std::string& c) { return c; }
std::string UnprotectConnectPassword(const std::string& c, bool* failed) { if (failed) *failed = false; return c; }
void SetKeyProvider(const KeyProvider*) {}
std::string KeyFilePath() { return {}; }
void SetKeyFilePath(const std::string&) {}
}  // namespace merivo
