#pragma once

// The one guard over everything the tool sets moving or forces on the drive. Whatever starts
// a jog run, a programmed pattern (also auto tuning's) or forces an input tells the guard,
// and tells it again when the drive has acknowledged the stop. Every ending path asks the
// guard to stop what is still registered: a motion window closing, the main window closing,
// a signal or the desktop session ending, the link going down. The guard sends the stops
// within a bound, waits for each acknowledgement and says in one report what it stopped and
// what it could not confirm.
//
// While something runs and no exchange is in flight, the guard also watches the present
// alarm: an alarm stops the drive's motion, and the windows must not go on showing it.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "link/DriveModel.h"

namespace velmora {

class DriveSession;

class MotionGuard : public QObject {
    Q_OBJECT
public:
    // How often the present alarm is read while a motion runs and the link is idle.
    static constexpr int kAlarmWatchMs = 500;

    explicit MotionGuard(DriveSession &session);

    // ---- registration (user-interface thread) ----
    void jogModeSent(bool on);      // JOG ON on its way, or JOG OFF acknowledged (off)
    void jogRunSent(int direction); // a run frame is on its way (+1 CW, -1 CCW)
    void jogStopped();              // a stop (or JOG OFF) was acknowledged
    void patternStartSent(int mode, bool fromTuning); // a start is on its way
    void patternStopped();          // Auto-JOG OFF acknowledged, or the drive stopped it
    // An input-control word went out; unconfirmed, the inputs may be forced still.
    void inputsWritten(uint16_t word, bool confirmed);

    const MotionState &state() const;
    bool active() const { return state().any(); }
    // "jog CW, programmed jog mode 1, forced inputs", for questions and reports.
    QString activeSummary() const;

    // ---- ending ----
    struct Report {
        QStringList stopped;     // acknowledged by the drive
        QStringList unconfirmed; // sent without an acknowledgement, or not sent (link down)
        bool empty() const { return stopped.isEmpty() && unconfirmed.isEmpty(); }
        // One message for the user; empty when nothing was running.
        QString text() const;
    };
    // Sends the stops of everything registered, within the bound, and waits for their
    // acknowledgements. Must not be called while an exchange is in flight.
    Report stopAll();
    // The link is gone: nothing can be stopped from here; what ran is reported unconfirmed and
    // the registrations are dropped (a new connection starts from nothing).
    Report abandon();

    // The drive reports an alarm (a poll, the watch, a refusal): it has stopped its motion
    // and left jog mode, so nothing of it is the guard's to stop any more.
    void alarmSeen(int number);

    // The program is ending: the guard has stopped what it could; windows closing now send
    // nothing more and ask nothing.
    void setEnding(bool ending) { ending_ = ending; }
    bool ending() const { return ending_; }

    // The alarm watch (tests shorten it).
    void setAlarmWatchMs(int ms);

signals:
    // The drive reported an alarm while a motion ran: it has stopped the motion by itself.
    void stoppedByAlarm(int alarmNumber);

private:
    void update(const std::function<void(MotionState &)> &change);
    void watchAlarm();

    DriveSession &s_;
    QTimer watch_;
    bool stopping_ = false;
    bool ending_ = false;
};

} // namespace velmora
