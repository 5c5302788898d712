#pragma once
// The desktop's solves. Each runs on a thread of its own, one after another
// in the order they were asked (a second document's Executar waits until the
// first has ended), while the window's thread goes on with its events. The
// solve reaches the windows only through the host, whose calls from its
// thread are queued to the window's thread.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

class QThread;

namespace merivo {

// The questions before a window goes away while a solve runs.
inline constexpr const char* kAskStopSolveAndClose =
    "El document s'està resolent. Desitges aturar la resolució i tancar-lo?";
inline constexpr const char* kAskStopSolveAndExit = "Hi ha una resolució en curs. Desitges aturar-la i sortir?";

class SolveQueue : public QObject {
    Q_OBJECT
public:
    static SolveQueue* instance();

    // work runs on the solve's thread (it reports its own failures: one that
    // escapes ends the program), then done on the window's thread;
    // done(false) when the solve was stopped before it started. owner is the
    // document the solve is for.
    void Enqueue(QObject* owner, std::function<void()> work, std::function<void(bool ran)> done);
    // Whether owner (with null, any document) has a solve asked and not ended.
    bool Pending(const QObject* owner = nullptr) const;
    // The document whose solve runs now, or null.
    QObject* Running() const;
    // owner's solve (with null, every one) stops at its next pause; one still
    // waiting never starts.
    void Cancel(const QObject* owner = nullptr);
    // Runs the window's events until owner's solve (with null, every one) has ended.
    void Wait(const QObject* owner = nullptr);

    // On a solve's thread, whether its stop was asked; false elsewhere.
    static bool CancelRequestedHere();
    // Whether the caller runs on a solve's thread.
    static bool OnSolveThread();

    // f runs on the window's thread, after what was posted before it; from
    // any thread. What f holds is handed over under a lock of the standard
    // library's, which a thread checker sees (Qt's own event queue it cannot).
    void Post(std::function<void()> f);

signals:
    void queued(QObject* owner);
    void started(QObject* owner);
    void ended(QObject* owner);
    // The running solve's phase and steps (total 0: it cannot count them).
    void progress(const QString& phase, int done, int total);

private:
    struct Job;
    void StartNext();
    void Finished();
    Q_INVOKABLE void RunPosted();

    std::mutex postedLock_;
    std::deque<std::function<void()>> posted_;

    std::deque<std::shared_ptr<Job>> waiting_;
    std::shared_ptr<Job> running_;
    QThread* thread_ = nullptr;
};

}  // namespace merivo
