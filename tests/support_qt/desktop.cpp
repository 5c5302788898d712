#include "support_qt/desktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QTest>

#include "core/appdir.h"
#include "widgets/qsettings_store.h"
#include "shell/main_window.h"
#include "shell/desktop.h"

#ifndef MERIVO_SOURCE_DIR
#define MERIVO_SOURCE_DIR "."
#endif

namespace merivo::qtest {

struct AnswersInTurn::Impl {
    std::vector<std::function<void(QWidget*)>> answers;
    size_t next = 0;
    QPointer<QWidget> current;  // answered, not yet closed
    QStringList titles, texts;
    QTimer timer;
    QDeadlineTimer deadline;
};

AnswersInTurn::AnswersInTurn(std::vector<std::function<void(QWidget*)>> answers, int deadlineMs)
    : impl_(std::make_shared<Impl>()) {
    impl_->answers = std::move(answers);
    impl_->deadline = QDeadlineTimer(deadlineMs);
    Impl* d = impl_.get();
    QObject::connect(&d->timer, &QTimer::timeout, [d] {
        if (d->next >= d->answers.size() || d->deadline.hasExpired()) {
            d->timer.stop();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (d->current && d->current == w) return;  // answered, not yet finished
        if (!w || !w->isVisible()) return;
        d->titles << w->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(w);
        d->texts << (box ? box->text() : QString());
        d->current = w;
        // A dialog shown again (the shared file dialog) is a new one once this
        // showing has finished.
        if (auto* dlg = qobject_cast<QDialog*>(w))
            QObject::connect(
                dlg, &QDialog::finished, &d->timer,
                [d, dlg] {
                    if (d->current == dlg) d->current = nullptr;
                },
                Qt::SingleShotConnection);
        // Answered from its own turn of the event loop: an answer that opens
        // the next modal (a question of the dialog) must not run inside this
        // timer, which cannot fire again until it returns.
        auto answer = d->answers[d->next++];
        QPointer<QWidget> target = w;
        QTimer::singleShot(0, [answer, target] {
            if (target) answer(target);
        });
    });
    d->timer.start(10);
}

AnswersInTurn::~AnswersInTurn() = default;
bool AnswersInTurn::done() const { return impl_->next >= impl_->answers.size(); }
int AnswersInTurn::answered() const { return static_cast<int>(impl_->next); }
QStringList AnswersInTurn::titles() const { return impl_->titles; }
QStringList AnswersInTurn::texts() const { return impl_->texts; }

Desktop::Desktop(const Regional& regional) {
    PrepareDesktop();
    SetRegional(regional);
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath(QStringLiteral("Tarquel.ini")));
}

Desktop::~Desktop() { delete main_; }

MainWindow* Desktop::main() const { return main_; }

QString Desktop::settingsFile() const { return store_->FileName(); }

MainWindow* Desktop::Start() {
    main_ = new MainWindow;
    main_->Load(store_.get());
    main_->show();
    QApplication::setActiveWindow(main_);
    // Offscreen a window may never report itself active; the tests go on
    // with the window shown either way.
    (void)QTest::qWaitForWindowActive(main_, 2000);
    return main_;
}

bool Desktop::Close() {
    if (!main_) return true;
    if (!main_->close()) return false;
    delete main_;
    main_ = nullptr;
    return true;
}

MainWindow* Desktop::Restart() {
    delete main_;
    main_ = nullptr;
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath(QStringLiteral("Tarquel.ini")));
    return Start();
}

QString Desktop::SampleDocument() {
    const QString doc = dir_.filePath(QStringLiteral("exemple.PIM"));
    if (!QFile::exists(doc)) {
        QFile::copy(QStringLiteral(MERIVO_SOURCE_DIR "/data/exemple.PIM"), doc);
        QFile::copy(QString::fromStdString(AppDataFile("localmaster.db")),
                    dir_.filePath(QStringLiteral("localmaster.db")));
    }
    return doc;
}

}  // namespace merivo::qtest
