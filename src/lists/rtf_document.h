#pragma once
// The report's rich text shown as a word processor lays it out: the RTF
// reader's paragraphs and runs turned into a QTextDocument with their fonts,
// bold/italic/underline, colours, alignment, indents, spacing and tab stops.
#include <QString>

#include "reporting/rtf_reader.h"

class QTextDocument;

namespace merivo {

// Replaces the content of doc by the RTF document. Twips become pixels at
// dpi (the screen's logical resolution).
void FillTextDocument(QTextDocument* doc, const rtf::Document& rtf, double dpi);
// The width of the page's text in pixels at dpi (at least one inch).
int TextWidthPixels(const rtf::Document& rtf, double dpi);

}  // namespace merivo
