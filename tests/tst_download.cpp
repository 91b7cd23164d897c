// Writing a parameter file into the drive: the checks and their messages, the requests
// on the wire, and what the window does after each kind of run.
#include <QFile>
#include <map>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QLabel>
#include <QTest>

#include "MainRig.h"
#include "link/Transactions.h"
#include "params/Catalogue.h"
#include "params/DisplayRules.h"
#include "params/Download.h"
#include "params/CompareWindow.h"
#include "params/DownloadWindow.h"
#include "params/ParamFile.h"
#include "params/ReportWindows.h"
#include "widgets/ProcessWindow.h"

using namespace velmora;

namespace {

// Line of a parameter in the file: marker lines count.
int lineOf(int group, int number)
{
    // Indices are zero-based into the file's lines. Each earlier group adds its marker line plus
    // one line per definition, and the parameter sits number lines after its own group's marker.
    // For group 1 the result is just number, so lines[1] is P1-01.
    int at = 0;
    for (int g = 1; g < group; ++g)
        at += 1 + int(ParamGroups[size_t(g - 1)].defs.size());
    return at + number;
}

// A file that passes every check: each parameter at its minimum, station 1.
QStringList validLines(int motor)
{
    // One list of value texts per group, P1 to P9, each filled in definition order with that
    // definition's minimum and decimals.
    std::array<QStringList, 9> texts;
    for (int g = 1; g <= 9; ++g)
        for (const TParamDef &def : ParamGroups[size_t(g - 1)].defs)
            texts[size_t(g - 1)] << FormatParamValue(def.MinValue, def.Decimals);
    // Index 0 of P1 is P1-01, the motor code, and index 17 is P1-18, the station. The defaults for
    // that motor code are then laid over P1, after both are set.
    texts[0][0] = QString::number(motor);
    texts[0][17] = QStringLiteral("1");
    ApplyMotorDefaults(texts[0]);
    // The builder adds the group marker lines, which gives the layout that lineOf counts on.
    return BuildParamFileLines(texts);
}

// Writes each line as Latin-1 with CRLF endings and returns the path. Calling it again with the
// same name overwrites the earlier file in place.
QString writeFile(const QTemporaryDir &dir, const QStringList &lines, const QString &name = QStringLiteral("d.vpf"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString &l : lines)
        f.write(l.toLatin1() + "\r\n");
    return path;
}

using Edits = QList<std::tuple<int, int, QString>>; // group, number, text

// One write request as the drive recorded it: station byte, function code, start register taken
// from bytes 2 and 3 high byte first, and the size of the whole request in bytes.
struct Frame {
    int station, function, start, length;
    // The defaulted equality lets QCOMPARE compare whole lists of frames.
    bool operator==(const Frame &o) const = default;
};

// The write requests (functions 6 and 16) the drive heard, in order.
QList<Frame> writes(const SimDrive &drive)
{
    QList<Frame> out;
    for (const QByteArray &r : drive.requests()) {
        // Reads and every other function are skipped, so the guard's reads and the read-back never
        // appear in the result.
        const int fc = uint8_t(r[1]);
        if (fc == 6 || fc == 16)
            out << Frame{uint8_t(r[0]), fc, (uint8_t(r[2]) << 8) | uint8_t(r[3]), int(r.size())};
    }
    return out;
}

// Requests 2 .. 11 of a run after P1, to the given station.
QList<Frame> afterP1(int station)
{
    // P2 to P9 each go out as one block write at 100 times the group number, followed by two
    // single writes at 218 and 232. The station is the one P1-18 set, since every request after P1
    // goes to it.
    return {{station, 16, 200, 141}, {station, 16, 300, 105}, {station, 16, 400, 65}, {station, 16, 500, 97},
            {station, 16, 600, 45},  {station, 16, 700, 57},  {station, 16, 800, 49}, {station, 16, 900, 41},
            {station, 6, 218, 10},   {station, 6, 232, 10}};
}

// QCOMPARE's failure printer uses this, so mismatched Frame lists print as readable text;
// QTest::toString hands back a heap string that the test library frees.
char *toString(const Frame &f)
{
    return QTest::toString(QStringLiteral("st%1 fc%2 @%3 len%4").arg(f.station).arg(f.function).arg(f.start).arg(f.length));
}

} // namespace

// Each scenario runs on a MainRig: a main window on a simulated drive, with message answers, shown
// messages and file-dialog results kept in rig.messages.
class TestDownload : public QObject {
    Q_OBJECT

