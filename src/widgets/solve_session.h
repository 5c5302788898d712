#pragma once
// The desktop's running solve, one at a time. While it runs, window events
// keep running at its pauses (repaints, timers, requests that come by the
// accessibility bus), and user input waits for its end, except Esc and the
// status bar's Cancel button, which ask the solve to stop at its next pause.
// Commands that would close, rebind, reload or edit the solving document look
// here first.
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

namespace merivo {

class SolveSession {
public:
    // The solve of document starts; refused (Active() stays false for this
    // object) while another solve runs.
    explicit SolveSession(QWidget* document);
    // The solve has ended: the held-back input is delivered in its order.
    ~SolveSession();
    SolveSession(const SolveSession&) = delete;
    SolveSession& operator=(const SolveSession&) = delete;

    bool Active() const { return active_; }

    // The running solve, or null.
    static SolveSession* Current();
    // Whether document (or, with null, any document) is solving.
    static bool Solving(const QWidget* document = nullptr);

    void RequestCancel();
    // Asked, and seen from the solve itself: work that a pause runs (a command
    // that arrived meanwhile) is not the solve and is not stopped.
    bool CancelRequested() const;

    // The pending events of a pause, with the input held back as above. The
    // first pause runs them; later ones only once a frame's time has passed
    // (a frontier pauses at each of its points, and the window need not
    // repaint more often than the screen shows it).
    void ProcessEvents();

    // Clicks on this widget reach it during a solve (the Cancel button).
    static void SetCancelButton(QWidget* button);

private:
    class Gate;
    QPointer<QWidget> document_;
    bool active_ = false;
    bool cancel_ = false;
    std::unique_ptr<Gate> gate_;
    QElapsedTimer sinceEvents_;
};

// Tells the windows when a solve starts and ends, so that they disable and
// enable the commands it concerns.
class SolveNotifier : public QObject {
    Q_OBJECT
public:
    static SolveNotifier* instance();
signals:
    void started(QWidget* document);
    void ended(QWidget* document);
};

}  // namespace merivo
