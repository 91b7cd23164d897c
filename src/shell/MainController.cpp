#include "shell/MainController.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "link/MessageService.h"
#include "link/Texts.h"
#include "monitor/StatusPoller.h"

namespace velmora {

MainController::MainController(MessageService &messages, QWidget &window, ConnectionView &view,
                               MonitorView &monitorView)
    : messages_(messages),
      window_(window),
      connection_(messages, view, monitorView),
      children_(&window, *this),
      exitAction_([](int code) { QCoreApplication::exit(code); })
{
    connect(&session().guard(), &MotionGuard::stoppedByAlarm, this, [this](int alarm) {
        connection_.showLinkFault(QString::fromLatin1(texts::StoppedByAlarm).arg(AlarmLabel(alarm)));
    });
}

MainController::~MainController()
{
    shutdown();
}

void MainController::stopPoller()
{
    connection_.stopPoller();
}

void MainController::startPoller()
{
    connection_.startPollerAt(QThread::TimeCriticalPriority);
}

MainController::Quit MainController::prepareQuit()
{
    // The windows must outlive their handlers: a close that arrives while one waits in an
    // exchange or a box is up is carried out once they are done.
    if (session().exchangeInFlightHere() || messages_.openBoxes() > 0)
        return Quit::Later;
    // What runs on the drive is never left behind unasked: Yes stops it, No keeps it running.
    MotionGuard &guard = session().guard();
    if (guard.active() && !guard.ending() && !askAndStop(texts::StopBeforeQuit))
        return Quit::No;
    guard.setEnding(true);
    closeChildWindows();
    return Quit::Now;
}

void MainController::goOffLine()
{
    if (session().guard().active() && !session().isLinkDown())
        askAndStop(texts::StopBeforeOffLine);
    connection_.goOffLine();
}

bool MainController::askAndStop(const char *question)
{
    MotionGuard &guard = session().guard();
    if (!messages_.askYesNo(QString::fromLatin1(question).arg(guard.activeSummary())))
        return false;
    stopPoller();
    const MotionGuard::Report report = guard.stopAll();
    if (!report.empty())
        messages_.show(report.text());
    return true;
}

void MainController::endBySignal(int signalNumber)
{
    // From the event loop, never inside an exchange: the one in flight ends first.
    if (session().exchangeInFlightHere() || session().inWorkerStep()) {
        QTimer::singleShot(5, this, [this, signalNumber] { endBySignal(signalNumber); });
        return;
    }
    if (endingBySignal_ != 0)
        return; // the first signal is being handled
    endingBySignal_ = signalNumber;
    stopPoller();
    const MotionGuard::Report report = endMotion();
    if (!report.empty())
        std::fprintf(stderr, "velmora: %s\n", qPrintable(report.text()));
    exitAction_(128 + signalNumber);
}

void MainController::endMotionNow()
{
    if (session().exchangeInFlightHere() || session().inWorkerStep())
        return; // the signal the session manager sends next does it
    stopPoller();
    endMotion();
}

void MainController::shutdown()
{
    if (session().guard().active() && !session().guard().ending())
        stopPoller();
    endMotion();
    closeChildWindows();
    connection_.shutdown();
}

MotionGuard::Report MainController::endMotion()
{
    MotionGuard &guard = session().guard();
    MotionGuard::Report report;
    if (guard.active() && !guard.ending() && !session().exchangeInFlightHere())
        report = guard.stopAll();
    guard.setEnding(true);
    return report;
}

void MainController::closeChildWindows()
{
    const QList<QWidget *> windows = window_.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : windows) {
        if (w->isWindow())
            delete w;
    }
}

} // namespace velmora
