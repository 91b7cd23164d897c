// The Set buttons of the parameter pages: one representative per value source and
// follow-up, asserted on the frames the simulated drive received.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "MainRig.h"
#include "link/Texts.h"
#include "params/ChangeRecordCsv.h"
#include "params/ParamPages.h"
#include "testop/AutoJogWindow.h"
#include "testop/InputWindow.h"

using namespace velmora;

namespace {

// Answers as the recorder does, and lets a test act at the moment a question is asked.
struct HookedMessages : RecordingMessageService {
    std::function<void()> onAsk;
    bool askYesNo(const QString &text) override
    {
        if (onAsk)
            onAsk();
        return RecordingMessageService::askYesNo(text);
    }
};

template <class Messages = RecordingMessageService>
struct PageRigWith : MainRigWith<Messages> {
    using MainRigWith<Messages>::main;
    using MainRigWith<Messages>::drive;
    TForm_Page *page = nullptr;

    explicit PageRigWith(int group)
    {
        this->usePort(1);
        QVERIFY(main.onLineSequence(QStringLiteral("1")));
        main.openParamPage(group);
        page = qobject_cast<TForm_Page *>(main.childWindows().current());
        drive->clearTraffic();
    }
    QComboBox *combo(const char *name) { return page->findChild<QComboBox *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) { return page->findChild<QLineEdit *>(QLatin1String(name)); }
    // The write frames (function 6) received, without their CRC.
    QList<QByteArray> writes()
    {
        QList<QByteArray> out;
        for (const QByteArray &f : drive->requests())
            if (f.size() == 10 && f[1] == 6)
                out << f.left(8).toHex();
        return out;
    }
    // Every request received, without its CRC.
    QList<QByteArray> requests()
    {
        QList<QByteArray> out;
        for (const QByteArray &f : drive->requests())
            out << f.left(f.size() - 2).toHex();
        return out;
    }
    RegisterValue model(uint16_t address) { return main.session().model.value(address); }
};

using PageRig = PageRigWith<>;

} // namespace

