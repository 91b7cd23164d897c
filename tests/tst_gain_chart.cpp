// The gain tuning chart against the simulated drive: the reading, Set and Up/Down with
// their effect on sampling, the derived displays, and closing back to its owner.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "MainRig.h"
#include "ReplyBuilder.h"
#include "tuning/AutoTuningWindow.h"
#include "tuning/GainChartWindow.h"
#include "tuning/StripChart.h"

using namespace velmora;

namespace {

// Main rig on line at station 1 with its poller stopped, plus one chart window shown with the
// plain owner widget as its owner; window stays null when the on-line sequence fails, which
// readingAndDerivedDisplays checks before using it.
struct Rig : MainRig {
    QWidget owner;
    // Counts calls to the callback handed to the window; closingReadsTheOwnerAgain expects exactly
    // one after a single close.
    int ownerReads = 0;
    TForm_Chart1 *window = nullptr;
    Rig()
    {
        usePort(1);
        if (!main.onLineSequence(QStringLiteral("1")))
            return;
        // With the poller stopped, the request lists compared later hold only the frames the chart
        // window sends.
        main.stopPoller();
        window = new TForm_Chart1(main.session(), main.chartMemory(), &owner, [this] { ++ownerReads; });
        // Closing deletes the window, which closingReadsTheOwnerAgain observes through a QPointer
        // turning null.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(QLatin1String(name)); }
    // Counts logged requests whose second byte, the function code, is 6, the register write; reads
    // (function 3) are not counted.
    int writes() const
    {
        int n = 0;
        for (const QByteArray &r : drive->requests())
            n += uint8_t(r[1]) == 6;
        return n;
    }
    // Polls every 5 ms for up to 5000 ms until series 1 has grown by at least two points, e.g.
    // from 10 to 12, and returns whether it did.
    bool sampling()
    {
        const qint64 before = window->series(1)->count();
        QElapsedTimer clock;
        clock.start();
        while (window->series(1)->count() < before + 2 && clock.elapsed() < 5000)
            QTest::qWait(5);
        return window->series(1)->count() >= before + 2;
    }
};

} // namespace

class TestGainChart : public QObject {
    Q_OBJECT
private slots:
    void readingAndDerivedDisplays()
    {
        MainRig probe; // the drive's own values through a plain rig
        Rig rig;
        QVERIFY(rig.window);
        // The owner is disabled while the chart is open and enabled again on close.
        QVERIFY(!rig.owner.isEnabled());
        rig.drive->setRegister(504, 40);
        rig.drive->setRegister(304, 55.5);
        rig.drive->clearTraffic();
        rig.window->readAll();
        // readAll sends exactly these four reads in this order: two registers from 304, two from
        // 309, one at 504 and one at 217.
        QCOMPARE(rig.drive->requests(),
                 (QList<QByteArray>{readFrame(304, 2), readFrame(309, 2), readFrame(504, 1), readFrame(217, 1)}));
        QCOMPARE(rig.window->display(5)->text(), QStringLiteral("40"));
        // Both derived texts are the shown value times 6.28: 40 × 6.28 = 251.2 here, and 55.5 from
        // register 304 × 6.28 = 348.54 below.
        QCOMPARE(rig.window->derived(5)->text(), QStringLiteral("251.2"));
        QCOMPARE(rig.window->derived(1)->text(), QStringLiteral("348.54"));
    }

    // 1200 is rejected before anything is written, yet the running sampler ends and stays ended,
    // with Start and Close usable again.
    void aRefusedSetLeavesSamplingStopped()
    {
        Rig rig;
        rig.button("Btn_Start")->click();
        QVERIFY(rig.sampling());
        rig.drive->clearTraffic();
        rig.window->edit(1)->setText(QStringLiteral("1200"));
        rig.button("btnTuning_01")->click();
        QCOMPARE(rig.messages.shown, QStringList{"Wrong parameter"});
        QCOMPARE(rig.writes(), 0);
        QVERIFY(!rig.window->running());
        QVERIFY(rig.button("Btn_Start")->isEnabled() && rig.button("btnClose")->isEnabled());
        // An unchanged point count over 50 ms shows no sampler is left running.
        const qint64 count = rig.window->series(1)->count();
        QTest::qWait(50);
        QCOMPARE(rig.window->series(1)->count(), count);
    }

