/*
 * Finds the help page, the support address and the system information tool, and hands each to
 * another program. The address and the tool are looked up in the settings store on each call, with
 * built-in values as fallback; the help file name is held in HelpFileSetting. ShowHelpAt follows
 * xdg-open to its end through signals, so its failure message can appear after the call has
 * returned. OpenWithDesktop and StartSysInfo start their program detached and learn no more than
 * whether it started.
 */
#include "shell/help_commands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWidget>

#include "core/appdir.h"
#include "core/host.h"
#include "widgets/qsettings_store.h"

#ifndef MERIVO_HELP_FILE
#define MERIVO_HELP_FILE "merivo.html"
#endif
#ifndef MERIVO_SUPPORT_ADDRESS
#define MERIVO_SUPPORT_ADDRESS "suport@merivo.example"
#endif

namespace merivo {

namespace {

constexpr const char* kNoHelp = "No se puede mostrar el contenido de la Ayuda. No hay Ayuda asociada a este proyecto.";
constexpr const char* kNoBrowser =
    "No se puede abrir la Ayuda: no hay ningún navegador que la muestre. La página de Ayuda es ";
constexpr const char* kNoSysInfo = "La información del sistema no está disponible en este momento";

// A missing key and a blank value both come back empty, which the callers take as not configured.
QString Setting(const char* key) {
    QtSettingsStore store;
    auto v = store.Get("Settings", key);
    return v ? QString::fromStdString(*v).trimmed() : QString();
}

// The desktops' own system information tools, the first found is started.
struct Tool {
    const char* program;
    const char* argument;
};
constexpr Tool kSysInfoTools[] = {
    {"kinfocenter", nullptr}, {"hardinfo2", nullptr}, {"hardinfo", nullptr}, {"gnome-control-center", "info-overview"},
    {"xfce4-about", nullptr},
};

}  // namespace

static QString& HelpFileSetting() {
    // One string serves both accessors: HelpFileName copies it, SetHelpFileName assigns through
    // the reference.
    static QString name = QStringLiteral(MERIVO_HELP_FILE);
    return name;
}

QString HelpFileName() { return HelpFileSetting(); }
void SetHelpFileName(const QString& name) { HelpFileSetting() = name; }

QString HelpFilePath() {
    const QString name = HelpFileName();
    return name.isEmpty() ? QString() : QString::fromStdString(AppDataFile(name.toStdString()));
}

bool OpenWithDesktop(const QUrl& url, QString* error) {
    QProcess p;
    p.setProgram(QStringLiteral("xdg-open"));
    p.setArguments({url.toString(QUrl::FullyEncoded)});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (p.startDetached()) return true;
    if (error) *error = QStringLiteral("xdg-open: ") + p.errorString();
    return false;
}

void ShowHelp(QWidget* mainWindow, bool search) {
    ShowHelpAt(mainWindow, search ? QStringLiteral("index") : QString());  // the page's index of topics
}

void ShowHelpAt(QWidget* mainWindow, const QString& section) {
    const std::string title = mainWindow ? mainWindow->windowTitle().toStdString() : kAppTitle;
    if (HelpFileName().isEmpty()) {
        host().Message(kNoHelp, title, Icon::Information, Buttons::OK);
        return;
    }
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isFile()) {
        host().Message("No se encuentra el archivo de Ayuda " + path.toStdString(), title, Icon::None, Buttons::OK);
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // Set apart from the path, so that the # stays a separator: "informe" gives a link ending in
    // merivo.html#informe with the default file name.
    if (!section.isEmpty()) url.setFragment(section);
    // xdg-open answers 3 or 4 when no browser can show the page. One still
    // running at exit is stopped then; a browser it started goes on.
    const std::string failed = kNoBrowser + path.toStdString();
    // Owned by the application, as the process must outlive this call; the handlers below delete
    // it once it has ended or failed to start.
    auto* p = new QProcess(QCoreApplication::instance());
    p->setProgram(QStringLiteral("xdg-open"));
    p->setArguments({url.toString(QUrl::FullyEncoded)});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // failed and title are captured by copy, since the locals are gone when this runs. deleteLater
    // lets p finish emitting the signal before it is destroyed.
    QObject::connect(p, &QProcess::finished, p, [p, failed, title](int code, QProcess::ExitStatus status) {
        p->deleteLater();
        if (status != QProcess::NormalExit || code != 0) host().Message(failed, title, Icon::None, Buttons::OK);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, failed, title](QProcess::ProcessError e) {
        // A process that could not start emits no finished signal, so the message and the deletion
        // happen here. Other errors are left alone: a crash also reaches the handler above and
        // would be told twice.
        if (e != QProcess::FailedToStart) return;
        p->deleteLater();
        host().Message(failed, title, Icon::None, Buttons::OK);
    });
    // Started after both connections, so that an immediate failure is not missed.
    p->start();
}

QString SupportAddress() {
    const QString configured = Setting("SupportAddress");
    return configured.isEmpty() ? QStringLiteral(MERIVO_SUPPORT_ADDRESS) : configured;
}

QUrl SupportMailUrl() {
    // The address is the link's path, encoded: a "?" or "&" typed into the
    // setting cannot add fields (a body, an attachment) to the message.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(SupportAddress(), QUrl::DecodedMode);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("Subject"), QStringLiteral("Consulta_Merivo"));
    url.setQuery(q);
    return url;
}

void SendSupportMail() { OpenWithDesktop(SupportMailUrl()); }

QString SystemInformationTool() {
    const QString configured = Setting("SysInfoTool");
    if (!configured.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(configured);
        if (!found.isEmpty()) return found;
        const QFileInfo file(configured);
        if (file.isAbsolute() && file.isExecutable() && file.isFile()) return configured;
    }
    // A configured tool that was not found is no error: the search goes on with the table, in its
    // order.
    for (const Tool& t : kSysInfoTools) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(t.program));
        if (!found.isEmpty()) return found;
    }
    return {};
}

void StartSysInfo() {
    const QString program = SystemInformationTool();
    QStringList args;
    // The argument goes by the program's file name, however it was found:
    // /usr/bin/gnome-control-center gets info-overview, hardinfo gets none.
    for (const Tool& t : kSysInfoTools)
        if (t.argument && QFileInfo(program).fileName() == QLatin1String(t.program))
            args << QString::fromLatin1(t.argument);
    if (program.isEmpty() || !QProcess::startDetached(program, args)) {
        host().Message(kNoSysInfo, kAppTitle, Icon::None, Buttons::OK);
    }
}

}  // namespace merivo
