#pragma once
// The rich text of a text box written back as RTF, for the clipboard: what the
// report's reader turns into a QTextDocument (fonts, sizes, bold, italic,
// underline, colours, alignment, indents, spacing and tab stops) comes back
// out, so a word processor, or another document's report, pastes it with its
// formatting.
#include <string>

class QMimeData;
class QTextDocument;

namespace merivo {

// The whole document as RTF; lengths in pixels become twips at dpi.
std::string TextDocumentToRtf(const QTextDocument& doc, double dpi);

// The clipboard's forms of the document: RTF (text/rtf, text/richtext and
// application/rtf), HTML and plain text.
QMimeData* RichTextMimeData(const QTextDocument& doc, double dpi);

// The RTF a clipboard offers ("" when it holds none).
std::string RtfOf(const QMimeData* data);

}  // namespace merivo