    // The window on a rig that is on line, its file chosen.
    TForm_DownLoad *openWindow(MainRig &rig, const QString &path)
    {
        // The file dialog hands back this path, and Download1Click builds the preview as a child
        // of the main window, found here by its type.
        rig.messages.files = {path};
        rig.main.Download1Click();
        return rig.main.findChild<TForm_DownLoad *>();
    }
    QPushButton *writeButton(TForm_DownLoad *w) { return w->findChild<QPushButton *>(QStringLiteral("Btn_DownLoad")); }
    // On line, the drive backed up into dir/saved.vpf.
    bool onLineWithBackup(MainRig &rig, const QTemporaryDir &dir)
    {
        // Port 1, station 1. Returns false if going on line or the upload report fails.
        rig.usePort(1);
        if (!rig.main.onLineSequence(QStringLiteral("1")))
            return false;
        // A Yes to the upload's question and the save path, so the drive's current values are
        // written to saved.vpf.
        rig.messages.answers = {true};
        rig.messages.files = {dir.filePath(QStringLiteral("saved.vpf"))};
        rig.main.UpLoad1Click();
        auto *report = rig.main.findChild<TForm_Save_Report *>();
        if (!report)
            return false;
        report->close();
        // Pending deferred deletes are delivered at once, so the closed report doesn't linger as a
        // child when later lookups run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

private slots:
    // Each row edits a passing file and lists the messages expected, in order. An empty list means
    // the file still passes.
    void checksStopAtTheFirstFailureWithItsMessage_data()
    {
        QTest::addColumn<int>("motor");
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QStringList>("messages");
        using E = Edits;
        // P2's message names the parameter number and P3's doesn't. Text that isn't a number gives
        // "Invalid Data" whatever group holds it.
        QTest::newRow("P2-05 above its maximum") << 0 << E{{2, 5, "7000"}} << QStringList{"Wrong P2 Data5"};
        QTest::newRow("P3-10 empty") << 0 << E{{3, 10, ""}} << QStringList{"Wrong P3 Data"};
        QTest::newRow("P4-02 not a number") << 0 << E{{4, 2, "abc"}} << QStringList{"Invalid Data"};
        // 0.09 and 0.1 bracket P1-03's minimum, which shows the minimum itself passes.
        QTest::newRow("P1-03 below its minimum") << 0 << E{{1, 3, "0.09"}} << QStringList{"Wrong P1 Data"};
        QTest::newRow("P1-03 at its minimum") << 0 << E{{1, 3, "0.1"}} << QStringList{};
        // Three groups fail here, yet only P2's message appears, so checking stops at the first
        // failing group.
        QTest::newRow("only the first failing group speaks")
            << 0 << E{{2, 33, "-1"}, {3, 1, "x"}, {9, 1, "99999"}} << QStringList{"Wrong P2 Data33"};
        QTest::newRow("P9") << 0 << E{{9, 8, "99999"}} << QStringList{"Wrong P9 Data"};
        // With listed motor code 5, P1-03 may hold anything. With code 100, P1-12 at 11 draws two
        // messages, one for the code and one for its motor data.
        QTest::newRow("motor lines are not examined for a listed motor") << 5 << E{{1, 3, "rubbish"}} << QStringList{};
        QTest::newRow("listed motor: code and motor data both fail")
            << 100 << E{{1, 12, "11"}} << QStringList{"Wrong P1- Data", "Wrong P1-- Data"};
        QTest::newRow("listed motor: bad motor data") << 5 << E{{1, 20, "2"}} << QStringList{"Wrong P1-- Data"};
        // Type and register width are checked as well: a fraction in P5-01 and 70000 in P1-14 both
        // fail with the same message.
        QTest::newRow("fraction for a whole-number parameter") << 0 << E{{5, 1, "1.5"}} << QStringList{"Wrong parameter"};
        QTest::newRow("whole value wider than a register") << 0 << E{{1, 14, "70000"}} << QStringList{"Wrong parameter"};
        QTest::newRow("unreadable bytes") << 0 << E{{6, 2, QString(QChar::ReplacementCharacter)}} << QStringList{"Invalid Data"};
    }

    void checksStopAtTheFirstFailureWithItsMessage()
    {
        QFETCH(int, motor);
        QFETCH(Edits, edits);
        QFETCH(QStringList, messages);
        // Each row starts from a passing file and edits lines by index. A plan is produced exactly
        // when there are no messages.
        QStringList lines = validLines(motor);
        for (const auto &[g, n, text] : edits)
            lines[lineOf(g, n)] = text;
        const DownloadCheck check = CheckDownloadLines(lines);
        QCOMPARE(check.messages, messages);
        QCOMPARE(check.plan.has_value(), messages.isEmpty());
    }

    // Beside each message: the line and what it holds, printable and short, whatever the file.
    void theMessageSaysWhichLineAndWhatItHolds()
    {
        QStringList lines = validLines(0);
        lines[lineOf(4, 3)] = QStringLiteral("abc");
        DownloadCheck check = CheckDownloadLines(lines);
        QCOMPARE(check.messages, QStringList{"Invalid Data"});
        // details give a one-based line number, hence the +1 on lineOf's index, followed by the
        // parameter id and the text.
        QCOMPARE(check.details, QStringList{QStringLiteral("Line %1 (P4-03) holds \"abc\".").arg(lineOf(4, 3) + 1)});

        lines = validLines(0);
        // A 386-character text: 300 replacement characters, an x, five control characters and 80
        // y's.
        lines[lineOf(6, 2)] = QString(QChar::ReplacementCharacter).repeated(300) + QStringLiteral("x") + QString(QChar(0x01)).repeated(5)
                              + QStringLiteral("y").repeated(80);
        check = CheckDownloadLines(lines);
        QCOMPARE(check.messages, QStringList{"Invalid Data"});
        const QString detail = check.details.value(0);
        QVERIFY2(!detail.contains(QChar::ReplacementCharacter) && !detail.contains(QChar(0x01)), qPrintable(detail));
        // The quoted part is what sits between the first pair of quotes. Its start, ?x?yyy, shows
        // each run of unprintable characters becomes one ?, and the 40-character cap cuts the 80
        // y's.
        const QString quoted = detail.section(QLatin1Char('"'), 1, 1);
        QVERIFY2(quoted.size() <= 40 && quoted.startsWith(QStringLiteral("?x?yyy")), qPrintable(quoted));

        lines = validLines(0);
        // An empty line gets its own wording, and P2 still names the parameter number in the
        // message.
        lines[lineOf(2, 5)] = QString();
        check = CheckDownloadLines(lines);
        QCOMPARE(check.messages, QStringList{"Wrong P2 Data5"});
        QCOMPARE(check.details, QStringList{QStringLiteral("Line %1 (P2-05) is empty.").arg(lineOf(2, 5) + 1)});
    }

    void aMotorCodeThatIsNotAWholeNumberIsNamed()
    {
        for (const QString &text : {QStringLiteral("5.5"), QStringLiteral(""), QStringLiteral("five")}) {
            QStringList lines = validLines(0);
            lines[1] = text;
            const DownloadCheck check = CheckDownloadLines(lines);
            QVERIFY(!check.plan);
            QCOMPARE(check.messages.size(), 1);
            QVERIFY2(check.messages[0].contains(QStringLiteral("\"%1\"").arg(text)), qPrintable(check.messages[0]));
        }
        // A file cut short: the missing lines are empty values.
        const DownloadCheck shortFile = CheckDownloadLines(validLines(0).mid(0, 30));
        QCOMPARE(shortFile.messages, QStringList{"Wrong P2 Data9"});
    }

    void writesTheFileWithTheRequestsOfItsMotorCode()
    {
        // Runs once for motor code 0 and once for listed code 5. P1-18 at 3 moves the station
        // during the run, and P3-02 carries a fraction to show the decimals reach the drive.
        for (int motor : {0, 5}) {
            MainRig rig;
            rig.usePort(1);
            QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
            QTemporaryDir dir;
            QStringList lines = validLines(motor);
            lines[lineOf(1, 18)] = QStringLiteral("3");
            lines[lineOf(3, 2)] = QStringLiteral("12.5");
            const QString path = writeFile(dir, lines);

            TForm_DownLoad *w = openWindow(rig, path);
            QVERIFY(w);
            // While the preview is open, the main window is disabled and has no poller.
            QVERIFY(!rig.main.isEnabled());
            QVERIFY(!rig.main.poller());
            QCOMPARE(w->windowTitle(), QStringLiteral("DownLoad Preview ") + path);
            QCOMPARE(w->memo()->toPlainText().split(QLatin1Char('\n')), lines);
            QVERIFY(!writeButton(w)->isHidden());

            rig.drive->clearTraffic();
            rig.messages.shown.clear();
            // One Yes, for the confirmation question.
            rig.messages.answers = {true};
            // The QPointer turns null once the window is deleted, which a completed run is
            // expected to bring about.
            QPointer<TForm_DownLoad> alive(w);
            writeButton(w)->click();

            QCOMPARE(rig.messages.shown,
                     (QStringList{QStringLiteral(" %1 DownLoad. Are you sure?").arg(path), "DownLoad Complete!!!"}));
            // The guard's two reads come first.
            QCOMPARE(rig.drive->requests().value(0).mid(1, 3), QByteArray::fromHex("0302bc"));
            QCOMPARE(rig.drive->requests().value(1).mid(1, 3), QByteArray::fromHex("03001a"));
            // Code 0 writes P1 as one 89-byte frame; listed code 5 splits P1 into frames at 100
            // and 109. Every frame after P1 goes to station 3.
            QList<Frame> expected = motor == 0 ? QList<Frame>{{1, 16, 100, 89}}
                                               : QList<Frame>{{1, 16, 100, 13}, {1, 16, 109, 53}};
            expected += afterP1(3);
            QCOMPARE(writes(*rig.drive), expected);
            QCOMPARE(rig.drive->station(), uint8_t(3));
            // A parameter Pg-n sits at register 100g + n - 1, so P3-02 is at 3*100 + 2 - 1 = 301.
            QCOMPARE(rig.drive->registerValue(301), 12.5);
            // The session follows the new station too.
            QCOMPARE(rig.main.session().req.stationNumber, uint8_t(3));
            // Step size 1 stays after a completed run.
            QCOMPARE(rig.main.processWindow()->step(), 1);
            QVERIFY(rig.main.processWindow()->isHidden());
            // QTRY lets the event loop run until the window's deletion and the poller's restart
            // have happened.
            QTRY_VERIFY(alive.isNull());
            QTRY_VERIFY(rig.main.poller() && rig.main.poller()->isRunning());
            // After a download the poller runs at time-critical priority, unlike the normal
            // priority left after an upload.
            QCOMPARE(rig.main.pollerPriority(), QThread::TimeCriticalPriority);
            QVERIFY(rig.main.isEnabled());
        }
    }

    void aFileSavedByTheToolGoesBackUnchanged()
    {
        MainRig rig;
        rig.usePort(1);
        // Register 100 is P1-01, so the backup carries listed motor code 5, and its write splits
        // P1 as for that code.
        rig.drive->setRegister(100, 5);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QTemporaryDir dir;
        rig.messages.answers = {true};
        rig.messages.files = {dir.filePath(QStringLiteral("saved.vpf"))};
        rig.main.UpLoad1Click();
        QCOMPARE(rig.main.pollerPriority(), QThread::NormalPriority);
        rig.main.findChild<TForm_Save_Report *>()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TForm_DownLoad *w = openWindow(rig, dir.filePath(QStringLiteral("saved.vpf")));
        // The saved file has exactly kParamFileLines lines.
        QCOMPARE(w->memo()->toPlainText().split(QLatin1Char('\n')).size(), kParamFileLines);
        rig.drive->clearTraffic();
        rig.messages.shown.clear();
        rig.messages.answers = {true};
        writeButton(w)->click();
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("DownLoad Complete!!!"));
        // Every request stays on station 1, because the file's P1-18 keeps the drive where it was.
        const QList<Frame> expected = QList<Frame>{{1, 16, 100, 13}, {1, 16, 109, 53}} + afterP1(1);
        QCOMPARE(writes(*rig.drive), expected);
    }

