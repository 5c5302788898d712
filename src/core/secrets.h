#pragma once
// Keeping database passwords out of what a crash or a debugger can read.
#include <cstddef>
#include <string>

namespace merivo {

// At the start of main: no core file, and no debugger of the same user, can
// read this program's memory. False when the system refused.
bool MakeNonDumpable();

// Overwrites memory that held a password in clear (the compiler keeps the
// writes), then empties the text.
void WipeSecret(void* data, size_t size);
void WipeSecret(std::string& text);

}  // namespace merivo