class TestParamWriting : public QObject {
    Q_OBJECT
private slots:
    // An editable list: the text in the box decides. An item's text is that item's position;
    // typed text is written as typed, or refused; the old position is never written.
    void typedTextInAnEditableListIsWhatIsWritten()
    {
        PageRig rig(1);
        QComboBox *baud = rig.combo("ComboBoxP1_15") ? rig.combo("ComboBoxP1_15")
                                                     : qobject_cast<QComboBox *>(rig.page->entry(14));
        QVERIFY(baud && baud->isEditable());
        baud->setCurrentIndex(3); // "03"
        rig.page->setClicked(14);
        QCOMPARE(rig.writes(), QList<QByteArray>{"0106007200000003"});
        rig.drive->clearTraffic();
        baud->setEditText(QStringLiteral("19200"));
        rig.page->setClicked(14);
        QCOMPARE(rig.writes(), QList<QByteArray>{"0106007200004b00"});
        QCOMPARE(rig.drive->registerValue(114), 19200.0);
        rig.drive->clearTraffic();
        baud->setEditText(QStringLiteral("fast"));
        rig.page->setClicked(14);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::WrongParameter));
        rig.drive->clearTraffic();
        baud->setEditText(QString());
        rig.page->setClicked(14);
        QVERIFY(rig.writes().isEmpty());

        // P1-01: 5 typed is motor code 5, not the list position shown before it.
        auto *motor = qobject_cast<QComboBox *>(rig.page->entry(0));
        QVERIFY(motor && motor->isEditable());
        motor->setCurrentIndex(8); // "VC60"
        motor->setEditText(QStringLiteral("5"));
        rig.drive->clearTraffic();
        rig.page->setClicked(0);
        QCOMPARE(rig.writes(), QList<QByteArray>{"0106006400000005"});
    }

    void editRowWritesItsSingleAndShowsTheReadBack()
    {
        PageRig rig(2);
        rig.edit("EditP2_03")->setText(QStringLiteral("150.5"));
        rig.page->setClicked(2);
        QCOMPARE(rig.writes(), QList<QByteArray>{"010600ca43168000"});
        QCOMPARE(rig.page->valueDisplay(2)->text(), QStringLiteral("150.5"));
        QVERIFY(rig.messages.shown.isEmpty());
        // Out of range: nothing is sent.
        rig.drive->clearTraffic();
        rig.edit("EditP2_03")->setText(QStringLiteral("300.1"));
        rig.page->setClicked(2);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::WrongParameter));
    }

    // A write the drive refuses: the same frames go out (the write, then the read-back), the
    // user is told it was refused and why, the page shows what the drive kept, and the model
    // says refused with the drive's value.
    void aRefusedWriteSaysWhyAndShowsWhatTheDriveKept()
    {
        PageRig rig(3);
        const struct {
            uint8_t code;
            const char *said;
        } refusals[] = {
            {2, "The drive refused the value of P3-05: the drive has no such register."},
            {3, "The drive refused the value of P3-05: the value is outside the drive's range."},
            {4, "The drive refused the value of P3-05: not allowed now (servo on or an alarm present)."},
        };
        for (const auto &refusal : refusals) {
            // The drive holds a value the page has not seen: the read-back must bring it.
            QVERIFY(rig.drive->setRegister(304, 55.5 + refusal.code));
            rig.drive->clearTraffic();
            rig.messages.shown.clear();
            rig.drive->exceptionNextReplies(1, refusal.code);
            rig.edit("EditP3_05")->setText(QStringLiteral("40"));
            rig.page->setClicked(4);
            QCOMPARE(rig.requests(), (QList<QByteArray>{"0106013042200000", "010301300001"}));
            QCOMPARE(rig.messages.shown, QStringList{QString::fromLatin1(refusal.said)});
            const QString kept = QString::number(55.5 + refusal.code);
            QCOMPARE(rig.page->valueDisplay(4)->text(), kept);
            QCOMPARE(rig.drive->registerValue(304), 55.5 + refusal.code);
            const RegisterValue v = rig.model(304);
            QCOMPARE(v.state, ValueState::Refused);
            QCOMPARE(v.refusal, refusal.code);
            QCOMPARE(v.value, float(55.5 + refusal.code));
            // The derived row follows the value shown, never the one refused.
            QCOMPARE(rig.page->findChild<QLabel *>(QStringLiteral("STextP3_05_1"))->text(), RadiansText(kept));
        }
    }

    // The drive model follows the page: what a page read and a read-back found, and a write
    // whose value no reply confirmed.
    void theDriveModelFollowsReadsAndWrites()
    {
        PageRig rig(3);
        RegisterValue v = rig.model(309); // read with the page
        QCOMPARE(v.state, ValueState::Known);
        QCOMPARE(double(v.value), rig.drive->registerValue(309));
        rig.edit("EditP3_05")->setText(QStringLiteral("40"));
        rig.page->setClicked(4);
        v = rig.model(304);
        QCOMPARE(v.state, ValueState::Known);
        QCOMPARE(v.value, 40.0f);
        QVERIFY(rig.messages.shown.isEmpty());

        rig.drive->dropNextReplies(2); // the write and its read-back unanswered
        rig.edit("EditP3_05")->setText(QStringLiteral("41"));
        rig.page->setClicked(4);
        v = rig.model(304);
        QCOMPARE(v.state, ValueState::Unconfirmed);
        QCOMPARE(v.lastGood, 40.0f);
        QCOMPARE(rig.messages.shown,
                 QStringList{QString::fromLatin1(texts::ValueUnconfirmed).arg(QStringLiteral("P3-05"))});
        QVERIFY(rig.page->valueDisplay(4)->text().isEmpty());
    }

    void listSources()
    {
        PageRig rig(2);
        rig.combo("ComboP2_01")->setCurrentIndex(rig.combo("ComboP2_01")->findText(QStringLiteral("Position")));
        rig.page->setClicked(0);
        QCOMPARE(rig.writes().value(0), QByteArray("010600c800000002"));

        PageRig p1(1);
        QComboBox *enc = p1.combo("ComboP1_12");
        enc->setCurrentIndex(enc->findText(QStringLiteral("Enc-P")));
        p1.page->setClicked(11);
        QCOMPARE(p1.writes().value(0), QByteArray("0106006f00000009"));
        p1.drive->clearTraffic();
        enc->setCurrentIndex(enc->findText(QStringLiteral("Enc-G")));
        p1.page->setClicked(11);
        QCOMPARE(p1.writes().value(0), QByteArray("0106006f00000007"));

        // Nothing chosen, a rate typed: the position fails and the text is written.
        p1.drive->clearTraffic();
        QComboBox *baud = p1.combo("ComboP1_15");
        baud->setCurrentIndex(-1);
        baud->setEditText(QStringLiteral("38400"));
        p1.page->setClicked(14);
        QCOMPARE(p1.writes().value(0), QByteArray("0106007200009600"));
    }

    void inputFunctionsAboveTwentyOnlyOnTheFirstPin()
    {
        PageRig rig(7);
        rig.combo("ComboP7_5")->setCurrentIndex(25);
        rig.page->setClicked(4);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::WrongParameter));
        rig.combo("ComboP7_1")->setCurrentIndex(25);
        rig.page->setClicked(0);
        QCOMPARE(rig.writes().value(0), QByteArray("010602bc00000019"));
    }

    void stationChangeBeforeTheReadBack()
    {
        PageRig rig(1);
        rig.combo("ComboP1_18")->setCurrentIndex(5);
        rig.page->setClicked(17);
        const QList<QByteArray> sent = rig.drive->requests();
        QCOMPARE(sent.size(), 4); // guard, guard, write, read-back
        QCOMPARE(uint8_t(sent[2][0]), uint8_t(1));
        QCOMPARE(uint8_t(sent[3][0]), uint8_t(5));
        QCOMPARE(rig.page->valueDisplay(17)->text(), QStringLiteral("5"));
        QCOMPARE(int(rig.main.session().req.stationNumber), 5);
    }

    void guardedRowWithTheServoOn()
    {
        PageRig rig(1);
        QVERIFY(rig.drive->setServoOn(true));
        rig.drive->clearTraffic();
        rig.edit("EditP1_14")->setText(QStringLiteral("1000"));
        rig.page->setClicked(13);
        QCOMPARE(rig.drive->requests().size(), 2);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::ServoOn));
        // A whole value beyond 16 bits is refused, never truncated.
        QVERIFY(rig.drive->setServoOn(false));
        rig.edit("EditP1_14")->setText(QStringLiteral("70000"));
        rig.page->setClicked(13);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::WrongParameter));
    }

    void motorRowsFollowTheMotorCode()
    {
        PageRig rig(1);
        QComboBox *motor = rig.combo("ComboP1_1");
        motor->setCurrentIndex(5);
        rig.page->setClicked(0);
        QVERIFY(!rig.page->entry(3)->isVisibleTo(rig.page));
        motor->setCurrentIndex(-1);
        motor->setEditText(QStringLiteral("0"));
        rig.page->setClicked(0);
        QCOMPARE(rig.writes().last(), QByteArray("0106006400000000"));
        QVERIFY(rig.page->entry(3)->isVisibleTo(rig.page));
    }

    void derivedRowAfterSet()
    {
        PageRig rig(3);
        rig.edit("EditP3_05")->setText(QStringLiteral("40.5"));
        rig.page->setClicked(4);
        QCOMPARE(rig.page->findChild<QLabel *>(QStringLiteral("STextP3_05_1"))->text(), QStringLiteral("254.34"));
    }

    // Every row tells its range, kind, guard and list items; a refused value names the range
    // on the page's status line, and a good Set clears it.
    void rowHelpAndTheRangeOfARefusal()
    {
        PageRig rig(3);
        QWidget *gain = rig.page->entry(4); // P3-05 SC Loop Gain1 [Hz], 0 to 1000
        QVERIFY(gain->toolTip().startsWith(QStringLiteral("P3-05")));
        QVERIFY2(gain->toolTip().contains(QStringLiteral("Range: 0 to 1000 Hz")), qPrintable(gain->toolTip()));
        QCOMPARE(rig.page->valueDisplay(4)->toolTip(), gain->toolTip());
        QVERIFY(rig.page->entry(0)->toolTip().contains(QStringLiteral("Items:\n  1\n  2")));
        qobject_cast<QLineEdit *>(gain)->setText(QStringLiteral("1200"));
        rig.page->setClicked(4);
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(rig.page->statusLine()->text(), QStringLiteral("P3-05: \"1200\" refused; it takes 0 to 1000 Hz"));
        qobject_cast<QLineEdit *>(gain)->setText(QStringLiteral("40"));
        rig.page->setClicked(4);
        QCOMPARE(rig.writes().size(), 1);
        QVERIFY(rig.page->statusLine()->text().isEmpty());

        PageRig motor(1);
        const QString help = motor.page->entry(0)->toolTip(); // the motor list, written by position
        QVERIFY2(help.contains(QStringLiteral("Items (number written = item):\n  0 = ")), qPrintable(help.left(200)));
        // The number shown gets its item's text beside it, in the empty list.
        const int code = motor.page->valueDisplay(0)->text().toInt();
        auto *list = qobject_cast<QComboBox *>(motor.page->entry(0));
        QCOMPARE(list->placeholderText(),
                 QStringLiteral("%1 = %2").arg(code).arg(QString::fromUtf8(ParamGroups[0].rows[0].items[size_t(code)])));
        QCOMPARE(list->currentIndex(), -1);
    }

    // Every write on the wire is in the change record, with the value read before it, the
    // value written and the read-back; it is saved as CSV, and offered on closing.
    void changeRecordHoldsEveryWrite()
    {
        PageRig rig(3);
        QTemporaryDir dir;
        QLineEdit *gain = qobject_cast<QLineEdit *>(rig.page->entry(4)); // P3-05, shown as read on opening
        const QString before = rig.page->valueDisplay(4)->text();
        gain->setText(QStringLiteral("40"));
        rig.page->setClicked(4);
        gain->setText(QStringLiteral("1200")); // refused: nothing sent, nothing recorded
        rig.page->setClicked(4);
        rig.drive->dropNextReplies(1); // a write whose answer is lost is recorded as such
        gain->setText(QStringLiteral("41.5"));
        rig.page->setClicked(4);

        const std::vector<ChangeEntry> entries = rig.main.session().changes.entries();
        QCOMPARE(int(entries.size()), rig.writes().size());
        QCOMPARE(entries.size(), size_t(2));
        const QStringList first = ChangeRecordRow(entries[0]);
        QCOMPARE(first.mid(1), (QStringList{"1", "P3-05", "304", before, "40", "40", "good"}));
        const QStringList second = ChangeRecordRow(entries[1]);
        QCOMPARE(second.mid(1, 5), (QStringList{"1", "P3-05", "304", "40", "41.5"}));
        QCOMPARE(second[6], QStringLiteral("41.5")); // the read-back tells the write took
        QCOMPARE(second[7], QStringLiteral("no reply"));

        rig.messages.files = {dir.filePath(QStringLiteral("changes"))};
        QVERIFY(rig.main.saveChangeRecord());
        QFile saved(dir.filePath(QStringLiteral("changes.csv")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].trimmed(), QByteArray("Time,Station,Parameter,Register,Before,Written,Read back,Outcome"));
        QCOMPARE(rig.main.session().changes.unsaved(), size_t(0));

        // A further write, then closing: the record is offered and saved where asked.
        gain->setText(QStringLiteral("42"));
        rig.page->setClicked(4);
        rig.page->close();
        rig.messages.answers = {true};
        rig.messages.files = {dir.filePath(QStringLiteral("at-close.csv"))};
        rig.main.close();
        QFile atClose(dir.filePath(QStringLiteral("at-close.csv")));
        QVERIFY(atClose.open(QIODevice::ReadOnly));
        QCOMPARE(atClose.readAll().trimmed().split('\n').size(), 1 + 3);
    }

    void parameterInitialisation()
    {
        PageRig rig(2);
        rig.messages.answers = {false};
        rig.page->setClicked(28);
        QCOMPARE(rig.messages.shown.last(), QString::fromLatin1(texts::InitializeQuestion));
        QCOMPARE(rig.drive->requests().size(), 2); // the guard only
        rig.drive->setRegister(202, 123.4);
        rig.drive->clearTraffic();
        rig.messages.answers = {true};
        rig.page->setClicked(28);
        QCOMPARE(rig.writes(), QList<QByteArray>{"010600e400000001"});
        QCOMPARE(rig.drive->requests().last().left(6).toHex(), QByteArray("010300c80021"));
        QCOMPARE(rig.page->setButton(28)->text(), QStringLiteral("dFLT"));
        QVERIFY(rig.page->valueDisplay(2)->text() != QStringLiteral("123.4")); // defaults again
    }

    // dFLT refused (the drive refuses it while the servo is on): the group is read again as
    // before, nothing was initialised, and the user is told why.
    void aRefusedInitialisationIsSaid()
    {
        PageRigWith<HookedMessages> rig(2);
        QVERIFY(rig.drive->setRegister(202, 123.4));
        rig.messages.answers = {true};
        // Armed once the guard has read: the write is what the drive refuses.
        rig.messages.onAsk = [&rig] { rig.drive->exceptionNextReplies(1, 4); };
        rig.page->setClicked(28);
        const QList<QByteArray> sent = rig.requests();
        QCOMPARE(sent.mid(2), (QList<QByteArray>{"010600e400000001", "010300c80021"}));
        QCOMPARE(rig.page->valueDisplay(2)->text(), QStringLiteral("123.4")); // not initialised
        QCOMPARE(rig.page->setButton(28)->text(), QStringLiteral("dFLT"));
        QCOMPARE(rig.messages.shown,
                 (QStringList{QString::fromLatin1(texts::InitializeQuestion),
                              QStringLiteral("The drive refused to initialize its parameters (P2-29): "
                                             "not allowed now (servo on or an alarm present).")}));
        QCOMPARE(rig.model(228).state, ValueState::Refused);
        QCOMPARE(rig.model(202).state, ValueState::Known); // the group read
    }

    // The record keeps the values on the wire, not the page's rounding: 12.345 goes out as
    // 4145851F and the drive keeps it, though P3-10 shows 12.3.
    void theChangeRecordKeepsTheValuesOnTheWire()
    {
        PageRig rig(3);
        QVERIFY(rig.drive->setRegister(309, 7.25));
        QTest::mouseClick(rig.page->findChild<QPushButton *>(QStringLiteral("btnReflash")), Qt::LeftButton);
        rig.drive->clearTraffic();
        rig.edit("EditP3_10")->setText(QStringLiteral("12.345"));
        rig.page->setClicked(9);
        QCOMPARE(rig.writes(), QList<QByteArray>{"010601354145851f"});
        QCOMPARE(rig.page->valueDisplay(9)->text(), QStringLiteral("12.3"));
        const std::vector<ChangeEntry> entries = rig.main.session().changes.entries();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(ChangeRecordRow(entries[0]).mid(2), (QStringList{"P3-10", "309", "7.25", "12.345", "12.345", "good"}));

        QTemporaryDir dir;
        rig.messages.files = {dir.filePath(QStringLiteral("changes.csv"))};
        QVERIFY(rig.main.saveChangeRecord());
        QFile saved(dir.filePath(QStringLiteral("changes.csv")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY2(saved.readAll().contains(",P3-10,309,7.25,12.345,12.345,good\r\n"), "the saved record rounds");
    }

    // Starting a programmed jog and forcing an input are commands: they stay in the record,
    // marked as what they are, but closing asks only about the parameter writes.
    void commandsAreNotUnsavedParameterWrites()
    {
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QVERIFY(rig.waitPollCycles(2)); // the panel starts from the inputs the poller saw
        rig.main.INPUT_PORTClick();
        auto *panel = qobject_cast<TForm_Input_IO *>(rig.main.childWindows().current());
        QVERIFY(panel);
        panel->findChild<QAbstractButton *>(QStringLiteral("SW_ALMRST"))->click();
        panel->findChild<QAbstractButton *>(QStringLiteral("SW_ALMRST"))->click();
        panel->close();
        QTRY_VERIFY(!rig.main.childWindows().current());

        rig.main.openParamPage(3);
        auto *page = qobject_cast<TForm_Page *>(rig.main.childWindows().current());
        QVERIFY(page);
        qobject_cast<QLineEdit *>(page->entry(4))->setText(QStringLiteral("40"));
        page->setClicked(4);
        page->close();
        QTRY_VERIFY(!rig.main.childWindows().current());

        rig.main.BtnAuto_JogClick();
        auto *jog = qobject_cast<TForm_AUTOJOG *>(rig.main.childWindows().current());
        QVERIFY(jog);
        jog->findChild<QPushButton *>(QStringLiteral("btnAJog1_On"))->click();
        QCOMPARE(rig.drive->programmedJogMode(), 1);
        jog->findChild<QPushButton *>(QStringLiteral("btnAJog_Off"))->click();
        QCOMPARE(rig.drive->programmedJogMode(), 0);
        jog->close();
        QTRY_VERIFY(!rig.main.childWindows().current());

        QCOMPARE(rig.main.session().changes.unsaved(), size_t(1));
        rig.messages.shown.clear();
        // The panel's writes hold the inputs from the PC: first the question to let them go.
        rig.messages.answers = {true, false};
        rig.main.close();
        QVERIFY(rig.messages.shown.value(0).startsWith(QLatin1String("Still running on the drive: inputs forced")));
        QCOMPARE(rig.messages.shown.value(1), QStringLiteral("Stopped: inputs forced from the PC."));
        QCOMPARE(rig.messages.shown.value(2), QStringLiteral("1 parameter write(s) of this session are not saved in a "
                                                            "change record. Save the change record?"));
        QStringList kinds;
        for (const ChangeEntry &e : rig.main.session().changes.entries())
            kinds << ChangeRecordRow(e).at(2);
        // The last: the inputs let go on quitting.
        QCOMPARE(kinds, (QStringList{"input control", "input control", "P3-05", "programmed jog", "programmed jog",
                                     "input control"}));
    }
};

QTEST_MAIN(TestParamWriting)
#include "tst_param_writing.moc"
