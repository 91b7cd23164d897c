// The fault matrix: every operation family against the simulated drive under each line
// fault. Each cell starts from a fresh main window on line, puts the fault on the wire just
// before the operation's exchange named in its row, runs the operation as the user would,
// and checks what the user is shown, what the drive now holds, how long the user-interface
// thread was held, and that the same operation works again once the fault is gone.
//
// The outcomes are printed as a table at the end, and written to docs/fault-matrix.md
// when VELMORA_WRITE_MATRIX=1.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <map>

#include "MainRig.h"
#include "link/MotionGuard.h"
#include "link/Texts.h"
#include "link/Transactions.h"
#include "monitor/StatusPoller.h"
#include "params/Catalogue.h"
#include "params/DownloadWindow.h"
#include "params/ParamFile.h"
#include "params/ParamPages.h"
#include "params/ReportWindows.h"
#include "report/ReportWindow.h"
#include "testop/AutoJogWindow.h"
#include "testop/InputWindow.h"
#include "testop/JogWindow.h"
#include "tuning/AutoTuningWindow.h"
#include "tuning/MonitorWindow.h"
#include "tuning/StripChart.h"

using namespace velmora;

// Runs a check helper and leaves the calling test function when it has failed.
#define CHECKED(call)                                                                                                 \
    do {                                                                                                              \
        call;                                                                                                         \
        if (QTest::currentTestFailed())                                                                               \
            return;                                                                                                   \
    } while (false)

namespace {

// ---- the faults ----

// The reply wait of every cell, and of the rows whose waits run on a worker thread: those
// time out when the user-interface thread can not hand a reply over for a whole wait, so a
// busy machine needs them longer.
constexpr int kWaitMs = 150;
// waitMs gives this to the Polling and Chart rows only. The chart's starvation check compares a
// stall with it less 20 ms, so here any stall of 280 ms or more counts as a starved sampler.
constexpr int kWorkerWaitMs = 300;
// Given to the drive only under the Chunked fault. clearFault sets the chunk size back to 0, and
// PullablePort::send also resets it to 0 after its one-off use.
constexpr int kChunkBytes = 7; // splits echoes 7 + 3, reads anywhere in their values
// Put ahead of one reply by the Stray fault. Stray still counts as failing(), and also as
// requestArrived(): the drive carries the request out, and the tool is expected to reject what it
// reads.
const QByteArray kStrayBytes = QByteArray::fromHex("00ff00");
// The exception code the Exception fault makes the drive answer with. setValue passes it to
// RefusalReason to build the expected refusal text, and clearFault passes it with a count of 0.
constexpr uint8_t kDeviceFailure = 4;

// How long the user-interface thread may be held: every exchange its full wait and a
// generous allowance for a loaded machine, plus the operation's own pauses.
constexpr int kMarginPerExchangeMs = 250;
// Added once per cell in heldBoundMs, after the per-exchange allowance and the operation's own
// pauses have been summed.
constexpr int kBaseMarginMs = 1000;

// The enumerator values index the faultName and faultMeaning tables and make up cell_data's column
// loop. A new fault therefore goes before Count, with a name and a meaning added at the same
// position in both tables.
enum class Fault { NoReply, Late, BadCrc, Chunked, Stray, Exception, Silence, Unplugged, Count };
// Sizes both text tables, so a table with a missing entry is caught when compiled (too many
// initialisers) or shows as a null name.
constexpr int kFaultCount = int(Fault::Count);

// Valid only for the eight faults below Count: the index is not checked against the table.
const char *faultName(Fault f)
{
    // Printed as the column heads of the result table and the first column of the fault table, and
    // used in the data-row names.
    static const char *const names[kFaultCount] = {"No reply",    "Late reply", "Bad CRC", "Chunked",
                                                   "Stray bytes", "Exception",  "Silence", "Unplugged"};
    return names[int(f)];
}

// Supplies the second column of the fault legend that matrixMarkdown prints before the result
// table.
const char *faultMeaning(Fault f)
{
    static const char *const meanings[kFaultCount] = {
        "one reply never comes (the drive still carries the request out)",
        "one reply comes after its wait has ended, ahead of the next request's reply",
        "one reply arrives with its last byte wrong",
        "every reply arrives in pieces of 7 bytes, 1 ms apart",
        "three bytes of line noise arrive just before one reply",
        "the drive refuses one request (exception code 4, nothing carried out)",
        "the drive hears nothing and answers nothing",
        "the serial adapter is pulled out as the request goes",
    };
    // Indexed like faultName, so meanings[i] describes the same fault as names[i].
    return meanings[int(f)];
}

// ---- the operations ----

enum class Op {
    // Each operation selects one test function in cell() and one row of info()'s table. Polling
    // and Chart alone run their waits on a worker thread and get kWorkerWaitMs.
    Polling,
    PageRead,
    // SetGuard and SetWrite both run setValue. SetGuard faults the guard's first read at once;
    // SetWrite waits out the guard's two reads and faults the write.
    SetGuard,
    SetWrite,
    // Backup drives UpLoad1Click and Restore drives the download window's Btn_DownLoadClick; both
    // go through all nine parameter groups.
    Backup,
    Restore,
    AlarmReset,
    AlarmHistory,
    // Jog is a press and a release of the CW button. ProgrammedJog is the Auto Jog window's mode-1
    // start.
    Jog,
    ProgrammedJog,
    InputWrite,
    // Chart samples on a worker; Report reads all groups into its sheet and then the alarm
    // history.
    Chart,
    Report,
    Count
};
// Sizes info()'s table and bounds the row loops of cell_data and matrixMarkdown.
constexpr int kOpCount = int(Op::Count);

// One row of the matrix. name and landsOn head the printed row; exchanges and pausesMs feed
// heldBoundMs.
struct OpInfo {
    // Also forms the first half of every cell's data-row name, as "name / fault".
    const char *name;
    const char *landsOn;  // the exchange the fault hits
    int exchanges;        // the most the user-interface thread waits for
    int pausesMs;         // the operation's own pauses
};

// Returns the row for op by its enumerator value, so the table below must stay in Op order.
const OpInfo &info(Op op)
{
    // Restore has the largest allowance: up to 14 blocking exchanges and 550 ms of its own pauses.
    // Its bound is 14 × (150 + 250) + 550 + 1000 = 7150 ms.
    static const OpInfo ops[kOpCount] = {
        {"Status polling", "the status block read of a cycle", 5, 0},
        {"Page read (P2)", "the page's read as it opens", 1, 0},
        {"Set P1-14: guard", "the servo-on guard's first read", 4, 0},
        {"Set P1-14: write", "the write, after the guard's two reads", 4, 0},
        {"Backup (Read PC<-SERVO)", "the P1 read", 9, 50},
        {"Restore (Write PC->SERVO)", "the P1 write, after the guard's two reads", 14, 550},
        {"Alarm reset", "the reset command", 2, 100},
        {"Alarm history display", "the history read", 1, 0},
        {"Jog press and release", "the CW press", 3, 0},
        {"Programmed jog mode 1", "the mode command", 1, 0},
        {"Input write (SPD1)", "the input-control write", 1, 0},
        {"Chart sampling", "the first sample", 1, 0},
        {"Report Read", "the P2 read", 10, 50},
    };
    // Valid only for the thirteen operations below Count.
    return ops[int(op)];
}

// Sets the session's reply wait in the Cell constructor, before the port is opened, and gives the
// per-exchange wait in heldBoundMs.
int waitMs(Op op)
{
    return op == Op::Polling || op == Op::Chart ? kWorkerWaitMs : kWaitMs;
}

// Polling: 5 × (300 + 250) + 0 + 1000 = 3750 ms. Page read: 1 × (150 + 250) + 0 + 1000 = 1400 ms.
// cell() fails when the summed heldMs exceeds this.
int heldBoundMs(Op op)
{
    return info(op).exchanges * (waitMs(op) + kMarginPerExchangeMs) + info(op).pausesMs + kBaseMarginMs;
}

// ---- the recorded matrix ----

struct Result {
    // The sentence shown in the table cell. An empty outcome prints as "?", which happens when a
    // cell stops before writing it.
    QString outcome;
    // Stays -1 until a cell records it; lifecycle results never set it. matrixMarkdown appends a
    // time only when it is 0 or more.
    qint64 heldMs = -1;
    // The longest gap between heartbeats seen during the cell. matrixMarkdown reports the largest
    // across all operation cells.
    qint64 stallMs = -1;
    // Marks the printed cell "**FAILED**" while keeping whatever outcome was reached.
    bool failed = false;
};
// A function-local static keyed by (op, fault). It outlives every cell so that cleanupTestCase can
// print it; the map's ordering does not matter, because printing looks each cell up by key.
std::map<std::pair<int, int>, Result> &results()
{
    static std::map<std::pair<int, int>, Result> r;
    return r;
}

// The window-lifecycle column: what happens to a window that runs something when it is
// closed, when the link goes while it is open, and when it is opened again.
enum class Life { CloseWhileRunning, LinkLostWhileOpen, ReopenWhileRunning, MainWindowClosed, Signal, Alarm, Count };
// The four windows that start something in the drive: motion in three, forced inputs in the
// fourth.
enum class LifeWindow { Jog, AutoJog, AutoTuning, Input, Count };
// Together with kLifeWindowCount, sizes the lifecycle tables and gives lifecycle_data its 4 × 6 =
// 24 rows.
constexpr int kLifeCount = int(Life::Count);
constexpr int kLifeWindowCount = int(LifeWindow::Count);
// Column heads of the lifecycle table; indexed by Life and valid below Count only.
const char *lifeName(Life l)
{
    static const char *const names[kLifeCount] = {"Close while running", "Link lost while open", "Reopen while running",
                                                  "Main window closed", "SIGTERM", "Alarm"};
    return names[int(l)];
}
// Row heads of the lifecycle table, saying what each window has running when the life event comes.
const char *lifeWindowName(LifeWindow w)
{
    static const char *const names[kLifeWindowCount] = {"Jog (CW held)", "Auto Jog (mode 1)", "Auto Tuning (mode 1)",
                                                        "Input Control (SVONEN forced on)"};
    return names[int(w)];
}
// Keyed by (window, life) and filled by lifecycle()'s Record; only outcome and failed are set
// here.
std::map<std::pair<int, int>, Result> &lifeResults()
{
    static std::map<std::pair<int, int>, Result> r;
    return r;
}

// Quotes each message and joins them: {"A", "B"} gives "\"A\" + \"B\"". An empty list gives "no
// message", so every outcome names what the user saw.
QString said(const QStringList &messages)
{
    if (messages.isEmpty())
        return QStringLiteral("no message");
    QStringList quoted;
    for (const QString &m : messages)
        quoted << QLatin1Char('"') + m + QLatin1Char('"');
    return quoted.join(QStringLiteral(" + "));
}

// ---- the rig ----

// The simulated drive behind a port that can be pulled out just as a request goes, and that
// can hold a reply back until the wait for it has certainly ended.
class PullablePort : public SimulatedPort {
public:
    using SimulatedPort::SimulatedPort;