    // Compare from the preview: exactly the parameters changed on the drive differ, listed
    // first; writing the ticked ones sends one write each for those alone and reads them
    // back; a guarded row is refused while the servo is on, with nothing sent.
    void compareAndWriteOnlyTheTickedRows()
    {
        MainRig rig;
        QTemporaryDir dir;
        QVERIFY(onLineWithBackup(rig, dir));

        // Each of these changes comes after the backup, so these three parameters alone differ
        // from the file.
        rig.drive->setRegister(304, 55.5);                          // P3-05
        rig.drive->setRegister(401, 123);                           // P4-02
        rig.drive->setRegister(110, rig.drive->registerValue(110) + 1); // P1-11, servo-guarded
        TForm_DownLoad *w = openWindow(rig, dir.filePath(QStringLiteral("saved.vpf")));
        rig.drive->clearTraffic();
        TForm_Compare *compare = w->compareWithDrive();
        QVERIFY(compare);
        // The comparison reads the drive but sends no write.
        QVERIFY(writes(*rig.drive).isEmpty()); // comparing only reads
        // 152 rows, matching the summary's count of parameters.
        QCOMPARE(compare->comparison().rows.size(), size_t(152));
        QStringList differing;
        for (const ParamDifference &d : compare->comparison().differences())
            differing << d.id;
        // The differences are listed in id order.
        QCOMPARE(differing, (QStringList{"P1-11", "P3-05", "P4-02"}));
        QTableWidget *table = compare->table();
        // Column 1 holds the id, with a ▶ prefix when the row differs. The three differing rows
        // come first, so row 3 is the first unmarked one, P1-01.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("\u25B6 P1-11")); // differing rows first, marked
        QCOMPARE(table->item(3, 1)->text(), QStringLiteral("P1-01"));
        QCOMPARE(compare->findChild<QLabel *>(QStringLiteral("lbl_CompareSummary"))->text(),
                 QStringLiteral("3 of 152 parameters differ"));

        // Servo on: the guarded row is refused and nothing is written at all.
        rig.drive->setServoOn(true);
        // Rows 0 and 1 are P1-11 and P3-05. With the servo on, the guarded P1-11 blocks the whole
        // write, P3-05 included.
        table->item(0, 0)->setCheckState(Qt::Checked);
        table->item(1, 0)->setCheckState(Qt::Checked);
        rig.drive->clearTraffic();
        compare->findChild<QPushButton *>(QStringLiteral("btn_WriteTicked"))->click();
        QVERIFY(writes(*rig.drive).isEmpty());
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("Seovo On!!"));

