/*
 * Reads RTF in one forward pass into a Document of paragraphs, fonts and colours. Parser steps
 * through the input: braces save and restore a State, control words change the State or add
 * characters, and all text passes through EmitText, which routes it by the State's destination.
 * Runs gather in a pending paragraph that lives outside the saved State, so closing a group never
 * loses text. EndParagraph then stamps that paragraph with the formatting in force at its end and
 * moves it into the Document. PlainText flattens the result.
 */
#include "reporting/rtf_reader.h"

#include <algorithm>
#include <climits>

#include "core/strings.h"
#include "core/cp1252.h"

namespace merivo::rtf {
namespace {

// Where characters go. It is part of State, so a destination ends by itself at the brace that
// closes its group.
enum class Dest { Text, Skip, FontTable, ColorTable };

// The starting values are also what \plain restores: 24 half-points is 12 points, and font stays
// -1 until an \f is read.
struct CharProps {
    bool bold = false, italic = false, underline = false, hidden = false;
    int32_t font = -1, halfPoints = 24, color = 0;
};

// \pard resets the whole struct, so tab stops, table membership and a half-read tab stop go
// together.
struct ParaProps {
    Align align = Align::Left;
    std::vector<TabStop> tabs;
    Twips leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
    bool inTable = false;
    TabStop next;  // kind and leader waiting for the next \tx
};

// Everything a brace saves and restores. The row definition and the paragraph being built are kept
// in Parser instead, because they must outlive the groups that contribute to them.
struct State {
    CharProps chr;
    ParaProps para;
    Dest dest = Dest::Text;
    int32_t uc = 1;  // characters that stand in for each \u
};

// Destinations whose text is not part of the document, even without "\*".
bool IsSkippedDestination(std::string_view w) {
    // Matching is exact and case-sensitive. fldinst is listed but fldrslt is not, so a field shows
    // its result and not its instruction. The font and colour tables are missing because
    // ControlWord handles them before it asks here.
    static constexpr std::string_view kSkip[] = {"stylesheet",   "info",
                                                 "pict",         "object",
                                                 "header",       "headerl",
                                                 "headerr",      "headerf",
                                                 "footer",       "footerl",
                                                 "footerr",      "footerf",
                                                 "footnote",     "fldinst",
                                                 "listtable",    "listoverridetable",
                                                 "revtbl",       "rsidtbl",
                                                 "filetbl",      "xmlnstbl",
                                                 "themedata",    "colorschememapping",
                                                 "latentstyles", "datastore",
                                                 "generator",    "pgdsctbl",
                                                 "nonshppict",   "xe",
                                                 "tc",           "private",
                                                 "author",       "operator",
                                                 "title",        "subject",
                                                 "keywords",     "comment",
                                                 "doccomm",      "company",
                                                 "bkmkstart",    "bkmkend",
                                                 "objdata",      "annotation",
                                                 "atnid",        "atnauthor",
                                                 "shpinst",      "sp"};
    return std::find(std::begin(kSkip), std::end(kSkip), w) != std::end(kSkip);
}

// Hidden is not compared: EmitText drops hidden characters before they could reach a run.
bool SameLook(const Run& r, const CharProps& c) {
    return r.bold == c.bold && r.italic == c.italic && r.underline == c.underline && r.font == c.font &&
           r.halfPoints == c.halfPoints && r.color == c.color;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }

// Good for one Read: the document is moved out at the end. The input is only viewed, so it must
// outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    // Each Step consumes at least one byte, which is what guarantees that the loop ends on
    // malformed input.
    Document Read() {
        while (pos_ < in_.size()) Step();
        EndParagraph(false);
        return std::move(doc_);
    }

private:
    void Step() {
        const unsigned char c = static_cast<unsigned char>(in_[pos_]);
        if (c == '{') {
            ++pos_;
            OpenGroup();
        } else if (c == '}') {
            ++pos_;
            CloseGroup();
        } else if (c == '\\') {
            ++pos_;
            Control();
        } else {
            ++pos_;
            if (c == '\r' || c == '\n') return;
            if (c == '\t') {
                Char('\t');
                return;
            }
            if (c < 0x20) return;
            Char(Cp1252ToUnicode(c));
        }
    }