    // Armed until the next send, however late that comes; pull() clears it, so exactly one request
    // is lost.
    void unplugAtNextSend() { unplug_ = true; }
    // The next reply arrives only when the request after it goes out, ahead of that
    // request's own reply: what a reply 1100 ms late does with the 1000 ms wait. Held back
    // by the next request rather than by a time, a loaded machine can not make it timely.
    void holdBackNextReply() { holdBack_ = true; }
    // How long the main window's handling of the loss held the user-interface thread.
    std::function<void(qint64)> handled;

    // Three paths. An unplug swallows the request. A hold-back lets the drive act but keeps the
    // reply. A held reply is released in front of the next request's own reply. Otherwise the
    // request passes straight through.
    void send(const quint8 *data, int length) override
    {
        // Copied before any branch, because the hold-back path hands it to the drive directly
        // rather than through SimulatedPort::send.
        const QByteArray request(reinterpret_cast<const char *>(data), length);
        if (unplug_)
            return pull();
        // Checked only while open; on a closed port the flag stays armed for a later request.
        if (holdBack_ && isOpen()) {
            holdBack_ = false;
            // Only the newest withheld reply is kept; a second hold-back overwrites the first.
            withheld_.clear();
            // The drive sees and carries out the request, but none of the reply's pieces reach the
            // line yet.
            for (const ReplyPiece &piece : drive().receive(request))
                withheld_ += piece.bytes; // the drive has carried the request out
            return;
        }
        // The next request after a hold-back. The late bytes go in through the stray-byte path, so
        // they precede this request's reply on the line, as a reply that missed its wait would.
        if (!withheld_.isEmpty() && isOpen()) {
            // The late reply whole, then this request's reply behind it on the line.
            drive().injectStrayBytes(withheld_);
            // Set to the withheld length for this single send and put back to 0 right after, so
            // that later replies are not split.
            drive().setChunkSize(int(withheld_.size()));
            SimulatedPort::send(data, length);
            drive().setChunkSize(0);
            withheld_.clear();
            return;
        }
        // Any fault the drive itself carries (drop, CRC, chunk, stray, exception, silence) acts
        // inside SimulatedPort::send.
        SimulatedPort::send(data, length);
    }

private:
    // Clears the flag first, so a request sent while the loss is still pending is not swallowed
    // too.
    void pull()
    {
        // The request never reaches the drive; the loss is reported from the event loop,
        // as the serial port reports it.
        unplug_ = false;
        // Deferred with a zero timer so that the loss is reported from the event loop after send
        // returns, not from inside the tool's send call.
        QTimer::singleShot(0, this, [this] {
            // Taken into a local before simulateUnplug, so that calling it does not read this
            // port's member after the loss has been handled.
            const std::function<void(qint64)> report = handled;
            // Measures only the main window's handling of the loss. Cell folds this into heldMs as
            // a maximum, not a sum.
            QElapsedTimer clock;
            clock.start();
            simulateUnplug();
            if (report)
                report(clock.elapsed());
        });
    }

    // Set by unplugAtNextSend and cleared in pull; clearFault does not touch it.
    bool unplug_ = false;
    // Set by holdBackNextReply and cleared when the next open send takes the reply.
    bool holdBack_ = false;
    // The held reply's bytes. They are non-empty only between the held request and the next one.
    QByteArray withheld_;
};

// The rig for one cell. A MainRig whose port factory builds PullablePorts, carrying the fault, the
// times measured and the outcome that cell()'s Record copies into the table.
struct Cell : MainRig {
    // Chooses the reply wait through waitMs; the test functions otherwise act on fault alone.
    const Op op;
    const Fault fault;
    // Points to the port most recently built by the factory. It becomes null if the main window
    // destroys that port, so port-side faults need a live adapter.
    QPointer<PullablePort> device; // the adapter now plugged in
    // Wall time of every handler passed to held() with countWall true, plus the longest unplug
    // handling reported by the port. cell() checks it against heldBoundMs.
    qint64 heldMs = 0;
    // The longest gap between heartbeats over every held() call of the cell, kept as a maximum.
    qint64 stallMs = 0;
    QString outcome;
    // The live reply watcher of injectAfterReplies. Both the watcher itself and clearFault
    // disconnect it, so a fault that never fired does not land later.
    QMetaObject::Connection pendingInjection;
    // Backup and restore files go here and are removed with the cell.
    QTemporaryDir dir;

    // Replaces the rig's device factory, so every port the main window opens, including after a
    // replug, is a PullablePort on the same simulated drive.
    Cell(Op o, Fault f) : op(o), fault(f)
    {
        // Set before going on line, so that every exchange of the cell uses the shortened wait.
        main.session().responseWaitMs = waitMs(op);
        main.port().setDeviceFactory([this](const PortEntry &) {
            auto port = std::make_unique<PullablePort>(drive);
            // Only the longest single loss handling is kept: a cell that loses the device twice is
            // not charged twice.
            port->handled = [this](qint64 ms) { heldMs = std::max(heldMs, ms); };
            device = port.get();
            // Also stored as the rig's lastPort, so that MainRig helpers reach the same adapter.
            lastPort = port.get();
            return port;
        });
    }

    // Succeeds only if the on-line sequence succeeds and one full poll cycle is then seen. Every
    // cell and lifecycle row therefore starts with live status boxes.
    bool goOnLine()
    {
        usePort(1);
        return main.onLineSequence(QStringLiteral("1")) && waitPollCycles(1);
    }

    // Chunked and Silence stay on until clearFault. NoReply, BadCrc, Stray and Exception are
    // counts of one on the drive. Late and Unplugged are one-shot flags on the port, so they need
    // device to be live.
    void inject()
    {
        switch (fault) {
        case Fault::NoReply: drive->dropNextReplies(1); break;
        case Fault::Late: device->holdBackNextReply(); break;
        case Fault::BadCrc: drive->corruptNextCrc(1); break;
        case Fault::Chunked: drive->setChunkSize(kChunkBytes); break;
        case Fault::Stray: drive->injectStrayBytes(kStrayBytes); break;
        case Fault::Exception: drive->exceptionNextReplies(1, kDeviceFailure); break;
        case Fault::Silence: drive->setSilent(true); break;
        case Fault::Unplugged: device->unplugAtNextSend(); break;
        // Count is never a data row; the case only keeps the switch complete.
        case Fault::Count: break;
        }
    }

    // The fault goes on the wire once n more replies have been handled, so that it hits
    // the exchange after them.
    void injectAfterReplies(int n)
    {
        // Shared, so the count lives as long as the connection's copy of the lambda rather than
        // this call.
        auto count = std::make_shared<int>(0);
        // The context &main ends the connection if the main window goes first.
        pendingInjection = QObject::connect(&main.session(), &DriveSession::replySignalled, &main, [this, n, count] {
            // With n = 2, the first reply raises the count to 1 and returns; the second reaches 2
            // and injects, so the fault hits the third exchange.
            if (++*count < n)
                return;
            // Disconnected before injecting, so that the replies the fault itself causes cannot
            // inject it again.
            QObject::disconnect(pendingInjection);
            inject();
        });
    }

    // Puts the drive back to clean replies before each operation's repeat run. The port's
    // hold-back and unplug flags are one-shot and are not reset here.
    void clearFault()
    {
        // An injection still waiting for its reply count is dropped, so it cannot land during the
        // clean run.
        QObject::disconnect(pendingInjection);
        drive->dropNextReplies(0);
        drive->corruptNextCrc(0);
        drive->setChunkSize(0);
        drive->setSilent(false);
        // A count of 0 stops further exceptions; the code is only passed along.
        drive->exceptionNextReplies(0, kDeviceFailure);
    }

    // Runs a handler of the user-interface thread and adds how long it held the thread;
    // returns the longest the event loop went without running a timer meanwhile. Watching a
    // worker (countWall false) holds nothing; only its stalls of the loop count.
    template <class F> qint64 held(F &&handler, bool countWall = true)
    {
        // wall times the whole handler; beat times the gap since the heartbeat last ran.
        QElapsedTimer wall, beat;
        qint64 stall = 0;
        QTimer heartbeat;
        // Precise, so that a 2 ms heartbeat is not coarsened by the timer type into a false stall.
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(2);
        // Runs only while the handler spins the event loop (QTRY macros, nested loops); each run
        // records the gap since the previous one.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { stall = std::max(stall, beat.restart()); });
        wall.start();
        beat.start();
        heartbeat.start();
        // A handler that blocks 180 ms without spinning the loop lets no heartbeat run, leaving
        // the whole 180 ms to be caught by the line below.
        handler();
        // Catches the gap from the last heartbeat to the handler's return, which no timer run has
        // recorded.
        stall = std::max(stall, beat.elapsed());
        stallMs = std::max(stallMs, stall);
        // With countWall false, as when a worker is only watched, the wait does not count as
        // holding the user-interface thread.
        if (countWall)
            heldMs += wall.elapsed();
        return stall;
    }

    // Every fault but Chunked is expected to defeat the exchange it lands on. Late and Stray are
    // included: their reply is not taken as the answer.
    bool failing() const { return fault != Fault::Chunked; }
    // Only Unplugged closes the port, so it alone brings goneAway's message and the replug steps.
    bool unplugged() const { return fault == Fault::Unplugged; }
    // Faults after which the drive has still carried the request out.
    bool requestArrived() const
    {
        // These faults still deliver the request to the drive, so its effect (a write, a reset, a
        // start) happens even if the tool reports failure.
        return fault == Fault::NoReply || fault == Fault::Late || fault == Fault::BadCrc || fault == Fault::Chunked
               || fault == Fault::Stray;
    }
    // Empty for every other fault. Callers append their own message, so the expected list begins
    // with the loss message only when unplugged.
    QStringList goneAway() const
    {
        return unplugged() ? QStringList{QStringLiteral("The serial port ttyFAKE0 has gone away.")} : QStringList{};
    }

    // Does nothing when no child window is open. Otherwise it requires the window to be deleted
    // and the protocol's childClosed to follow within 2 s.
    void closeChild()
    {
        // A QPointer, so that deletion can be checked without reading a freed widget.
        QPointer<QWidget> child = main.childWindows().current();
        if (!child)
            return;
        // The spy is attached before close(), so a childClosed emitted during close is still
        // caught.
        QSignalSpy closed(&main.childWindows(), &ChildWindowProtocol::childClosed);
        child->close();
        // Runs pending deleteLater calls now, so the QPointer is null if the window was scheduled
        // for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(child.isNull());
        QVERIFY(closed.wait(2000));
    }

