#pragma once
// A real spreadsheet reading what the program exports: LibreOffice Calc,
// headless, turns a file into CSV that a test can compare.
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace merivo::qtest {

// Whether LibreOffice (libreoffice-calc-nogui) is installed.
bool HaveCalc();

// Calc reads `file` (with the import filter, if given) and writes its first
// sheet, or every sheet (sheet -1, one file each, named after the sheet), as
// CSV into dir/out: comma, UTF-8, figures in full rather than as shown,
// texts quoted if asked. The files written, by name.
QStringList CalcToCsv(const QTemporaryDir& dir, const QString& file, const QString& infilter, int sheet = 0,
                      bool quoteTexts = false);

// Calc reads `file` and writes it as a flat OpenDocument spreadsheet (one
// XML file: every sheet with its cells and notes) into dir/out; its path, or
// empty.
QString CalcToFlatOds(const QTemporaryDir& dir, const QString& file);

// The fields of a CSV line as Calc writes them (comma, quotes).
QStringList CsvFields(QString line);
// A file's lines (UTF-8, CR LF or LF).
QStringList Lines(const QString& path);

}  // namespace merivo::qtest
