/*
 * Runs jobs one at a time: Enqueue puts a job at the back of waiting_, and StartNext moves the
 * front one to running_ and gives it a new QThread. When the work returns, that thread posts
 * Finished to the queue's own thread, which joins it, reports the outcome and starts the next job.
 * The job lists have no lock and belong to the queue's thread; what the solve's thread shares is
 * posted_, under postedLock_, and the job's atomic cancel flag.
 */
#include "widgets/solve_queue.h"

#include <atomic>
#include <utility>

#include <QEventLoop>
#include <QThread>

namespace merivo {

struct SolveQueue::Job {
    QObject* owner = nullptr;
    std::function<void()> work;
    std::function<void(bool)> done;
    std::atomic<bool> cancel{false};
};

namespace {
thread_local const std::atomic<bool>* t_cancel = nullptr;
}

SolveQueue* SolveQueue::instance() {
    static SolveQueue* q = new SolveQueue;
    return q;
}

void SolveQueue::Enqueue(QObject* owner, std::function<void()> work, std::function<void(bool)> done) {
    auto job = std::make_shared<Job>();
    job->owner = owner;
    job->work = std::move(work);
    job->done = std::move(done);
    waiting_.push_back(std::move(job));
    emit queued(owner);
    StartNext();
}

bool SolveQueue::Pending(const QObject* owner) const {
    if (running_ && (!owner || running_->owner == owner)) return true;
    for (const auto& j : waiting_)
        if (!owner || j->owner == owner) return true;
    return false;
}

QObject* SolveQueue::Running() const { return running_ ? running_->owner : nullptr; }

void SolveQueue::Cancel(const QObject* owner) {
    if (running_ && (!owner || running_->owner == owner)) running_->cancel = true;
    // Split before anything is called back, so that a done or ended handler asking Pending finds
    // the dropped jobs gone.
    std::deque<std::shared_ptr<Job>> kept, dropped;
    for (auto& j : waiting_) ((!owner || j->owner == owner) ? dropped : kept).push_back(std::move(j));
    waiting_ = std::move(kept);
    for (auto& j : dropped) {
        j->done(false);
        emit ended(j->owner);
    }
}

void SolveQueue::Wait(const QObject* owner) {
    if (!Pending(owner)) return;
    QEventLoop loop;
    const auto c = connect(this, &SolveQueue::ended, &loop, [&] {
        if (!Pending(owner)) loop.quit();
    });
    loop.exec();
    disconnect(c);
}

bool SolveQueue::CancelRequestedHere() { return t_cancel && t_cancel->load(); }

bool SolveQueue::OnSolveThread() { return t_cancel != nullptr; }

void SolveQueue::StartNext() {
    if (running_ || waiting_.empty()) return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    emit started(running_->owner);
    Job* job = running_.get();
    // The raw pointer holds because running_ keeps the job until Finished, which is posted after
    // the work has returned.
    thread_ = QThread::create([this, job] {
        t_cancel = &job->cancel;
        job->work();
        t_cancel = nullptr;
        Post([this] { Finished(); });
    });
    thread_->setObjectName(QStringLiteral("solve"));
    thread_->start();
}

void SolveQueue::Post(std::function<void()> f) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(postedLock_);
        // RunPosted drains the list, so a post that finds it non-empty is covered by the wake
        // before it.
        wake = posted_.empty();
        posted_.push_back(std::move(f));
    }
    if (wake) QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void SolveQueue::RunPosted() {
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> lock(postedLock_);
            if (posted_.empty()) return;
            f = std::move(posted_.front());
            posted_.pop_front();
        }
        // Called without the lock, so f may itself call Post.
        f();
    }
}

void SolveQueue::Finished() {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // Emptied before done and ended, whose listeners ask Pending; Wait would not quit otherwise.
    std::shared_ptr<Job> job = std::move(running_);
    job->done(true);
    emit ended(job->owner);
    StartNext();
}

}  // namespace merivo
