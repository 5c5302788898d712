/*
 * Runs LibreOffice as a child process to convert a file, and splits the resulting CSV into lines
 * and fields. Both conversions go through Convert, which leaves its results in the out folder of
 * the caller's temporary directory and returns their paths. An empty list means that soffice was
 * not found, did not finish in time or wrote nothing of the wanted type.
 */
#include "support_qt/spreadsheet.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace merivo::qtest {

bool HaveCalc() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

QStringList CsvFields(QString line) {
    line.remove(u'\r');
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a doubled quote stands for one: "a ""b""",c gives the fields a "b" and c.
        // This test must come before the plain quote's, which would end the quoted part.
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
            field += line[++i];
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            out << std::exchange(field, QString());
        else
            field += c;
    }
    // No comma follows the last field, so it is added here; an empty line gives one empty field.
    out << field;
    return out;
}

namespace {

// Calc converts file (read with infilter, if given) into dir/out as asked;
// the files written there, by name.
QStringList Convert(const QTemporaryDir& dir, const QString& file, const QString& infilter, const QString& to,
                    const QString& ext) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) return {};
    QProcess lo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // sheet names in file names stay UTF-8
    lo.setProcessEnvironment(env);
    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // already open.
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                        QStringLiteral("--headless")};
    if (!infilter.isEmpty()) args << QStringLiteral("--infilter=") + infilter;
    const QString out = dir.filePath(QStringLiteral("out"));
    args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir") << out << file;
    lo.start(soffice, args);
    if (!lo.waitForFinished(180000)) return {};
    QStringList files;
    for (const QFileInfo& f : QDir(out).entryInfoList({QStringLiteral("*.") + ext}, QDir::Files, QDir::Name))
        files << f.filePath();
    return files;
}

}  // namespace

QStringList CalcToCsv(const QTemporaryDir& dir, const QString& file, const QString& infilter, int sheet,
                      bool quoteTexts) {
    // 44 and 34 are the character codes of the comma and the double quote; quoteTexts fills %1 and
    // sheet fills %2.
    return Convert(dir, file, infilter,
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,%1,true,false,false,false,%2")
                       .arg(quoteTexts ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(sheet),
                   QStringLiteral("csv"));
}

QString CalcToFlatOds(const QTemporaryDir& dir, const QString& file) {
    const QStringList files = Convert(dir, file, QString(), QStringLiteral("fods"), QStringLiteral("fods"));
    // Convert lists every fods file in out, so one left there by an earlier call with another file
    // name makes two and the answer empty.
    return files.size() == 1 ? files[0] : QString();
}

QStringList Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Only LF splits, so a CR stays at the line's end until CsvFields removes it. Empty lines are
    // dropped, which shifts the indexes of those after them.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace merivo::qtest
