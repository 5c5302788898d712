// The file properties window filled from a document's definition: a document
// never saved and a saved one, on real files.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/regional.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/pim_file.h"
#include "model/properties.h"
#include "shell/properties_dialog.h"
#include "support/funddb_fixture.h"
#include "support/recording_host.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using merivo::qtest::AnswerNext;

namespace {

QString Value(QWidget* w, const char* name) {
    auto* label = w->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->accessibleName().isEmpty() ? label->text() : label->accessibleName() : "<none>";
}

struct Shown {
    QString title, captions, name, location, size_text, format, modified, crc;
};

// ShowProperties as the command runs it; the window is read while it is up
// and closed by the key or button given.
Shown ShowAndRead(const Definition& d, const char* close) {
    Shown s;
    // Set up before ShowProperties is called, because the fields are read inside this callback
    // while the window is up. It fills s by reference, so s must outlive the call.
    auto seen = AnswerNext<PropertiesDialog>([&s, close](PropertiesDialog* w) {
        s.title = w->windowTitle();
        // The captions are joined in this order with a bar after each one, so the expected text
        // also ends in a bar.
        for (const char* c : {"lblnom", "lblubicacio", "lbltamany", "lblformat", "lblcdata", "lblcrc"})
            s.captions += Value(w, c) + "|";
        s.name = Value(w, "nom");
        s.location = Value(w, "ubicacio");
        s.size_text = Value(w, "tamany");
        s.format = Value(w, "format");
        s.modified = Value(w, "cdata");
        s.crc = Value(w, "crc");
        // "esc" and "enter" press a key on the window itself; any other string is taken as the
        // object name of a button to click.
        if (QString(close) == "esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (QString(close) == "enter")
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::mouseClick(w->findChild<QPushButton*>(close), Qt::LeftButton);
    });
    QWidget owner;
    ShowProperties(d, &owner);
    // If no window came up, s keeps its empty strings and the caller's comparisons fail; the
    // warning tells why.
    if (!seen->seen) qWarning("no properties window");
    return s;
}

}  // namespace

class PropertiesDialogTest : public QObject {
    Q_OBJECT
    test::TempDir dir_;

private slots:
    void initTestCase() { SetRegional(Regional{}); }

    void neverSavedDocument() {
        Definition d{Definition::NoBind{}};
        d.document_name = "Document2";
        const Shown s = ShowAndRead(d, "OKButton");
        QCOMPARE(s.title, QString("Propietats del fitxer Document2"));
        QCOMPARE(s.captions, QString::fromUtf8("Nom|Ubicació|Tamany|Format|Modificat el|CRC|"));
        // The expected values end in a space, while the title and the captions don't.
        QCOMPARE(s.name, QString("Document2 "));
        // With no file behind the document, the location repeats its name and the size is 0.
        QCOMPARE(s.location, QString("Document2 "));
        QCOMPARE(s.size_text, QString("0 "));
        QCOMPARE(s.format, QString("PIM Format v.1.0.0 "));
        QCOMPARE(s.modified, QString::fromStdString(regional().FormatDate(Today()) + " "));
        QCOMPARE(s.crc, QString::fromStdString(ChecksumText(Checksum(d)) + " "));
    }

    void savedDocumentShowsItsFileAndTheDefinitionInMemory() {
        test::TempFundDb db(test::SmallFundData());
        test::RecordingHost host;
        // The default connection is pointed at the temporary database only while d is constructed,
        // then put back, so the change doesn't reach later tests through the shared defaults.
        DefaultsRecord saved = defaults();
        defaults().connect_string = db.path();
        Definition d;
        defaults() = saved;
        const std::string path = dir_.File("cartera.PIM");
        QCOMPARE(d.SaveFile(path), Answer::Yes);
        // The expected size is counted from the bytes on disk after the save, not from the
        // definition.
        const QString size = QString::number(test::ReadFileBytes(path).size()) + " ";

        Shown s = ShowAndRead(d, "esc");
        // For the path ending in cartera.PIM, the title and name drop both folder and extension;
        // the location keeps the full path.
        QCOMPARE(s.title, QString("Propietats del fitxer cartera"));
        QCOMPARE(s.name, QString("cartera "));
        QCOMPARE(s.location, QString::fromStdString(path + " "));
        QCOMPARE(s.size_text, size);
        const QString crc = s.crc;
        QCOMPARE(crc, QString::fromStdString(ChecksumText(Checksum(d)) + " "));

        // A change not yet saved: the checksum follows memory, size the file.
        d.parameters.return_count = 45;
        // Together with "esc" above, "enter" below and OKButton in the other test, this covers the
        // ways of closing that ShowAndRead offers.
        s = ShowAndRead(d, "CancelButton");
        QCOMPARE(s.size_text, size);
        QVERIFY(s.crc != crc);
        s = ShowAndRead(d, "enter");
        QCOMPARE(s.name, QString("cartera "));
    }
};

MERIVO_QTEST_MAIN(PropertiesDialogTest)
#include "tst_properties_dialog.moc"
