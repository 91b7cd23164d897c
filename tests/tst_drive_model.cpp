// The tool's one picture of the drive and the guard over what it starts, seen from the main
// window: forced inputs marked on its lamps, a pattern left running shown and stopped, the
// program's end asked about, another drive's assignments never taken for this one's, and
// windows with working samplers freed before the connection.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <memory>

#include "MainRig.h"
#include "link/MotionGuard.h"
#include "link/Texts.h"
#include "link/Transactions.h"
#include "testop/AutoJogWindow.h"
#include "testop/InputWindow.h"
#include "tuning/MonitorWindow.h"
#include "widgets/ALed.h"

using namespace velmora;

namespace {

QByteArray commandFrame(Command c)
{
    const CommandFrame f = BuildCommandFrame(c, 1);
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

struct OnLine : MainRig {
    OnLine()
    {
        usePort(1);
        if (!main.onLineSequence(QStringLiteral("1")))
            qFatal("no link to the simulated drive");
        main.session().guard().setAlarmWatchMs(60'000);
    }
    QWidget *child() { return main.childWindows().current(); }
    QAbstractButton *childButton(const char *name) { return child()->findChild<QAbstractButton *>(QLatin1String(name)); }
    QString motionText() { return main.findChild<QLabel *>(QStringLiteral("lblMotionState"))->text(); }
    bool lampForced(const char *name) { return main.findChild<ThhALed *>(QLatin1String(name))->property("forced").toBool(); }
    // Auto Jog opened and its pattern started in mode 1.
    bool startPattern()
    {
        main.BtnAuto_JogClick();
        if (!child())
            return false;
        childButton("btnAJog1_On")->click();
        return drive->programmedJogMode() == 1;
    }
};

} // namespace

class TestDriveModel : public QObject {
    Q_OBJECT
private slots:
    // An input the PC holds lights its lamp like a wired one, but marked, for as long as
    // the forced word is not all-off; going off line asks whether to let it go.
    void forcedInputsAreMarkedUntilLetGo()
    {
        OnLine rig;
        QVERIFY(rig.waitPollCycles(2));
        rig.drive->setInputs(0); // nothing wired on
        QVERIFY(rig.waitPollCycles(1));
        rig.main.INPUT_PORTClick();
        rig.childButton("SW_SVONEN")->click();
        QCOMPARE(rig.drive->inputs(), uint16_t(1));
        rig.child()->close();
        QTRY_VERIFY(!rig.child());
        QVERIFY(rig.lampForced("LED_SVONEN"));
        QVERIFY(!rig.lampForced("LED_SPD1"));
        QCOMPARE(rig.main.findChild<ThhALed *>(QStringLiteral("LED_SVONEN"))->toolTip(),
                 QString::fromLatin1(texts::ForcedInputTip));
        QVERIFY(rig.motionText().contains(QLatin1String("inputs forced from the PC")));
        QTRY_VERIFY(rig.main.findChild<ThhALed *>(QStringLiteral("LED_SVONEN"))->value());

        // Off-Line: No keeps them forced, Yes lets them go first.
        rig.messages.answers = {false};
        rig.main.BtnOff_LineClick();
        QCOMPARE(rig.messages.shown.last(),
                 QString::fromLatin1(texts::StopBeforeOffLine).arg(QStringLiteral("inputs forced from the PC")));
        QCOMPARE(rig.drive->inputs(), uint16_t(1));
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1"))); // a new link starts from nothing
        QVERIFY(!rig.lampForced("LED_SVONEN"));

        rig.main.INPUT_PORTClick();
        rig.childButton("SW_SPD1")->click();
        rig.child()->close();
        QTRY_VERIFY(!rig.child());
        QVERIFY(rig.lampForced("LED_SPD1"));
        rig.drive->clearTraffic();
        rig.messages.answers = {true};
        rig.main.BtnOff_LineClick();
        QCOMPARE(rig.drive->requests().value(0), InputControlFrame(1, kAllInputsOff));
        QVERIFY(!rig.lampForced("LED_SPD1"));
        QVERIFY(rig.motionText().isEmpty());
    }

    // Closing Auto Jog while its pattern runs asks; Yes stops it (and a stop the drive
    // refuses keeps the window), No leaves it running and the main window says so until
    // the main window's own close stops it.
    void aPatternIsNeverLeftUnasked()
    {
        OnLine rig;
        QVERIFY(rig.startPattern());
        const QString question = QString::fromLatin1(texts::PatternStillRunning);

        rig.messages.answers = {true};
        rig.drive->exceptionNextReplies(1, 4);
        rig.child()->close();
        QVERIFY(rig.child() && rig.child()->isVisible());
        QCOMPARE(rig.drive->programmedJogMode(), 1);
        QVERIFY(rig.messages.shown.contains(question));

        rig.messages.answers = {true};
        rig.drive->clearTraffic();
        rig.child()->close();
        QTRY_VERIFY(!rig.child());
        QCOMPARE(rig.drive->requests(), QList<QByteArray>{commandFrame(Command::ProgrammedJogOff)});
        QCOMPARE(rig.drive->programmedJogMode(), 0);

        QVERIFY(rig.startPattern());
        rig.messages.answers = {false};
        rig.child()->close();
        QTRY_VERIFY(!rig.child());
        QCOMPARE(rig.drive->programmedJogMode(), 1);
        QCOMPARE(rig.motionText(), QStringLiteral("Running on the drive: programmed jog (mode 1)"));

        // The main window: No keeps the program and the pattern; Yes stops it, then quits.
        rig.messages.shown.clear();
        rig.messages.answers = {false};
        QVERIFY(!rig.main.close());
        QCOMPARE(rig.messages.shown, QStringList{QString::fromLatin1(texts::StopBeforeQuit).arg(QStringLiteral("programmed jog (mode 1)"))});
        QCOMPARE(rig.drive->programmedJogMode(), 1);
        QVERIFY(rig.main.session().guard().active());
        rig.messages.answers = {true};
        QVERIFY(rig.main.close());
        QCOMPARE(rig.drive->programmedJogMode(), 0);
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("Stopped: programmed jog (mode 1)."));
    }

    // Another drive on the next connection, with ESTOP on another pin, and the input panel
    // opened before a poll brought its assignments: the panel's E-STOP drops this drive's
    // ESTOP input, not the previous drive's.
    void eStopFollowsTheDriveOnLineNow()
    {
        OnLine rig;
        QVERIFY(rig.waitPollCycles(2)); // the first drive: ESTOP on pin 10
        QCOMPARE(rig.main.session().model.lastPinWithFunction(16), 9);
        rig.main.BtnOff_LineClick();

        rig.drive = std::make_shared<SimDrive>(1);
        QVERIFY(rig.drive->setRegister(709, 0)); // P7-10: none
        QVERIFY(rig.drive->setRegister(702, 16)); // P7-03: ESTOP
        rig.drive->setInputs(0x0204); // pins 3 and 10 on
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        // Opened at once: the new poller is stopped before (or just after) its first cycle.
        rig.main.INPUT_PORTClick();
        auto *panel = qobject_cast<TForm_Input_IO *>(rig.child());
        QVERIFY(panel);
        QCOMPARE(panel->estopPin(), 3);
        rig.drive->clearTraffic();
        rig.childButton("BTN_ESTOP")->click();
        const QList<QByteArray> sent = rig.drive->requests();
        QVERIFY(!sent.isEmpty());
        // Pin 3 off, pin 10 (an ordinary input on this drive) left on.
        QCOMPARE(sent.last(), InputControlFrame(1, 0x0DFF));
        QCOMPARE(rig.drive->inputs(), uint16_t(0x0200));
    }

    // The status window shows only what the drive on line said: going on line to another
    // drive, the last one's values and lamps are gone before its first answer.
    void theStatusIsTheDriveOnLineNow()
    {
        OnLine rig;
        QVERIFY(rig.drive->setRegister(10, 1234));
        rig.drive->setInputs(1); // SVONEN on
        QVERIFY(rig.waitPollCycles(2));
        auto *st01 = rig.main.findChild<QLabel *>(QStringLiteral("STextSt_01"));
        QCOMPARE(st01->text(), QStringLiteral("1234"));
        QVERIFY(rig.main.findChild<ThhALed *>(QStringLiteral("LED_SVONEN"))->value());
        rig.main.BtnOff_LineClick();

        rig.drive = std::make_shared<SimDrive>(1);
        QVERIFY(rig.drive->setRegister(10, 42));
        rig.drive->setInputs(0);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QCOMPARE(st01->text(), QString());
        QVERIFY(!rig.main.findChild<ThhALed *>(QStringLiteral("LED_SVONEN"))->value());
        QVERIFY(rig.waitPollCycles(1));
        QCOMPARE(st01->text(), QStringLiteral("42"));
    }

    // The main window freed while a chart samples and a pattern runs: the pattern is
    // stopped, the chart window and its sampler go before the connection and its session.
    void windowsGoBeforeTheConnection()
    {
        auto rig = std::make_unique<OnLine>();
        QVERIFY(rig->startPattern());
        rig->messages.answers = {false};
        rig->child()->close(); // the pattern keeps running
        QTRY_VERIFY(!rig->child());
        rig->main.Monitor1Click();
        auto *chart = rig->main.findChild<TForm_Chart *>();
        QVERIFY(chart);
        chart->findChild<QComboBox *>(QStringLiteral("ComboBox_Series1"))->setCurrentIndex(0);
        chart->findChild<QPushButton *>(QStringLiteral("Btn_Start"))->click();
        QTRY_VERIFY(chart->running());
        const std::shared_ptr<SimDrive> drive = rig->drive;
        rig.reset();
        QCOMPARE(drive->programmedJogMode(), 0);
    }
};

QTEST_MAIN(TestDriveModel)
#include "tst_drive_model.moc"
