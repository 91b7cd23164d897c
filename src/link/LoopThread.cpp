/*
 * Runs round() over and over on its own thread until it is asked to stop or a round returns false,
 * and records how the loop ended in end_ (Stopped, Ended or Failed). An exception from a round
 * ends the loop, and its text is kept in failure_. stopAndWait() is the caller's side: it sets the
 * flag and then blocks until the thread has finished.
 */
#include "link/LoopThread.h"

#include <QEventLoop>

#include <exception>

#include "link/LinkLog.h"

namespace velmora {

void LoopThread::stopAndWait()
{
    stop_ = true;
    // The interruption is requested even when the thread is not running, so the flag and the
    // request are always both set.
    requestInterruption(); // a round waiting for the link gives up
    if (!isRunning())
        return;
    // The nested loop keeps timers and queued events (but no user input) running while the thread
    // finishes; wait() then joins the thread.
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    if (isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    wait();
}

QString LoopThread::failure() const
{
    // failure_ is written on the worker thread, so it is read only once that thread has finished.
    return isFinished() ? failure_ : QString();
}

void LoopThread::run()
{
    try {
        while (!stop_) {
            // A round that returns false ends the loop as Ended, which is kept apart from a
            // requested stop (Stopped).
            if (!round()) {
                end_ = End::Ended;
                return;
            }
            ++rounds_;
        }
        end_ = End::Stopped;
    } catch (const std::exception &e) {
        failure_ = QString::fromLocal8Bit(e.what());
        qCCritical(lcWorker) << metaObject()->className() << "ended by a fault:" << failure_;
        end_ = End::Failed;
    } catch (...) {
        failure_ = QStringLiteral("unknown exception");
        qCCritical(lcWorker) << metaObject()->className() << "ended by a fault of unknown kind";
        end_ = End::Failed;
    }
}

} // namespace velmora
