#pragma once
// The Windows-1252 code page, in which the document file and the report
// template are stored, against the UTF-8 the program keeps in memory.
#include <optional>
#include <string>
#include <string_view>

namespace merivo {

// Every byte has a code point (the five unassigned bytes map to the C1
// controls of the same value, as Windows converts them), so the table is
// one-to-one and text converts both ways without loss.
char32_t Cp1252ToUnicode(unsigned char b);
std::optional<unsigned char> UnicodeToCp1252(char32_t c);
std::string Cp1252ToUtf8(std::string_view bytes);

// Code points of a UTF-8 text, one at a time. A byte that does not start a
// valid sequence counts as the Windows-1252 character of that byte.
char32_t NextCodePoint(std::string_view utf8, size_t& pos);

}  // namespace merivo
