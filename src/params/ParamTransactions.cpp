/*
 * Carries out the parameter transactions that several windows share: reading one register back
 * into a display, checking whether the servo is on, and writing a value. ValueWrite calls the
 * others in a fixed order. It first runs the guard through CheckServoOffForWrite and
 * TThread_CHK_SOVOEN, then encodes the value and sends it through WriteOneExchange.
 * TThread_Read_Again then reads the register, so the display and the drive model show what the
 * drive now holds. The exchanges run on the caller's thread, and every change to the model or a
 * display goes through the session's runOnUi. The servo state lives in the session's link fields
 * (servoOnFlag, ServoOnState, InFunc, inputFunctionTexts).
 */
#include "params/ParamTransactions.h"

#include "link/Texts.h"
#include "params/DisplayRules.h"
#include "params/ValueCodec.h"

namespace velmora {

ExchangeResult TThread_Read_Again::run()
{
    // Reply values are numbered from 1, so value(1) is the one register read.
    const ExchangeResult r = ReadRegisters(s_, def_.Address, 1);
    // Only the drive's answer is shown: after a lost or bad reply the display keeps what
    // it showed.
    if (!r.good())
        return r;
    const QString text = FormatParamValue(r.value(1), def_.Decimals);
    s_.runOnUi([this, &r, &text] {
        s_.model.setRead(def_.Address, r.value(1));
        if (display_)
            display_(text);
    });
    return r;
}

void TThread_CHK_SOVOEN::run()
{
    // Cleared first, so every early return below reports the state as unknown.
    known_ = false;
    const ExchangeResult assignments = ReadRegisters(s_, P7Defs[0].Address, static_cast<uint16_t>(P7Defs.size()));
    // The I/O status is read only after the assignments were answered; otherwise an empty result
    // stands for a failed read.
    const ExchangeResult io = assignments.good() ? ReadRegisters(s_, kIoStatusRegister, 1) : ExchangeResult{};
    // The assignments reach the model even when the I/O read then fails.
    NoteReadInModel(s_, P7Defs[0].Address, int(P7Defs.size()), assignments);
    if (!assignments.good() || !io.good()) {
        // An unknown state counts as servo on, so a guarded write is held back.
        s_.link.servoOnFlag = 1;
        return;
    }
    const IoBits bits = io.ioBits();
    // Each P7 record holds one input pin's function. Its text is stored for every pin, and pins
    // with an empty text are skipped.
    for (size_t i = 0; i < P7Defs.size(); ++i) {
        const QString text = FormatParamValue(assignments.value(int(i) + 1), P7Defs[i].Decimals);
        s_.link.inputFunctionTexts[static_cast<int>(i)] = text;
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int func = text.toInt(&ok);
        if (!ok)
            return; // leaves the servo-on flag as it was
        // Only function 1 takes that pin's input bit as the servo state; if several pins have it,
        // the last one wins. For example, InFunc[3] == 1 and bits.in[3] == 1 give ServoOnState 1
        // and a flag of 1. With no such pin, ServoOnState keeps its earlier value.
        s_.link.InFunc[i] = static_cast<uint8_t>(func & 0xFF);
        if (s_.link.InFunc[i] == 1)
            s_.link.ServoOnState = bits.in[i];
    }
    known_ = true;
    s_.link.servoOnFlag = s_.link.ServoOnState == 1 ? 1 : 0;
}

ServoCheck CheckServoOffForWrite(DriveSession &s, const char *onText)
{
    TThread_CHK_SOVOEN check(s);
    check.run();
    // known_ is also false after a non-numeric function text, so that case is reported as
    // unanswered too.
    if (!check.known()) {
        if (!s.isLinkDown())
            s.showMessage(QString::fromLatin1(texts::GuardUnanswered));
        return ServoCheck::Unanswered;
    }
    if (s.link.servoOnFlag == 1) {
        s.showMessage(QString::fromLatin1(onText));
        return ServoCheck::On;
    }
    return ServoCheck::Off;
}

ExchangeResult WriteOneExchange(DriveSession &s, const TParamDef &def, WriteWord word)
{
    return WriteRegister(s, def.Address, word);
}

void NoteReadInModel(DriveSession &s, uint16_t start, int count, const ExchangeResult &read)
{
    if (!read.good())
        return;
    s.runOnUi([&s, start, count, &read] {
        // The loop is bounded by both count and the reply's size, so a short reply updates only
        // the registers it holds.
        for (int i = 0; i < count && i < read.valueCount(); ++i)
            s.model.setRead(uint16_t(start + i), read.value(i + 1));
    });
}

void NoteWriteInModel(DriveSession &s, uint16_t address, const ExchangeResult &write, bool confirmed)
{
    // A good read-back has already stored the value through setRead, so a confirmed, accepted
    // write needs nothing more here.
    s.runOnUi([&s, address, &write, confirmed] {
        // A refusal changed nothing: the model keeps the value last read (the read-back's).
        if (write.outcome == ReplyOutcome::Rejected)
            s.model.setRefused(address, write.exceptionCode);
        else if (!confirmed)
            s.model.setUnconfirmed(address);
    });
}

void ShowWriteRefused(DriveSession &s, const TParamDef &def, uint8_t code)
{
    s.showMessage(QString::fromLatin1(texts::ValueRefused).arg(ParamIdForAddress(def.Address), RefusalReason(code)));
}

void ShowValueUnconfirmed(DriveSession &s, const TParamDef &def, const ValueDisplay &display)
{
    if (display)
        s.runOnUi([&display] { display(QString()); });
    if (!s.isLinkDown())
        s.showMessage(QString::fromLatin1(texts::ValueUnconfirmed).arg(ParamIdForAddress(def.Address)));
}

ValueWriteResult ValueWrite(DriveSession &s, const TParamDef &def, const QString &text, bool guard,
                            const ValueDisplay &display, const std::function<void()> &betweenWriteAndReadBack)
{
    ValueWriteResult result;
    // The guard runs before encoding, so a servo-on refusal is reported even for text that would
    // not encode.
    if (guard) {
        switch (CheckServoOffForWrite(s, texts::ServoOn)) {
        case ServoCheck::Off: break;
        case ServoCheck::On: result.status = ValueWriteResult::ServoOn; return result;
        case ServoCheck::Unanswered: result.status = ValueWriteResult::GuardUnanswered; return result;
        }
    }
    const TParamDef CurParamDef = def;
    WriteWord word;
    // A value that fails encoding stops the write before any exchange goes out.
    if (!EncodeTypedValue(text, CurParamDef, word)) {
        s.showMessage(QString::fromLatin1(texts::WrongParameter));
        result.status = ValueWriteResult::WrongParameter;
        return result;
    }
    const ExchangeResult write = WriteOneExchange(s, CurParamDef, word);
    result.write = write.outcome;
    // This runs whatever the write's outcome, even after a refusal.
    if (betweenWriteAndReadBack)
        betweenWriteAndReadBack();
    // After a refusal too: the display then shows what the drive kept.
    result.readBack = TThread_Read_Again(s, CurParamDef, display).run().outcome;
    // The write counts as confirmed only when the read-back got a good reply.
    NoteWriteInModel(s, CurParamDef.Address, write, result.readBack == ReplyOutcome::Good);
    if (write.outcome == ReplyOutcome::Rejected) {
        result.status = ValueWriteResult::Refused;
        ShowWriteRefused(s, CurParamDef, write.exceptionCode);
        return result;
    }
    result.status = ValueWriteResult::Written;
    if (result.readBack != ReplyOutcome::Good)
        ShowValueUnconfirmed(s, CurParamDef, display);
    return result;
}

} // namespace velmora
