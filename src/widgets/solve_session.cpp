/*
 * Marks one document as solving and keeps the application responsive meanwhile. The solve calls
 * ProcessEvents at its pauses; each runs the event loop once with Gate as application filter,
 * which clones user input into held_ and turns Esc into a cancel request that the solve reads
 * through CancelRequested. g_current makes a second session inactive while the first lives. The
 * destructor clears it, announces the end and posts the held input to its receivers.
 */
#include "widgets/solve_session.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace merivo {

namespace {

SolveSession* g_current = nullptr;
QPointer<QWidget> g_cancelButton;

// What the window system's "user input" is: held back during a solve.
bool IsInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::NativeGesture: return true;
        default: return false;
    }
}

// A mouse event can reach the filter for the window object before any widget; the widget is then
// looked up by screen position, or the button's clicks would be held back. Children of the button
// count as the button.
bool OnCancelButton(QObject* receiver, QMouseEvent* m) {
    QWidget* button = g_cancelButton;
    if (!button || !button->isVisible()) return false;
    QWidget* w = qobject_cast<QWidget*>(receiver);
    if (!w) w = QApplication::widgetAt(m->globalPosition().toPoint());  // a window: the widget under the mouse
    return w && (w == button || button->isAncestorOf(w));
}

}  // namespace

// Installed on the application for the length of each pause.
class SolveSession::Gate : public QObject {
public:
    explicit Gate(SolveSession& s) : session_(s) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        // Spontaneous events come from the window system; those the program sends or posts itself,
        // such as timers' consequences, pass.
        if (!e->spontaneous() || !IsInput(e->type())) return false;
        // A dialog opened at a pause runs a loop of its own: its input is its own.
        if (QApplication::activeModalWidget()) return false;
        switch (e->type()) {
            case QEvent::ShortcutOverride:
                // Accepted, so that no shortcut runs; the key itself waits.
                e->accept();
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                    if (e->type() == QEvent::KeyPress) session_.RequestCancel();
                    return true;
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(e);
                const bool on = OnCancelButton(o, m);
                // A press on the button opens the gate until the release, so a drag off it and the
                // release outside still reach it and it does not stay down.
                if (e->type() == QEvent::MouseButtonPress && on) cancelPressed_ = true;
                if (on || cancelPressed_) {
                    if (e->type() == QEvent::MouseButtonRelease) cancelPressed_ = false;
                    return false;
                }
                if (e->type() == QEvent::MouseMove) return true;  // only where the mouse ends up matters
                break;
            }
            default: break;
        }
        // Cloned because the event belongs to its sender and is gone after dispatch.
        held_.push_back({o, std::unique_ptr<QEvent>(e->clone())});
        return true;
    }

    // The input held back, in its order, for its receivers still there.
    void Deliver() {
        // postEvent takes ownership, hence release; an event whose receiver has gone is freed with
        // its Held.
        std::vector<Held> held = std::move(held_);
        for (Held& h : held)
            if (h.to) QCoreApplication::postEvent(h.to, h.event.release());
    }

    // How many ProcessEvents calls are on the stack: the filter goes in at 0 to 1 and out at 1 to
    // 0, and CancelRequested answers yes at 0 alone.
    int depth = 0;

private:
    struct Held {
        QPointer<QObject> to;
        std::unique_ptr<QEvent> event;
    };
    SolveSession& session_;
    std::vector<Held> held_;
    bool cancelPressed_ = false;
};

SolveSession::SolveSession(QWidget* document) : document_(document) {
    // A refused session has no gate_, so ProcessEvents needs one that is Active.
    if (g_current) return;
    active_ = true;
    g_current = this;
    gate_ = std::make_unique<Gate>(*this);
    emit SolveNotifier::instance()->started(document);
}

SolveSession::~SolveSession() {
    if (!active_) return;
    // Cleared before the signal, so listeners that ask Solving already get false.
    g_current = nullptr;
    emit SolveNotifier::instance()->ended(document_);
    gate_->Deliver();
}

SolveSession* SolveSession::Current() { return g_current; }

bool SolveSession::Solving(const QWidget* document) {
    return g_current && (!document || g_current->document_ == document);
}

void SolveSession::RequestCancel() { cancel_ = true; }

bool SolveSession::CancelRequested() const { return cancel_ && gate_->depth == 0; }

void SolveSession::ProcessEvents() {
    constexpr qint64 kFrameMs = 15;
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kFrameMs) return;
    if (gate_->depth++ == 0) qApp->installEventFilter(gate_.get());
    // A destructor, so the depth and the filter are restored also when an event handler throws.
    struct Out {
        Gate& g;
        ~Out() {
            if (--g.depth == 0) qApp->removeEventFilter(&g);
        }
    } out{*gate_};
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Started after the events have run, so the 15 ms count from their end.
    sinceEvents_.start();
}

void SolveSession::SetCancelButton(QWidget* button) { g_cancelButton = button; }

SolveNotifier* SolveNotifier::instance() {
    static SolveNotifier* n = new SolveNotifier;
    return n;
}

}  // namespace merivo
