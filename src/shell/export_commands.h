#pragma once
// File > Exportar: what the active document's result page shows, the report
// (RTF, PDF) or the chart (PNG, SVG, PDF), and every result list of its last
// solve in one XLSX workbook. Every file is written whole and then put in
// place (ReplaceFile), so a failed export leaves the previous file as it was.
#include <string>

class QAction;
class QMenu;
class QString;
class QTextEdit;
class QWidget;

namespace merivo {

class Analysis;
class DocumentWindow;
class MainWindow;

// The chart widget the document's result page shows now, or nullptr when it
// shows the report or the error list. Whatever kind of chart it is: the view
// is drawn as it stands.
QWidget* ShownChart(DocumentWindow& d);

// The chart as a picture: PNG, SVG or PDF by the name's extension (PNG for
// any other). Empty when written, else the message.
std::string ExportChart(QWidget& chart, const QString& path);
// The report or error list: RTF (the report's own RTF) or PDF by extension.
std::string ExportReport(QTextEdit& log, const QString& path);
// Every result list of the analysis that has rows, one sheet each.
std::string ExportLists(const Analysis& s, const QString& path);

// The File menu's item, after Print.
QAction* AddExportItem(MainWindow& main, QMenu& file);
// The command: asks for the name and the kind, writes, reports a failure.
void ExportActiveDocument(MainWindow& main);

}  // namespace merivo
