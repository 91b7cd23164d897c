// The program ended by a signal while it runs something on the drive: vd840-sim on a
// pseudo-terminal, and this test's own executable as the desktop program (offscreen), which
// goes on line, starts a motion or forces an input, and is then sent the signal. What reached
// the drive is read from the simulator's log.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "SimProcess.h"
#include "link/FrameCodec.h"
#include "link/MotionGuard.h"
#include "link/Transactions.h"
#include "shell/Application.h"
#include "shell/ChildWindow.h"
#include "shell/MainWindow.h"
#include "testop/AutoJogWindow.h"
#include "testop/InputWindow.h"
#include "testop/JogWindow.h"

using namespace velmora;

namespace {

constexpr char kChildFlag[] = "--as-program";

QByteArray hexLine(const QByteArray &frame) { return frame.toHex(' '); }
QByteArray commandLine(Command c)
{
    const CommandFrame f = BuildCommandFrame(c, 1);
    return hexLine(QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size())));
}

// The desktop program with one step once it is shown: on line at station 1, then the motion.
int runAsProgram(int argc, char *argv[])
{
    const QByteArray what = argv[2];
    const QByteArray device = argv[3];
    char program[] = "velmora", port[] = "--port";
    char *args[] = {program, port, const_cast<char *>(device.constData()), nullptr};
    return RunVelmora(3, args, [what](TForm_Main &main) {
        main.session().guard().setAlarmWatchMs(60'000);
        if (!main.onLineSequence(QStringLiteral("1"))) {
            std::fprintf(stdout, "NO LINK\n");
            std::fflush(stdout);
            return;
        }
        bool started = false;
        if (what == "jog") {
            main.BtnJOGClick();
            if (auto *jog = qobject_cast<TForm_JOG *>(main.childWindows().current())) {
                jog->BtnJogOnClick();
                jog->BtnJog_Forward1MouseDown();
                started = main.session().guard().state().jogDirection == 1;
            }
        } else if (what == "pattern") {
            main.BtnAuto_JogClick();
            if (auto *w = qobject_cast<TForm_AUTOJOG *>(main.childWindows().current())) {
                w->btnAJog1_OnClick();
                started = w->runState() == TForm_AUTOJOG::RunState::Mode1;
            }
        } else if (what == "inputs") {
            main.INPUT_PORTClick();
            if (auto *w = qobject_cast<TForm_Input_IO *>(main.childWindows().current())) {
                w->switchClicked(0);
                started = main.session().guard().state().inputsForced();
            }
        }
        std::fprintf(stdout, started ? "RUNNING\n" : "NOT STARTED\n");
        std::fflush(stdout);
    });
}

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT
private slots:
    void signalStopsWhatRuns_data()
    {
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QList<QByteArray>>("stops"); // the frames that must follow, in order
        QTest::newRow("jog held, SIGTERM") << QByteArray("jog") << int(SIGTERM)
                                           << QList<QByteArray>{commandLine(Command::JogStop), commandLine(Command::JogStop)};
        QTest::newRow("pattern, SIGINT") << QByteArray("pattern") << int(SIGINT)
                                         << QList<QByteArray>{commandLine(Command::ProgrammedJogOff)};
        QTest::newRow("forced input, SIGHUP") << QByteArray("inputs") << int(SIGHUP)
                                              << QList<QByteArray>{hexLine(InputControlFrame(1, kAllInputsOff))};
    }

    void signalStopsWhatRuns()
    {
        QFETCH(QByteArray, what);
        QFETCH(int, signal);
        QFETCH(QList<QByteArray>, stops);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        SimProcess sim({QStringLiteral("--log"), log});
        QVERIFY2(!sim.device().isEmpty(), "vd840-sim printed no device");

        QProcess gui;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path()); // the kept port choice stays here
        gui.setProcessEnvironment(env);
        gui.start(QCoreApplication::applicationFilePath(),
                  {QLatin1String(kChildFlag), QString::fromLatin1(what), sim.device()});
        QVERIFY(gui.waitForStarted(10000));
        QByteArray said;
        while (!said.contains('\n') && gui.waitForReadyRead(20000))
            said += gui.readAllStandardOutput();
        QCOMPARE(said.trimmed(), QByteArray("RUNNING"));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const int before = file.readAll().split('\n').size();
        file.close();

        ::kill(pid_t(gui.processId()), signal);
        QVERIFY(gui.waitForFinished(20000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 128 + signal);

        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        // What the program sent after the signal: its stops first, whatever the poller or the
        // closing windows add after them.
        const QList<QByteArray> after = lines.mid(before - 1);
        QVERIFY2(after.size() >= stops.size(), after.join(" | ").constData());
        QCOMPARE(after.mid(0, stops.size()), stops);
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return runAsProgram(argc, argv);
    QApplication app(argc, argv);
    TestProgramEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_end.moc"
