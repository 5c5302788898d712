// merivo-screenshots: starts the desktop (under Xvfb, from
// scripts/screenshots.sh), opens the sample document and writes one PNG per
// registered shot (window, page, dialog) into a folder.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUndoStack>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "document/document_window.h"
#include "model/definition.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "shell/desktop.h"
#include "shell/screenshots/shots.h"

namespace merivo::shots {

std::vector<Shot>& Registry() {
    static std::vector<Shot> r;
    return r;
}

void Context::Settle(int ms) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Context::Grab(QWidget* w, const QString& name) const {
    Settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = w && w->grab().save(path, "PNG");
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool Context::WithFrontier(int points, const std::function<bool()>& shoot) {
    if (!sample) return false;
    if (QMdiSubWindow* s = main->SubWindowOf(sample)) {
        main->MdiArea()->setActiveSubWindow(s);
        s->raise();
    }
    Definition& d = sample->CurrData();
    const ProblemType oldType = d.parameters.problem_type;
    const int oldPoints = d.parameters.point_count;
    d.parameters.problem_type = kProblemFrontier;
    d.parameters.point_count = static_cast<int>(points);
    sample->Reload();
    sample->UndoStack()->setClean();  // shown as the saved sample, unmarked
    sample->SolveProblem();
    sample->WaitForSolve();
    const bool ok = shoot();
    d.parameters.problem_type = oldType;
    d.parameters.point_count = oldPoints;
    sample->Reload();
    sample->UndoStack()->setClean();
    sample->SolveProblem();
    sample->WaitForSolve();
    return ok;
}

}  // namespace merivo::shots

int main(int argc, char** argv) {
    using namespace merivo;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: merivo-screenshots OUTPUT-FOLDER REPOSITORY [SHOT...]\n");
        return 2;
    }
    PrepareDesktop();
    // A settings file of its own: the pictures never depend on the user's.
    QTemporaryDir config;
    QtSettingsStore store(config.filePath(QStringLiteral("Tarquel.ini")));
    store.Set("Settings", "MainLeft", "600");
    store.Set("Settings", "MainTop", "600");
    store.Set("Settings", "MainWidth", "14400");
    store.Set("Settings", "MainHeight", "10800");

    // Nobody answers message boxes here: each is printed and answered with its
    // default button, so a shot never blocks.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
            if (QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0)) b->click();
        }
    });
    answer.start(100);

    shots::Context ctx;
    ctx.folder = args[1];
    ctx.sourceDir = args[2];
    QDir().mkpath(ctx.folder);
    ctx.main = StartDesktop({}, &store);
    ctx.sample = ctx.main->OpenDocument(QDir(ctx.sourceDir).filePath(QStringLiteral("data/exemple.PIM")));
    ctx.Settle(300);

    auto& shots = shots::Registry();
    std::stable_sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    const QStringList only = args.mid(3);
    int failed = 0;
    for (const shots::Shot& s : shots) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(s.name))) continue;
        ctx.current = QString::fromLatin1(s.name);
        if (!s.run(ctx)) ++failed;
    }
    delete ctx.main;  // the windows go while the settings store and the application exist
    return failed ? 1 : 0;
}
