// The build installed into a temporary prefix, as a user installs it: the
// programs in bin/, the data files and the help page in share/merivo, the
// desktop entry, the icon and the PIM document type; the installed batch
// solver solves the sample document there and the installed desktop starts.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support_qt/qt_test_main.h"

namespace {

// Runs a program to its end in the given folder and returns its standard output followed by its
// standard error, not interleaved. The default environment is read anew at each call, so a
// variable set earlier with qputenv reaches the child too.
QString Run(const QString& program, const QStringList& args, const QString& dir, int* code,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // The wait is at most 300000 ms, five minutes. It also returns false when the program could
    // not start, so a code of -1 stands for a failed start, a timeout or, further down, a crash.
    if (!p.waitForFinished(300000)) {
        p.kill();
        *code = -1;
        return QString::fromLocal8Bit(p.readAllStandardError());
    }
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

// One installation serves every slot: initTestCase fills the temporary prefix, and Qt Test runs
// the other slots after it in the order declared, skipping them if it fails. The tree is removed
// when the prefix_ member is destroyed with the object.
class Install : public QObject {
    Q_OBJECT

    QTemporaryDir prefix_;
    QString Path(const QString& rel) const { return prefix_.filePath(rel); }

private slots:
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        int code = 0;
        const QString out = Run(QStringLiteral(CMAKE_COMMAND_PATH),
                                {QStringLiteral("--install"), QStringLiteral(MERIVO_BUILD_TREE),
                                 QStringLiteral("--prefix"), prefix_.path()},
                                QDir::tempPath(), &code);
        QVERIFY2(code == 0, qPrintable(out));
    }

    void theFilesAreWhereTheProgramLooks() {
        const QStringList files = {"bin/merivo",
                                   "bin/merivo-solve",
                                   "bin/merivo-import",
                                   "libexec/merivo/merivo-jetreader",
                                   "share/merivo/localmaster.db",
                                   "share/merivo/plantilla.rtf",
                                   "share/merivo/texture.bmp",
                                   "share/merivo/logo1.jpg",
                                   "share/merivo/merivo.html",
                                   "share/merivo/exemple.PIM",
                                   "share/applications/merivo.desktop",
                                   "share/mime/packages/merivo-pim.xml",
                                   "share/icons/hicolor/48x48/apps/merivo.png",
                                   "share/icons/hicolor/256x256/apps/merivo.png"};
        // The file name is the failure message, and the first missing file ends the slot.
        for (const QString& f : files) QVERIFY2(QFile::exists(Path(f)), qPrintable(f));
        QVERIFY(QFileInfo(Path("bin/merivo-solve")).isExecutable());

        QFile desktop(Path("share/applications/merivo.desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> entry;
        // Each line is cut at its first equals sign: "Exec=merivo %F" gives eq = 4, key "Exec" and
        // value "merivo %F". Lines without the sign (-1) or with nothing before it (0) are
        // skipped; a repeated key keeps its last value.
        for (const QString& line : QString::fromUtf8(desktop.readAll()).split(u'\n'))
            if (int eq = line.indexOf(u'='); eq > 0) entry[line.left(eq)] = line.mid(eq + 1);
        QCOMPARE(entry.value("Exec"), QStringLiteral("merivo %F"));
        QCOMPARE(entry.value("Icon"), QStringLiteral("merivo"));
        // The match is exact, with the semicolon that ends a list in a desktop entry, so a second
        // type would fail here.
        QCOMPARE(entry.value("MimeType"), QStringLiteral("application/x-merivo-pim;"));
    }

    void aPimDocumentHasItsOwnType() {
        // The type database of the prefix, as a desktop with that prefix in
        // its data folders reads it; the file is recognised by name and by
        // its first line.
        qputenv("XDG_DATA_DIRS", (Path("share") + ":/usr/share").toLocal8Bit());
        // The variable is set before this object is queried, because the lookup takes its folders
        // from the environment. It is not restored, so the slots below run with it as well.
        QMimeDatabase db;
        QCOMPARE(db.mimeTypeForFile(Path("share/merivo/exemple.PIM")).name(),
                 QStringLiteral("application/x-merivo-pim"));
        // The copy's name has no extension, which leaves only the content to identify it.
        QTemporaryDir dir;
        QFile::copy(Path("share/merivo/exemple.PIM"), dir.filePath("sense_extensio"));
        QCOMPARE(db.mimeTypeForFile(dir.filePath("sense_extensio")).name(), QStringLiteral("application/x-merivo-pim"));
    }

    void theInstalledSolverSolvesTheSample() {
        int code = 0;
        // From another folder: the document finds its database beside it.
        QTemporaryDir elsewhere;
        const QString out = Run(Path("bin/merivo-solve"), {Path("share/merivo/exemple.PIM")}, elsewhere.path(), &code);
        QVERIFY2(code == 0, qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Solved!")));
        QVERIFY(out.contains(QStringLiteral("Valors Americans")));
    }

    void theInstalledProgramsReadJetFilesThroughTheInstalledReader() {
        int code = 0;
        const QString out = Run(Path("bin/merivo-import"),
                                {QStringLiteral("--list"), QStringLiteral(MERIVO_FIXTURES "/mdb/jet4_empty.mdb")},
                                QDir::tempPath(), &code);
        // The expected result is a complaint about a missing table, so the text is checked and the
        // exit code is not.
        QVERIFY2(out.contains(QStringLiteral("no such table: gestora")), qPrintable(out));
    }

    void theInstalledDesktopStarts() {
        QTemporaryDir home;
        // Run is not used here because it waits for the program to end, while this one must stay
        // up. The changes go to the child alone: no display is needed, and its home and
        // configuration folders are temporary.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(Path("bin/merivo"), {});
        QVERIFY(p.waitForStarted(10000));
        // Up and idle: still running after the start-up.
        QVERIFY2(!p.waitForFinished(4000), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        p.terminate();
        // A program that ignores the polite request for ten seconds is killed; how it ends is not
        // part of the check.
        if (!p.waitForFinished(10000)) p.kill();
    }
};

MERIVO_QTEST_MAIN(Install)
#include "tst_install.moc"