    // File views opened by a backup would otherwise stay as children of the main window and be
    // counted by later checks that look for them.
    void closeFileViews()
    {
        for (TForm_Save_Report *view : main.findChildren<TForm_Save_Report *>())
            view->close();
        // Flushed at once, so the findChildren check after a faulted backup sees only views
        // created by that backup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Off line with the device gone: nothing polls the closed port, so no second box
    // reports a failed link later.
    void expectNothingPollsOffLine()
    {
        // The port is closed, Off-Line is disabled and no poller object exists, so no later failed
        // cycle can show a second box.
        QVERIFY(!main.port().isOpen());
        QVERIFY(!button("BtnOFF_LINE")->isEnabled());
        QVERIFY(!main.pollerRunning());
        QVERIFY(main.poller() == nullptr);
    }

    // After a device loss: the adapter is back, the window that was open closed, on line again.
    void plugBackIn()
    {
        // The child window left from the faulted run is closed first; then on line again, unless
        // something already reopened the port.
        closeChild();
        closeFileViews();
        // The device factory builds a fresh PullablePort here, and the port's flags start clear.
        if (!main.port().isOpen())
            QVERIFY(main.onLineSequence(QStringLiteral("1")));
        // The tool is back only once a full poll cycle is seen after the replug.
        QVERIFY(waitPollCycles(1));
    }
};

// The display texts of a group as the drive holds it now.
QStringList driveTexts(const SimDrive &drive, int group)
{
    // Built from the drive's registers in the page's own formatting, so it can be compared with
    // shown texts string for string.
    QStringList texts;
    // group runs from 1 to 9; ParamGroups is indexed from 0.
    for (const TParamDef &def : ParamGroups[size_t(group - 1)].defs)
        texts << FormatParamValue(float(drive.registerValue(def.Address)), def.Decimals);
    // Group 1's texts also go through ApplyMotorDefaults, as the tool's do, so the comparison
    // covers that group too.
    if (group == 1)
        ApplyMotorDefaults(texts);
    return texts;
}

// A null box gives an empty string at its place, so positions still line up between snapshots.
QStringList statusTexts(TForm_Main &main)
{
    QStringList texts;
    for (QLabel *box : main.statusBoxes())
        texts << (box ? box->text() : QString());
    return texts;
}

} // namespace

// Each operation runs a faulted pass and then the same operation clean. The outcome strings
// written on the way become the table cells.
class TestFaultMatrix : public QObject {
    Q_OBJECT

    // ---- one function per operation; each runs the faulted operation and the clean one ----

    void polling(Cell &c)
    {
        // Stopped first, so that the injection counter starts with the first cycle of the
        // restarted poller.
        c.main.stopPoller();
        const QStringList before = statusTexts(c.main);
        // Status box 2 must already hold text: the snapshot is of values the drive sent, not of
        // empty boxes.
        QVERIFY(!before.value(2).isEmpty());
        // Whatever happens, the boxes only ever show the drive's values.
        QStringList foreign;
        // Checked on every reply. If the boxes ever differ from the snapshot, that set is kept and
        // must end up empty.
        const QMetaObject::Connection watch =
            QObject::connect(&c.main.session(), &DriveSession::replySignalled, &c.main, [&] {
                if (statusTexts(c.main) != before)
                    foreign = statusTexts(c.main);
            });
        c.messages.shown.clear();
        // The first cycle reads P8 and P7 before the status block, so the fault hits the status
        // block read.
        c.injectAfterReplies(2); // the P8 and P7 reads of the first cycle go first
        c.main.startPoller();
        // Not counted as held time: the poller works on a worker, and only stalls of the event
        // loop are recorded.
        c.held(
            [&] {
                if (c.fault == Fault::Silence)
                    // Reported by the connection once the poller has finished.
                    QTRY_VERIFY_WITH_TIMEOUT(c.main.poller()->isFinished() && !c.messages.shown.isEmpty(), 5000);
                else if (c.unplugged())
                    QTRY_VERIFY_WITH_TIMEOUT(!c.main.port().isOpen(), 5000);
                else
                    QVERIFY(c.waitPollCycles(3));
            },
            false);
        // Disconnected before any early return, so that the watcher cannot write to a local that
        // has gone out of scope.
        QObject::disconnect(watch);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(foreign, QStringList());
        QCOMPARE(statusTexts(c.main), before);
        // Silence ends polling with one CheckComport box and offers On-Line again.
        if (c.fault == Fault::Silence) {
            QCOMPARE(c.messages.shown, QStringList{QString::fromLatin1(texts::CheckComport)});
            QVERIFY(c.button("BtnON_Line")->isEnabled());
            c.outcome = QStringLiteral("polling ends after three silent waits, boxes keep the last values · %1")
                            .arg(said(c.messages.shown));
        } else if (c.unplugged()) {
            QCOMPARE(c.messages.shown, c.goneAway());
            QVERIFY(c.main.poller() == nullptr);
            QVERIFY(c.button("BtnON_Line")->isEnabled() && !c.button("btnP1")->isEnabled());
            CHECKED(c.expectNothingPollsOffLine());
            c.outcome = QStringLiteral("off line, boxes keep the last values · %1").arg(said(c.messages.shown));
        } else {
            // For the one-shot faults, polling carries on with no box shown and the link's failure
            // counter still at 0.
            QCOMPARE(c.messages.shown, QStringList());
            QVERIFY(c.main.poller()->isRunning());
            QCOMPARE(c.main.session().link.linkFailed.load(), uint8_t(0));
            c.outcome = QStringLiteral("polling goes on, no foreign value shown · %1").arg(said(c.messages.shown));
        }
        // The poller's stop is done on the user-interface thread, so it counts toward heldMs.
        c.held([&] { c.main.stopPoller(); });

        // Clean: on line again where the link was given up, and the drive's values come.
        c.clearFault();
        // The display must change to this value, which proves that a clean reply arrived after the
        // fault.
        QVERIFY(c.drive->setRegister(12, 4321.5)); // St-03, so a new value must arrive
        // Silence and Unplugged left the tool off line, so on line again; the other faults only
        // stopped the poller.
        if (c.fault == Fault::Silence || c.unplugged())
            QVERIFY(c.main.onLineSequence(QStringLiteral("1")));
        else
            c.main.startPoller();
        QTRY_COMPARE_WITH_TIMEOUT(c.main.findChild<QLabel *>(QStringLiteral("STextSt_03"))->text(),
                                  QStringLiteral("4321.5"), 5000);
    }

    void pageRead(Cell &c)
    {
        c.main.stopPoller();
        // Chosen so that the page's texts cannot match by coming from defaults.
        c.drive->setRegister(211, 12.34); // P2-12: a value no default has
        c.messages.shown.clear();
        // Injected at once: the page's read is the first exchange when it opens.
        c.inject();
        c.held([&] { c.main.openParamPage(2); });
        // The page must open even when its read failed.
        auto *page = qobject_cast<TForm_Page *>(c.main.childWindows().current());
        QVERIFY(page);
        const QStringList drive = driveTexts(*c.drive, 2);
        const int rows = int(drive.size());
        // Captures page by reference, so after a replug it reads the newly opened page.
        auto shown = [&] {
            QStringList texts;
            for (int row = 0; row < rows; ++row)
                texts << page->valueDisplay(row)->text();
            return texts;
        };
        // A failed read leaves every box empty and stores no P2 texts, so nothing is shown as
        // read.
        if (c.failing()) {
            QCOMPARE(shown(), QStringList(rows, QString()));
            QVERIFY(c.main.paramTexts().P(2).isEmpty());
            QCOMPARE(c.messages.shown, c.goneAway());
            c.outcome = QStringLiteral("the page opens with empty boxes · %1").arg(said(c.messages.shown));
        } else {
            QCOMPARE(shown(), drive);
            QCOMPARE(c.messages.shown, QStringList());
            c.outcome = QStringLiteral("the drive's values shown · %1").arg(said(c.messages.shown));
        }
        if (c.unplugged()) {
            QVERIFY(!c.main.port().isOpen());
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        // The fault is cleared before the refresh or reopen, so this read must show the drive's
        // values.
        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            c.main.openParamPage(2);
            page = qobject_cast<TForm_Page *>(c.main.childWindows().current());
            QVERIFY(page);
        } else {
            page->btnReflashClick();
        }
        QCOMPARE(shown(), drive);
        // Row 11 is P2-12, and it shows the value set at the start in P2-12's formatting.
        QCOMPARE(page->valueDisplay(11)->text(), QStringLiteral("12.3"));
    }

    void setValue(Cell &c, bool faultOnWrite)
    {
        constexpr int kRow = 13; // P1-14, written only with the servo off
        // kRow indexes P1Defs from 0, so row 13 is P1-14.
        const TParamDef &def = P1Defs[kRow];
        c.main.openParamPage(1);
        auto *page = qobject_cast<TForm_Page *>(c.main.childWindows().current());
        QVERIFY(page);
        auto *edit = qobject_cast<QLineEdit *>(page->entry(kRow));
        QVERIFY(edit);
        const QString before = page->valueDisplay(kRow)->text();
        // The page must first agree with the drive, so a changed box after the fault is the
        // fault's doing.
        QCOMPARE(before, FormatParamValue(c.drive->registerValue(def.Address), def.Decimals));
        // The new value must differ from the old one, or a refused write would look written.
        QVERIFY(before != QLatin1String("1234"));

        edit->setText(QStringLiteral("1234"));
        c.messages.shown.clear();
        // Only the frames of this write are on record.
        c.drive->clearTraffic();
        // On the write path the guard's two reads go first. On the guard path the first guard read
        // is hit.
        if (faultOnWrite)
            c.injectAfterReplies(2);
        else
            c.inject();
        c.held([&] { page->setClicked(kRow); });
        // Read straight from the drive, independent of what the page shows.
        const bool written = c.drive->registerValue(def.Address) == 1234.0;
        const QString shown = page->valueDisplay(kRow)->text();
        if (!faultOnWrite) {
            if (c.failing()) {
                // Without the guard's answer the servo state is unknown: the write is refused, and
                // the user is told the drive did not answer (not that the servo is on).
                QCOMPARE(c.messages.shown,
                         c.unplugged() ? c.goneAway() : QStringList{QString::fromLatin1(texts::GuardUnanswered)});
                QVERIFY(!written);
                QCOMPARE(shown, before);
                c.outcome = QStringLiteral("refused before the write, box unchanged · %1").arg(said(c.messages.shown));
            } else {
                QCOMPARE(c.messages.shown, QStringList());
                QVERIFY(written);
                QCOMPARE(shown, QStringLiteral("1234"));
                c.outcome = QStringLiteral("written, read back · %1").arg(said(c.messages.shown));
            }
        } else {
            // The read-back shows what the drive holds. A refused write is said to be refused,
            // with the drive's reason. Without the read-back's answer the box shows no value, and
            // the user is told.
            const QStringList unconfirmed{QString::fromLatin1(texts::ValueUnconfirmed).arg(ParamIdForAddress(def.Address))};
            const QStringList refused{
                QString::fromLatin1(texts::ValueRefused).arg(ParamIdForAddress(def.Address), RefusalReason(kDeviceFailure))};
            // Silence loses the read-back, Exception refuses the write, and an unplug brings only
            // the loss message. The one-shot faults show nothing, because the read-back tells the
            // truth.
            QCOMPARE(c.messages.shown, c.fault == Fault::Silence     ? unconfirmed
                                       : c.fault == Fault::Exception ? refused
                                                                     : c.goneAway());
            // The drive holds 1234 exactly when the fault let the request through.
            QCOMPARE(written, c.requestArrived());
            if (c.fault == Fault::Silence || c.unplugged()) {
                QCOMPARE(shown, QString());
                c.outcome = QStringLiteral("not written, box emptied: value unconfirmed · %1").arg(said(c.messages.shown));
            } else {
                // Whatever the drive holds is what the box shows, written or not.
                QCOMPARE(shown, FormatParamValue(c.drive->registerValue(def.Address), def.Decimals));
                c.outcome = (written                        ? QStringLiteral("written, read back · %1")
                             : c.fault == Fault::Exception ? QStringLiteral("refused, read back shows the old value · %1")
                                                           : QStringLiteral("not written, read back shows the old value · %1"))
                                .arg(said(c.messages.shown));
            }
        }
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            c.main.openParamPage(1);
            page = qobject_cast<TForm_Page *>(c.main.childWindows().current());
            QVERIFY(page);
            // The old QLineEdit belonged to the window that was closed; it is fetched again from
            // the new page.
            edit = qobject_cast<QLineEdit *>(page->entry(kRow));
        }
        c.messages.shown.clear();
        // 1500 differs from both 1234 and the start value, so a stale box could not pass.
        edit->setText(QStringLiteral("1500"));
        page->setClicked(kRow);
        QCOMPARE(c.messages.shown, QStringList());
        QCOMPARE(c.drive->registerValue(def.Address), 1500.0);
        QCOMPARE(page->valueDisplay(kRow)->text(), QStringLiteral("1500"));
    }

