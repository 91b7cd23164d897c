/*
 * Builds request frames in a RequestState of their own and passes them, with the session's station
 * number, to DriveSession::exchange(). Command, write-one and input-control exchanges clear
 * reply.writeAck before they send; a read or write-several exchange leaves it as it is.
 * StartProgrammedJog() registers the pattern with the motion guard on the user-interface thread
 * before it sends. A start that gets no good reply is followed by Auto-JOG OFF, and the guard's
 * registration is released only when nothing can be running.
 */
#include "link/Transactions.h"
#include "link/MotionGuard.h"

#include <QEventLoop>
#include <QTimer>

namespace velmora {

namespace {

// The frame builder works on a request state of its own: no shared request is ever
// touched by two exchanges.
QByteArray built(RequestState &req, uint8_t type)
{
    // The buffer is copied into the QByteArray up to the length that MAKE_REQUEST_ARRAY returns.
    const int32_t length = MAKE_REQUEST_ARRAY(req, type);
    // Reads always go out as their 8 bytes; everything else as built.
    return QByteArray(reinterpret_cast<const char *>(req.requestBuffer.data()), length);
}

// Data bytes of the function-80 replies: the present alarm is one value, the history ten.
int commandReplyBytes(Command command)
{
    // Commands other than the two alarm reads pass -1 to exchange().
    switch (command) {
    case Command::PresentAlarmRead: return 4;
    case Command::AlarmHistoryRead: return 40;
    default: return -1;
    }
}

} // namespace

QByteArray ReadFrame(uint8_t station, uint16_t start, uint16_t count)
{
    RequestState req;
    req.stationNumber = station;
    req.functionCode = 3;
    req.startRegister = start;
    req.readCount = count;
    return built(req, FrameRead);
}

QByteArray WriteOneFrame(uint8_t station, uint16_t address, WriteWord word)
{
    RequestState req;
    req.stationNumber = station;
    req.functionCode = 6;
    req.startRegister = address;
    req.writeCount = 1;
    req.writeWords[1] = word;
    return built(req, FrameWriteOne);
}

QByteArray WriteSeveralFrame(uint8_t station, uint16_t start, const std::vector<WriteWord> &words)
{
    RequestState req;
    req.stationNumber = station;
    req.functionCode = 16;
    req.startRegister = start;
    // At most 100 words are copied here; the frame builder clamps the count again, to 47. Example:
    // 60 words give writeCount 60, and the frame carries 47 of them.
    req.writeCount = static_cast<uint16_t>(std::min<size_t>(words.size(), kWriteWordCount));
    for (size_t i = 0; i < req.writeCount; ++i)
        req.writeWords[i + 1] = words[i];
    return built(req, FrameWriteSeveral);
}

QByteArray InputControlFrame(uint8_t station, uint16_t controlWord)
{
    RequestState req;
    req.stationNumber = station;
    req.inputControlWord = controlWord;
    return built(req, FrameInputControl);
}

ExchangeResult ReadRegisters(DriveSession &s, uint16_t start, uint16_t count)
{
    return s.exchange(ReadFrame(s.req.stationNumber, start, count));
}

ExchangeResult CommandExchange(DriveSession &s, Command command)
{
    s.reply.writeAck = 0;
    const CommandFrame frame = BuildCommandFrame(command, s.req.stationNumber);
    return s.exchange(QByteArray(reinterpret_cast<const char *>(frame.data()), kCommandFrameLength),
                      commandReplyBytes(command));
}

ExchangeResult WriteRegister(DriveSession &s, uint16_t address, WriteWord word)
{
    s.reply.writeAck = 0;
    return s.exchange(WriteOneFrame(s.req.stationNumber, address, word));
}

ExchangeResult WriteRegisters(DriveSession &s, uint16_t start, const std::vector<WriteWord> &words)
{
    return s.exchange(WriteSeveralFrame(s.req.stationNumber, start, words));
}

ExchangeResult WriteInputControl(DriveSession &s, uint16_t controlWord)
{
    s.reply.writeAck = 0;
    return s.exchange(InputControlFrame(s.req.stationNumber, controlWord));
}

PatternStart StartProgrammedJog(DriveSession &s, Command mode, bool fromTuning, ExchangeResult *refusal)
{
    // Registered before it goes: a start whose reply is lost may still run.
    MotionGuard &guard = s.guard();
    // The guard is changed only through runOnUi. ProgrammedJogMode1 registers mode 1, and any
    // other command registers mode 2.
    s.runOnUi([&] { guard.patternStartSent(mode == Command::ProgrammedJogMode1 ? 1 : 2, fromTuning); });
    const auto stopped = [&] { s.runOnUi([&] { guard.patternStopped(); }); };
    const ExchangeResult start = CommandExchange(s, mode);
    if (start.good())
        return PatternStart::Started;
    // A refusal means nothing runs: the result is handed back if the caller asked for it, and the
    // registration is released.
    if (start.outcome == ReplyOutcome::Rejected) {
        if (refusal)
            *refusal = start;
        stopped();
        return PatternStart::Refused;
    }
    // With the link down, the registration is left in place; it is not released here.
    if (start.outcome == ReplyOutcome::LinkDown)
        return PatternStart::LinkDown;
    // Any other failed start, such as one that got no reply, may still have been taken, so
    // Auto-JOG OFF is sent at once.
    const ExchangeResult off = CommandExchange(s, Command::ProgrammedJogOff);
    if (off.good()) {
        stopped();
        return PatternStart::StoppedAgain;
    }
    // In MayRun and LinkDown the pattern stays registered, so the guard still counts it as
    // running.
    return off.outcome == ReplyOutcome::LinkDown ? PatternStart::LinkDown : PatternStart::MayRun;
}

ExchangeResult StopProgrammedJog(DriveSession &s)
{
    const ExchangeResult off = CommandExchange(s, Command::ProgrammedJogOff);
    // Only an acknowledged Auto-JOG OFF releases the registration; a failed one leaves the pattern
    // registered.
    if (off.good())
        s.runOnUi([&s] { s.guard().patternStopped(); });
    return off;
}

void PauseKeepingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Runs until the single-shot timer quits the loop after ms milliseconds; clicks and key
    // presses are not handled meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace velmora
