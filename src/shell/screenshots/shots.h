#pragma once
// The screenshot program's registry. Each window adds its pictures in a file
// of this folder:
//
//     MERIVO_SHOT(40, "dialog_defaults") {
//         auto* dlg = new DefaultsDialog(ctx.main);   // shown, not exec()'d
//         dlg->show();
//         return ctx.Grab(dlg);                     // written as docs/dialog_defaults.png
//     }
//
// Shots run in order of their number, all in one program: the main window is
// up with Document1 and the sample document (data/exemple.PIM, solved as it
// stands) opened. A shot leaves the windows as it found them (close what it
// opened) so the next one starts from the same picture.
#include <functional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace merivo {
class MainWindow;
class DocumentWindow;
}  // namespace merivo

namespace merivo::shots {

struct Context {
    MainWindow* main = nullptr;
    DocumentWindow* sample = nullptr;  // data/exemple.PIM
    QString folder;  // where the PNGs go
    QString sourceDir;  // the repository
    // Lets the windows settle (layout, paint) for ms milliseconds.
    void Settle(int ms = 150) const;
    // Writes w as it is drawn now to <folder>/<name>.png; true when written.
    bool Grab(QWidget* w, const QString& name) const;
    QString current;  // the name of the shot running
    bool Grab(QWidget* w) const { return Grab(w, current); }
    // The sample, in front, solved as an efficient frontier of `points`
    // points while shoot runs; then solved again as it was.
    bool WithFrontier(int points, const std::function<bool()>& shoot);
};

struct Shot {
    int order;
    const char* name;
    std::function<bool(Context&)> run;
};

std::vector<Shot>& Registry();

struct Registrar {
    Registrar(int order, const char* name, std::function<bool(Context&)> run) {
        Registry().push_back(Shot{order, name, std::move(run)});
    }
};

}  // namespace merivo::shots

#define MERIVO_SHOT_CAT2(a, b) a##b
#define MERIVO_SHOT_CAT(a, b) MERIVO_SHOT_CAT2(a, b)
#define MERIVO_SHOT(order, name)                                                                                 \
    static bool MERIVO_SHOT_CAT(shot_fn_, __LINE__)(::merivo::shots::Context & ctx);                             \
    static ::merivo::shots::Registrar MERIVO_SHOT_CAT(shot_reg_, __LINE__)(order, name,                          \
                                                                           MERIVO_SHOT_CAT(shot_fn_, __LINE__)); \
    static bool MERIVO_SHOT_CAT(shot_fn_, __LINE__)([[maybe_unused]] ::merivo::shots::Context & ctx)