    void backup(Cell &c)
    {
        auto lineOfP1_14 = [](const QString &path) {
            return ReadParamFileLines(path).value_or(QStringList()).value(14);
        };
        // A first backup leaves every group's texts behind; then the drive changes.
        c.messages.answers = {true};
        c.messages.files = {c.dir.filePath(QStringLiteral("first.vpf"))};
        c.main.UpLoad1Click();
        const QString old = lineOfP1_14(c.dir.filePath(QStringLiteral("first.vpf")));
        QVERIFY(!old.isEmpty());
        // The file view from the first backup is closed, so that a view from the faulted backup
        // would be found alone.
        c.closeFileViews();
        // One poll cycle passes before the change, so the first backup's work is done.
        QVERIFY(c.waitPollCycles(1));
        // After the first backup the drive changes P1-14, so a file holding 1777 can only come
        // from a fresh read.
        QVERIFY(c.drive->setRegister(P1Defs[13].Address, 1777));

        const QString path = c.dir.filePath(QStringLiteral("faulted.vpf"));
        c.messages.shown.clear();
        c.messages.answers = {true};
        c.messages.files = {path};
        // Stopped so that the backup's P1 read is the first exchange, which is where the fault
        // lands.
        c.main.stopPoller();
        c.inject();
        c.held([&] { c.main.UpLoad1Click(); });
        if (c.failing()) {
            // P1's texts from the first backup are at hand, but a group without a good reply
            // is never saved as if just read.
            QVERIFY(!QFile::exists(path));
            // No file view opens and the main window is enabled again after a refusal.
            QVERIFY(c.main.findChildren<TForm_Save_Report *>().isEmpty());
            QVERIFY(c.main.isEnabled());
            const QString checkComport = QString::fromLatin1(texts::CheckComport);
            // Silence also outlasts the backup: the restarted poller fails and shows CheckComport
            // later.
            if (c.fault == Fault::Silence) // nine silent waits: the restarted poller reports them
                QTRY_VERIFY_WITH_TIMEOUT(c.messages.shown.contains(checkComport), 5000);
            // The first message is the save question, which is asked before any exchange.
            const QStringList shown = c.messages.shown.mid(1); // past the question
            QStringList refusal = shown;
            // With no unplug, goneAway is empty and value(0) is an empty string, which no message
            // equals.
            refusal.removeAll(c.goneAway().value(0));
            refusal.removeAll(checkComport);
            // Whatever the refusal says, there is exactly one message besides loss and link
            // reports.
            QCOMPARE(refusal.size(), 1);
            QVERIFY(refusal[0] != QLatin1String(texts::FileSaveFail));
            // Order is fixed: the loss box, then the refusal, then the poller's CheckComport if
            // silent.
            QStringList expected = c.goneAway() << refusal[0];
            if (c.fault == Fault::Silence)
                expected << checkComport;
            QCOMPARE(shown, expected);
            c.outcome = QStringLiteral("nothing saved · %1").arg(said(shown));
        } else {
            QCOMPARE(lineOfP1_14(path), QStringLiteral("1777"));
            QCOMPARE(c.messages.shown.mid(1), QStringList());
            c.outcome = QStringLiteral("saved, the drive's values · %1").arg(said(c.messages.shown.mid(1)));
        }
        if (c.unplugged())
            CHECKED(c.expectNothingPollsOffLine());

        c.clearFault();
        c.closeFileViews();
        // Silence left the tool off line through the poller, so on line again before the clean
        // backup.
        if (c.fault == Fault::Silence)
            QVERIFY(c.main.onLineSequence(QStringLiteral("1")));
        if (c.unplugged())
            CHECKED(c.plugBackIn());
        c.messages.shown.clear();
        c.messages.answers = {true};
        c.messages.files = {c.dir.filePath(QStringLiteral("clean.vpf"))};
        c.main.UpLoad1Click();
        // A clean backup shows only its question.
        QCOMPARE(c.messages.shown, QStringList{QString::fromLatin1(texts::SaveParameterQuestion)});
        const QStringList lines =
            ReadParamFileLines(c.dir.filePath(QStringLiteral("clean.vpf"))).value_or(QStringList());
        // The file is complete: kParamFileLines lines, with P1-14 at the value the drive now
        // holds.
        QCOMPARE(lines.size(), kParamFileLines);
        QCOMPARE(lines.value(14), QStringLiteral("1777"));
        c.closeFileViews();
    }

    // A file every check passes: each parameter at its minimum, motor code 0, station 1,
    // and P3-02 at 12.5.
    static QString restoreFile(const QTemporaryDir &dir)
    {
        // One list per group, P1 to P9, in file order.
        std::array<QStringList, 9> texts;
        for (int g = 1; g <= 9; ++g)
            for (const TParamDef &def : ParamGroups[size_t(g - 1)].defs)
                texts[size_t(g - 1)] << FormatParamValue(def.MinValue, def.Decimals);
        // Index 0 of group 1 is the motor code, and index 17 the station. 0 and 1 keep the file
        // acceptable.
        texts[0][0] = QStringLiteral("0");
        texts[0][17] = QStringLiteral("1");
        // P3-02's 12.5 is the value restore() looks for at register 301.
        texts[2][1] = QStringLiteral("12.5");
        const QString path = dir.filePath(QStringLiteral("restore.vpf"));
        // An empty path tells restore() that the file could not be saved.
        if (!SaveParamFile(path, BuildParamFileLines(texts)))
            return {};
        return path;
    }

