#pragma once
// The string resource table (ids 1000 to 1239, named in core/string_ids.h) and
// the file-name helper.
#include <optional>
#include <string>
#include <string_view>

#include "core/string_ids.h"

namespace merivo {

// The text of id, or nullopt when the table has no such id.
std::optional<std::string> ResString(int id);
// The text of id; "no such id" is reported as "<no such id N>" so a missing
// caption shows rather than crashes.
std::string LoadResString(int id);

// A path's file name without folder and extension. Both "/" and "\" count as
// folder separators.
std::string FileBaseName(const std::string& path);
// True when the name holds a folder separator ("/" or "\").
bool HasFolderSeparator(const std::string& name);

// Appends code point c to a UTF-8 text.
void AppendCodePoint(std::string& out, char32_t c);

// The text without the white space (ASCII) at either end.
std::string Trim(std::string_view s);
// Equal but for the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace merivo