    void OpenGroup() {
        skipFallback_ = 0;
        ignorable_ = false;
        // The limit bounds the memory of the stack. Groups past it are only counted, so that their
        // closing braces do not pop states belonging to outer groups.
        if (stack_.size() >= static_cast<size_t>(kMaxGroupDepth)) {
            ++overflow_;  // deeper groups share the innermost state
            return;
        }
        stack_.push_back(st_);
    }

    void CloseGroup() {
        skipFallback_ = 0;
        ignorable_ = false;
        // Groups past the limit are the innermost ones, so their closing braces come first and
        // must be used up before the stack is popped.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) return;  // an unbalanced "}" is ignored
        // A last font or colour without its ";" is saved here, while the state still says which
        // table is being read. Both checks do nothing when the ";" was there.
        if (st_.dest == Dest::FontTable) FlushFont();
        if (st_.dest == Dest::ColorTable && colorPending_) PushColor();
        st_ = std::move(stack_.back());
        stack_.pop_back();
    }

    void Control() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        // Letters start a control word; anything else is a control symbol of exactly one
        // character, with no parameter or delimiting space.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            ControlWord();
            return;
        }
        ++pos_;
        switch (c) {
            case '\\':
            case '{':
            case '}': Char(static_cast<unsigned char>(c)); break;
            case '~': Char(0x00A0); break;
            case '_': Char(0x2011); break;
            case '\'': Hex(); break;
            case '*': ignorable_ = true; break;
            // A backslash before a line break means \par. With "\r\n" the "\r" ends the paragraph
            // and Step drops the "\n", so only one paragraph results.
            case '\r':
            case '\n': EndParagraph(true); break;
            default: break;  // \- \| \: and unknown symbols show nothing
        }
    }

    // Takes up to two hex digits and accepts a lone one. For \'e9, v goes from 14 to 14 * 16 + 9 =
    // 233, which is é. With no digit nothing is emitted and the next character is read normally.
    void Hex() {
        int v = 0, n = 0;
        while (n < 2 && pos_ < in_.size()) {
            const char h = in_[pos_];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0) break;
            v = v * 16 + d;
            ++n;
            ++pos_;
        }
        if (n == 0) return;
        // Control bytes are no text (a stand-in still counts as one).
        Char(v < 0x20 ? 0 : Cp1252ToUnicode(static_cast<unsigned char>(v)));
    }

    // Reads letters, an optional signed number and one delimiting space, then acts by destination.
    // The order of the tests below matters, as each one decides what the later ones get to see.
    void ControlWord() {
        const size_t b = pos_;
        while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
            ++pos_;
        const std::string_view word = in_.substr(b, pos_ - b);
        bool hasParam = false;
        int64_t param = 0;
        bool neg = false;
        // A "-" belongs to the word only when a digit follows; otherwise it stays in the input and
        // is read as text.
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            neg = true;
            ++pos_;
        }
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParam = true;
            // Past this bound further digits are consumed but ignored, so the multiplication
            // cannot overflow and the digits do not turn up as text.
            if (param < INT64_MAX / 100) param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (neg) param = -param;
        // Just one space is part of the control word; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        const int32_t p = Clamp(param, INT32_MIN, INT32_MAX);

        // \* applies only to the next control word, so the mark is taken and cleared at once.
        const bool ignorable = ignorable_;
        ignorable_ = false;
        // Tested before the skip check, because binary data inside a skipped picture may hold
        // bytes that look like braces and would upset the group nesting.
        if (word == "bin") {
            // Binary data: skipped whole, never read as RTF.
            const size_t n = static_cast<size_t>(std::max<int64_t>(0, param));
            // The count comes from the input, so it is cut to the bytes that are left.
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        // In a skipped group words have no effect; only braces and \bin still count, to find where
        // the group ends.
        if (st_.dest == Dest::Skip) return;
        if (word == "u") {
            Unicode(p);
            return;
        }
        if (word == "fonttbl") {
            st_.dest = Dest::FontTable;
            return;
        }
        if (word == "colortbl") {
            st_.dest = Dest::ColorTable;
            colorPending_ = false;
            return;
        }
        // The rest of the group is skipped. After \* this holds even for words that TextWord
        // knows.
        if (ignorable || IsSkippedDestination(word)) {
            st_.dest = Dest::Skip;
            return;
        }
        if (st_.dest == Dest::FontTable) {
            FontWord(word, p);
            return;
        }
        if (st_.dest == Dest::ColorTable) {
            ColorWord(word, p);
            return;
        }
        TextWord(word, hasParam, p);
    }

    // Applies one word to the current state, the row definition or the document. Only reached when
    // the destination is Text; a word that matches nothing is ignored.
    void TextWord(std::string_view w, bool hasParam, int32_t p) {
        CharProps& c = st_.chr;
        ParaProps& q = st_.para;
        // A toggle without a number is on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || p != 0;
        // Characters and breaks.
        if (w == "par") return EndParagraph(true);
        // Page and section breaks only end the paragraph; the break itself is not recorded.
        if (w == "page" || w == "sect") return EndParagraph(true);
        if (w == "line") return Char('\n');
        if (w == "tab") return Char('\t');
        if (w == "cell" || w == "nestcell") {
            // Alignment is noted cell by cell, since a row becomes one paragraph and its own align
            // can keep only the last value.
            if (st_.dest == Dest::Text && para_.cellAlign.size() < kMaxCells) para_.cellAlign.push_back(q.align);
            return Char('\t');
        }
        if (w == "row" || w == "nestrow") return EndRow();
        if (w == "emdash") return Char(0x2014);
        if (w == "endash") return Char(0x2013);
        if (w == "bullet") return Char(0x2022);
        if (w == "lquote") return Char(0x2018);
        if (w == "rquote") return Char(0x2019);
        if (w == "ldblquote") return Char(0x201C);
        if (w == "rdblquote") return Char(0x201D);
        if (w == "emspace") return Char(0x2003);
        if (w == "enspace") return Char(0x2002);
        if (w == "qmspace") return Char(0x2005);
        // Document.
        if (w == "deff") {
            doc_.defaultFont = p;
            return;
        }
        if (w == "paperw" && p > 0) {
            // Zero or negative widths fail the test above and leave the earlier value. The cap,
            // about 694 inches, keeps later sums of twips small.
            doc_.paperWidth = std::min(p, 1000000);
            return;
        }
        if (w == "margl" && p >= 0) {
            doc_.marginLeft = std::min(p, 1000000);
            return;
        }
        if (w == "margr" && p >= 0) {
            doc_.marginRight = std::min(p, 1000000);
            return;
        }
        if (w == "deftab" && p > 0) {
            doc_.defaultTab = std::min(p, 100000);
            return;
        }
        if (w == "uc") {
            st_.uc = std::clamp(p, 0, 16);
            return;
        }
        // Character formatting.
        if (w == "plain") {
            c = CharProps{};
            return;
        }
        if (w == "b") {
            c.bold = on;
            return;
        }
        if (w == "i") {
            c.italic = on;
            return;
        }
        if (w == "v") {
            c.hidden = on;
            return;
        }
        if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave") {
            c.underline = on;
            return;
        }
        if (w == "ulnone") {
            c.underline = false;
            return;
        }
        if (w == "f") {
            c.font = p;
            return;
        }
        if (w == "fs") {
            // \fs without a number, zero or negative falls back to 12 points; the cap of 3276
            // half-points is 1638 points.
            c.halfPoints = p > 0 ? std::min(p, 3276) : 24;
            return;
        }
        if (w == "cf") {
            c.color = std::max(p, 0);
            return;
        }
        // Paragraph formatting.
        if (w == "pard") {
            q = ParaProps{};
            return;
        }
        if (w == "ql") {
            q.align = Align::Left;
            return;
        }
        if (w == "qc") {
            q.align = Align::Center;
            return;
        }
        if (w == "qr") {
            q.align = Align::Right;
            return;
        }
        if (w == "qj") {
            q.align = Align::Justify;
            return;
        }
        if (w == "li") {
            q.leftIndent = p;
            return;
        }
        if (w == "ri") {
            q.rightIndent = p;
            return;
        }
        if (w == "fi") {
            q.firstIndent = p;
            return;
        }
        if (w == "sb") {
            q.spaceBefore = p;
            return;
        }
        if (w == "sa") {
            q.spaceAfter = p;
            return;
        }
        if (w == "intbl") {
            q.inTable = true;
            return;
        }
        // Table rows.
        if (w == "trowd") {
            // Without this reset the \cellx edges of a new row would be added to those of the row
            // before.
            row_ = RowProps{};
            return;
        }
        if (w == "cellx") {
            if (row_.cellRight.size() < kMaxCells) row_.cellRight.push_back(p);
            return;
        }
        if (w == "trgaph") {
            row_.gap = std::max(p, 0);
            return;
        }
        if (w == "trleft") {
            row_.left = p;
            return;
        }
        if (w == "trhdr") {
            row_.header = true;
            return;
        }
        if (w == "tqr") {
            q.next.kind = TabStop::Right;
            return;
        }
        if (w == "tqc") {
            q.next.kind = TabStop::Center;
            return;
        }
        if (w == "tqdec") {
            q.next.kind = TabStop::Decimal;
            return;
        }
        if (w == "tldot") {
            q.next.leader = '.';
            return;
        }
        if (w == "tlhyph") {
            q.next.leader = '-';
            return;
        }
        if (w == "tlul" || w == "tlth") {
            q.next.leader = '_';
            return;
        }
        if (w == "tleq") {
            q.next.leader = '=';
            return;
        }
        if (w == "tx" || w == "tb") {
            // Kind and leader words come before the position: \tqr\tldot\tx9000 gives a right stop
            // at 9000 with dots. They are cleared afterwards, even if the stop is dropped for the
            // limit, so the next \tx starts plain.
            TabStop t = q.next;
            t.position = p;
            if (w == "tb") t.kind = TabStop::Bar;
            q.next = TabStop{};
            if (q.tabs.size() < kMaxTabStops) q.tabs.push_back(t);
            return;
        }
    }

    // \f opens an entry, first saving one that was left open. The family is kept without its
    // leading "f", so fswiss becomes "swiss"; other words are ignored.
    void FontWord(std::string_view w, int32_t p) {
        if (w == "f") {
            FlushFont();
            font_ = Font{};
            font_.number = p;
            fontOpen_ = true;
            return;
        }
        static constexpr std::string_view kFamilies[] = {"fnil",    "froman", "fswiss", "fmodern",
                                                         "fscript", "fdecor", "ftech",  "fbidi"};
        for (std::string_view f : kFamilies)
            if (w == f) font_.family = std::string(f.substr(1));
    }

    // Called at ";", at the next \f and at a closing brace. fontOpen_ makes the repeated calls
    // harmless, so each font is stored once.
    void FlushFont() {
        if (!fontOpen_) return;
        while (!font_.name.empty() && font_.name.back() == ' ') font_.name.pop_back();
        doc_.fonts.push_back(std::move(font_));
        font_ = Font{};
        fontOpen_ = false;
    }

    // Setting any component makes the colour explicit, even black, and marks it as waiting for its
    // ";".
    void ColorWord(std::string_view w, int32_t p) {
        const uint8_t v = static_cast<uint8_t>(std::clamp(p, 0, 255));
        if (w == "red")
            color_.red = v;
        else if (w == "green")
            color_.green = v;
        else if (w == "blue")
            color_.blue = v;
        else
            return;
        color_.automatic = false;
        colorPending_ = true;
    }

    // An entry with no components is stored as well, because \cf refers to colours by position.
    // For ";\red255;" index 0 is the default colour and index 1 is red.
    void PushColor() {
        doc_.colors.push_back(color_);
        color_ = Color{};
        colorPending_ = false;
    }

    void Unicode(int32_t p) {
        skipFallback_ = st_.uc;
        char32_t u = static_cast<char32_t>(p < 0 ? p + 65536 : p) & 0xFFFF;
        if (p > 0xFFFF || p < -32768) u = 0xFFFD;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (highSurrogate_) EmitText(0xFFFD);
            highSurrogate_ = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (highSurrogate_) {
                // Worked example: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                const char32_t full = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (u - 0xDC00);
                highSurrogate_ = 0;
                EmitText(full);
            } else {
                EmitText(0xFFFD);
            }
            return;
        }
        EmitChar(u);
    }

    // A character from the input (the stand-ins after \u are swallowed).
    void Char(char32_t c) {
        if (skipFallback_ > 0) {
            --skipFallback_;
            return;
        }
        EmitChar(c);
    }

    // Any character other than a second half proves the waiting first half alone, so U+FFFD is
    // written in its place, ahead of the character.
    void EmitChar(char32_t c) {
        if (highSurrogate_) {
            highSurrogate_ = 0;
            EmitText(0xFFFD);
        }
        EmitText(c);
    }

    void EmitText(char32_t c) {
        if (c == 0) return;
        switch (st_.dest) {
            case Dest::Skip: return;
            case Dest::FontTable:
                if (c == ';') {
                    FlushFont();
                } else if (fontOpen_) {
                    AppendCodePoint(font_.name, c);
                }
                return;
            case Dest::ColorTable:
                // In the colour table only ";" has a meaning; the components come as control
                // words.
                if (c == ';') PushColor();
                return;
            case Dest::Text: break;
        }
        if (st_.chr.hidden) return;
        std::vector<rtf::Run>& runs = para_.runs;
        // A new run starts only when the look changes, so neighbouring groups with equal
        // formatting share one run.
        if (runs.empty() || !SameLook(runs.back(), st_.chr)) {
            rtf::Run r;
            r.bold = st_.chr.bold;
            r.italic = st_.chr.italic;
            r.underline = st_.chr.underline;
            r.font = st_.chr.font;
            r.halfPoints = st_.chr.halfPoints;
            r.color = st_.chr.color;
            runs.push_back(std::move(r));
        }
        AppendCodePoint(runs.back().text, c);
    }

    // Turns the cells gathered so far into one paragraph: their texts separated by tabs, plus a
    // copy of the row definition.
    void EndRow() {
        if (st_.dest != Dest::Text) return;
        // Cells end in a tab; the row's last one has nothing after it.
        if (!para_.runs.empty() && !para_.runs.back().text.empty() && para_.runs.back().text.back() == '\t') {
            // Two cells arrive as "a\tb\t" and are kept as "a\tb". A run left empty by this is
            // removed too.
            para_.runs.back().text.pop_back();
            if (para_.runs.back().text.empty()) para_.runs.pop_back();
        }
        // \row alone makes the paragraph a table row, even without \intbl. The flag stays in the
        // state until \pard or the end of the group.
        st_.para.inTable = true;
        // Rows repeat their definition: the copies are bounded in all, so a
        // file of endless rows cannot take the memory (past it rows are text).
        if (row_.cellRight.size() <= cellBudget_) {
            // Copied and not moved, since following rows may rely on the same definition. A row
            // over the budget keeps an empty cellRight.
            para_.cellRight = row_.cellRight;
            cellBudget_ -= row_.cellRight.size();
        }
        para_.rowLeft = row_.left;
        para_.cellGap = row_.gap;
        para_.headerRow = row_.header;
        EndParagraph(true);
    }

    // Formatting is taken at the end, so a \qc in the middle of a paragraph centres all of it. The
    // state is left as it is, and the next paragraph inherits it.
    void EndParagraph(bool explicitEnd) {
        if (st_.dest != Dest::Text) return;
        // A lone first half belongs to this paragraph, so it must be written out before the
        // paragraph is moved away.
        if (highSurrogate_) {
            highSurrogate_ = 0;
            EmitText(0xFFFD);
        }
        // Text after the last \par is a paragraph too; an empty tail is not.
        if (!explicitEnd && para_.runs.empty()) return;
        const ParaProps& q = st_.para;
        para_.align = q.align;
        para_.tabs = q.tabs;
        para_.leftIndent = q.leftIndent;
        para_.rightIndent = q.rightIndent;
        para_.firstIndent = q.firstIndent;
        para_.spaceBefore = q.spaceBefore;
        para_.spaceAfter = q.spaceAfter;
        para_.inTable = q.inTable;
        doc_.paragraphs.push_back(std::move(para_));
        // A fresh paragraph, so that cell edges and alignments do not carry over to the next one.
        para_ = Paragraph{};
    }

    // The row definition in force: rows keep it until the next \trowd.
    struct RowProps {
        // Right edges in the order of their \cellx words, at most kMaxCells of them.
        std::vector<Twips> cellRight;
        Twips left = 0, gap = 0;
        bool header = false;
    };

    std::string_view in_;
    size_t pos_ = 0;
    RowProps row_;
    // About 4.2 million cell edges for the whole document, used up by EndRow.
    size_t cellBudget_ = size_t{1} << 22;
    Document doc_;
    State st_;
    std::vector<State> stack_;
    // Open groups beyond kMaxGroupDepth; above zero only while stack_ is full.
    size_t overflow_ = 0;
    bool ignorable_ = false;
    int32_t skipFallback_ = 0;
    // Zero means none is waiting, which is unambiguous as zero is no surrogate.
    char32_t highSurrogate_ = 0;
    Paragraph para_;
    Font font_;
    bool fontOpen_ = false;
    Color color_;
    // Tells a colour begun but not ended by ";" from the empty space after the last ";", which
    // must not add an entry.
    bool colorPending_ = false;
};

}  // namespace

// Cells of a row are parted by tabs and \line shows as a line feed, because both are stored in the
// run text.
std::string Paragraph::Text() const {
    std::string s;
    for (const Run& r : runs) s += r.text;
    return s;
}

// The first entry wins if a number occurs twice; null if there is none. The pointer refers into
// fonts and is valid only while that vector is unchanged.
const Font* Document::FindFont(int32_t number) const {
    for (const Font& f : fonts)
        if (f.number == number) return &f;
    return nullptr;
}

// An index outside the table gives a default Color, so a \cf without a matching entry needs no
// check by the caller.
Color Document::ColorAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= colors.size()) return Color{};
    return colors[static_cast<size_t>(index)];
}

// Malformed input raises no error: stray braces and unknown words are passed over and whatever
// text was found is returned.
Document Parse(std::string_view rtf) { return Parser(rtf).Read(); }

// Every paragraph ends in a line feed, the last one included, and empty paragraphs give empty
// lines.
std::string PlainText(const Document& doc) {
    std::string s;
    for (const Paragraph& p : doc.paragraphs) {
        s += p.Text();
        s += '\n';
    }
    return s;
}

std::string ToPlainText(std::string_view rtf) { return PlainText(Parse(rtf)); }

}  // namespace merivo::rtf