    void restore(Cell &c)
    {
        const QString path = restoreFile(c.dir);
        QVERIFY(!path.isEmpty());
        // Picking the file and opening the window go together, so a reopen after the window closes
        // uses the same file.
        auto open = [&] {
            c.messages.files = {path};
            c.main.Download1Click();
            return qobject_cast<TForm_DownLoad *>(c.main.childWindows().current());
        };
        // A QPointer, because a complete download closes and deletes the window.
        QPointer<TForm_DownLoad> window = open();
        QVERIFY(window);
        // 99 first, so that 12.5 afterwards can only come from this download.
        QVERIFY(c.drive->setRegister(301, 99));
        const QString complete = QString::fromLatin1(texts::DownLoadComplete);
        const QString failed = QString::fromLatin1(texts::DownLoadFailed);

        c.messages.shown.clear();
        c.messages.answers = {true};
        // The guard's two reads go first; the fault lands on the P1 write.
        c.injectAfterReplies(2); // the guard's reads go first
        c.held([&] { window->Btn_DownLoadClick(); });
        // Flushes the closed window's deleteLater, so window.isNull() reflects a close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first message is the download's question.
        const QStringList after = c.messages.shown.mid(1); // past the question
        const bool p3Written = c.drive->registerValue(301) == 12.5;
        if (c.fault == Fault::Silence || c.unplugged()) {
            // Three silent waits: the link has failed and nothing more is sent.
            QCOMPARE(after, c.goneAway() << failed);
            QVERIFY(window);
            QVERIFY(!p3Written);
            // Exactly one link failure is recorded, and nothing more is sent after it.
            QCOMPARE(c.main.session().link.linkFailed.load(), uint8_t(1));
            c.outcome = QStringLiteral("stops at the failed link, window stays · %1").arg(said(after));
        } else if (c.fault == Fault::Exception) {
            QCOMPARE(after, QStringList{failed});
            QVERIFY(window);
            // A refused P1 does not stop the other groups; P3 still reaches the drive.
            QVERIFY(p3Written); // the groups after the refused one went on
            c.outcome = QStringLiteral("P1 refused, the rest written, window stays · %1").arg(said(after));
        } else {
            // Only the last request's reply decides; here the drive did take every group.
            QCOMPARE(after, QStringList{complete});
            // One-shot faults other than Exception end with the complete message; the window then
            // closes itself.
            QVERIFY(window.isNull());
            QVERIFY(p3Written);
            c.outcome = QStringLiteral("all written, window closes · %1").arg(said(after));
        }
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged())
            CHECKED(c.plugBackIn());
        if (!window) {
            // A window that closed restarts the poller; it must be running again before the window
            // reopens.
            QTRY_VERIFY(c.main.poller() != nullptr); // the closed window's poller has started
            window = open();
            QVERIFY(window);
        }
        QVERIFY(c.drive->setRegister(301, 99));
        c.messages.shown.clear();
        c.messages.answers = {true};
        window->Btn_DownLoadClick();
        // value(1) skips the question, so the clean run must end complete.
        QCOMPARE(c.messages.shown.value(1), complete);
        QCOMPARE(c.drive->registerValue(301), 12.5);
        QTRY_VERIFY(window.isNull());
    }

    void alarmReset(Cell &c)
    {
        // This label shows the present alarm.
        QLabel *present = c.main.findChild<QLabel *>(QStringLiteral("STextALS_01"));
        // Alarm 3 shows as "OVER LOAD". The poller must show it before the reset is tried.
        QVERIFY(c.drive->raiseAlarm(3));
        QTRY_COMPARE_WITH_TIMEOUT(present->text(), QStringLiteral("OVER LOAD"), 5000);
        // Stopped, so that the reset command is the next exchange and takes the fault.
        c.main.stopPoller();
        c.messages.shown.clear();
        c.inject();
        c.held([&] { c.main.btnALS_02Click(); });
        const QString fail = QString::fromLatin1(texts::InstructionFail);
        if (c.failing()) {
            // One InstructionFail box after any loss message; the label keeps the alarm, since it
            // is not read again.
            QCOMPARE(c.messages.shown, c.goneAway() << fail);
            QCOMPARE(present->text(), QStringLiteral("OVER LOAD"));
            // A lost acknowledgement does not undo the reset: the drive may have carried it out.
            QCOMPARE(c.drive->presentAlarm(), c.requestArrived() ? 0 : 3);
            c.outcome = QStringLiteral("%1, box keeps the alarm · %2")
                            .arg(c.requestArrived() ? QStringLiteral("reset done in the drive")
                                                    : QStringLiteral("not reset"),
                                 said(c.messages.shown));
        } else {
            QCOMPARE(c.messages.shown, QStringList());
            QCOMPARE(c.drive->presentAlarm(), 0);
            QVERIFY(present->text() != QLatin1String("OVER LOAD"));
            c.outcome = QStringLiteral("reset, present alarm read again · %1").arg(said(c.messages.shown));
        }
        if (c.unplugged())
            CHECKED(c.expectNothingPollsOffLine());

        c.clearFault();
        if (c.unplugged())
            CHECKED(c.plugBackIn());
        // A reset that already went through left nothing to reset, so a new alarm is raised.
        if (c.drive->presentAlarm() == 0)
            QVERIFY(c.drive->raiseAlarm(4));
        c.main.stopPoller();
        c.messages.shown.clear();
        c.main.btnALS_02Click();
        QCOMPARE(c.messages.shown, QStringList());
        QCOMPARE(c.drive->presentAlarm(), 0);
        // A successful reset leaves the poller running again.
        QVERIFY(c.main.pollerRunning());
    }

    void alarmHistory(Cell &c)
    {
        auto *list = c.main.findChild<QListWidget *>(QStringLiteral("ListBoxALS03"));
        // The list's texts in display order, for whole-list comparison.
        auto lines = [list] {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
            return out;
        };
        QVERIFY(c.drive->raiseAlarm(7));
        QVERIFY(c.drive->raiseAlarm(3));
        // Raised 7 then 3, the list shows the newest first: 3 is "OVER LOAD" and 7 is "FOLLOW
        // ERR".
        QStringList expected{"OVER LOAD", "FOLLOW ERR"};
        // The rest of the history is padded with "Normal" up to kAlarmHistoryLength.
        while (expected.size() < kAlarmHistoryLength)
            expected << QStringLiteral("Normal");
        // A clean read first fills the list and the stored history.
        c.main.btnALS_03Click();
        QCOMPARE(lines(), expected);

        c.main.stopPoller();
        c.messages.shown.clear();
        c.inject();
        c.held([&] { c.main.btnALS_03Click(); });
        if (c.failing()) {
            // A failed read clears the list, though the stored history from the clean read is
            // kept.
            QCOMPARE(lines(), QStringList());
            QCOMPARE(c.messages.shown, c.goneAway() << QString::fromLatin1(texts::InstructionFail));
            QCOMPARE(c.main.alarmHistory().AlarmHistory[0], QStringLiteral("OVER LOAD"));
            c.outcome = QStringLiteral("list left empty · %1").arg(said(c.messages.shown));
        } else {
            QCOMPARE(lines(), expected);
            QCOMPARE(c.messages.shown, QStringList());
            c.outcome = QStringLiteral("history listed · %1").arg(said(c.messages.shown));
        }
        if (c.unplugged())
            CHECKED(c.expectNothingPollsOffLine());

        c.clearFault();
        if (c.unplugged())
            CHECKED(c.plugBackIn());
        c.messages.shown.clear();
        c.main.btnALS_03Click();
        QCOMPARE(lines(), expected);
        QCOMPARE(c.messages.shown, QStringList());
    }

    void jog(Cell &c)
    {
        // Returns null unless the window is exposed, so that the synthesised mouse events can
        // reach it.
        auto openJog = [&]() -> TForm_JOG * {
            c.main.BtnJOGClick();
            auto *w = qobject_cast<TForm_JOG *>(c.main.childWindows().current());
            if (!w || !QTest::qWaitForWindowExposed(w))
                return nullptr;
            // Jog mode is switched on first, or the direction button would do nothing.
            w->findChild<QPushButton *>(QStringLiteral("BtnJogOn"))->click();
            return w;
        };
        TForm_JOG *w = openJog();
        QVERIFY(w);
        QVERIFY(c.drive->jogMode());
        auto *cw = w->findChild<JogDirectionButton *>(QStringLiteral("BtnJog_Forward1"));
        // The button's centre in window coordinates, recomputed each time because cw may be
        // replaced.
        auto at = [&] { return cw->mapTo(w, cw->rect().center()); };
        const QString fail = QString::fromLatin1(texts::InstructionFail);

        c.messages.shown.clear();
        c.inject();
        c.held([&] { QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, at()); });
        // The state is taken between press and release, since the release changes both the button
        // and the drive.
        const bool ranAfterPress = cw->running();
        const int driveAfterPress = c.drive->jogDirection();
        const QStringList afterPress = c.messages.shown;
        c.held([&] { QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, at()); });
        // Whatever the press achieved, the drive's jog direction is 0 after the release.
        QCOMPARE(c.drive->jogDirection(), 0); // letting go stops the motor whatever the press did
        QVERIFY(!cw->running());
        if (c.failing()) {
            QVERIFY(!ranAfterPress);
            // Unplugged, the window says the motor's state is unknown (nothing more can be sent).
            QCOMPARE(afterPress, c.goneAway() << (c.unplugged() ? TForm_JOG::motorStateUnknownText() : fail));
            // A press whose answer was lost may have started the motor: it is stopped at once,
            // before the message, not only when the hand lets go.
            QCOMPARE(driveAfterPress, 0);
            // Only Silence also makes the release's stop fail, adding a second InstructionFail.
            const bool stopsFail = c.fault == Fault::Silence;
            QCOMPARE(c.messages.shown, stopsFail ? QStringList(afterPress) << fail : afterPress);
            c.outcome = QStringLiteral("press refused (%1), release stops · %2")
                            .arg(c.requestArrived() ? QStringLiteral("motor started, stopped at once")
                                                    : QStringLiteral("motor still"),
                                 said(c.messages.shown));
        } else {
            QVERIFY(ranAfterPress);
            QCOMPARE(driveAfterPress, 1);
            QCOMPARE(c.messages.shown, QStringList());
            c.outcome = QStringLiteral("runs while held, stops on release · %1").arg(said(c.messages.shown));
        }
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            // The replug opens a new Jog window; cw is fetched again because the old window is
            // gone.
            CHECKED(c.plugBackIn());
            w = openJog();
            QVERIFY(w);
            cw = w->findChild<JogDirectionButton *>(QStringLiteral("BtnJog_Forward1"));
        }
        c.messages.shown.clear();
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, at());
        QVERIFY(cw->running());
        QCOMPARE(c.drive->jogDirection(), 1);
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, at());
        QVERIFY(!cw->running());
        QCOMPARE(c.drive->jogDirection(), 0);
        QCOMPARE(c.messages.shown, QStringList());
    }

    void programmedJog(Cell &c)
    {
        // Each open makes the Auto Jog window the current child; after a replug a new one is
        // opened.
        auto openWindow = [&] {
            c.main.BtnAuto_JogClick();
            return qobject_cast<TForm_AUTOJOG *>(c.main.childWindows().current());
        };
        TForm_AUTOJOG *w = openWindow();
        QVERIFY(w);
        // Looks buttons up in the current window, so it follows w if w is replaced.
        auto button = [&](const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); };
        c.messages.shown.clear();
        c.inject();
        c.held([&] { button("btnAJog1_On")->click(); });
        if (c.failing()) {
            // A start the drive may have taken without its answer arriving is followed at once
            // by Auto-JOG OFF; the user is told what is known.
            const char *told = c.fault == Fault::Exception ? texts::InstructionFail
                               : c.unplugged()             ? texts::MotorStateUnknown
                               : c.fault == Fault::Silence ? texts::PatternMayRun
                                                           : texts::PatternStartUnconfirmed;
            QCOMPARE(c.messages.shown, c.goneAway() << QString::fromLatin1(told));
            // Mode 2 still being enabled shows the window did not take the start as running.
            QVERIFY(button("btnAJog2_On")->isEnabled());
            // Every failing case leaves the drive in mode 0, including those where the start
            // arrived and Auto-JOG OFF followed.
            QCOMPARE(c.drive->programmedJogMode(), 0);
            c.outcome = QStringLiteral("%1 (drive in mode %2) · %3")
                            .arg(c.fault == Fault::Exception ? QStringLiteral("refused")
                                 : c.requestArrived()         ? QStringLiteral("started, stopped again at once")
                                                              : QStringLiteral("not started"))
                            .arg(c.drive->programmedJogMode())
                            .arg(said(c.messages.shown));
        } else {
            QCOMPARE(c.messages.shown, QStringList());
            // A running mode 1 disables mode 2.
            QVERIFY(!button("btnAJog2_On")->isEnabled());
            QCOMPARE(c.drive->programmedJogMode(), 1);
            c.outcome = QStringLiteral("mode 1 runs, mode 2 disabled · %1").arg(said(c.messages.shown));
        }
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            w = openWindow();
            QVERIFY(w);
        }
        c.messages.shown.clear();
        button("btnAJog1_On")->click();
        QCOMPARE(c.messages.shown, QStringList());
        QCOMPARE(c.drive->programmedJogMode(), 1);
        QVERIFY(!button("btnAJog2_On")->isEnabled());
    }

    void inputWrite(Cell &c)
    {
        auto openPanel = [&] {
            c.main.INPUT_PORTClick();
            return qobject_cast<TForm_Input_IO *>(c.main.childWindows().current());
        };
        // The panel takes its start state from the inputs the poller read, so one cycle has to
        // pass first.
        QVERIFY(c.waitPollCycles(1)); // the panel starts from the inputs the poller saw
        TForm_Input_IO *panel = openPanel();
        QVERIFY(panel);
        const uint16_t before = c.drive->inputs();
        // The drive's input word is the complement of the panel's control word over the low 12
        // bits: control 0x0002 means drive 0x0FFD.
        auto drivePattern = [](uint16_t word) { return uint16_t(~word & 0x0FFF); };
        QCOMPARE(drivePattern(panel->inputControlWord()), before);
        // Bit 1 is SPD1's state in the panel before the click.
        const bool was = panel->inputOn(1);

        // The control word with SPD1 flipped, which the drive holds only if the write arrived.
        const uint16_t asked = panel->inputControlWord() ^ uint16_t(1u << 1);
        c.messages.shown.clear();
        c.inject();
        c.held([&] { panel->findChild<QAbstractButton *>(QStringLiteral("SW_SPD1"))->click(); });
        const bool written = c.drive->inputs() == drivePattern(asked);
        // The drive takes the word for exactly the faults where the request arrived; otherwise it
        // keeps its old inputs.
        QCOMPARE(written, c.requestArrived());
        if (!written)
            QCOMPARE(c.drive->inputs(), before);
        // Only a confirmed write shows as done. A refused one did not happen: the panel goes
        // back and says so. Without a good reply it may have happened or not: the panel shows
        // what the drive last confirmed, says the state is unknown, and the user is told.
        const bool refused = c.fault == Fault::Exception;
        const bool confirmed = !c.failing();
        // Only an answered write flips the panel's SPD1; refused and unanswered writes leave the
        // last confirmed state shown.
        QCOMPARE(panel->inputOn(1), confirmed ? !was : was);
        // Unknown only when there was no good reply; a refusal is a definite no.
        QCOMPARE(panel->stateUnknown(), !confirmed && !refused);
        QCOMPARE(c.messages.shown, refused       ? QStringList{QString::fromLatin1(texts::InstructionFail)}
                                   : confirmed   ? QStringList()
                                   : c.unplugged() ? c.goneAway()
                                                 : QStringList{QString::fromLatin1(texts::InputsUnconfirmed)});
        c.outcome = (confirmed ? QStringLiteral("written · %1")
                     : refused ? QStringLiteral("refused, the panel switches SPD1 back · %1")
                               : written ? QStringLiteral("written but unconfirmed: the panel shows SPD1 as last confirmed, state unknown · %1")
                                         : QStringLiteral("not written: the panel shows SPD1 as last confirmed, state unknown · %1"))
                        .arg(said(c.messages.shown));
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            QVERIFY(c.waitPollCycles(1));
            panel = openPanel();
            QVERIFY(panel);
        }
        c.messages.shown.clear();
        panel->findChild<QAbstractButton *>(QStringLiteral("SW_SPD1"))->click();
        // The clean write makes the drive match the panel's word, with no box and no unknown
        // state.
        QCOMPARE(c.drive->inputs(), drivePattern(panel->inputControlWord()));
        QCOMPARE(c.messages.shown, QStringList());
        QVERIFY(!panel->stateUnknown());
    }

    void chart(Cell &c)
    {
        auto openWindow = [&] {
            c.main.Monitor1Click();
            return qobject_cast<TForm_Chart *>(c.main.childWindows().current());
        };
        // Register 11 feeds series 1 of the chart, so every plotted sample should read 321.
        QVERIFY(c.drive->setRegister(11, 321)); // CMD Speed, series 1
        TForm_Chart *w = openWindow();
        QVERIFY(w);
        // The count of plotted points on series 1.
        auto samples = [&] { return w->series(1)->count(); };
        // True for no samples too: the silent case plots none, and the check still passes.
        auto allTheDrives = [&] {
            for (qint64 i = 0; i < samples(); ++i)
                if (w->series(1)->y(i) != 321.0)
                    return false;
            return true;
        };
        const QString chartFailure = QString::fromUtf8(kChartLinkFailure);
        auto *start = w->findChild<QPushButton *>(QStringLiteral("Btn_Start"));
        auto *stop = w->findChild<QPushButton *>(QStringLiteral("Btn_Stop"));

        // A timely reply misses the sampler's wait only when the user-interface thread could
        // not hand it over for a whole wait; on a machine that busy more samples may drop.
        auto starved = [](qint64 stall) { return stall >= kWorkerWaitMs - 20; };

        c.messages.shown.clear();
        c.inject();
        // Starting is a user-interface handler and counts as held; the sampling that follows does
        // not.
        qint64 stall = c.held([&] { start->click(); });
        const auto watch = [&] {
            if (c.fault == Fault::Silence || c.unplugged()) {
                QTRY_VERIFY_WITH_TIMEOUT(c.messages.shown.contains(chartFailure), 5000);
                QTRY_VERIFY(start->isEnabled());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(samples() >= 5, 5000);
            }
        };
        // The worst stall is kept over start, watch and stop, for the dropped-sample allowance
        // below.
        stall = std::max(stall, c.held(watch, false));
        if (QTest::currentTestFailed())
            return;
        stall = std::max(stall, c.held([&] { stop->click(); }));
        QVERIFY(allTheDrives());
        // Samples the sampler counted but did not plot, which is how a lost read shows.
        const int lost = w->sampleCounter() - int(samples());
        if (c.fault == Fault::Silence || c.unplugged()) {
            QCOMPARE(c.messages.shown, c.goneAway() << chartFailure);
            QCOMPARE(samples(), qint64(0));
            // The chart's own link failure leaves the session's failure counter at 0.
            QCOMPARE(c.main.session().link.linkFailed.load(), uint8_t(0));
            c.outcome = QStringLiteral("sampling ends after three silent waits, nothing plotted · %1")
                            .arg(said(c.messages.shown));
        } else {
            QCOMPARE(c.messages.shown, QStringList());
            // A late reply is the same read's answer: the next request takes it as its own.
            const int expectedLost = c.failing() ? 1 : 0;
            // A starved event loop may drop more, so only a lower bound is checked then.
            if (starved(stall))
                QVERIFY2(lost >= expectedLost, qPrintable(QString::number(lost)));
            else
                QCOMPARE(lost, expectedLost);
            c.outcome = QStringLiteral("%1, sampling goes on · %2")
                            .arg(lost ? QStringLiteral("%1 sample%2 dropped").arg(lost).arg(lost > 1 ? "s" : "")
                                      : QStringLiteral("every sample plotted"),
                                 said(c.messages.shown));
        }
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            w = openWindow();
            QVERIFY(w);
            start = w->findChild<QPushButton *>(QStringLiteral("Btn_Start"));
            stop = w->findChild<QPushButton *>(QStringLiteral("Btn_Stop"));
        }
        c.messages.shown.clear();
        // Counted from what this window already dropped, so the clean run's own losses can be
        // isolated.
        const int lostBefore = w->sampleCounter() - int(samples());
        const qint64 had = samples();
        // A separate heartbeat, so the clean run adds nothing to the cell's stall or held time.
        QElapsedTimer beat;
        qint64 cleanStall = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { cleanStall = std::max(cleanStall, beat.restart()); });
        beat.start();
        heartbeat.start(2);
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(samples() >= had + 3, 5000);
        stop->click();
        heartbeat.stop();
        const int lostNow = w->sampleCounter() - int(samples());
        // The clean run must drop nothing unless the event loop stalled long enough to starve the
        // sampler.
        if (starved(std::max(cleanStall, beat.elapsed())))
            QVERIFY(lostNow >= lostBefore);
        else
            QCOMPARE(lostNow, lostBefore);
        QVERIFY(allTheDrives());
        QCOMPARE(c.messages.shown, QStringList());
    }

    void report(Cell &c)
    {
        auto openWindow = [&] {
            c.main.Report1Click();
            return qobject_cast<TForm_Report *>(c.main.childWindows().current());
        };
        TForm_Report *w = openWindow();
        QVERIFY(w);
        // Alarm 7 shows as "FOLLOW ERR" in the history row of the sheet.
        QVERIFY(c.drive->raiseAlarm(7));
        auto cells = [&](int g) {
            // Each group's values fill one column from firstRow down, one row per parameter.
            const ReportPlace place = ReportSheet::groupPlace(g);
            QStringList texts;
            for (int i = 0; i < int(ParamGroups[size_t(g - 1)].defs.size()); ++i)
                texts << w->sheet().text(place.firstRow + i, place.column);
            return texts;
        };
        auto history = [&] { return w->sheet().text(ReportSheet::kHistoryFirstRow, ReportSheet::kStatusValueColumn); };

        c.messages.shown.clear();
        // Lands on P2, the second read; P1 is read first and gives the motor code.
        c.injectAfterReplies(1); // P1 goes first: without it there is no motor code at all
        c.held([&] { w->Button_ReadClick(); });
        // A group's cells are the drive's values or empty, never anything else.
        QStringList emptied;
        // Each group must equal the drive or be wholly empty; a partly filled or stale group
        // fails.
        for (int g = 1; g <= 9; ++g) {
            const QStringList shown = cells(g);
            if (shown == driveTexts(*c.drive, g))
                continue;
            QCOMPARE(shown, QStringList(shown.size(), QString()));
            emptied << QStringLiteral("P%1").arg(g);
        }
        const bool silent = c.fault == Fault::Silence || c.unplugged();
        if (!c.failing()) {
            QCOMPARE(emptied, QStringList());
        } else if (silent) {
            // A lost link after P1 empties every group after it, and the history too.
            QCOMPARE(emptied, (QStringList{"P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}));
        } else {
            // A one-shot fault costs only P2; the later groups and the history read go on.
            QCOMPARE(emptied, QStringList{"P2"});
        }
        QCOMPARE(history(), silent ? QString() : QStringLiteral("FOLLOW ERR"));
        const QStringList messages =
            silent ? c.goneAway() << QString::fromLatin1(texts::InstructionFail) : QStringList();
        QCOMPARE(c.messages.shown, messages);
        c.outcome = emptied.isEmpty()
                        ? QStringLiteral("every cell filled · %1").arg(said(c.messages.shown))
                        : QStringLiteral("%1 cells left empty%2 · %3")
                              .arg(emptied.size() > 1 ? QStringLiteral("%1..%2").arg(emptied.first(), emptied.last())
                                                      : emptied.first(),
                                   silent ? QStringLiteral(", history too") : QString(), said(c.messages.shown));
        if (c.unplugged()) {
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
        }

        c.clearFault();
        if (c.unplugged()) {
            CHECKED(c.plugBackIn());
            w = openWindow();
            QVERIFY(w);
        }
        c.messages.shown.clear();
        w->Button_ReadClick();
        for (int g = 1; g <= 9; ++g)
            QCOMPARE(cells(g), driveTexts(*c.drive, g));
        QCOMPARE(history(), QStringLiteral("FOLLOW ERR"));
        QCOMPARE(c.messages.shown, QStringList());
    }

    // Builds the legend, the operation table and the lifecycle table. Times and the worst stall
    // are added only for the printed copy.
    static QString matrixMarkdown(bool withTimes);

private slots:
    // The device goes away while a command, or a window as it opens, waits for the status
    // poller's cycle to end: the Off-Line action stops the same poller from inside that wait.
    void deviceLostWhileThePollerStops_data()
    {
        // false runs the alarm history command, and true opens a parameter page.
        QTest::addColumn<bool>("window");
        QTest::newRow("alarm history display") << false;
        QTest::newRow("parameter page opening") << true;
    }

    void deviceLostWhileThePollerStops()
    {
        QFETCH(bool, window);
        // Unplugged, so that the factory's ports and goneAway's message apply; op only selects the
        // reply wait.
        Cell c{window ? Op::PageRead : Op::AlarmHistory, Fault::Unplugged};
        QVERIFY(c.goOnLine());
        QVERIFY(c.main.poller() && c.main.poller()->isRunning());
        QPointer<PullablePort> device = c.device;
        // Fires on the next pass of the event loop, which is the wait for the poller's cycle to
        // end that the command or window starts. A gone port cancels it.
        QTimer::singleShot(0, device.data(), [device] { device->simulateUnplug(); });
        if (window)
            c.main.openParamPage(2);
        else
            c.main.btnALS_03Click();
        // The command ran on against the closed port and gave up; nothing polls.
        QCOMPARE(c.messages.shown, window ? c.goneAway() : c.goneAway() << QString::fromLatin1(texts::InstructionFail));
        CHECKED(c.closeChild());
        CHECKED(c.expectNothingPollsOffLine());
        // Back on line once the adapter is in again.
        QVERIFY(c.main.onLineSequence(QStringLiteral("1")));
        QVERIFY(c.waitPollCycles(1));
    }

    // Runs pending deleteLater calls between rows, so no window from one row survives into the
    // next.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cell_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("fault");
        // 13 operations × 8 faults = 104 rows, named "operation / fault".
        for (int op = 0; op < kOpCount; ++op)
            for (int f = 0; f < kFaultCount; ++f)
                QTest::addRow("%s / %s", info(Op(op)).name, faultName(Fault(f))) << op << f;
    }

    void cell()
    {
        QFETCH(int, op);
        QFETCH(int, fault);
        // The cell lives for the whole row, and its destructor ends the main window and the port.
        Cell c{Op(op), Fault(fault)};
        // The result goes into the table however the cell ends.
        struct Record {
            Cell &c;
            ~Record()
            {
                Result &r = results()[{int(c.op), int(c.fault)}];
                r.outcome = c.outcome;
                r.heldMs = c.heldMs;
                r.stallMs = c.stallMs;
                // Read while the row is still current, so it reflects every check made in the row.
                r.failed = QTest::currentTestFailed();
            }
        } record{c};
        // A cell that cannot go on line fails before any operation and shows as "?".
        QVERIFY(c.goOnLine());
        switch (Op(op)) {
        case Op::Polling: polling(c); break;
        case Op::PageRead: pageRead(c); break;
        case Op::SetGuard: setValue(c, false); break;
        case Op::SetWrite: setValue(c, true); break;
        case Op::Backup: backup(c); break;
        case Op::Restore: restore(c); break;
        case Op::AlarmReset: alarmReset(c); break;
        case Op::AlarmHistory: alarmHistory(c); break;
        case Op::Jog: jog(c); break;
        case Op::ProgrammedJog: programmedJog(c); break;
        case Op::InputWrite: inputWrite(c); break;
        case Op::Chart: chart(c); break;
        case Op::Report: report(c); break;
        case Op::Count: break;
        }
        // The held-time bound is checked only when the operation's checks passed.
        if (QTest::currentTestFailed())
            return;
        // heldMs is the sum of all handlers counted in the cell, clean run included, against
        // heldBoundMs's allowance.
        QVERIFY2(c.heldMs <= heldBoundMs(Op(op)),
                 qPrintable(QStringLiteral("held %1 ms, allowed %2 ms").arg(c.heldMs).arg(heldBoundMs(Op(op)))));
    }

    void lifecycle_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("life");
        // 4 windows × 6 life events = 24 rows.
        for (int w = 0; w < kLifeWindowCount; ++w)
            for (int l = 0; l < kLifeCount; ++l)
                QTest::addRow("%s / %s", lifeWindowName(LifeWindow(w)), lifeName(Life(l))) << w << l;
    }

    void lifecycle()
    {
        QFETCH(int, window);
        QFETCH(int, life);
        // Jog and Unplugged only give the standard reply wait and the loss message; the window and
        // life columns decide what runs.
        Cell c{Op::Jog, Fault::Unplugged};
        struct Record {
            Cell &c;
            int w, l;
            ~Record()
            {
                Result &r = lifeResults()[{w, l}];
                r.outcome = c.outcome;
                r.failed = QTest::currentTestFailed();
            }
        } record{c, window, life};
        QVERIFY(c.goOnLine());
        const QString unknown = QString::fromLatin1(texts::MotorStateUnknown);
        // Taken before SVONEN is forced, so its flip can be checked.
        const uint16_t inputsBefore = c.drive->inputs();
        auto child = [&]() -> QWidget * { return c.main.childWindows().current(); };
        // Looks buttons up in the current child, so it needs one open.
        auto find = [&](const char *name) { return child()->findChild<QAbstractButton *>(QLatin1String(name)); };
        // Opens the window and starts what it runs.
        auto start = [&]() -> bool {
            switch (LifeWindow(window)) {
            case LifeWindow::Jog: {
                c.main.BtnJOGClick();
                auto *w = qobject_cast<TForm_JOG *>(child());
                if (!w || !QTest::qWaitForWindowExposed(w))
                    return false;
                find("BtnJogOn")->click();
                auto *cw = w->findChild<JogDirectionButton *>(QStringLiteral("BtnJog_Forward1"));
                QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, cw->mapTo(w, cw->rect().center()));
                return c.drive->jogDirection() == 1;
            }
            case LifeWindow::AutoJog:
                c.main.BtnAuto_JogClick();
                if (!child())
                    return false;
                find("btnAJog1_On")->click();
                return c.drive->programmedJogMode() == 1;
            case LifeWindow::AutoTuning:
                c.main.BtnAutoTuneClick();
                if (!child())
                    return false;
                find("Rbtn_01")->click();
                find("btnAutoJog_ON")->click();
                return c.drive->programmedJogMode() == 1;
            case LifeWindow::Input:
                if (!c.waitPollCycles(1))
                    return false;
                c.main.INPUT_PORTClick();
                if (!child())
                    return false;
                find("SW_SVONEN")->click();
                // SVONEN is bit 0: forcing it flips only that bit of the drive's inputs.
                return c.drive->inputs() == (inputsBefore ^ 1u);
            case LifeWindow::Count: break;
            }
            return false;
        };
        auto running = [&] {
            switch (LifeWindow(window)) {
            case LifeWindow::Jog: return c.drive->jogDirection() != 0;
            case LifeWindow::AutoJog:
            case LifeWindow::AutoTuning: return c.drive->programmedJogMode() != 0;
            // Forced inputs count as running for as long as the window is open.
            case LifeWindow::Input: return true;
            case LifeWindow::Count: break;
            }
            return false;
        };
        c.messages.shown.clear();
        QVERIFY(start());
        // The Input window runs no motor, so the motor-state and stop checks skip it.
        const bool motion = LifeWindow(window) != LifeWindow::Input;

        switch (Life(life)) {
        case Life::CloseWhileRunning: {
            QPointer<QWidget> w = child();
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Auto Tuning refuses to close while its pattern runs; the Off button stops it, and
            // then it closes.
            if (LifeWindow(window) == LifeWindow::AutoTuning) {
                // Only this window can stop the pattern: it does not close while the pattern runs.
                QVERIFY(w && w->isVisible());
                QVERIFY(running());
                find("btnAutoJog_Off")->click();
                QVERIFY(!running());
                CHECKED(c.closeChild());
                c.outcome = QStringLiteral("close refused while the pattern runs; Stop, then it closes");
            } else if (LifeWindow(window) == LifeWindow::Jog) {
                // Jog's close sends its stop frames first, and the window is gone.
                QVERIFY(!w);
                QVERIFY(!running());
                c.outcome = QStringLiteral("the two stop frames go first: motor stopped, window closed");
            } else if (LifeWindow(window) == LifeWindow::AutoJog) {
                // Asked whether to stop it; No (the recorder's answer) leaves it running, as
                // the main window then says.
                QVERIFY(!w);
                QVERIFY(running());
                QCOMPARE(c.messages.shown, QStringList{QString::fromLatin1(texts::PatternStillRunning)});
                c.messages.shown.clear();
                QVERIFY(c.main.findChild<QLabel *>(QStringLiteral("lblMotionState"))->text().contains(QLatin1String("programmed jog")));
                c.outcome = QStringLiteral("asks; on No it closes and sends nothing: the pattern runs on, the main window says so");
            } else {
                QVERIFY(!w);
                QVERIFY(c.drive->inputs() != inputsBefore);
                c.outcome = QStringLiteral("closes and sends nothing: the forced input stays as the drive confirmed it");
            }
            // One poll cycle passes with no new message, so closing caused no later report.
            QTRY_VERIFY(c.waitPollCycles(1));
            QCOMPARE(c.messages.shown, QStringList());
            break;
        }
        case Life::LinkLostWhileOpen: {
            // Unplugged directly, with the window open and running.
            c.device->simulateUnplug();
            // Motion windows add that the motor state is unknown; the Input window only shows the
            // loss.
            const QStringList expected = motion ? c.goneAway() << unknown : c.goneAway();
            QTRY_COMPARE(c.messages.shown, expected);
            // If the window has a Close button, it stays usable after the loss.
            QVERIFY(find("btnClose") == nullptr || find("btnClose")->isEnabled());
            if (LifeWindow(window) == LifeWindow::Input) {
                // A switch with the link down: nothing shows as done, and the user is told.
                auto *panel = qobject_cast<TForm_Input_IO *>(child());
                const bool was = panel->inputOn(1);
                find("SW_SPD1")->click();
                // A switch with the port closed changes nothing shown, and marks the state
                // unknown.
                QCOMPARE(panel->inputOn(1), was);
                QVERIFY(panel->stateUnknown());
                QCOMPARE(c.messages.shown.last(), QString::fromLatin1(texts::InputsUnconfirmed));
            }
            CHECKED(c.closeChild());
            CHECKED(c.expectNothingPollsOffLine());
            c.outcome = motion ? QStringLiteral("the window says the motor's state is unknown; Close offered · %1")
                                     .arg(said(c.messages.shown))
                               : QStringLiteral("a switch then shows nothing as done, state unknown · %1")
                                     .arg(said(c.messages.shown));
            // The device must come back, or the Record's Cell would end off line.
            CHECKED(c.plugBackIn());
            break;
        }
        case Life::ReopenWhileRunning: {
            // Auto Tuning has to be stopped first, or closeChild would find it still open.
            if (LifeWindow(window) == LifeWindow::AutoTuning)
                find("btnAutoJog_Off")->click(); // it can not close while the pattern runs
            CHECKED(c.closeChild());
            QVERIFY(c.waitPollCycles(1));
            // Auto Jog's close asks once, and that message is expected; it is dropped so the check
            // below sees only new messages.
            if (LifeWindow(window) == LifeWindow::AutoJog) // asked to stop it, answered No
                c.messages.shown.removeAll(QString::fromLatin1(texts::PatternStillRunning));
            switch (LifeWindow(window)) {
            case LifeWindow::Jog:
                c.main.BtnJOGClick();
                QVERIFY(!running());
                // A hidden forward button is Jog's start state, with jog mode off.
                QVERIFY(!find("BtnJog_Forward1")->isVisible());
                c.outcome = QStringLiteral("closing stopped the motor; reopens in its start state");
                break;
            case LifeWindow::AutoJog:
                c.main.BtnAuto_JogClick();
                QVERIFY(running());
                // The reopened window reads the running pattern and shows it.
                QCOMPARE(child()->findChild<QLabel *>(QStringLiteral("lblAutoJogState"))->text(),
                         QStringLiteral("Running: Mode 1"));
                QVERIFY(!find("btnAJog2_On")->isEnabled());
                find("btnAJog_Off")->click();
                QVERIFY(!running());
                c.outcome = QStringLiteral("reopens showing \"Running: Mode 1\"; Auto-JOG OFF stops it");
                break;
            case LifeWindow::AutoTuning:
                c.main.BtnAutoTuneClick();
                QVERIFY(!running());
                QVERIFY(find("btnAutoJog_ON")->isEnabled() && find("btnClose")->isEnabled());
                c.outcome = QStringLiteral("closes only once stopped; reopens stopped");
                break;
            case LifeWindow::Input: {
                c.main.INPUT_PORTClick();
                auto *panel = qobject_cast<TForm_Input_IO *>(child());
                // The panel's bit 0 agrees with the drive's, forced or not.
                QCOMPARE(panel->inputOn(0), (c.drive->inputs() & 1) != 0);
                c.outcome = QStringLiteral("reopens showing the inputs as the drive reports them");
                break;
            }
            case LifeWindow::Count: break;
            }
            QCOMPARE(c.messages.shown, QStringList());
            CHECKED(c.closeChild());
            break;
        }
        case Life::MainWindowClosed:
        case Life::Signal: {
            // The program ends with the child window open: what runs is stopped first, by
            // the frames of its own stop, and acknowledged.
            c.drive->clearTraffic();
            // The guard's summary of what runs must not be empty, and the quit question quotes it.
            const QString summary = c.main.session().guard().activeSummary();
            QVERIFY(!summary.isEmpty());
            if (Life(life) == Life::MainWindowClosed) {
                // The quit question is answered "stop it and quit".
                c.messages.answers.push_back(true); // stop it and quit
                QVERIFY(c.main.close());
                const QString expected = QString::fromLatin1(texts::StopBeforeQuit).arg(summary);
                QCOMPARE(c.messages.shown.first(), expected);
            } else {
                int exitCode = 0;
                // Captures the exit code instead of ending the test process.
                c.main.controller().setExitAction([&exitCode](int code) { exitCode = code; });
                c.main.endBySignal(SIGTERM);
                // The shell convention of 128 plus the signal number.
                QCOMPARE(exitCode, 128 + SIGTERM);
                QCOMPARE(c.main.controller().endingBySignal(), SIGTERM);
            }
            // Nothing is left in the guard's active set once ending has stopped it.
            QVERIFY(!c.main.session().guard().active());
            const QList<QByteArray> sent = c.drive->requests();
            const auto station = c.main.session().station();
            // The exact frame for a command at this session's station, for byte-for-byte lookup in
            // the request list.
            auto commandFrame = [station](Command cmd) {
                const CommandFrame f = BuildCommandFrame(cmd, station);
                return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
            };
            switch (LifeWindow(window)) {
            case LifeWindow::Jog:
                // Jog sends exactly two stop frames.
                QCOMPARE(sent.count(commandFrame(Command::JogStop)), 2);
                break;
            case LifeWindow::AutoJog:
            case LifeWindow::AutoTuning:
                QVERIFY(sent.contains(commandFrame(Command::ProgrammedJogOff)));
                break;
            case LifeWindow::Input:
                // The Input window's ending clears every forced input with one frame.
                QVERIFY(sent.contains(InputControlFrame(station, kAllInputsOff)));
                break;
            case LifeWindow::Count: break;
            }
            if (motion)
                QVERIFY(!running());
            // Nothing claims the link went down: the tool ended it itself.
            QVERIFY(!c.messages.shown.contains(unknown));
            c.outcome = QStringLiteral("the stop frames go out and are acknowledged before the program ends");
            break;
        }
        case Life::Alarm: {
            // A 20 ms alarm watch lets the guard see the alarm quickly.
            c.main.session().guard().setAlarmWatchMs(20);
            c.drive->raiseAlarm(3);
            if (motion) {
                // The drive stopped by itself; the window shows it at once and says why.
                QTRY_VERIFY(!c.main.session().guard().active());
                QVERIFY(!running());
                QTRY_COMPARE(c.messages.shown,
                             QStringList{QString::fromLatin1(texts::StoppedByAlarm).arg(AlarmLabel(3))});
                if (LifeWindow(window) == LifeWindow::Jog) {
                    QVERIFY(!find("BtnJog_Forward1")->isVisible());
                    QVERIFY(find("btnClose")->isEnabled());
                } else if (LifeWindow(window) == LifeWindow::AutoJog) {
                    QCOMPARE(child()->findChild<QLabel *>(QStringLiteral("lblAutoJogState"))->text(), QStringLiteral("Stopped"));
                    // Started again, the refusal names the alarm.
                    c.messages.shown.clear();
                    // A restart is refused while the alarm is present, and the refusal names it.
                    find("btnAJog1_On")->click();
                    QCOMPARE(c.messages.shown,
                             QStringList{QString::fromLatin1(texts::RefusedForAlarm).arg(AlarmLabel(3))});
                } else {
                    QVERIFY(find("btnClose")->isEnabled());
                }
                CHECKED(c.closeChild());
                c.outcome = QStringLiteral("the window returns to its stopped state and says which alarm stopped the drive");
            } else {
                // Three alarm-watch periods pass with the inputs still forced.
                QTest::qWait(60);
                QVERIFY(c.main.session().guard().active()); // an alarm forces no input off
                CHECKED(c.closeChild());
                c.outcome = QStringLiteral("forced inputs stay forced and stay marked");
            }
            break;
        }
        case Life::Count: break;
        }
    }

    void cleanupTestCase()
    {
        // The printed copy includes times and the worst stall.
        qInfo().noquote() << "\n" + matrixMarkdown(true);
        // The file is written only when the environment switch is set to 1.
        if (qEnvironmentVariable("VELMORA_WRITE_MATRIX") != QLatin1String("1"))
            return;
        // docs/ beside tests/, found from this file's own place.
        const QString path = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath()
                                             + QStringLiteral("/../docs/fault-matrix.md"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            qWarning("can not write %s", qPrintable(path));
        else
            file.write(matrixMarkdown(false).toUtf8());
    }
};

