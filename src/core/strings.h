#pragma once
// The string resource table (ids 1000 to 1239, named in core/string_ids.h) and
// the file-name helper.
#include <initializer_list>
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
// The text with %1, %2 ... replaced by the values in turn (each once).
std::string FillIn(std::string text, std::initializer_list<std::string> values);

// A path's file name without folder and extension. Both "/" and "\" count as
// folder separators.
std::string FileBaseName(const std::string& path);
// True when the name holds a folder separator ("/" or "\").
bool HasFolderSeparator(const std::string& name);

// Appends code point c to a UTF-8 text.
void AppendCodePoint(std::string& out, char32_t c);

// Characters that must not reach a terminal or a line of plain text as they
// are: the C0 controls, DEL, the C1 controls (U+0080..U+009F, which terminals
// obey too), the bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069: they reorder the text that follows) and
// the line and paragraph separators (U+2028, U+2029).
bool IsControlCharacter(char32_t c);
// The text with each such character as an escape: \t, \n, \r; \xHH for another
// C0 control or DEL, \uHHHH for the others. All else stays, a backslash too,
// so a name stays readable and can neither drive a terminal nor split a
// column or a line. A byte that is not UTF-8 counts as its Windows-1252
// character (NextCodePoint), so what comes out is always UTF-8.
std::string EscapeControls(std::string_view text);

// The text without the white space (ASCII) at either end.
std::string Trim(std::string_view s);
// Equal but for the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace merivo
