#pragma once
// The report's grids as tables. Consecutive paragraphs that share their tab
// stops and list funds or restrictions down or across them (a heading over
// rows of figures) are written as
// RTF table rows with one cell per column, each column as wide as its widest
// figure, in panels of columns that fit the page's text width; a heading
// longer than its column wraps inside its cell. So every figure stands under
// its own heading in any reader that lays out RTF tables, whatever the length
// of the names and the number of funds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/twips.h"

namespace merivo {

// The width of text set in a sans-serif face (the report's Arial or a face of
// its metrics) at halfPoints, a little generous so a substituted face never
// overflows what was measured.
Twips EstimatedTextWidth(std::string_view utf8, int32_t halfPoints, bool bold);

// The tab stops a template paragraph sets (its \tx, \tqr... words as
// written): paragraphs with the same stops are the rows of one grid.
std::string TabStopWords(std::string_view chunk);

// The template's text width: \paperw less \margl and \margr (the RTF
// defaults where it sets none).
Twips TemplateTextWidth(const std::string& tpl);

// The filled paragraphs of one grid (each chunk: one or more paragraphs
// ending in a line end and "\par"), the first chunk's paragraphs being the
// heading, as tables that fit textWidth.
std::string LayOutGrid(const std::vector<std::string>& chunks, Twips textWidth);

}  // namespace merivo
