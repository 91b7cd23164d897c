/*
 * Tracks what the tool has set moving or forced on the drive, as the MotionState held in the
 * session's model. Every registration call edits that state through update(), which also starts or
 * stops the alarm watch timer. stopAll() sends the matching stop frames within one deadline and
 * writes back only the parts the drive acknowledged. abandon() drops everything unconfirmed when
 * the link is down. Alarm changes reported by the model arrive in alarmSeen(), which clears jog
 * and pattern state.
 */
#include "link/MotionGuard.h"

#include "link/DriveSession.h"
#include "link/LinkLog.h"
#include "link/Transactions.h"

#include <cmath>

namespace velmora {

namespace {

// The link has been idle this long before the alarm watch reads: it never comes between the
// exchanges of a window or worker that holds the link.
constexpr int kWatchIdleMs = 300;

QString jogName(int direction) { return direction > 0 ? QStringLiteral("jog CW") : QStringLiteral("jog CCW"); }
QString patternName(const MotionState &m)
{
    return m.tuningPattern ? QStringLiteral("auto tuning pattern (mode %1)").arg(m.patternMode)
                           : QStringLiteral("programmed jog (mode %1)").arg(m.patternMode);
}
QString forcedName() { return QStringLiteral("inputs forced from the PC"); }

} // namespace

MotionGuard::MotionGuard(DriveSession &session) : QObject(&session), s_(session)
{
    watch_.setInterval(kAlarmWatchMs);
    connect(&watch_, &QTimer::timeout, this, &MotionGuard::watchAlarm);
    connect(&s_.model, &DriveModel::alarmChanged, this, &MotionGuard::alarmSeen);
}

const MotionState &MotionGuard::state() const
{
    return s_.model.motion();
}

void MotionGuard::update(const std::function<void(MotionState &)> &change)
{
    // Works on a copy: the change is applied to it and the whole state is written back in one
    // step, so the model sees a single update.
    MotionState m = s_.model.motion();
    change(m);
    s_.model.setMotion(m);
    // The isActive() check keeps a timer that is already running from restarting its interval on
    // every update; when no motion is left, the watch stops.
    if (m.anyMotion() && !watch_.isActive())
        watch_.start();
    else if (!m.anyMotion())
        watch_.stop();
}

void MotionGuard::jogModeSent(bool on)
{
    update([on](MotionState &m) {
        m.jogMode = on;
        if (!on)
            m.jogDirection = 0; // jog mode off stops a run as well
    });
}

void MotionGuard::jogRunSent(int direction)
{
    update([direction](MotionState &m) { m.jogDirection = direction; });
}

void MotionGuard::jogStopped()
{
    update([](MotionState &m) { m.jogDirection = 0; });
}

void MotionGuard::patternStartSent(int mode, bool fromTuning)
{
    update([mode, fromTuning](MotionState &m) {
        m.patternMode = mode;
        m.tuningPattern = fromTuning;
    });
}

void MotionGuard::patternStopped()
{
    update([](MotionState &m) {
        m.patternMode = 0;
        m.tuningPattern = false;
    });
}

void MotionGuard::inputsWritten(uint16_t word, bool confirmed)
{
    update([word, confirmed](MotionState &m) {
        m.forcedInputs = word;
        m.forcedUnknown = !confirmed;
    });
}

QString MotionGuard::activeSummary() const
{
    const MotionState &m = state();
    QStringList parts;
    if (m.jogDirection != 0)
        parts << jogName(m.jogDirection);
    if (m.patternMode != 0)
        parts << patternName(m);
    if (m.inputsForced())
        parts << forcedName();
    return parts.join(QStringLiteral(", "));
}

QString MotionGuard::Report::text() const
{
    if (empty())
        return {};
    QString text;
    if (!stopped.isEmpty())
        text += QStringLiteral("Stopped: %1.").arg(stopped.join(QStringLiteral(", ")));
    if (!unconfirmed.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("Not confirmed by the drive: %1. Check the machine.").arg(unconfirmed.join(QStringLiteral(", ")));
    }
    return text;
}

MotionGuard::Report MotionGuard::stopAll()
{
    Report report;
    // A stopAll() entered while another is still sending its stops returns an empty report.
    if (stopping_)
        return report;
    const MotionState m = state();
    if (!m.any())
        return report;
    // With the link down no stop can be sent, so every registration is reported unconfirmed and
    // dropped.
    if (s_.isLinkDown())
        return abandon();
    stopping_ = true;
    // The watch stays stopped during the stops and is restarted afterwards only if some motion is
    // still registered.
    watch_.stop();
    // Every stop gets its own wait; the whole stays within a bound even on a silent line, so
    // a program asked to end by the system does end.
    const qint64 deadline = LinkClockMs() + 4 * qint64(s_.responseWaitMs) + 500;
    // Worked example: with responseWaitMs at 1000, the deadline is 4500 ms from now. That covers
    // up to four waits (two jog stops, Auto-JOG OFF and the input write) plus 500 ms. A step
    // reached after the deadline is not sent and counts as unconfirmed.
    auto inTime = [deadline] { return LinkClockMs() < deadline; };
    MotionState after = m;

    if (m.jogDirection != 0) {
        // The two stop frames of a released direction button; either acknowledgement will do.
        bool ok = false;
        // The exchange comes first in the expression, so both stop frames go out whenever time
        // allows, even after the first one was acknowledged; ok stays true once either is
        // acknowledged.
        for (int i = 0; i < 2 && inTime(); ++i)
            ok = CommandExchange(s_, Command::JogStop).good() || ok;
        (ok ? report.stopped : report.unconfirmed) << jogName(m.jogDirection);
        if (ok)
            after.jogDirection = 0;
    }
    if (m.patternMode != 0) {
        const bool ok = inTime() && CommandExchange(s_, Command::ProgrammedJogOff).good();
        (ok ? report.stopped : report.unconfirmed) << patternName(m);
        if (ok) {
            after.patternMode = 0;
            after.tuningPattern = false;
        }
    }
    if (m.inputsForced()) {
        const bool ok = inTime() && WriteInputControl(s_, kAllInputsOff).good();
        (ok ? report.stopped : report.unconfirmed) << forcedName();
        if (ok) {
            after.forcedInputs = kAllInputsOff;
            after.forcedUnknown = false;
        }
    }
    stopping_ = false;
    // after clears only what was acknowledged. Anything unconfirmed stays registered, so a later
    // stopAll() sends its stop again. jogMode is never cleared here.
    s_.model.setMotion(after);
    if (after.anyMotion())
        watch_.start();
    qCInfo(lcLink).noquote() << "motion guard:" << report.text();
    return report;
}

MotionGuard::Report MotionGuard::abandon()
{
    Report report;
    const MotionState m = state();
    if (m.jogDirection != 0)
        report.unconfirmed << jogName(m.jogDirection);
    if (m.patternMode != 0)
        report.unconfirmed << patternName(m);
    if (m.inputsForced())
        report.unconfirmed << forcedName();
    watch_.stop();
    // Writing a default MotionState also clears jogMode, so a new connection starts with nothing
    // registered.
    s_.model.setMotion({});
    return report;
}

void MotionGuard::setAlarmWatchMs(int ms)
{
    watch_.setInterval(ms);
}

void MotionGuard::watchAlarm()
{
    // The alarm read is skipped during a stopAll(), with the link down, while another exchange is
    // in flight, when nothing moves, or when the last exchange ended less than 300 ms ago.
    if (stopping_ || s_.isLinkDown() || s_.exchangeInFlight() || !state().anyMotion()
        || LinkClockMs() - s_.lastExchangeEndMs() < kWatchIdleMs)
        return;
    const ExchangeResult r = CommandExchange(s_, Command::PresentAlarmRead);
    // The reply's first value is the alarm number, rounded to the nearest whole number.
    if (r.good())
        s_.model.setPresentAlarm(int(std::lround(r.value(1))));
}

void MotionGuard::alarmSeen(int number)
{
    const bool ran = state().anyMotion();
    // A number of zero or below means no alarm. It is also ignored when nothing runs and jog mode
    // is off. Example: alarm 5 with only jog mode on clears jogMode but emits nothing, because ran
    // is false.
    if (number <= 0 || (!ran && !state().jogMode))
        return;
    // The drive stops its motion on an alarm; a pattern or run it stopped is not ours to stop.
    update([](MotionState &m) {
        // Forced inputs are left registered; only jog and pattern state are cleared.
        m.jogDirection = 0;
        m.jogMode = false;
        m.patternMode = 0;
        m.tuningPattern = false;
    });
    if (ran)
        emit stoppedByAlarm(number);
}

} // namespace velmora
