#pragma once
// A small reader for the RTF the report writer produces (and for what word
// processors save): RTF text -> a neutral document of paragraphs and runs, or
// plain text. The desktop lays the document out; the batch solver prints the
// plain text. Never fails: any input gives a document, in time linear in its
// length and with bounded nesting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/twips.h"

namespace merivo::rtf {

struct Font {
    int32_t number = 0;  // \fN
    std::string name;  // UTF-8, without the closing ";"
    std::string family;  // "roman", "swiss", "modern", ... or ""
};

struct Color {
    bool automatic = true;  // the empty first entry of a colour table
    uint8_t red = 0, green = 0, blue = 0;
};

enum class Align { Left, Center, Right, Justify };

struct TabStop {
    enum Kind { Left, Center, Right, Decimal, Bar };
    Twips position = 0;  // from the left indent
    Kind kind = Left;
    char leader = 0;  // 0, '.', '-', '_', '=' (\tldot, \tlhyph, \tlul/\tlth, \tleq)
};

struct Run {
    std::string text;  // UTF-8; '\t' is a tab, '\n' a line break
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t font = -1;  // \fN of the font table; -1 = the default font
    int32_t halfPoints = 24;  // \fsN
    int32_t color = 0;  // index into the colour table; 0 = automatic
};

struct Paragraph {
    std::vector<Run> runs;
    Align align = Align::Left;
    std::vector<TabStop> tabs;
    Twips leftIndent = 0, rightIndent = 0, firstIndent = 0;
    Twips spaceBefore = 0, spaceAfter = 0;
    bool inTable = false;  // a table row: cells are separated by tabs
    // A table row's geometry (\trowd): the right edge of each cell (\cellx),
    // the row's left edge (\trleft) and half the space between cells
    // (\trgaph); headerRow for \trhdr.
    std::vector<Twips> cellRight;
    std::vector<Align> cellAlign;  // each cell's paragraph alignment
    Twips rowLeft = 0, cellGap = 0;
    bool headerRow = false;
    std::string Text() const;
};

struct Document {
    std::vector<Font> fonts;
    std::vector<Color> colors;
    int32_t defaultFont = 0;  // \deffN
    // Page and default tab width (\paperw, \margl, \margr, \deftab), so a
    // view can lay lines out as wide as the printed page.
    Twips paperWidth = 12240, marginLeft = 1800, marginRight = 1800, defaultTab = 720;
    Twips TextWidth() const { return paperWidth - marginLeft - marginRight; }
    std::vector<Paragraph> paragraphs;

    const Font* FindFont(int32_t number) const;
    // The colour of a run (automatic when out of range).
    Color ColorAt(int32_t index) const;
};

// Limits that keep hostile input harmless.
inline constexpr int kMaxGroupDepth = 256;  // deeper groups share the innermost state
inline constexpr size_t kMaxTabStops = 64;  // per paragraph
inline constexpr size_t kMaxCells = 4096;  // per table row

Document Parse(std::string_view rtf);
// Paragraphs joined with line feeds (each one ends with "\n").
std::string PlainText(const Document& doc);
std::string ToPlainText(std::string_view rtf);

}  // namespace merivo::rtf
