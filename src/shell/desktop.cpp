#include "shell/desktop.h"

#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/host.h"
#include "core/regional.h"
#include "widgets/icons.h"
#include "widgets/regional_qt.h"
#include "shell/main_window.h"
#include "shell/splash_screen.h"
#include "shell/keyring.h"
#include "shell/qt_host.h"

namespace merivo {

void PrepareDesktop() {
    static QtHost qtHost;
    QCoreApplication::setOrganizationName(QString::fromLatin1(kAppTitle));
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    // No display name: the platform would append it to every window's title
    // (" — Tarquel"), cutting the dialogs' own titles short.
    QGuiApplication::setWindowIcon(ProgramIcon());
    SetHost(&qtHost);
    SetRegional(RegionalFromLocale(QLocale::system()));
    // QApplication takes the user's locale for the C library too; the engine
    // reads and writes its files in the C form, so numbers keep their point.
    std::setlocale(LC_NUMERIC, "C");
    // Qt's own dialogs (file, print, the overwrite question) in the user's language.
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    InstallKeyringKeyProvider();
}

MainWindow* StartDesktop(const QStringList& files, QtSettingsStore* store) {
    auto* splash = new SplashScreen;
    splash->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // paint it now

    auto* main = new MainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->Load(store);
    splash->close();
    main->show();
    for (const QString& f : files) main->OpenDocument(f);
    return main;
}

int RunDesktop(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareDesktop();
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Mean-variance portfolio optimisation over investment funds."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("FILE.PIM"), QStringLiteral("documents to open after start-up"),
                              QStringLiteral("[FILE.PIM...]"));
    cli.process(app);
    StartDesktop(cli.positionalArguments());
    return app.exec();
}

}  // namespace merivo