        // Servo off, P1-11 unticked: P3-05 alone is written, read back, and the table updated.
        rig.drive->setServoOn(false);
        table->item(0, 0)->setCheckState(Qt::Unchecked);
        // Unticking row 0 leaves P3-05 as the only ticked row.
        QCOMPARE(compare->ticked(), (std::set<QString>{"P3-05"}));
        rig.drive->clearTraffic();
        rig.messages.answers = {true};
        compare->findChild<QPushButton *>(QStringLiteral("btn_WriteTicked"))->click();
        // A single function-6 write at 304, and nothing for the rows left unticked.
        QCOMPARE(writes(*rig.drive), (QList<Frame>{{1, 6, 304, 10}}));
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("DownLoad Complete!!!"));
        QCOMPARE(rig.drive->registerValue(401), 123.0); // not ticked, not touched
        // P3-05 reads back equal and drops out, leaving P1-11 and P4-02.
        QCOMPARE(compare->comparison().differing, 2);
        QVERIFY(w->isVisible()); // the preview stays for more
    }

    // Writing three ticked rows (P3-05, P4-02, P5-05) where one row's write or read-back is
    // lost: each row read back shows the drive's value now and keeps its tick only while it
    // still differs; a row written without a good read-back is unknown, never its old value,
    // and stays ticked; the count is what was read; the drive model says the same.
    void aPartialWriteWithALostRow_data()
    {
        // Faults armed at 30 land on the P4-02 write; those armed at 50 land on P3-05's read-back.
        QTest::addColumn<int>("atProgress"); // the fault is set once this group is written
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("stillDiffers"); // "" or the row the drive still holds apart
        QTest::addColumn<QString>("unknown");      // "" or the row left unknown
        // drop loses only the reply. The drive took the value, so every row reads back equal.
        QTest::newRow("a write's reply lost") << 30 << "drop" << "" << "";
        // deaf and refuse both leave P4-02 unwritten, so it reads back as the drive's 123 and
        // stays ticked.
        QTest::newRow("a write the drive never heard") << 30 << "deaf" << "P4-02" << "";
        QTest::newRow("a write refused") << 30 << "refuse" << "P4-02" << "";
        // At 50 the lost or corrupted reply belongs to P3-05's read-back, so that row is left
        // unknown even though it was written.
        QTest::newRow("a read-back lost") << 50 << "drop" << "" << "P3-05";
        QTest::newRow("a read-back corrupted") << 50 << "crc" << "" << "P3-05";
    }

    void aPartialWriteWithALostRow()
    {
        QFETCH(int, atProgress);
        QFETCH(QString, fault);
        QFETCH(QString, stillDiffers);
        QFETCH(QString, unknown);
        MainRig rig;
        QTemporaryDir dir;
        QVERIFY(onLineWithBackup(rig, dir));
        const std::map<QString, uint16_t> rows{{"P3-05", 304}, {"P4-02", 401}, {"P5-05", 504}};
        // Decimals come from each definition at index n - 1 for Pg-n, so values are compared as
        // text formatted the way the file holds them.
        const std::map<uint16_t, int> decimals{{304, P3Defs[4].Decimals}, {401, P4Defs[1].Decimals}, {504, P5Defs[4].Decimals}};
        auto shown = [&decimals](uint16_t address, double value) { return FormatParamValue(float(value), decimals.at(address)); };
        std::map<QString, QString> fileText;
        // fileText is taken before the drive is changed, so it holds the backup's values.
        for (const auto &[id, address] : rows)
            fileText[id] = shown(address, rig.drive->registerValue(address));
        rig.drive->setRegister(304, 55.5);
        rig.drive->setRegister(401, 123);
        // Adding 12.5 to 504's own value makes it differ whatever it held.
        rig.drive->setRegister(504, rig.drive->registerValue(504) + 12.5);

        TForm_DownLoad *w = openWindow(rig, dir.filePath(QStringLiteral("saved.vpf")));
        TForm_Compare *compare = w->compareWithDrive();
        QVERIFY(compare);
        QCOMPARE(compare->comparison().differing, 3);
        compare->findChild<QPushButton *>(QStringLiteral("btn_TickAll"))->click();
        QCOMPARE(compare->ticked(), (std::set<QString>{"P3-05", "P4-02", "P5-05"}));
        // If P4-02 is read back unwritten, its row should show the 123 set on the drive.
        const QString before401 = shown(401, 123);

        auto *bar = rig.main.processWindow()->findChild<QProgressBar *>();
        // The hook runs on every progress change, so a fault is armed at an exact stage. For deaf,
        // silence lasts only while the bar sits at atProgress; any other value ends it.
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
            if (v == atProgress && fault == QLatin1String("drop"))
                rig.drive->dropNextReplies(1);
            if (v == atProgress && fault == QLatin1String("crc"))
                rig.drive->corruptNextCrc(1);
            if (v == atProgress && fault == QLatin1String("refuse"))
                rig.drive->exceptionNextReplies(1, 4);
            if (fault == QLatin1String("deaf"))
                rig.drive->setSilent(v == atProgress);
        });
        rig.messages.answers = {true};
        compare->findChild<QPushButton *>(QStringLiteral("btn_WriteTicked"))->click();
        // Three writes are recorded in every row, so a request the drive ignored still counts as
        // sent.
        QCOMPARE(writes(*rig.drive).size(), 3);

        QTableWidget *table = compare->table();
        // Matches on the end of the id cell, because a differing id carries the ▶ prefix. Returns
        // -1 when no row matches.
        auto rowOf = [table](const QString &id) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->item(r, 1)->text().endsWith(id))
                    return r;
            return -1;
        };
        std::set<QString> ticked;
        const DriveModel &model = rig.main.session().model;
        for (const auto &[id, address] : rows) {
            const int r = rowOf(id);
            QVERIFY(r >= 0);
            const QString drive = table->item(r, 4)->text();
            const RegisterValue v = model.value(address);
            // Unknown rows show the placeholder, hold an Unconfirmed model value and keep their
            // tick. Rows still differing show the drive's value. The rest match the file, lose the
            // marker and are unticked.
            if (id == unknown) {
                QCOMPARE(drive, QStringLiteral("unknown: not read back"));
                QCOMPARE(v.state, ValueState::Unconfirmed);
                ticked.insert(id);
            } else if (id == stillDiffers) {
                QCOMPARE(drive, before401); // what the drive holds still, as read back
                QCOMPARE(v.state, ValueState::Known);
                ticked.insert(id);
            } else {
                QCOMPARE(drive, fileText[id]);
                QCOMPARE(v.state, ValueState::Known);
                QCOMPARE(shown(address, v.value), fileText[id]);
                QVERIFY(table->item(r, 1)->text() == id); // no longer marked
            }
        }
        QCOMPARE(compare->ticked(), ticked);
        // Only a row read back as different is counted; an unknown row adds its note to the
        // summary instead.
        const int differing = stillDiffers.isEmpty() ? 0 : 1;
        QCOMPARE(compare->comparison().differing, differing);
        QString summary = QStringLiteral("%1 of 152 parameters differ").arg(differing);
        if (!unknown.isEmpty())
            summary += QStringLiteral("; 1 not read back after writing, so unknown: compare again");
        QCOMPARE(compare->findChild<QLabel *>(QStringLiteral("lbl_CompareSummary"))->text(), summary);
        // Writing the ticked rows again sends only what is still in doubt.
        if (!ticked.empty()) {
            rig.drive->clearTraffic();
            rig.messages.answers = {true};
            compare->findChild<QPushButton *>(QStringLiteral("btn_WriteTicked"))->click();
            QCOMPARE(writes(*rig.drive), (QList<Frame>{{1, 6, rows.at(*ticked.begin()), 10}}));
            QCOMPARE(compare->findChild<QLabel *>(QStringLiteral("lbl_CompareSummary"))->text(),
                     QStringLiteral("0 of 152 parameters differ"));
        }
    }

    void aBadFileWritesNothingAndCanBeCorrected()
    {
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QTemporaryDir dir;
        QStringList lines = validLines(0);
        // 7000 is above P2-05's maximum. The run stops at the check with its message, sends no
        // write, and keeps the preview open.
        lines[lineOf(2, 5)] = QStringLiteral("7000");
        const QString path = writeFile(dir, lines);
        TForm_DownLoad *w = openWindow(rig, path);
        rig.drive->clearTraffic();
        rig.messages.shown.clear();
        rig.messages.answers = {true};
        writeButton(w)->click();
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("Wrong P2 Data5"));
        QVERIFY(writes(*rig.drive).isEmpty());
        QVERIFY(rig.main.processWindow()->isHidden());
        QVERIFY(w->isVisible());

        lines[lineOf(2, 5)] = QStringLiteral("6000");
        // The corrected file goes to the same path. The next click reads it from disk, not from
        // the preview, so register 204 (P2-05) takes 6000.
        writeFile(dir, lines);
        rig.messages.answers = {true};
        writeButton(w)->click();
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("DownLoad Complete!!!"));
        QCOMPARE(rig.drive->registerValue(204), 6000.0);

        // A file that went away between the preview and the run.
        TForm_DownLoad *again = openWindow(rig, path);
        QVERIFY(again);
        // The file is removed after the preview has loaded it, so the run fails on reading it and
        // names the path; nothing is written.
        QFile::remove(path);
        rig.drive->clearTraffic();
        rig.messages.answers = {true};
        writeButton(again)->click();
        QVERIFY(rig.messages.shown.last().contains(path));
        QVERIFY(writes(*rig.drive).isEmpty());
        QVERIFY(rig.main.processWindow()->isHidden());
    }

    void servoOnAndCancelledChoices()
    {
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QTemporaryDir dir;
        const QString path = writeFile(dir, validLines(0));
        TForm_DownLoad *w = openWindow(rig, path);
        QVERIFY(rig.drive->setServoOn(true));
        rig.drive->clearTraffic();
        rig.messages.shown.clear();
        // Only the servo message appears, with no confirmation question, and the two requests are
        // the guard's reads.
        writeButton(w)->click();
        QCOMPARE(rig.messages.shown, QStringList{"Seovo On!!"});
        QCOMPARE(rig.drive->requests().size(), 2);

        // No to the question: nothing written either.
        rig.drive->setServoOn(false);
        // A No to the question. The file passes the check, yet nothing is written.
        rig.messages.answers = {false};
        writeButton(w)->click();
        QVERIFY(writes(*rig.drive).isEmpty());
        w->close();
        QTRY_VERIFY(rig.main.poller());
        // Closing the preview restarts the poller; the start count kept here checks the next
        // restart.
        const int started = rig.main.pollersStarted();

        // A cancelled file dialog: an empty window, only "Close" left.
        rig.messages.files.clear();
        rig.main.Download1Click();
        auto *empty = rig.main.findChild<TForm_DownLoad *>();
        QVERIFY(empty && empty->memo()->toPlainText().isEmpty());
        QVERIFY(writeButton(empty)->isHidden());
        empty->findChild<QPushButton *>(QStringLiteral("Btn_Cancel"))->click();
        QTRY_COMPARE(rig.main.pollersStarted(), started + 1);
        QVERIFY(rig.main.isEnabled());
    }

    void lostAndRefusedReplies_data()
    {
        QTest::addColumn<int>("atProgress");  // when the fault is set: after this group
        QTest::addColumn<int>("drop");        // replies dropped from then on
        QTest::addColumn<int>("refuse");      // requests refused from then on
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lastStart");   // the last register written
        // The drive took the last two writes and only their replies were lost: the values read
        // back are the file's, so the run is complete.
        QTest::newRow("last two unanswered") << 90 << 2 << 0 << "DownLoad Complete!!!" << 232;
        // A single reply lost early is recovered the same way, by the read-back.
        QTest::newRow("an early group unanswered") << 20 << 1 << 0 << "DownLoad Complete!!!" << 232;
        // Every reply from 20 on is dropped. The last write sent is the one at 500, and the run
        // reports failure.
        QTest::newRow("link lost after P2") << 20 << 100 << 0 << "DownLoad Failed!!!" << 500;
        // One refused request: the writes still run on to 232, yet the run fails because the
        // read-back shows other values on the drive.
        QTest::newRow("an early group refused") << 20 << 0 << 1 << "DownLoad Failed!!!" << 232;
    }

    void lostAndRefusedReplies()
    {
        QFETCH(int, atProgress);
        QFETCH(int, drop);
        QFETCH(int, refuse);
        QFETCH(QString, message);
        QFETCH(int, lastStart);
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QTemporaryDir dir;
        TForm_DownLoad *w = openWindow(rig, writeFile(dir, validLines(0)));
        QPointer<TForm_DownLoad> alive(w);
        auto *bar = rig.main.processWindow()->findChild<QProgressBar *>();
        // Armed once, when the bar reaches atProgress. Refusals use exception code 3.
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
            if (v != atProgress)
                return;
            if (drop)
                rig.drive->dropNextReplies(drop);
            if (refuse)
                rig.drive->exceptionNextReplies(refuse, 3);
        });
        rig.drive->clearTraffic();
        rig.messages.shown.clear();
        rig.messages.answers = {true};
        writeButton(w)->click();
        QCOMPARE(rig.messages.shown.last(), message);
        QCOMPARE(writes(*rig.drive).last().start, lastStart);
        const bool failed = message == QLatin1String("DownLoad Failed!!!");
        QVERIFY(rig.main.processWindow()->isHidden());
        // A failed run leaves the process window's step at 10; a complete one leaves it at 1.
        QCOMPARE(rig.main.processWindow()->step(), failed ? 10 : 1);
        // Deferred deletes are delivered here. After a complete run the preview is gone; after a
        // failed one it stays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(alive.isNull(), !failed);
        // The link is marked failed only when replies were dropped and the run failed. A refusal
        // doesn't mark it, and neither does a loss the read-back recovered.
        QCOMPARE(rig.main.session().link.linkFailed == 1, failed && drop > 0);
        // A refused group is read back as what the drive still holds, and named.
        if (refuse)
            QVERIFY2(rig.messages.details.last().startsWith(QStringLiteral("The drive does not hold these values")),
                     qPrintable(rig.messages.details.last()));
    }

    // A write that never reached the drive, though the run went on: the read-back finds it.
    void aLostWriteIsFoundByTheReadBack()
    {
        MainRig rig;
        rig.usePort(1);
        QVERIFY(rig.main.onLineSequence(QStringLiteral("1")));
        QTemporaryDir dir;
        QStringList lines = validLines(0);
        // 555 is a value the drive doesn't already hold, so a lost P4 write shows up in the
        // read-back.
        lines[lineOf(4, 5)] = QStringLiteral("555");
        TForm_DownLoad *w = openWindow(rig, writeFile(dir, lines));
        QVERIFY(rig.drive->registerValue(404) != 555.0);
        auto *bar = rig.main.processWindow()->findChild<QProgressBar *>();
        // P4's request goes out while the drive hears nothing; it answers again for P5.
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
            // Silent from the stage at 30 until the bar reaches 40.
            if (v == 30)
                rig.drive->setSilent(true);
            if (v == 40)
                rig.drive->setSilent(false);
        });
        rig.messages.shown.clear();
        rig.messages.answers = {true};
        writeButton(w)->click();
        // The read-back fails the run and names P4-05 with the file's value.
        QCOMPARE(rig.messages.shown.last(), QStringLiteral("DownLoad Failed!!!"));
        QVERIFY2(rig.messages.details.last().contains(QStringLiteral("P4-05: file 555, drive ")),
                 qPrintable(rig.messages.details.last()));
        QCOMPARE(rig.main.session().link.linkFailed.load(), uint8_t(0)); // the link is fine
        // The read-back's requests: every group after the writes.
        const QList<QByteArray> requests = rig.drive->requests();
        // The last nine requests are the read-back, one per group, and the first of them is P1's
        // read at 100.
        QCOMPARE(requests.mid(requests.size() - 9).first(), ReadFrame(1, 100, 20));
    }
};

// QTEST_MAIN supplies main() and runs each private slot in declaration order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDownload)
#include "tst_download.moc"
