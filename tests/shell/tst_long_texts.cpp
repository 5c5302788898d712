// Values longer than any real one in a real settings file, and long texts in
// the labels and message boxes that show them: start-up never freezes.
#include <chrono>

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include "core/appdir.h"
#include "document/document_window.h"
#include "model/definition.h"
#include "shell/main_window.h"
#include "support_qt/desktop.h"
#include "support_qt/dialog_answers.h"
#include "support_qt/qt_test_main.h"

using namespace merivo;
using merivo::qtest::Child;
using merivo::qtest::Desktop;
using merivo::qtest::MessageBoxAnswerer;

namespace {

void WriteDefaults(const QString& file, const QByteArray& connect) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Defaults]\ndefault_tdb=3\ndefault_connectstring=" + connect + "\ndefault_nreturns=77\n");
}

}  // namespace

class LongTexts : public QObject {
    Q_OBJECT
private slots:
    // 10 million characters: ignored as a malformed value, the built-in
    // database used, the other values read, no message.
    void aHugeSettingIsIgnored() {
        Desktop desk;
        WriteDefaults(desk.settingsFile(), "/" + QByteArray(10'000'000, 'x'));
        MessageBoxAnswerer ok(QMessageBox::Ok);
        // A start-up that freezes on the value is still running at this
        // deadline, however busy the machine.
        QDeadlineTimer frozen(std::chrono::minutes(2));
        MainWindow* m = desk.Restart();
        QVERIFY2(!frozen.hasExpired(), "start-up froze on the long value");
        DocumentWindow* d = m->ActiveDocument();
        QCOMPARE(d->CurrData().source_type, SourceType::File);
        QCOMPARE(d->CurrData().connect_string, AppDataFile("localmaster.db"));
        QCOMPARE(d->CurrData().parameters.return_count, int16_t(77));
        QVERIFY(ok.texts().isEmpty());
    }

    // Just under the limit: the database cannot be opened, and the message
    // naming it, then page 1's database label, show its start and its end.
    void aLongTextIsElidedWhereItIsShown() {
        Desktop desk;
        const QByteArray path = "/no/such/" + QByteArray(60'000, 'y') + "/end.db";
        WriteDefaults(desk.settingsFile(), path);
        MessageBoxAnswerer ok(QMessageBox::Ok);
        MainWindow* m = desk.Restart();
        QTRY_COMPARE(ok.texts().size(), 1);
        const QString shown = ok.texts()[0];
        QVERIFY2(shown.size() < 2000, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.contains(u'\u2026'));
        QVERIFY(shown.contains("/no/such/yyy") && shown.contains("yyy/end.db"));

        DocumentWindow* d = m->ActiveDocument();
        d->CurrData().source_type = SourceType::File;
        d->CurrData().connect_string = path.toStdString();
        d->Reload();
        const QString label = Child<QLabel>(d, "infoDB")->text();
        QVERIFY2(label.size() <= 1000, qPrintable(QString::number(label.size())));
        QVERIFY(label.startsWith("/no/such/") && label.endsWith("/end.db"));
    }
};

MERIVO_QTEST_MAIN(LongTexts)
#include "tst_long_texts.moc"
