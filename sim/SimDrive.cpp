/*
 * Simulates a drive that answers Modbus-style serial frames (station byte, function code,
 * big-endian fields, CRC, and exception replies with the high bit of the function code set) from
 * an in-memory register table, pin I/O, an alarm state and a time-stepped motion model. Bytes
 * enter through receive(), which reassembles and resynchronises frames, first brings the motion
 * model up to the present, then dispatches each frame addressed to this station and turns the
 * reply into timed pieces that mimic the wire. Fault-injection counters and a traffic log sit
 * between frame handling and reply sending. Every public SimDrive method that touches Impl state
 * takes mutex_ and forwards to Impl. The model clock is the real elapsed time plus any offset
 * added by advance().
 */
#include "SimDrive.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <numbers>

#include "link/FrameCodec.h"
#include "params/Catalogue.h"

namespace velmora {

namespace {

// Highest address held in the flat register tables; the command addresses from 2000 up are not
// registers and are reached only through their own function codes.
constexpr uint16_t kLastRegister = 1018;
// The I/O word is never stored: reads build it from the input bits (high 16) and the output bits
// (low 16), and writes split it the same way.
constexpr uint16_t kIoRegister = 26;
constexpr uint16_t kVersionRegister = 27;
// Bounds of the range restoreDefaults resets; writable() checks only the lower bound, so the jog
// and pattern registers above 907 can be written too.
constexpr uint16_t kFirstParameter = 100;
constexpr uint16_t kLastParameter = 907;
constexpr uint16_t kStationRegister = 117;   // P1-18
constexpr uint16_t kEncoderPulses = 112;     // P1-13
constexpr uint16_t kCcwTorqueLimit = 202;    // P2-03
constexpr uint16_t kCwTorqueLimit = 203;     // P2-04
constexpr uint16_t kCcwSpeedLimit = 204;     // P2-05
constexpr uint16_t kCwSpeedLimit = 205;      // P2-06
constexpr uint16_t kAutoTuning = 216;        // P2-17
constexpr uint16_t kInertiaRatio = 218;      // P2-19
constexpr uint16_t kInitialise = 228;        // P2-29
constexpr uint16_t kAccelTime = 309;         // P3-10
constexpr uint16_t kDecelTime = 310;         // P3-11
constexpr uint16_t kInSpeedRange = 312;      // P3-13
constexpr uint16_t kZeroSpeedRange = 313;    // P3-14
constexpr uint16_t kPositionGain = 504;      // P5-05
// Pin function registers: input pin n is configured at 700 + n for 12 pins and output pin n at 800
// + n for 10 pins.
constexpr uint16_t kFirstInputFunction = 700;
constexpr uint16_t kFirstOutputFunction = 800;
constexpr uint16_t kJogSpeed = 1001;
constexpr uint16_t kPatternMode = 1002;
// Pattern step k keeps its speed at 1003 + 2k and its length at 1004 + 2k, so the eighth step (k =
// 7) ends at 1018, the last register.
constexpr uint16_t kFirstPatternStep = 1003;
// Command addresses: 2000 through write-one, 2100 to 2103 through the alarm function codes, and
// 2200 to 2204 through the jog function code.
constexpr uint16_t kInputControl = 2000;
constexpr uint16_t kPresentAlarmRead = 2100;
constexpr uint16_t kAlarmReset = 2101;
constexpr uint16_t kHistoryRead = 2102;
constexpr uint16_t kHistoryClear = 2103;
constexpr uint16_t kFirstJogCommand = 2200; // on, off, cw, ccw, stop
constexpr int kInputPins = 12;
constexpr int kOutputPins = 10;
constexpr int kPatternSteps = 8;

// Function codes the drive carries out; declaredLength gives each its request length.
enum FunctionCode : uint8_t {
    FcRead = 3,
    FcWriteOne = 6,
    FcWriteSeveral = 16,
    FcJog = 70,
    FcAlarmCommand = 73,
    FcAlarmRead = 80,
};

enum ExceptionCode : uint8_t {
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalValue = 3,
    DeviceFailure = 4, // the request is understood but the drive's state forbids it
};

// Pin functions the model reacts to (index into InputFunctionNames / OutputFunctionNames).
enum InputFunction { InSvonen = 1, InEstop = 16, InAlarmReset = 19 };
enum OutputFunction {
    OutServoOn = 1, OutBrake = 3, OutZeroTorque = 4, OutZeroSpeed = 5, OutInSpeed = 6,
    OutReady = 7, OutCwRun = 12, OutCcwRun = 13, OutAlarm = 14, OutAlarmCode0 = 15,
};

// Stored as a float in the version register, which kindOf treats as Real.
constexpr float kProgramVersion = 1.04f;
constexpr float kDisplaySelect = 100.0f;
// The inertia ratio the auto tuning converges on while the motor moves.
constexpr double kLoadInertiaRatio = 4.3;
// A partial frame older than this is a torn frame, not the start of the next one.
constexpr qint64 kStaleFrameUs = 200'000;
// Unpaced chunks are spaced so that a pseudo-terminal does not merge them again.
constexpr qint64 kChunkGapUs = 1'000;
// Longest stretch of time one model update integrates; an idle drive loses the rest.
constexpr double kMaxCatchUpSeconds = 60.0;
// update() integrates elapsed time in steps no longer than this; 25 ms of elapsed time becomes
// steps of 10, 10 and 5 ms.
constexpr double kModelStepSeconds = 0.01;
// When the log reaches this size, record() drops its oldest half in one go rather than trimming
// one entry at a time.
constexpr size_t kTrafficCap = 100'000;

// None marks an address with no catalogue entry, Real a 32-bit float bit pattern, Whole a number
// carried in the low 16 bits, and IoWord the full 32-bit I/O word.
enum class Kind : uint8_t { None, Real, Whole, IoWord };

// Catalogue record and register kind for each address from 0 to kLastRegister, indexed directly by
// address.
struct RegisterInfo {
    std::array<const TParamDef *, kLastRegister + 1> defs{};
    std::array<Kind, kLastRegister + 1> kinds{};
};

// FindParamDef walks the catalogue; a table indexed by address keeps the hot path flat.
const RegisterInfo &registers()
{
    // Built once on first use; initialisation of a function-local static is thread-safe in C++11
    // and later, and the table is never written afterwards.
    static const RegisterInfo info = [] {
        RegisterInfo r;
        for (int a = 0; a <= kLastRegister; ++a) {
            const TParamDef *def = FindParamDef(static_cast<uint16_t>(a));
            r.defs[a] = def;
            // Order matters: the I/O register and the version register are classified before the
            // catalogue's IsReal flag is consulted.
            if (!def)
                r.kinds[a] = Kind::None;
            else if (a == kIoRegister)
                r.kinds[a] = Kind::IoWord;
            else if (a == kVersionRegister || def->IsReal) // the version is a single despite its record
                r.kinds[a] = Kind::Real;
            else
                r.kinds[a] = Kind::Whole;
        }
        return r;
    }();
    return info;
}

// Any address above the table, including every command address, counts as no register.
Kind kindOf(uint16_t address)
{
    return address <= kLastRegister ? registers().kinds[address] : Kind::None;
}

// Registers below 100 are status values that a client cannot write; tests still set them through
// setRegister or setRawRegister.
bool writable(uint16_t address)
{
    return address >= kFirstParameter && kindOf(address) != Kind::None;
}

// memcpy moves the bit pattern without the undefined behaviour of a pointer cast between float and
// integer.
uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reals keep their float bits. Whole values keep the low word, so -300 rounds to -300 and is
// stored as 0xFED4. IoWord keeps all 32 bits.
uint32_t encode(Kind kind, double value)
{
    if (kind == Kind::Real)
        return floatBits(static_cast<float>(value));
    // Bounded first: llround of a value beyond 64 bits is unspecified.
    const auto whole = std::llround(std::clamp(value, -4294967295.0, 4294967295.0));
    if (kind == Kind::IoWord)
        return static_cast<uint32_t>(whole);
    // Like the tool's whole-number encoder: the low 16 bits, two's complement for negatives.
    return static_cast<uint32_t>(whole) & 0xFFFFu;
}

// Whole returns the low word as an unsigned number and IoWord the full word; None yields NaN,
// which registerValue also returns for unknown addresses.
double decode(Kind kind, uint32_t raw)
{
    switch (kind) {
    case Kind::Real: return bitsFloat(raw);
    case Kind::Whole: return raw & 0xFFFFu;
    case Kind::IoWord: return raw;
    case Kind::None: break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Parameter defaults that are not simply 0 (or the bound nearest 0).
struct Default {
    uint16_t address;
    float value;
};
// Values for the catalogue parameters that need them; any writable address missing from this table
// gets 0 clamped into its catalogue bounds by defaultValue.
constexpr Default kDefaults[] = {
    // P1: a custom motor (code 0) with its data filled in
    {101, 2.85f}, {102, 3.52f}, {103, 4.2f}, {104, 1.35f}, {105, 2.8f}, {106, 3000}, {107, 5000},
    {108, 24}, {109, 8}, {110, 4}, {111, 1}, {112, 2500}, {113, 2500}, {114, 3},
    // P2
    {200, 1}, {201, 100}, {202, 300}, {203, -300}, {204, 5000}, {205, -5000}, {206, 50}, {207, 100},
    {210, 300}, {211, 50}, {213, 500}, {214, 50}, {215, 0.5f}, {217, 5}, {218, 1}, {219, 100},
    {220, 50}, {221, 100}, {222, 50}, {229, 10},
    // P3
    {300, 1}, {301, 100}, {304, 50}, {305, 20}, {306, 50}, {307, 20}, {308, 1}, {309, 100},
    {310, 100}, {312, 10}, {313, 10}, {314, 3000}, {315, -3000}, {321, 0.5f},
    // P4: preset speeds and torques
    {400, 100}, {401, 200}, {402, 500}, {403, 1000}, {404, 1500}, {405, 2000}, {406, 3000},
    {407, 10}, {408, 20}, {409, 30}, {410, 50}, {411, 70}, {412, 100}, {413, 150},
    // P5
    {500, 1}, {504, 50}, {505, 50}, {506, 100}, {507, 10}, {508, 30000}, {511, 1}, {512, 1},
    {513, 1}, {514, 1}, {515, 1}, {516, 1}, {517, 1}, {518, 1}, {520, 10},
    // P6
    {600, 1}, {604, 5}, {605, 5}, {606, 100},
    // P7: SVONEN, SPD1, SPD2, SPD3, DIR, PI/P, CCWLIM, CWLIM, TLIM, ESTOP, STOP, ALMRST
    {700, 1}, {701, 9}, {702, 10}, {703, 11}, {704, 3}, {705, 4}, {706, 13}, {707, 14},
    {708, 12}, {709, 16}, {710, 15}, {711, 19},
    // P8: A_CODE3, BRAKE, INSPD/INPOS, ZSPD, RDY, TRQO/SPDO, ALARM, A_CODE0, A_CODE1, A_CODE2
    {800, 18}, {801, 3}, {802, 6}, {803, 5}, {804, 7}, {805, 9}, {806, 14}, {807, 15},
    {808, 16}, {809, 17},
    // P9
    {902, 1}, {904, 1}, {906, 1},
    // jog speed and a back-and-forth pattern
    {1001, 100}, {1003, 500}, {1004, 2}, {1005, -500}, {1006, 2},
};

// Linear search of kDefaults and then the catalogue fallback; the fallback dereferences the
// definition, so callers pass only writable addresses. A parameter bounded 1 to 10 with no entry
// gets clamp(0, 1, 10) = 1.
double defaultValue(uint16_t address)
{
    for (const Default &d : kDefaults) {
        if (d.address == address)
            return d.value;
    }
    const TParamDef *def = registers().defs[address];
    return std::clamp(0.0, static_cast<double>(def->MinValue), static_cast<double>(def->MaxValue));
}

// Big-endian 16-bit read: bytes 0x01 0x2C give 300. Callers check the frame length first, as there
// is no bounds check here.
uint16_t word(const QByteArray &b, int at)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

// The high word comes first on the wire, so bytes 00 01 00 02 read as 0x00010002.
uint32_t dword(const QByteArray &b, int at)
{
    return (static_cast<uint32_t>(word(b, at)) << 16) | word(b, at + 2);
}

void putWord(QByteArray &b, uint16_t w)
{
    b.append(static_cast<char>(w >> 8));
    b.append(static_cast<char>(w & 0xFF));
}

void putDword(QByteArray &b, uint32_t v)
{
    putWord(b, static_cast<uint16_t>(v >> 16));
    putWord(b, static_cast<uint16_t>(v & 0xFFFF));
}

// Makes room for the two CRC bytes and then lets AppendCrc fill them from the first n bytes.
QByteArray withCrc(QByteArray body)
{
    const int n = body.size();
    body.resize(n + 2);
    AppendCrc(reinterpret_cast<uint8_t *>(body.data()), n);
    return body;
}

// Five bytes: station, function code with 0x80 set, exception code, then the CRC.
QByteArray exceptionReply(uint8_t station, uint8_t fc, uint8_t code)
{
    QByteArray b;
    b.append(static_cast<char>(station));
    b.append(static_cast<char>(fc | 0x80));
    b.append(static_cast<char>(code));
    return withCrc(b);
}

// Checks a candidate frame of length bytes starting at offset at, with its CRC included in those
// bytes.
bool crcGood(const QByteArray &b, int at, int length)
{
    return CrcMatches(reinterpret_cast<const uint8_t *>(b.constData()) + at, length);
}

// Length of the request frame that starts at b[at], from its function code: -1 while the
// bytes that tell are missing, 0 when the code gives no length (unknown, or too long).
int declaredLength(const QByteArray &b, int at)
{
    // Counts only the bytes from at onward, so the same function serves the frame start and each
    // resync candidate.
    const int n = b.size() - at;
    if (n < 2)
        return -1;
    switch (static_cast<uint8_t>(b[at + 1])) {
    case FcRead:
        return 8;
    case FcWriteOne:
    case FcJog:
    case FcAlarmCommand:
    case FcAlarmRead:
        return 10;
    case FcWriteSeveral: {
        if (n < 7)
            return -1;
        // Station, code, start (2), count (2) and byte count (1) make 7 header bytes, plus the
        // data and 2 CRC bytes: a byte count of 8 gives a 17-byte frame.
        const int length = 9 + static_cast<uint8_t>(b[at + 6]);
        return length <= SimDrive::kMaxFrameLength ? length : 0;
    }
    default:
        return 0;
    }
}

// Wraps negative positions into the counter range: positiveMod(-5, 32768) is 32763, where the %
// operator alone would give -5.
qint64 positiveMod(qint64 v, qint64 m)
{
    const qint64 r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

// All drive state. It has no locking of its own and relies on the SimDrive wrappers to hold mutex_
// for every call.
struct SimDrive::Impl {
    // Raw 32-bit contents of each address; the slot for the I/O register is not used for reads,
    // because raw() builds that word live.
    std::array<uint32_t, kLastRegister + 1> regs{};
    // What the motion model last wrote into each status register: it overwrites only what it
    // changes, so a value a test sets stays until the model has something new to say.
    std::array<uint32_t, kLastRegister + 1> modelled{};

    // One bit for each of the 12 input pins; a set bit means the input is on.
    uint16_t inputs = 0;
    // When set, outputs() returns this pattern instead of working the outputs out from the model.
    std::optional<uint16_t> forcedOutputs;
    int alarm = 0;
    // Capped at kHistoryLength entries by raiseAlarm; alarm reads pad the missing entries with 0.
    std::deque<int> history; // newest first

    // Jog mode is switched on and off by jog commands; jogDirection is +1, -1 or 0 and moves the
    // motor only while jogMode is on.
    bool jogMode = false;
    int jogDirection = 0;
    int patternStep = 0;
    double patternProgress = 0; // seconds (mode 1) or revolutions (mode 2) into the step
    double speed = 0;           // rpm
    double commandSpeed = 0;
    double torque = 0;          // %
    double load = 0;
    double maxLoad = 0;
    double revolutions = 0;
    double inertiaEstimate = 1;

    // Real elapsed time; clockOffsetUs adds the time that advance() skips forward, and
    // lastUpdateUs is the model time of the last update().
    QElapsedTimer clock;
    qint64 clockOffsetUs = 0;
    qint64 lastUpdateUs = 0;

    // Bytes received but not yet taken as a frame; lastRxUs is real time, so advance() cannot make
    // a partial frame look stale.
    QByteArray rx;
    qint64 lastRxUs = 0;
    // Discarded bytes collect here and are logged as one Discarded entry by flushDiscarded.
    QByteArray discardRun;

    // Fault counters count down one reply at a time; replyDelayMs applies to every reply and
    // nextDelayMs only to the next one.
    int dropCount = 0;
    int corruptCount = 0;
    int exceptionCount = 0;
    uint8_t exceptionCode = DeviceFailure;
    int replyDelayMs = 0;
    int nextDelayMs = 0;
    int chunkSize = 0;
    // Zero means unpaced: replies go out at once, with only the chunk gaps between their pieces.
    int pacingBaud = 0;
    bool silent = false;
    QByteArray stray;

    std::vector<TrafficEntry> log;

    // Defaults go in first because lastInputWith reads the pin function registers. With the
    // default map the emergency stop is function 16 on pin 9 ({709, 16}), so inputs starts as 1 <<
    // 9 = 512.
    explicit Impl(uint8_t station)
    {
        clock.start();
        for (int a = 0; a <= kLastRegister; ++a) {
            if (writable(static_cast<uint16_t>(a)))
                set(static_cast<uint16_t>(a), defaultValue(static_cast<uint16_t>(a)));
        }
        // The constructor takes any station byte; only writes are held to P1-18's range.
        regs[kStationRegister] = station;
        set(10, kDisplaySelect);
        set(kVersionRegister, kProgramVersion);
        // The auto-tuning estimate starts from the stored inertia ratio, so tuning moves it from
        // there towards kLoadInertiaRatio.
        inertiaEstimate = value(kInertiaRatio);
        const int estop = lastInputWith(InEstop);
        if (estop >= 0)
            inputs = static_cast<uint16_t>(1u << estop); // the emergency stop circuit is closed
        // Fills the status registers and modelled[] before the first request, so the first read
        // already sees model values.
        writeStatus();
    }

    // ---- registers ----
    double value(uint16_t a) const { return decode(kindOf(a), regs[a]); }
    // Encodes by the register's kind; for an address with no register this writes the whole-number
    // form and does no range check.
    void set(uint16_t a, double v) { regs[a] = encode(kindOf(a), v); }
    int whole(uint16_t a) const { return static_cast<int>(regs[a] & 0xFFFFu); }

    // Only the low byte of P1-18 counts as the station, and frames are matched against it in
    // take().
    uint8_t station() const { return static_cast<uint8_t>(regs[kStationRegister] & 0xFF); }

    // Does not reset jog, alarm or motion state; only parameter values and the inertia estimate
    // change.
    void restoreDefaults()
    {
        // The station stays: a drive that changed its address here would drop the tool that
        // asked for the initialisation, in the middle of its session.
        for (uint16_t a = kFirstParameter; a <= kLastParameter; ++a) {
            if (writable(a) && a != kStationRegister)
                set(a, defaultValue(a));
        }
        inertiaEstimate = value(kInertiaRatio);
    }

    // ---- I/O ----
    int lastInputWith(int function) const
    {
        // Searches from the highest pin down, so when several pins carry the same function the
        // highest-numbered pin decides.
        for (int pin = kInputPins - 1; pin >= 0; --pin) {
            if (whole(static_cast<uint16_t>(kFirstInputFunction + pin)) == function)
                return pin;
        }
        return -1;
    }
    bool inputActive(int function) const
    {
        const int pin = lastInputWith(function);
        return pin >= 0 && ((inputs >> pin) & 1);
    }
    bool servoOn() const { return inputActive(InSvonen); }
    bool emergencyStop() const
    {
        // With no pin assigned to the emergency stop, the drive never sees an emergency stop.
        const int pin = lastInputWith(InEstop); // a normally closed contact: off means stop
        return pin >= 0 && !((inputs >> pin) & 1);
    }
    bool fault() const { return alarm != 0 || emergencyStop(); }
    // Fault overrides every source of motion, including the jog and pattern modes that do not need
    // the servo-on input.
    bool energised() const
    {
        // Jog and programmed jog run the motor without the servo-on input, as test modes do.
        return !fault() && (servoOn() || jogMode || whole(kPatternMode) != 0);
    }

    // Pins above the 12 inputs are masked off. Only the off-to-on edge of the alarm-reset input
    // clears the alarm, so holding it on does not clear a later alarm.
    void setInputs(uint16_t pins)
    {
        const bool resetBefore = inputActive(InAlarmReset);
        inputs = pins & 0x0FFF;
        if (!resetBefore && inputActive(InAlarmReset))
            alarm = 0;
    }

    bool outputActive(int function) const
    {
        // Negative range settings are treated as 0, so a motor at exactly 0 rpm still reads as
        // zero speed.
        const double zero = std::max(0.0, value(kZeroSpeedRange));
        switch (function) {
        case OutServoOn:
        case OutBrake: return energised();
        case OutZeroTorque: return std::abs(torque) < 1.0;
        case OutZeroSpeed: return std::abs(speed) <= zero;
        case OutInSpeed: return std::abs(speed - commandSpeed) <= std::max(0.0, value(kInSpeedRange));
        case OutReady:
        case OutAlarm: return !fault(); // active while the drive is healthy
        case OutCwRun: return speed > zero;
        case OutCcwRun: return speed < -zero;
        default: break;
        }
        // Functions 15 to 18 show bits 0 to 3 of the alarm number: alarm 5 turns on the pins
        // mapped to 15 and 17.
        if (function >= OutAlarmCode0 && function < OutAlarmCode0 + 4)
            return (alarm >> (function - OutAlarmCode0)) & 1;
        return false;
    }

    uint16_t outputs() const
    {
        // Forced outputs are masked to the 10 output pins, just as the computed pattern is.
        if (forcedOutputs)
            return *forcedOutputs & 0x03FF;
        uint16_t out = 0;
        for (int pin = 0; pin < kOutputPins; ++pin) {
            if (outputActive(whole(static_cast<uint16_t>(kFirstOutputFunction + pin))))
                out = static_cast<uint16_t>(out | (1u << pin));
        }
        return out;
    }

    // Inputs in the high word and outputs in the low word; the model's own outputs are included
    // unless they are forced.
    uint32_t ioWord() const { return (static_cast<uint32_t>(inputs) << 16) | outputs(); }

    // Every read goes through here, so the I/O register always reflects the present pins.
    uint32_t raw(uint16_t a) const { return a == kIoRegister ? ioWord() : regs[a]; }

    // The one place raw bits land, so the side effects of the inertia, pattern-mode and I/O
    // registers hold for client writes and test setters alike.
    void setRaw(uint16_t a, uint32_t bits)
    {
        if (a == kIoRegister) {
            setInputs(static_cast<uint16_t>(bits >> 16));
            // From this write on, outputs stay forced until SimDrive::setOutputs(std::nullopt)
            // hands them back to the model.
            forcedOutputs = static_cast<uint16_t>(bits & 0x03FF);
            return;
        }
        regs[a] = bits;
        if (a == kInertiaRatio)
            inertiaEstimate = value(a);
        if (a == kPatternMode)
            startPattern();
    }

    // ---- alarms ----
    void raiseAlarm(int number)
    {
        // An alarm stops whatever moves; the drive refuses to start anything until it is reset.
        alarm = number;
        // Clears the jog direction and the pattern mode but leaves jogMode on, so after a reset
        // the client has to give a new direction.
        jogDirection = 0;
        if (whole(kPatternMode) != 0)
            regs[kPatternMode] = 0;
        history.push_front(number);
        // The newest alarm is at the front, so the oldest entries fall off the back.
        while (history.size() > kHistoryLength)
            history.pop_back();
    }

    // ---- clock and motion ----
    qint64 realUs() const { return clock.nsecsElapsed() / 1000; }
    qint64 nowUs() const { return realUs() + clockOffsetUs; }

    // Called on every write to the pattern-mode register, including a write that leaves it
    // unchanged, so such a write restarts the pattern from step 0.
    void startPattern()
    {
        patternStep = 0;
        patternProgress = 0;
    }

    // Speed of the programmed jog pattern, stepping through it by dt.
    double patternSpeed(int mode, double dt)
    {
        // The lambdas read the step registers live, so edits to a step take effect during the run.
        auto stepSpeed = [this](int k) { return value(static_cast<uint16_t>(kFirstPatternStep + 2 * k)); };
        auto stepLength = [this](int k) { return value(static_cast<uint16_t>(kFirstPatternStep + 2 * k + 1)); };
        // Mode 2 counts revolutions, so a step at standstill could never end.
        auto usable = [&](int k) { return stepLength(k) > 0 && (mode == 1 || stepSpeed(k) != 0); };
        // Skips at most 8 unusable steps, so the search tries every step once and cannot loop
        // forever; with no usable step the pattern commands 0 rpm.
        int tries = 0;
        while (!usable(patternStep) && tries++ < kPatternSteps) {
            patternStep = (patternStep + 1) % kPatternSteps;
            patternProgress = 0;
        }
        if (!usable(patternStep))
            return 0;
        const double v = stepSpeed(patternStep);
        // Mode 1 counts seconds and mode 2 counts revolutions. The default first step, 500 rpm for
        // a length of 2, lasts 2 s in mode 1, or 2 / (500 / 60) = 0.24 s in mode 2.
        patternProgress += mode == 1 ? dt : std::abs(v) / 60.0 * dt;
        // Any overshoot past the step length is dropped rather than carried into the next step.
        if (patternProgress >= stepLength(patternStep)) {
            patternProgress = 0;
            patternStep = (patternStep + 1) % kPatternSteps;
        }
        return v;
    }

    // The pattern takes precedence over jog, a fault forces 0, and the speed limits are widened to
    // include 0 so that the clamp bounds stay ordered.
    double targetSpeed(double dt)
    {
        double target = 0;
        const int mode = whole(kPatternMode);
        if (mode == 1 || mode == 2)
            target = patternSpeed(mode, dt);
        else if (jogMode)
            target = jogDirection * value(kJogSpeed);
        if (fault())
            target = 0;
        return std::clamp(target, std::min(0.0, value(kCwSpeedLimit)), std::max(0.0, value(kCcwSpeedLimit)));
    }

    // Speed follows the command as a first-order lag with tau set to a third of the ramp time, so
    // e^-3 leaves about 5 %. With 100 ms, tau is 33.3 ms and each 10 ms step keeps exp(-0.3) ≈
    // 0.74 of the gap.
    void step(double dt)
    {
        commandSpeed = targetSpeed(dt);
        const bool speedingUp = std::abs(commandSpeed) > std::abs(speed);
        const double rampMs = std::max(10.0, value(speedingUp ? kAccelTime : kDecelTime));
        const double tau = rampMs / 1000.0 / 3.0; // within about 5 % of the target after the ramp time
        const double before = speed;
        speed = commandSpeed + (speed - commandSpeed) * std::exp(-dt / tau);
        // Snapping the last 0.05 rpm lets the zero-speed and in-speed outputs settle on exact
        // values.
        if (std::abs(speed - commandSpeed) < 0.05)
            speed = commandSpeed;
        const double acceleration = (speed - before) / dt; // rpm/s
        // A 3 % holding torque while turning plus 0.002 % per rpm/s: accelerating at 1000 rpm/s
        // adds 2 %.
        double t = (speed > 0 ? 3.0 : speed < 0 ? -3.0 : 0.0) + acceleration * 0.002;
        t = std::clamp(t, std::min(0.0, value(kCwTorqueLimit)), std::max(0.0, value(kCcwTorqueLimit)));
        torque = t;
        // Load tracks the absolute torque through a 1 s first-order filter; maxLoad keeps its peak
        // until the drive is rebuilt.
        load += (std::abs(torque) - load) * (1.0 - std::exp(-dt / 1.0));
        if (torque == 0 && load < 0.05)
            load = 0;
        maxLoad = std::max(maxLoad, load);
        revolutions += speed / 60.0 * dt;
        // Tuning moves only when auto tuning is 1 and the motor turns faster than 1 rpm. The
        // register is written only when the value rounded to a tenth changes, which keeps per-step
        // writes from clobbering a value a test has set.
        if (whole(kAutoTuning) == 1 && std::abs(speed) > 1.0) {
            inertiaEstimate += (kLoadInertiaRatio - inertiaEstimate) * (1.0 - std::exp(-dt / 2.0));
            const double shown = std::round(inertiaEstimate * 10.0) / 10.0;
            if (shown != std::round(value(kInertiaRatio) * 10.0) / 10.0)
                set(kInertiaRatio, shown);
        }
    }

    // Capping dt and then setting lastUpdateUs to now drops any gap beyond 60 s. A gap of 0 runs
    // no step but still refreshes the status registers.
    void update()
    {
        const qint64 now = nowUs();
        double dt = std::min(kMaxCatchUpSeconds, static_cast<double>(now - lastUpdateUs) / 1e6);
        lastUpdateUs = now;
        while (dt > 1e-9) {
            const double h = std::min(dt, kModelStepSeconds);
            step(h);
            dt -= h;
        }
        writeStatus();
    }

    // Real values are rounded to a tenth before the comparison, so small model jitter does not
    // count as a change.
    void model(uint16_t a, double v)
    {
        const Kind k = kindOf(a);
        const uint32_t bits = encode(k, k == Kind::Real ? std::round(v * 10.0) / 10.0 : v);
        if (bits != modelled[a]) {
            regs[a] = bits;
            modelled[a] = bits;
        }
    }

    // The feedback unit is a quarter count of the encoder: 2500 pulses give 10000 per revolution.
    // The gain is taken in rad/s, so 50 gives about 314, and at 1000 rpm the error is 16.67 ×
    // 10000 / 314 ≈ 531.
    void writeStatus()
    {
        const qint64 perRev = 4 * std::max(1, whole(kEncoderPulses));
        const double positionGain = std::max(1.0, value(kPositionGain) * 2.0 * std::numbers::pi);
        const qint64 feedback = static_cast<qint64>(std::floor(revolutions * static_cast<double>(perRev)));
        const qint64 error = std::min<qint64>(32767, std::llround(std::abs(speed) / 60.0 * static_cast<double>(perRev) / positionGain));
        const double turn = revolutions - std::floor(revolutions);
        model(11, commandSpeed);
        model(12, speed);
        model(13, value(kCcwSpeedLimit));
        model(14, value(kCwSpeedLimit));
        // The command position leads the feedback by the following error in the direction of
        // travel, wrapped into 0 to 32767.
        model(15, static_cast<double>(positiveMod(feedback + (speed < 0 ? -error : error), 32768)));
        model(16, static_cast<double>(positiveMod(feedback, 32768)));
        model(17, static_cast<double>(error));
        model(18, torque);
        model(19, load);
        model(20, maxLoad);
        model(21, value(kCcwTorqueLimit));
        model(22, value(kCwTorqueLimit));
        model(23, value(kInertiaRatio));
        model(24, static_cast<double>(positiveMod(static_cast<qint64>(std::floor(revolutions)), 32768)));
        // Position within the present turn in the same units; truncating a non-negative fraction
        // keeps it below perRev.
        model(25, static_cast<double>(static_cast<qint64>(turn * static_cast<double>(perRev)) % 65536));
    }

    // ---- traffic ----
    void record(TrafficEntry::Direction direction, const QByteArray &bytes, qint64 atUs)
    {
        // Drops the older half in a single erase, so the log never grows past the cap.
        if (log.size() >= kTrafficCap)
            log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(kTrafficCap / 2));
        log.push_back(TrafficEntry{direction, bytes, atUs});
    }

    void discard(int count)
    {
        // Bytes move in order from the front of rx into the run that is pending logging.
        discardRun.append(rx.left(count));
        rx.remove(0, count);
    }

    void flushDiscarded()
    {
        if (!discardRun.isEmpty()) {
            record(TrafficEntry::Discarded, discardRun, nowUs());
            discardRun.clear();
        }
    }

    // A complete frame with a good CRC further on means what lies before it is not a frame.
    bool resynchronise()
    {
        // The loop needs two bytes at each candidate for declaredLength to read its function code.
        for (int at = 1; at + 1 < rx.size(); ++at) {
            const int length = declaredLength(rx, at);
            if (length > 0 && rx.size() - at >= length && crcGood(rx, at, length)) {
                discard(at);
                return true;
            }
        }
        return false;
    }

    // A frame whose function code the drive does not know still ends in a CRC.
    int unknownFrameLength() const
    {
        // Tries the shortest length first, from the smallest frame with a CRC (station, code and
        // CRC), so the first length that checks out is taken.
        const int limit = std::min<int>(static_cast<int>(rx.size()), kMaxFrameLength);
        for (int length = 4; length <= limit; ++length) {
            if (crcGood(rx, 0, length))
                return length;
        }
        return 0;
    }

    // Returns the reply pieces for every frame completed by these bytes; an empty result means no
    // reply is due yet.
    std::vector<ReplyPiece> receive(const QByteArray &bytes)
    {
        std::vector<ReplyPiece> out;
        const qint64 now = realUs();
        // A remainder that has sat longer than 200 ms is dropped before the new bytes join it, so
        // a torn frame cannot merge with the next request.
        if (!rx.isEmpty() && now - lastRxUs > kStaleFrameUs)
            discard(static_cast<int>(rx.size()));
        lastRxUs = now;
        rx.append(bytes);
        // The model runs before any frame is processed, so a read returns the state at the moment
        // the request arrived.
        update();

        while (rx.size() >= 2) {
            const int length = declaredLength(rx, 0);
            if (length > 0) {
                // An incomplete frame waits for more bytes unless a complete, valid frame already
                // lies further on.
                if (rx.size() < length) {
                    if (resynchronise())
                        continue;
                    break;
                }
                if (crcGood(rx, 0, length)) {
                    take(length, out);
                    continue;
                }
                // On a bad CRC, a frame that starts inside the rejected bytes wins; otherwise the
                // whole declared length is dropped.
                if (!resynchronise())
                    discard(length);
                continue;
            }
            // Only one byte, or a block-write header that is not yet complete, is buffered.
            if (length < 0) {
                if (resynchronise())
                    continue;
                break;
            }
            // The function code gives no length, so the end is found by CRC instead; a matching
            // frame goes to take(), where process() answers it with IllegalFunction.
            const int unknown = unknownFrameLength();
            if (unknown > 0) {
                take(unknown, out);
                continue;
            }
            // A buffer that has reached the maximum frame length with no CRC match cannot become a
            // frame, so the front byte is dropped and the search repeats.
            if (rx.size() >= kMaxFrameLength) {
                discard(1);
                continue;
            }
            if (resynchronise())
                continue;
            break;
        }
        // Keeps at most the newest kMaxFrameLength bytes, so the buffer stays bounded even while
        // the loop waits.
        if (rx.size() > kMaxFrameLength)
            discard(static_cast<int>(rx.size()) - kMaxFrameLength);
        flushDiscarded();
        return out;
    }

    // Every well-formed frame is logged as a request, but frames for another station, or any frame
    // while silent, get no reply and use up no fault counter.
    void take(int length, std::vector<ReplyPiece> &out)
    {
        const QByteArray frame = rx.left(length);
        rx.remove(0, length);
        flushDiscarded();
        const qint64 receivedUs = nowUs();
        record(TrafficEntry::Request, frame, receivedUs);
        if (static_cast<uint8_t>(frame[0]) != station() || silent)
            return;
        QByteArray reply;
        if (exceptionCount > 0) {
            // The injected exception echoes the request's station and function code, with
            // exceptionCode for every reply until the count runs out.
            --exceptionCount; // refused, so the request is not carried out
            reply = exceptionReply(static_cast<uint8_t>(frame[0]), static_cast<uint8_t>(frame[1]), exceptionCode);
        } else {
            reply = process(frame);
        }
        send(reply, length, receivedUs, out);
    }

    // A drop is checked before a corruption, so with one of each the first reply is lost and the
    // second is corrupted. Stray bytes wait for a reply that is actually sent.
    void send(QByteArray reply, int requestLength, qint64 receivedUs, std::vector<ReplyPiece> &out)
    {
        if (dropCount > 0) {
            --dropCount;
            return;
        }
        if (corruptCount > 0) {
            --corruptCount;
            // Flipping every bit of the last byte damages the CRC and leaves the body intact.
            reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0xFF);
        }
        const QByteArray wire = stray + reply;
        stray.clear();

        // Ten bit times per byte: at 9600 baud a byte takes about 1041.7 µs, and an 8-byte read
        // request adds about 8333 µs before the reply starts.
        const double byteUs = pacingBaud > 0 ? 10.0e6 / pacingBaud : 0.0;
        // The request itself took its time on the wire before the drive could answer.
        double delay = requestLength * byteUs + (replyDelayMs + nextDelayMs) * 1000.0;
        nextDelayMs = 0;
        const int piece = chunkSize > 0 ? chunkSize : static_cast<int>(wire.size());
        double total = 0;
        // Each piece's delay counts from the previous piece. The first piece carries the request
        // time and the configured delays, and total adds them up to the time of the last piece.
        for (int at = 0; at < wire.size(); at += piece) {
            const QByteArray part = wire.mid(at, piece);
            // Unpaced pieces after the first are spaced 1 ms apart; paced pieces are already
            // separated by their own byte times.
            if (at > 0 && pacingBaud == 0)
                delay += kChunkGapUs;
            delay += part.size() * byteUs;
            out.push_back(ReplyPiece{part, std::llround(delay)});
            total += delay;
            delay = 0;
        }
        // The reply is logged once, at the model time its last byte leaves, and includes any stray
        // prefix.
        record(TrafficEntry::Reply, wire, receivedUs + std::llround(total));
    }

    // ---- requests ----
    QByteArray process(const QByteArray &f)
    {
        const auto st = static_cast<uint8_t>(f[0]);
        const auto fc = static_cast<uint8_t>(f[1]);
        switch (fc) {
        case FcRead: return read(f);
        case FcWriteOne: return writeOne(f);
        case FcWriteSeveral: return writeSeveral(f);
        case FcJog: return jogCommand(f);
        case FcAlarmCommand: return alarmCommand(f);
        case FcAlarmRead: return alarmRead(f);
        default: return exceptionReply(st, fc, IllegalFunction);
        }
    }

    // The count is checked first and then every address, so one missing register anywhere in the
    // span refuses the whole read.
    QByteArray read(const QByteArray &f)
    {
        const uint16_t start = word(f, 2);
        const uint16_t count = word(f, 4);
        if (count == 0 || count > kMaxReadCount)
            return exceptionReply(station(), FcRead, IllegalValue);
        for (int i = 0; i < count; ++i) {
            if (start + i > kLastRegister || kindOf(static_cast<uint16_t>(start + i)) == Kind::None)
                return exceptionReply(station(), FcRead, IllegalAddress);
        }
        QByteArray b;
        b.append(static_cast<char>(station()));
        b.append(static_cast<char>(FcRead));
        b.append(static_cast<char>(4 * count));
        for (int i = 0; i < count; ++i)
            putDword(b, raw(static_cast<uint16_t>(start + i)));
        return withCrc(b);
    }

    // The value a write carries, read as the register's kind; nullopt when it cannot be one.
    std::optional<uint32_t> acceptable(uint16_t address, uint32_t bits) const
    {
        const Kind k = kindOf(address);
        if (k == Kind::Whole && (bits >> 16) != 0)
            return std::nullopt; // a whole register carries its number in the low word
        if (!InRange(*registers().defs[address], static_cast<float>(decode(k, bits))))
            return std::nullopt;
        return bits;
    }

    // single separates write-one from block writes; every other address goes through setRaw with
    // its side effects.
    void store(uint16_t address, uint32_t bits, bool single)
    {
        if (address == kInitialise) {
            // A command rather than a setting: it always reads 0. A block write carries it
            // only as data and must not wipe the values it has just written.
            if (single && decode(Kind::Whole, bits) == 1)
                restoreDefaults();
            return;
        }
        setRaw(address, bits);
    }

    // The input-control command is answered before the writable check because its address lies
    // outside the table. A set bit turns its input off: 0x0FFF turns all 12 off and 0 turns them
    // all on.
    QByteArray writeOne(const QByteArray &f)
    {
        const uint16_t address = word(f, 2);
        const uint32_t bits = dword(f, 4);
        if (address == kInputControl) {
            if (bits > 0x0FFF)
                return exceptionReply(station(), FcWriteOne, IllegalValue);
            setInputs(static_cast<uint16_t>(~bits & 0x0FFF)); // a set bit switches its input off
            return f;
        }
        if (!writable(address))
            return exceptionReply(station(), FcWriteOne, IllegalAddress);
        if (!acceptable(address, bits))
            return exceptionReply(station(), FcWriteOne, IllegalValue);
        // Starting a pattern is refused while an alarm stands; writing 0 to stop it is still
        // accepted.
        if (address == kPatternMode && bits != 0 && alarm != 0)
            return exceptionReply(station(), FcWriteOne, DeviceFailure);
        store(address, bits, true);
        return f; // the echo carries the station the request was sent to
    }

    // Every address and then every value is checked before anything is stored, so a rejected block
    // changes nothing.
    QByteArray writeSeveral(const QByteArray &f)
    {
        const uint16_t start = word(f, 2);
        const uint16_t count = word(f, 4);
        if (count == 0 || static_cast<uint8_t>(f[6]) != 4 * count)
            return exceptionReply(station(), FcWriteSeveral, IllegalValue);
        for (int i = 0; i < count; ++i) {
            if (start + i > 0xFFFF || !writable(static_cast<uint16_t>(start + i)))
                return exceptionReply(station(), FcWriteSeveral, IllegalAddress);
        }
        for (int i = 0; i < count; ++i) {
            if (!acceptable(static_cast<uint16_t>(start + i), dword(f, 7 + 4 * i)))
                return exceptionReply(station(), FcWriteSeveral, IllegalValue);
        }
        // Captured before the stores, because the block may rewrite P1-18; the reply still comes
        // from the station that was asked.
        const uint8_t answeringStation = station();
        for (int i = 0; i < count; ++i)
            store(static_cast<uint16_t>(start + i), dword(f, 7 + 4 * i), false);
        QByteArray b;
        b.append(static_cast<char>(answeringStation));
        b.append(static_cast<char>(FcWriteSeveral));
        putWord(b, start);
        putWord(b, count);
        return withCrc(b);
    }

    // The value must equal the command number plus one: on 1, off 2, cw 3, ccw 4, stop 5.
    // Switching jog off also stops the motion.
    QByteArray jogCommand(const QByteArray &f)
    {
        const uint16_t address = word(f, 2);
        const int command = address - kFirstJogCommand; // 0 on, 1 off, 2 cw, 3 ccw, 4 stop
        if (command < 0 || command > 4)
            return exceptionReply(station(), FcJog, IllegalAddress);
        if (dword(f, 4) != static_cast<uint32_t>(command + 1))
            return exceptionReply(station(), FcJog, IllegalValue);
        switch (command) {
        case 0: jogMode = true; break;
        case 1: jogMode = false; jogDirection = 0; break;
        case 2:
        case 3:
            // A direction needs jog mode on and no alarm; an emergency stop alone does not refuse
            // it, but energised() keeps the motor still.
            if (!jogMode || alarm != 0)
                return exceptionReply(station(), FcJog, DeviceFailure);
            jogDirection = command == 2 ? 1 : -1;
            break;
        default: jogDirection = 0; break;
        }
        return f;
    }

    // Reset needs the value 2 and history clear the value 4. A reset clears only the present alarm
    // and leaves the history intact.
    QByteArray alarmCommand(const QByteArray &f)
    {
        const uint16_t address = word(f, 2);
        if (address != kAlarmReset && address != kHistoryClear)
            return exceptionReply(station(), FcAlarmCommand, IllegalAddress);
        if (dword(f, 4) != (address == kAlarmReset ? 2u : 4u))
            return exceptionReply(station(), FcAlarmCommand, IllegalValue);
        if (address == kAlarmReset)
            alarm = 0;
        else
            history.clear();
        return f;
    }

    // The present alarm needs the value 1 and the history the value 3. The history reply always
    // has kHistoryLength slots, newest first, padded with 0.
    QByteArray alarmRead(const QByteArray &f)
    {
        const uint16_t address = word(f, 2);
        if (address != kPresentAlarmRead && address != kHistoryRead)
            return exceptionReply(station(), FcAlarmRead, IllegalAddress);
        if (dword(f, 4) != (address == kPresentAlarmRead ? 1u : 3u))
            return exceptionReply(station(), FcAlarmRead, IllegalValue);
        QByteArray b;
        b.append(static_cast<char>(station()));
        b.append(static_cast<char>(FcAlarmRead));
        if (address == kPresentAlarmRead) {
            b.append(char(4));
            putDword(b, static_cast<uint32_t>(alarm)); // a whole number: high word 0
        } else {
            b.append(char(4 * kHistoryLength));
            for (int i = 0; i < kHistoryLength; ++i)
                putDword(b, i < static_cast<int>(history.size()) ? static_cast<uint32_t>(history[i]) : 0u);
        }
        return withCrc(b);
    }
};

// Impl's constructor loads the defaults, sets the station and fills the status registers.
SimDrive::SimDrive(uint8_t station) : d_(std::make_unique<Impl>(station)) {}

SimDrive::~SimDrive() = default;

uint8_t SimDrive::station() const
{
    std::lock_guard lock(mutex_);
    return d_->station();
}

std::vector<ReplyPiece> SimDrive::receive(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    return d_->receive(bytes);
}

// No lock is needed because the kind table is read-only after its one-time build.
bool SimDrive::hasRegister(uint16_t address) const
{
    return kindOf(address) != Kind::None;
}

// NaN marks an address without a register; address 26 reports the live I/O word.
double SimDrive::registerValue(uint16_t address) const
{
    std::lock_guard lock(mutex_);
    const Kind k = kindOf(address);
    return k == Kind::None ? std::numeric_limits<double>::quiet_NaN() : decode(k, d_->raw(address));
}

// Skips the writable and range checks that client writes face, but keeps the setRaw side effects;
// NaN and infinities are refused before any lock is taken.
bool SimDrive::setRegister(uint16_t address, double value)
{
    const Kind k = kindOf(address);
    if (k == Kind::None || !std::isfinite(value))
        return false;
    std::lock_guard lock(mutex_);
    d_->setRaw(address, encode(k, value));
    return true;
}

// Returns 0 for an address without a register, which cannot be told apart from a register holding
// 0.
uint32_t SimDrive::rawRegister(uint16_t address) const
{
    std::lock_guard lock(mutex_);
    return kindOf(address) == Kind::None ? 0 : d_->raw(address);
}

bool SimDrive::setRawRegister(uint16_t address, uint32_t raw)
{
    if (kindOf(address) == Kind::None)
        return false;
    std::lock_guard lock(mutex_);
    d_->setRaw(address, raw);
    return true;
}

// Uses the same highest pin that servoOn() reads and goes through setInputs, so the alarm-reset
// edge rule still applies; returns false when no pin is mapped to servo-on.
bool SimDrive::setServoOn(bool on)
{
    std::lock_guard lock(mutex_);
    const int pin = d_->lastInputWith(InSvonen);
    if (pin < 0)
        return false;
    const auto bit = static_cast<uint16_t>(1u << pin);
    d_->setInputs(static_cast<uint16_t>(on ? d_->inputs | bit : d_->inputs & ~bit));
    return true;
}

bool SimDrive::servoOn() const
{
    std::lock_guard lock(mutex_);
    return d_->servoOn();
}

void SimDrive::setInputs(uint16_t pins)
{
    std::lock_guard lock(mutex_);
    d_->setInputs(pins);
}

uint16_t SimDrive::inputs() const
{
    std::lock_guard lock(mutex_);
    return d_->inputs;
}

// Passing std::nullopt returns the outputs to the model.
void SimDrive::setOutputs(std::optional<uint16_t> forced)
{
    std::lock_guard lock(mutex_);
    d_->forcedOutputs = forced;
}

uint16_t SimDrive::outputs() const
{
    std::lock_guard lock(mutex_);
    return d_->outputs();
}

bool SimDrive::jogMode() const
{
    std::lock_guard lock(mutex_);
    return d_->jogMode;
}

int SimDrive::jogDirection() const
{
    std::lock_guard lock(mutex_);
    return d_->jogDirection;
}

int SimDrive::programmedJogMode() const
{
    std::lock_guard lock(mutex_);
    return d_->whole(kPatternMode);
}

// Moves model time forward without waiting and runs the model at once. Negative values move
// nothing, and partial frames do not age, since staleness uses real time.
void SimDrive::advance(int ms)
{
    std::lock_guard lock(mutex_);
    d_->clockOffsetUs += std::max(0, ms) * qint64(1000);
    d_->update();
}

// Numbers run from 1 to one less than the size of AlarmNames; 0 is refused because it means no
// alarm.
bool SimDrive::raiseAlarm(int number)
{
    if (number < 1 || number >= static_cast<int>(AlarmNames.size()))
        return false;
    std::lock_guard lock(mutex_);
    d_->raiseAlarm(number);
    return true;
}

int SimDrive::presentAlarm() const
{
    std::lock_guard lock(mutex_);
    return d_->alarm;
}

QList<int> SimDrive::alarmHistory() const
{
    std::lock_guard lock(mutex_);
    return QList<int>(d_->history.begin(), d_->history.end());
}

// Replaces any remaining count rather than adding to it; the same holds for the corruption and
// exception counters.
void SimDrive::dropNextReplies(int n)
{
    std::lock_guard lock(mutex_);
    d_->dropCount = std::max(0, n);
}

// Added to every reply on top of the one-shot delay from delayNextReply and the pacing time.
void SimDrive::setReplyDelayMs(int ms)
{
    std::lock_guard lock(mutex_);
    d_->replyDelayMs = std::max(0, ms);
}

void SimDrive::delayNextReply(int ms)
{
    std::lock_guard lock(mutex_);
    d_->nextDelayMs = std::max(0, ms);
}

void SimDrive::corruptNextCrc(int n)
{
    std::lock_guard lock(mutex_);
    d_->corruptCount = std::max(0, n);
}

void SimDrive::setChunkSize(int bytes)
{
    std::lock_guard lock(mutex_);
    d_->chunkSize = std::max(0, bytes);
}

// Accumulates across calls until one sent reply carries all of it.
void SimDrive::injectStrayBytes(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    d_->stray += bytes;
}

void SimDrive::setSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    d_->silent = silent;
}

// The code is sent as given, without checking it against the known exception codes.
void SimDrive::exceptionNextReplies(int n, uint8_t code)
{
    std::lock_guard lock(mutex_);
    d_->exceptionCount = std::max(0, n);
    d_->exceptionCode = code;
}

// Zero switches pacing off; negative values count as zero.
void SimDrive::setPacingBaud(int baud)
{
    std::lock_guard lock(mutex_);
    d_->pacingBaud = std::max(0, baud);
}

// Returns a snapshot, so later traffic does not change what the caller holds.
std::vector<TrafficEntry> SimDrive::traffic() const
{
    std::lock_guard lock(mutex_);
    return d_->log;
}

// Filters the log as it stands, so entries already dropped by the cap are missing here too.
QList<QByteArray> SimDrive::requests() const
{
    std::lock_guard lock(mutex_);
    QList<QByteArray> out;
    for (const TrafficEntry &e : d_->log) {
        if (e.direction == TrafficEntry::Request)
            out << e.bytes;
    }
    return out;
}

QList<QByteArray> SimDrive::replies() const
{
    std::lock_guard lock(mutex_);
    QList<QByteArray> out;
    for (const TrafficEntry &e : d_->log) {
        if (e.direction == TrafficEntry::Reply)
            out << e.bytes;
    }
    return out;
}

// Clears only the log; buffered partial frames, pending discards and fault counters stay.
void SimDrive::clearTraffic()
{
    std::lock_guard lock(mutex_);
    d_->log.clear();
}

} // namespace velmora
