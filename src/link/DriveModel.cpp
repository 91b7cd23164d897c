/*
 * Holds the tool's picture of one drive: register values with their known, unconfirmed or refused
 * state, the status block, I/O bits, input pin functions, the present alarm and the motion state.
 * Each setter stores the new data and emits the matching signal. The I/O, pin-function, alarm and
 * motion setters emit only when something changed, while register and status setters always emit.
 * reset clears everything back to unknown and emits every signal once so that listeners redraw.
 */
#include "link/DriveModel.h"

#include "link/Texts.h"

namespace velmora {

DriveModel::DriveModel(QObject *parent) : QObject(parent) {}

// wasReset is emitted before the other signals, so a listener can clear its own view before the
// per-part updates arrive; presentAlarm_ goes back to -1, meaning not known.
void DriveModel::reset()
{
    values_.clear();
    status_ = {};
    statusKnown_ = false;
    io_ = {};
    ioKnown_ = false;
    inFunc_ = {};
    inputFunctionsKnown_ = false;
    presentAlarm_ = -1;
    motion_ = {};
    emit wasReset();
    emit statusChanged();
    emit ioChanged();
    emit inputFunctionsChanged();
    emit alarmChanged(presentAlarm_);
    emit motionChanged();
}

RegisterValue DriveModel::value(uint16_t address) const
{
    const auto it = values_.find(address);
    return it == values_.end() ? RegisterValue{} : it->second;
}

void DriveModel::setRead(uint16_t address, float value)
{
    // Creates the entry when the address is new. lastGood is updated along with value so that a
    // later unconfirmed or refused write can fall back to it, and any old refusal code is cleared.
    RegisterValue &v = values_[address];
    v.state = ValueState::Known;
    v.value = value;
    v.everRead = true;
    v.lastGood = value;
    v.refusal = 0;
    emit valueChanged(address);
}

void DriveModel::setUnconfirmed(uint16_t address)
{
    // The last good read is kept for comparison, not as the value.
    RegisterValue &v = values_[address];
    // value is left as it was, so after a Known read it still holds that read.
    v.state = ValueState::Unconfirmed;
    v.refusal = 0;
    emit valueChanged(address);
}

void DriveModel::setRefused(uint16_t address, uint8_t code)
{
    RegisterValue &v = values_[address];
    // A refused write changed nothing: what was known stays known, as the drive's value.
    v.state = ValueState::Refused;
    // If the register was never read, lastGood is still 0, so value becomes 0 while everRead stays
    // false.
    v.value = v.lastGood;
    v.refusal = code;
    emit valueChanged(address);
}

void DriveModel::setStatus(const StatusValues &values)
{
    // Always emits, even when the values are unchanged.
    status_ = values;
    statusKnown_ = true;
    emit statusChanged();
}

void DriveModel::setIo(const IoBits &bits)
{
    // The lamps repaint only when a bit changed.
    const bool changed = !ioKnown_ || !(bits == io_);
    io_ = bits;
    ioKnown_ = true;
    if (changed)
        emit ioChanged();
}

void DriveModel::setInputFunctions(const std::array<uint8_t, 12> &functions)
{
    // Compares the whole array, so a change to any of the twelve pins emits once.
    const bool changed = !inputFunctionsKnown_ || functions != inFunc_;
    inFunc_ = functions;
    inputFunctionsKnown_ = true;
    if (changed)
        emit inputFunctionsChanged();
}

int DriveModel::lastPinWithFunction(uint8_t function) const
{
    if (!inputFunctionsKnown_)
        return -1;
    // Searches from pin 11 down to pin 0, so the highest pin wins. If pins 2 and 7 both carry the
    // function, the result is 7.
    for (int i = int(inFunc_.size()) - 1; i >= 0; --i) {
        if (inFunc_[size_t(i)] == function)
            return i;
    }
    return -1;
}

void DriveModel::setPresentAlarm(int number)
{
    // Only a different number is stored and emitted, and reset sets -1, so the first real number
    // after going on line always emits.
    if (number == presentAlarm_)
        return;
    presentAlarm_ = number;
    emit alarmChanged(number);
}

void DriveModel::setMotion(const MotionState &motion)
{
    const MotionState before = motion_;
    motion_ = motion;
    // Compares all six fields of MotionState, so any change to them emits once and an identical
    // state stays quiet.
    if (before.jogDirection != motion.jogDirection || before.jogMode != motion.jogMode
        || before.patternMode != motion.patternMode || before.tuningPattern != motion.tuningPattern
        || before.forcedInputs != motion.forcedInputs || before.forcedUnknown != motion.forcedUnknown)
        emit motionChanged();
}

QString RefusalReason(uint8_t code)
{
    // Codes 1 to 3 and kRefusedNotNow have their own texts. Any other code, including 0, is put
    // into a general text by number.
    switch (code) {
    case 1: return QString::fromLatin1(texts::RefusedUnknownRequest);
    case 2: return QString::fromLatin1(texts::RefusedNoRegister);
    case 3: return QString::fromLatin1(texts::RefusedOutOfRange);
    case kRefusedNotNow: return QString::fromLatin1(texts::RefusedNotNow);
    default: return QString::fromLatin1(texts::RefusedOtherCode).arg(code);
    }
}

} // namespace velmora
