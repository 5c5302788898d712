// Rich text written back as RTF and read again by the report's own reader:
// the formatting of each run and paragraph survives, and no text can break
// the document's structure.
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "reporting/rtf_reader.h"
#include "lists/rtf_writer.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;

// Builds small documents with QTextCursor, turns them into RTF at 96 dpi and compares what
// rtf::Parse reads back with what was put in. The first slot follows block and character formats
// through TextDocumentToRtf; the second takes a document through RichTextMimeData and gets the RTF
// out again with RtfOf. Expected sizes are in RTF units, so they hold only for the 96 passed in:
// one pixel is 1440 / 96 = 15 twips.
class RtfWriter : public QObject {
    Q_OBJECT
private slots:
    void formattingSurvivesTheRoundTrip() {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextBlockFormat title;
        title.setAlignment(Qt::AlignHCenter);
        title.setBottomMargin(12);  // 180 twips at 96 dpi
        c.setBlockFormat(title);
        QTextCharFormat big;
        big.setFontFamilies({QStringLiteral("DejaVu Serif")});
        big.setFontStyleHint(QFont::Serif);
        big.setFontPointSize(16);
        big.setFontWeight(QFont::Bold);
        big.setForeground(QColor(0x1f, 0x4e, 0x79));
        // Braces and the backslash are RTF's own syntax, and the accent and euro sign lie outside
        // ASCII, so this one run tests both kinds of escaping.
        c.insertText(QStringLiteral("Informe {de} cartera \\ Gestió €"), big);

        QTextBlockFormat row;
        row.setLeftMargin(24);  // 360 twips
        // At 15 twips a pixel the stops at 96 and 192 become 1440 and 2880. A delimiter tab on a
        // full stop has to come back as a decimal stop.
        row.setTabPositions({QTextOption::Tab(96, QTextOption::LeftTab), QTextOption::Tab(192, QTextOption::RightTab),
                             QTextOption::Tab(288, QTextOption::DelimiterTab, u'.')});
        c.insertBlock(row);
        QTextCharFormat plain;
        plain.setFontFamilies({QStringLiteral("DejaVu Sans")});
        plain.setFontPointSize(10);
        c.insertText(QStringLiteral("AAPL\t"), plain);
        // Copying the plain format leaves italic and underline as the only differences, which is
        // enough to start a second run.
        QTextCharFormat it = plain;
        it.setFontItalic(true);
        it.setFontUnderline(true);
        // The line separator breaks the line inside the paragraph, so the paragraph count stays at
        // two and the reader returns it as a newline within the run's text.
        c.insertText(QStringLiteral("12.987 %") + QChar(QChar::LineSeparator) + QStringLiteral("segona"), it);

        const std::string rtf = TextDocumentToRtf(doc, 96);
        const rtf::Document back = rtf::Parse(rtf);
        QCOMPARE(back.paragraphs.size(), size_t(2));

        const rtf::Paragraph& p0 = back.paragraphs[0];
        QCOMPARE(p0.align, rtf::Align::Center);
        QCOMPARE(p0.spaceAfter, 180);
        QCOMPARE(p0.runs.size(), size_t(1));
        const rtf::Run& r0 = p0.runs[0];
        QCOMPARE(QString::fromStdString(r0.text), QStringLiteral("Informe {de} cartera \\ Gestió €"));
        QVERIFY(r0.bold && !r0.italic);
        // RTF gives font sizes in half-points: 16 pt is 32.
        QCOMPARE(r0.halfPoints, 32);
        QCOMPARE(back.FindFont(r0.font)->name, std::string("DejaVu Serif"));
        QCOMPARE(back.FindFont(r0.font)->family, std::string("roman"));
        const rtf::Color col = back.ColorAt(r0.color);
        QVERIFY(!col.automatic);
        QCOMPARE(int(col.red), 0x1f);
        QCOMPARE(int(col.blue), 0x79);

        const rtf::Paragraph& p1 = back.paragraphs[1];
        QCOMPARE(p1.leftIndent, 360);
        QCOMPARE(p1.tabs.size(), size_t(3));
        QCOMPARE(p1.tabs[0].position, 1440);
        QCOMPARE(p1.tabs[1].kind, rtf::TabStop::Right);
        QCOMPARE(p1.tabs[1].position, 2880);
        QCOMPARE(p1.tabs[2].kind, rtf::TabStop::Decimal);
        QCOMPARE(p1.runs.size(), size_t(2));
        QCOMPARE(p1.runs[0].text, std::string("AAPL\t"));
        QVERIFY(!p1.runs[0].bold && !p1.runs[0].italic);
        QCOMPARE(p1.runs[0].halfPoints, 20);
        QCOMPARE(p1.runs[0].color, 0);  // automatic
        QCOMPARE(p1.runs[1].text, std::string("12.987 %\nsegona"));
        QVERIFY(p1.runs[1].italic && p1.runs[1].underline);
        // The plain text ends each paragraph with a newline, so a line break inside a paragraph
        // looks the same here as a paragraph end.
        QCOMPARE(rtf::PlainText(back), std::string("Informe {de} cartera \\ Gestió €\nAAPL\t12.987 %\nsegona\n"));
    }

    void theClipboardGetsEveryForm() {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Solució"), bold);
        c.insertBlock();
        c.insertText(QStringLiteral("AAPL\t12.987 %"));
        std::unique_ptr<QMimeData> data(RichTextMimeData(doc, 96));
        for (const char* f : {"text/rtf", "text/richtext", "application/rtf"}) QVERIFY(data->hasFormat(f));
        QVERIFY(data->hasHtml());
        QCOMPARE(data->text(), QStringLiteral("Solució\nAAPL\t12.987 %"));
        const std::string rtf = RtfOf(data.get());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        QVERIFY(rtf.rfind("{\\rtf1", 0) == 0);
        QVERIFY(rtf::Parse(rtf).paragraphs.at(0).runs.at(0).bold);

        QMimeData plain;
        plain.setText(QStringLiteral("x"));
        // Data without an RTF form and a null pointer both give an empty string, so a caller needs
        // no check beforehand.
        QCOMPARE(RtfOf(&plain), std::string());
        QCOMPARE(RtfOf(nullptr), std::string());
    }
};

MERIVO_QTEST_MAIN(RtfWriter)
#include "tst_rtf_writer.moc"
