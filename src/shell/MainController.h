#pragma once

// The main window's controller: it owns the connection (and through it the session, the
// drive model and the motion guard) and the child-window protocol, and it decides every
// ending of the program. Whatever the way out (the window's close, Off-Line, a signal, the
// desktop session ending, the window freed), the order is one: what the tool runs on the
// drive is stopped and its acknowledgement awaited, the child windows and their workers go,
// then the connection. The main window shows; this decides.

#include <QObject>
#include <QThread>

#include <functional>

#include "link/MotionGuard.h"
#include "shell/ChildWindow.h"
#include "shell/DriveConnection.h"

class QWidget;

namespace velmora {

class MessageService;

class MainController : public QObject, public PollerHost {
    Q_OBJECT
public:
    MainController(MessageService &messages, QWidget &window, ConnectionView &view, MonitorView &monitorView);
    ~MainController() override;

    DriveConnection &connection() { return connection_; }
    const DriveConnection &connection() const { return connection_; }
    DriveSession &session() { return connection_.session(); }
    ChildWindowProtocol &children() { return children_; }

    // PollerHost: the one status poller.
    void stopPoller() override;
    void startPoller() override;

    // The window is asked to close.
    enum class Quit {
        Now,   // nothing runs any more (stopped, or nothing ran): the window may go
        Later, // a handler waits in an exchange or a box is up: asked again shortly
        No,    // the user keeps the program, and what it runs, going
    };
    Quit prepareQuit();
    // Off-Line: a pattern left running or inputs left forced are the user's choice to stop.
    void goOffLine();
    // SIGTERM, SIGINT or SIGHUP: stops what runs without asking, then ends the event loop
    // with 128 + the signal's number.
    void endBySignal(int signalNumber);
    int endingBySignal() const { return endingBySignal_; }
    // How the program ends after a signal (QCoreApplication::exit); tests keep their loop.
    void setExitAction(std::function<void(int)> action) { exitAction_ = std::move(action); }
    // The desktop session ends: what runs is stopped now; the session manager ends the program.
    void endMotionNow();
    // The last step of every ending: motion stopped (once), windows freed, connection closed.
    void shutdown();

private:
    // Asks the question about what runs (%1: its names); Yes stops it and says what came of
    // it. False on No.
    bool askAndStop(const char *question);
    // The guard stops what runs (once); from then on windows send and ask nothing.
    MotionGuard::Report endMotion();
    // Top-level windows of the main one, deleted, not closed: nothing they would send or ask
    // fits an ending.
    void closeChildWindows();

    MessageService &messages_;
    QWidget &window_;
    DriveConnection connection_;
    ChildWindowProtocol children_;
    int endingBySignal_ = 0;
    std::function<void(int)> exitAction_;
};

} // namespace velmora