    // A Set accepted while idle writes the register, shows the read-back value and its derived
    // value, then starts sampling with Start disabled.
    void aSetWhileIdleStartsSampling()
    {
        Rig rig;
        QVERIFY(!rig.window->running());
        rig.window->edit(5)->setText(QStringLiteral("40"));
        rig.button("btnTuning_05")->click();
        QCOMPARE(rig.drive->registerValue(504), 40.0);
        QCOMPARE(rig.window->display(5)->text(), QStringLiteral("40"));
        QCOMPARE(rig.window->derived(5)->text(), QStringLiteral("251.2"));
        QVERIFY(rig.window->running());
        QVERIFY(!rig.button("Btn_Start")->isEnabled());
        QVERIFY(rig.sampling());

        // A second change stops this sampler before writing: never two at once.
        rig.window->edit(3)->setText(QStringLiteral("250"));
        rig.button("btnTuning_03")->click();
        QCOMPARE(rig.drive->registerValue(309), 250.0);
        QVERIFY(rig.sampling());
        // Stop ends the sampler that the second Set started, so the rig leaves nothing running.
        rig.button("Btn_Stop")->click();
        QVERIFY(!rig.window->running());
    }

    // With 19 in register 217, Up is rejected before any write and sampling does not start; Down
    // writes 18, shows it and starts sampling.
    void systemResponseSteps()
    {
        Rig rig;
        rig.drive->setRegister(217, 19);
        rig.window->readAll();
        rig.drive->clearTraffic();
        rig.button("btnFBspeedH")->click();
        QCOMPARE(rig.window->display(6)->text(), QStringLiteral("19"));
        QCOMPARE(rig.messages.shown, QStringList{"Wrong parameter"});
        QCOMPARE(rig.writes(), 0);
        QVERIFY(!rig.window->running());

        rig.button("btnFBspeedL")->click();
        QCOMPARE(rig.drive->registerValue(217), 18.0);
        QCOMPARE(rig.window->display(6)->text(), QStringLiteral("18"));
        QVERIFY(rig.window->running());
    }

    // A step the drive refuses is said; the row shows what the drive kept.
    void aRefusedStepIsSaid()
    {
        Rig rig;
        rig.drive->setRegister(217, 18);
        rig.window->readAll();
        // The next reply is an exception with code 3, so the message names P2-18 as out of range
        // and the row shows the 18 the drive kept.
        rig.drive->exceptionNextReplies(1, 3);
        rig.button("btnFBspeedL")->click();
        QCOMPARE(rig.drive->registerValue(217), 18.0);
        QCOMPARE(rig.window->display(6)->text(), QStringLiteral("18"));
        QCOMPARE(rig.messages.shown,
                 QStringList{"The drive refused the value of P2-18: the value is outside the drive's range."});
    }

    // Start and Stop come before close, so closing happens after a sampling run has ended.
    void closingReadsTheOwnerAgain()
    {
        Rig rig;
        QPointer<TForm_Chart1> window(rig.window);
        rig.button("Btn_Start")->click();
        QVERIFY(rig.sampling());
        rig.button("Btn_Stop")->click();
        rig.window->close();
        // A QTRY is needed because deletion on close happens later through the event loop.
        QTRY_VERIFY(window.isNull());
        QCOMPARE(rig.ownerReads, 1);
        QVERIFY(rig.owner.isEnabled());
    }

