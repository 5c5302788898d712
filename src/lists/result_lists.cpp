#include "lists/result_lists.h"

#include <memory>
#include <unordered_map>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>

#include "analysis/analysis.h"
#include "optimiser/problem_types.h"
#include "widgets/app_refs.h"

namespace merivo {

namespace {

// The lists of every analysis object that asked for one. An entry goes with
// its object's release (onRelease), so an address is never met twice.
std::unordered_map<const Analysis*, std::unique_ptr<ResultLists>>& Registry() {
    static std::unordered_map<const Analysis*, std::unique_ptr<ResultLists>> lists;
    return lists;
}

// The Tools menu's list items, in kListItems order (the main window's).
QList<QPointer<QAction>>& MenuItems() {
    static QList<QPointer<QAction>> items;
    return items;
}

// After each solve: refill the table shown.
struct ShowHook {
    std::function<void(Analysis&)> next;
    void operator()(Analysis& a) const {
        if (next) next(a);
        if (ResultLists* l = ResultLists::Find(a)) l->Show();
    }
};

// On release: the lists go, and their window closes.
struct ReleaseHook {
    const Analysis* key;
    std::function<void()> next;
    void operator()() const {
        Registry().erase(key);
        if (next) next();
    }
};

}  // namespace

int ListCodeOfMenu(const QString& menuName) {
    for (const ListItem& item : kListItems)
        if (menuName == QLatin1String(item.menu)) return item.code;
    return 0;
}

ResultLists& ResultLists::Of(Analysis& s) {
    auto& reg = Registry();
    auto it = reg.find(&s);
    if (it != reg.end()) return *it->second;
    auto lists = std::unique_ptr<ResultLists>(new ResultLists(s));
    ResultLists& ref = *lists;
    reg.emplace(&s, std::move(lists));

    // Installed once per object (a released object may ask again); other
    // listeners of the hooks keep being called.
    if (!s.onShow.target<ShowHook>()) s.onShow = ShowHook{std::move(s.onShow)};
    if (!s.onRelease.target<ReleaseHook>()) s.onRelease = ReleaseHook{&s, std::move(s.onRelease)};
    return ref;
}

ResultLists* ResultLists::Find(const Analysis& s) {
    auto& reg = Registry();
    auto it = reg.find(&s);
    return it == reg.end() ? nullptr : it->second.get();
}

ResultLists::~ResultLists() {
    if (window_ && QCoreApplication::instance()) {
        window_->disconnect();
        window_->hide();
        window_->deleteLater();
    }
}

void ResultLists::OpenListWindow() {
    if (!window_) {
        window_ = new ResultListWindow(TheMainWindow());
        listKind_ = 0;
        QObject::connect(window_, &ResultListWindow::tableRequested, window_, [this](int code) {
            // A table button: the table, then bring the window forward.
            ShowTable(code);
            Splash();
        });
    }
    window_->owner = &s_;
}

void ResultLists::ShowTable(int code) {
    if (code < kFrontier || code > kInterpolations) return;
    OpenListWindow();
    ResultTable t = merivo::ShowTable(s_, code);
    const bool complete = t.complete;
    listKind_ = static_cast<int>(code);
    window_->Fill(std::move(t));
    if (complete) Display();
}

void ResultLists::Show() {
    if (!window_ || !window_->isVisible() || listKind_ < kFrontier || listKind_ > kInterpolations) {
        listKind_ = 0;
        return;
    }
    ShowTable(listKind_);
}

void ResultLists::Display() {
    if (window_ && !window_->isVisible()) window_->show();
    UpdateMenu(s_);
}

void ResultLists::Splash() {
    if (!window_) return;
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Once more after the menu that asked for the list has closed, which
    // hands the activation back to the main window.
    QTimer::singleShot(0, window_, [w = window_] {
        if (w && w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
    });
}

void ResultLists::SetMenuItems(const QList<QAction*>& items) {
    MenuItems().clear();
    for (QAction* a : items) MenuItems() << a;
}

void ResultLists::UpdateMenu(Analysis& s) {
    ResultLists* lists = Find(s);
    ResultListWindow* w = lists ? lists->window_.data() : nullptr;
    int kind = lists ? lists->listKind_ : 0;
    if (!w || !w->isVisible()) kind = 0;
    if (kind < 0 || kind > kInterpolations) kind = 0;
    if (lists) lists->listKind_ = static_cast<int>(kind);

    const bool solved = s.problem.solution.error_count >= 0;
    for (qsizetype i = 0; i < qsizetype(std::size(kListItems)); ++i) {
        const ListItem& item = kListItems[i];
        if (QAction* a = i < MenuItems().size() ? MenuItems()[i].data() : nullptr) {
            a->setCheckable(true);
            a->setChecked(item.code == kind);
            a->setEnabled(solved && (item.code != kFrontier || GivesFrontier(s.problem.parameters.problem_type)));
        }
        if (w) w->SetMixed(item.code, item.code == kind);
    }
}

}  // namespace merivo
