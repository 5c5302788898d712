/*
 * Shuts this process's memory off from core dumps and same-user debuggers, and zeroes secrets in
 * place.
 */
#include "core/secrets.h"

#include <sys/prctl.h>

#include <cstring>

namespace merivo {

bool MakeNonDumpable() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

void WipeSecret(void* data, size_t size) {
    if (data && size) ::explicit_bzero(data, size);
}

void WipeSecret(std::string& text) {
    // The wipe comes first: clear() only resets the length and would leave the characters in the
    // buffer.
    WipeSecret(text.data(), text.size());
    text.clear();
}

}  // namespace merivo