    // The chart opened from the auto tuning window disables that window instead of the main
    // window.
    void openedFromTheAutoTuningWindow()
    {
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        rig.button("BtnAutoTune")->click();
        auto *tuning = qobject_cast<TForm_AutoTuning *>(rig.main.childWindows().current());
        QVERIFY(tuning);
        tuning->findChild<QPushButton *>(QStringLiteral("btn_Chart"))->click();
        auto *chart = tuning->findChild<TForm_Chart1 *>();
        QVERIFY(chart);
        QVERIFY(!tuning->isEnabled());
        QVERIFY(chart->isEnabled());
        rig.drive->clearTraffic();
        chart->close();
        QVERIFY(tuning->isEnabled());
        // The first frame after the chart closes is a read of six registers from 1003.
        QCOMPARE(rig.drive->requests().value(0), readFrame(1003, 6));
        // The chart child disappears only after deferred deletion, hence the QTRY.
        QTRY_VERIFY(!tuning->findChild<TForm_Chart1 *>());
        QVERIFY(!rig.main.isEnabled()); // the auto tuning window is still open
    }

    // The signal stays in view after Clear and after a lead signal change, whatever the
    // previous value kept from earlier samples; the cursor reads both series at a point.
    void followingAndTheCursor()
    {
        Rig rig;
        StripChart *chart = rig.window->chart();
        const auto inView = [chart](double y) {
            return chart->verticalAxis().minimum() <= y && y <= chart->verticalAxis().maximum();
        };
        bool unit = false;
        // Passes if any label in the window carries the unit text.
        for (QLabel *l : rig.window->findChildren<QLabel *>())
            unit = unit || l->text() == QStringLiteral("VD-520 Value [rad/s]");
        QVERIFY(unit);

        // Register 11 feeds series 1 under the initial lead signal; the view has to follow it to
        // +500 and, after Clear, to −500.
        rig.drive->setRegister(11, 500);
        rig.button("Btn_Start")->click();
        QVERIFY(rig.sampling());
        QVERIFY(inView(500));
        rig.button("Btn_Clear")->click();
        rig.drive->setRegister(11, -500);
        rig.button("Btn_Start")->click();
        QVERIFY(rig.sampling());
        QVERIFY(inView(-500));
        // A new lead signal while sampling (the lists stay enabled here).
        rig.drive->setRegister(13, 5000);
        // Index 2 switches series 1 to register 13, which the readout below names as CCW Speed
        // Limit[RPM] with the 5000 set above.
        rig.window->findChild<QComboBox *>(QStringLiteral("ComboBox_Series1"))->setCurrentIndex(2);
        QVERIFY(rig.sampling());
        rig.button("Btn_Stop")->click();
        QCOMPARE(rig.window->series(1)->lastY().value(), 5000.0);
        QVERIFY(inView(5000));

        const qint64 last = rig.window->series(1)->count() - 1;
        chart->setCursorIndex(last);
        const QStringList readout = chart->cursorReadout();
        QCOMPARE(readout.size(), 3);
        // The first readout line starts with '#' and the timeline's request number for the last
        // sample.
        QVERIFY(readout[0].startsWith(QStringLiteral("#%1").arg(rig.window->timeline().request(last))));
        QCOMPARE(readout[1], QStringLiteral("CCW Speed Limit[RPM]: 5000"));
        QVERIFY(readout[2].startsWith(QStringLiteral("Motor Speed[RPM]: ")));

        // Looking back while sampling holds the view; Live returns to the newest samples.
        rig.button("Btn_Start")->click();
        // Waits up to 10 s for more than 300 samples before panning back by 100.
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->series(1)->count() > 300, 10000);
        QVERIFY(chart->panBy(-100));
        auto *live = rig.window->findChild<QPushButton *>(QStringLiteral("btn_Live"));
        QVERIFY(live->isEnabled());
        const double held = chart->horizontalAxis().maximum();
        QVERIFY(rig.sampling());
        // While panned back, new samples do not move the horizontal maximum.
        QCOMPARE(chart->horizontalAxis().maximum(), held);
        live->click();
        QVERIFY(!live->isEnabled());
        QVERIFY(rig.sampling());
        rig.button("Btn_Stop")->click();
        // After Live and Stop, the horizontal maximum equals the x of the newest sample.
        QCOMPARE(chart->horizontalAxis().maximum(), double(rig.window->series(1)->lastX().value()));
        QVERIFY(inView(5000));
    }
};

QTEST_MAIN(TestGainChart)
#include "tst_gain_chart.moc"