QString TestFaultMatrix::matrixMarkdown(bool withTimes)
{
    QString md;
    QTextStream out(&md);
    // The legend's numbers come from the constants above, so the text stays in step with the wait
    // and margins in force.
    out << "# Fault matrix\n\n"
        << "Every operation family run against the simulated drive under each line fault, by "
           "`tests/tst_fault_matrix.cpp`. Each cell starts a fresh main window on line, puts the fault on the "
           "wire just before the exchange named in its row, runs the operation as the user would and checks what "
           "the user is shown and what the drive now holds; then it clears the fault (after a lost device: plugs "
           "it back in and goes on line again) and runs the same operation once more, which must succeed. "
           "Nothing shown as read from the drive ever comes from a lost, bad or refused reply: displays keep or "
           "empty their text, samples are dropped, report cells stay empty.\n\n"
        << "Where a reply is lost, late or corrupted the drive has still carried the request out, so a command "
           "the tool reports as failed may have been done (\"done in the drive\", \"motor ran\").\n\n"
        << "The reply wait is shortened to " << kWaitMs << " ms (1000 ms in use; " << kWorkerWaitMs
        << " ms for status polling and chart sampling, whose waits run on a worker thread). A late reply is "
           "held back until the tool sends its next request and then arrives first, inside that request's wait, "
           "as a reply 1100 ms late does; where the operation sends nothing more, it comes with the next "
           "operation's first request. The user-interface thread may be held at most the row's exchanges times "
           "(wait + "
        << kMarginPerExchangeMs << " ms), plus the operation's own pauses and " << kBaseMarginMs << " ms";
    if (withTimes)
        out << "; each cell ends with the time it was held";
    out << ".\n\nBeside the table, `deviceLostWhileThePollerStops` pulls the device out while a command, or a "
           "window as it opens, waits for the status poller to stop: the tool goes off line with its error box, "
           "the command gives up, and nothing polls the closed port.\n\n"
        << "Regenerate with `VELMORA_WRITE_MATRIX=1 tests/tst_fault_matrix`.\n\n"
        << "| Fault | What happens on the line |\n|---|---|\n";
    // One legend row per fault, from faultName and faultMeaning.
    for (int f = 0; f < kFaultCount; ++f)
        out << "| " << faultName(Fault(f)) << " | " << faultMeaning(Fault(f)) << " |\n";
    out << "\n| Operation (the fault lands on) |";
    for (int f = 0; f < kFaultCount; ++f)
        out << ' ' << faultName(Fault(f)) << " |";
    out << "\n|---|";
    for (int f = 0; f < kFaultCount; ++f)
        out << "---|";
    out << '\n';
    // One row per operation, and one cell per fault in column order.
    for (int op = 0; op < kOpCount; ++op) {
        out << "| **" << info(Op(op)).name << "** (" << info(Op(op)).landsOn << ") |";
        for (int f = 0; f < kFaultCount; ++f) {
            const auto it = results().find({op, f});
            // A row filtered out of the run has no entry and prints "not run".
            if (it == results().end()) {
                out << " not run |";
                continue;
            }
            const Result &r = it->second;
            QString text = r.outcome.isEmpty() ? QStringLiteral("?") : r.outcome;
            if (r.failed)
                text = QStringLiteral("**FAILED** ") + text;
            if (withTimes && r.heldMs >= 0)
                text += QStringLiteral(" · %1 ms").arg(r.heldMs);
            // Pipes in outcomes are escaped, or they would split the Markdown cell.
            out << ' ' << text.replace(QLatin1Char('|'), QStringLiteral("\\|")) << " |";
        }
        out << '\n';
    }
    out << "\n## Window life cycles\n\nA window that runs something (the motor, a pattern, forced inputs) "
           "closed while it runs, with the link lost while it is open, and opened again while it runs.\n\n"
        << "| Window |";
    for (int l = 0; l < kLifeCount; ++l)
        out << ' ' << lifeName(Life(l)) << " |";
    out << "\n|---|";
    for (int l = 0; l < kLifeCount; ++l)
        out << "---|";
    out << '\n';
    for (int w = 0; w < kLifeWindowCount; ++w) {
        out << "| **" << lifeWindowName(LifeWindow(w)) << "** |";
        for (int l = 0; l < kLifeCount; ++l) {
            const auto it = lifeResults().find({w, l});
            // Three cases: not run, run without an outcome ("?"), or the outcome.
            QString text = it == lifeResults().end() ? QStringLiteral("not run")
                           : it->second.outcome.isEmpty() ? QStringLiteral("?")
                                                          : it->second.outcome;
            if (it != lifeResults().end() && it->second.failed)
                text = QStringLiteral("**FAILED** ") + text;
            out << ' ' << text.replace(QLatin1Char('|'), QStringLiteral("\\|")) << " |";
        }
        out << '\n';
    }
    if (withTimes) {
        // Takes the largest stallMs over the operation cells only; lifecycle rows keep -1 and are
        // not searched.
        auto worst = std::max_element(results().begin(), results().end(),
                                      [](const auto &a, const auto &b) { return a.second.stallMs < b.second.stallMs; });
        // Names the row and fault where the event loop went longest without a timer.
        if (worst != results().end())
            out << "\nLongest the event loop went without running a timer: " << worst->second.stallMs << " ms ("
                << info(Op(worst->first.first)).name << ", " << faultName(Fault(worst->first.second)) << ").\n";
    }
    return md;
}

// QTEST_MAIN creates the application object that the widgets and timers need, then runs every
// private slot in declaration order.
QTEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
