#pragma once
// The report in the results page's text box. The report's tables (its grids
// of figures: up to 250 x 250 covariances) are drawn by a row object each: a
// row is one character of the document, sized from its cells' widths and
// drawn cell by cell when it is seen, so the whole report lays out in a
// moment, and a heading longer than its cell wraps inside it.
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QTextLayout>
#include <QTextObjectInterface>

#include "reporting/rtf_reader.h"

class QPaintDevice;
class QTextDocument;

namespace merivo {

class ReportRows : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 18;
    static constexpr int kRowProperty = QTextFormat::UserProperty + 18;

    struct Cell {
        QString text;
        QList<QTextLayout::FormatRange> formats;  // the looks of its runs
        QFont font;  // the first run's
        int look = 0;  // its index in looks_
        QColor color;
        Qt::Alignment align = Qt::AlignLeft;
        Twips left = 0, right = 0;  // from the text's left edge
    };
    struct Row {
        std::vector<Cell> cells;
        Twips gap = 0;  // between a cell's edge and its text
        bool header = false;
        Twips pad = 0;  // space with the row
        // Its height on the device last asked for.
        QPaintDevice* sizedFor = nullptr;
        int sizedDpi = -1;
        qreal height = 0;
    };

    explicit ReportRows(QObject* parent = nullptr) : QObject(parent) {}

    // Replaces doc by the report; its table rows become row objects of this
    // handler (registered on doc). Twips become pixels at dpi. With keep,
    // the rows of earlier reports stay (doc is pasted into one that shows
    // them).
    void Fill(QTextDocument* doc, const rtf::Document& report, double dpi, bool keep = false);
    // The document's text with each row as its cells' texts between tabs
    // (what toPlainText gives with the rows written out).
    QString PlainText(const QTextDocument& doc) const;
    // A copy of doc with each row written out as text, the cells at tab
    // stops: for the clipboard and other programs.
    std::unique_ptr<QTextDocument> TextCopy(const QTextDocument& doc) const;
    // Registers the handler on another document that holds rows of this one
    // (a printed selection).
    void Register(QTextDocument* doc);
    const std::vector<Row>& rows() const { return rows_; }
    // The cells' texts of the row an object character stands for, with
    // tabs between them ("" for a character that is no row of this handler).
    QString RowText(const QTextFormat& f) const;

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    const Row* RowOf(const QTextFormat& f) const;
    void FitFigures(size_t first, Twips pageWidth);
    double Scale(QTextDocument* doc) const;  // device pixels per twip
    struct Metrics;
    Metrics& MetricsOf(const Cell& c, QPaintDevice* dev);
    qreal Advance(const Cell& c, QPaintDevice* dev);
    qreal CellHeight(const Cell& c, QPaintDevice* dev, qreal width);

    std::vector<Row> rows_;
    std::vector<QFont> looks_;
    double dpi_ = 96;
    // Glyph advances per look and device, so a figure is measured without
    // being laid out.
    struct Metrics {
        QPaintDevice* dev = nullptr;
        int look = -1, dpi = 0;
        qreal height = 0, ascent = 0;
        std::vector<qreal> ascii;
        std::unique_ptr<QFontMetricsF> fm;
    };
    std::vector<Metrics> metrics_;
};

}  // namespace merivo
