#pragma once

// The tool's one picture of the drive: what its last good replies said, and what the tool
// has started on it. Owned by the session (and so by the connection), forgotten on every
// going on line, written only on the user-interface thread from exchange results. Windows,
// the compare table, the change record and the report read it and follow its signals; a
// widget shows this state, it never keeps one of its own.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <unordered_map>

namespace velmora {

// The input-control word with every input off: nothing is forced from the PC.
constexpr uint16_t kAllInputsOff = 0x0FFF;
// The drive's refusal "not allowed now" (servo on, alarm present ...).
constexpr uint8_t kRefusedNotNow = 4;

// The digital inputs and outputs of one I/O status reply: bit i is pin i, 1 = active.
struct IoBits {
    std::array<uint8_t, 12> in{};
    std::array<uint8_t, 10> out{};
    bool operator==(const IoBits &) const = default;
};

// The status block St-01 .. St-18 (registers 10 to 27), as last read.
using StatusValues = std::array<float, 18>;

// What the tool knows of one register's value.
enum class ValueState : uint8_t {
    Unknown,     // never read, or forgotten on going on line
    Known,       // the last good read (or read-back) said `value`
    Unconfirmed, // a write went out and no good read-back followed: the drive may hold either
    Refused,     // the drive refused the last write; `value` is still its own, if known
};

struct RegisterValue {
    ValueState state = ValueState::Unknown;
    float value = 0.0f;     // Known / Refused: the drive's value as last read
    bool everRead = false;  // whether lastGood holds anything
    float lastGood = 0.0f;  // the last good read, kept across an unconfirmed write
    uint8_t refusal = 0;    // Refused: the drive's exception code
};

// What the tool has started on the drive and not yet seen stopped. Kept by the motion guard.
struct MotionState {
    int jogDirection = 0;   // +1 CW, -1 CCW: a run frame went out without an acknowledged stop
    bool jogMode = false;   // jog mode was switched on and not acknowledged off
    int patternMode = 0;    // 1 or 2: a programmed pattern was started (also by auto tuning)
    bool tuningPattern = false; // the pattern was started from the auto tuning window
    uint16_t forcedInputs = kAllInputsOff; // the last input-control word written
    bool forcedUnknown = false; // a write of it went unconfirmed: it may be forced still

    bool anyMotion() const { return jogDirection != 0 || patternMode != 0; }
    bool inputsForced() const { return forcedInputs != kAllInputsOff || forcedUnknown; }
    bool any() const { return anyMotion() || inputsForced(); }
};

class DriveModel : public QObject {
    Q_OBJECT
public:
    explicit DriveModel(QObject *parent = nullptr);

    // Going on line: nothing is known of the drive that now answers, and nothing the tool
    // started before is running on it (the guard has stopped it, or the link was lost).
    void reset();

    // ---- registers ----
    RegisterValue value(uint16_t address) const;
    // A good read: the drive holds this value.
    void setRead(uint16_t address, float value);
    // A write without a good read-back after it.
    void setUnconfirmed(uint16_t address);
    // The drive refused a write with this exception code; what it holds is unchanged.
    void setRefused(uint16_t address, uint8_t code);

    // ---- status block and I/O, from the poller's good replies ----
    void setStatus(const StatusValues &values);
    bool statusKnown() const { return statusKnown_; }
    const StatusValues &status() const { return status_; }
    void setIo(const IoBits &bits);
    bool ioKnown() const { return ioKnown_; }
    const IoBits &io() const { return io_; }

    // ---- pin assignments ----
    // The functions of the twelve input pins (P7-01 .. P7-12) from a good read.
    void setInputFunctions(const std::array<uint8_t, 12> &functions);
    bool inputFunctionsKnown() const { return inputFunctionsKnown_; }
    const std::array<uint8_t, 12> &InFunc() const { return inFunc_; }
    // The pin (0..11) assigned `function` last in pin order, -1 when none or unknown.
    int lastPinWithFunction(uint8_t function) const;

    // ---- alarm ----
    // The present alarm number from the drive (0: none); -1 while not known.
    int presentAlarm() const { return presentAlarm_; }
    void setPresentAlarm(int number);

    // ---- motion (written by the motion guard only) ----
    const MotionState &motion() const { return motion_; }
    void setMotion(const MotionState &motion);

signals:
    void wasReset();
    void statusChanged();
    void ioChanged();
    void valueChanged(uint16_t address);
    void inputFunctionsChanged();
    void alarmChanged(int number);
    void motionChanged();

private:
    std::unordered_map<uint16_t, RegisterValue> values_;
    StatusValues status_{};
    bool statusKnown_ = false;
    IoBits io_;
    bool ioKnown_ = false;
    std::array<uint8_t, 12> inFunc_{};
    bool inputFunctionsKnown_ = false;
    int presentAlarm_ = -1;
    MotionState motion_;
};

// A short name of an exception code for messages: "unknown register", "value outside the
// drive's range", "not allowed now" ...
QString RefusalReason(uint8_t code);

} // namespace velmora
