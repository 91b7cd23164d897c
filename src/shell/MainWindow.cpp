/*
 * The main window of the drive tool. It builds a fixed-size client area of status boxes, I/O
 * lamps, servo lamps, parameter-page and test buttons, an alarm group and menus, and passes itself
 * to MainController three times: as the window, as the ConnectionView and as the MonitorView.
 * Changes to the drive model (motion, status, I/O) arrive as signals and are drawn by showMotion,
 * showStatus and showIo. The connection calls back through showOnLineState, showLinkFailed and
 * showHalfOpen. Buttons either open child windows through childWindows().open or stop the status
 * poller, run an alarm command to its end and restart the poller. Closing runs prepareQuit, an
 * offer to save the change record, the controller's shutdown and then the companion program.
 */
#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

#include "link/KeptSettings.h"
#include "link/MessageService.h"
#include "link/MotionGuard.h"
#include "link/Texts.h"
#include "link/Transactions.h"
#include "monitor/AlarmCommands.h"
#include "monitor/AlarmTexts.h"
#include "params/AtomicFile.h"
#include "params/ChangeRecordCsv.h"
#include "params/DisplayRules.h"
#include "params/ParamFile.h"
#include "params/DownloadWindow.h"
#include "params/ReportWindows.h"
#include "shell/CommDialogs.h"
#include "params/Catalogue.h"
#include "report/ReportWindow.h"
#include "shell/AboutWindow.h"
#include "testop/AutoJogWindow.h"
#include "testop/InputWindow.h"
#include "testop/JogWindow.h"
#include "tuning/AutoTuningWindow.h"
#include "tuning/GainChartWindow.h"
#include "tuning/ManualTuningWindow.h"
#include "tuning/MonitorWindow.h"
#include "shell/ConnectionWindow.h"
#include "shell/FileCommands.h"
#include "shell/FindDriveDialog.h"
#include "shell/LinkPanel.h"
#include "widgets/ProcessWindow.h"
#include "widgets/ALed.h"
#include "widgets/GradientWidgets.h"
#include "widgets/Placement.h"
#include "widgets/TextBoxes.h"

namespace velmora {

namespace {

// The version is joined into the caption at compile time by string-literal concatenation with the
// VELMORA_VERSION macro.
constexpr char kCaption[] = "Velmora For VD-840 (Ver" VELMORA_VERSION ")";
// File name of a program started once the window has closed. companionProgram looks for it beside
// this executable first, then on the search path.
constexpr char kCompanion[] = "VADAVO_Zuduze_VD-520.exe";
// The border of an input lamp lit from the PC rather than by its wire.
constexpr QRgb kForcedBorder = 0xFFFF8C00;
// Delay before closeEvent calls close() again after prepareQuit answered Later, so a close waits
// for the running exchange or open box without blocking.
constexpr int kCloseRetryMs = 50;

// When sunken, SunkenText builds the label. The geometry is set again afterwards so both paths end
// at the same rectangle, and the object name is set only when one is given.
QLabel *addText(QWidget *parent, const QString &text, const QRect &geometry, const char *name = nullptr,
                bool sunken = false)
{
    QLabel *label = sunken ? SunkenText(parent, text, geometry) : new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// The caption is read as UTF-8, while button and menu captions are read as Latin-1.
QGroupBox *addGroup(QWidget *parent, const char *name, const char *caption, const QRect &geometry)
{
    auto *group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(geometry);
    return group;
}

// Every lamp starts steady and without a border. showMotion later recolours its surround for
// forced inputs.
ThhALed *addLamp(QWidget *parent, const char *name, ThhALed::TLEDStyle style, const QPoint &at)
{
    auto *lamp = new ThhALed(parent);
    lamp->setObjectName(QLatin1String(name));
    lamp->setBlink(false);
    lamp->setBordered(false);
    lamp->setLEDStyle(style);
    lamp->move(at);
    return lamp;
}

// Input lamps top to bottom: pin 11 (P7-12) first, pin 0 (P7-01) last.
struct LampRow {
    // Object name of the lamp, object name of its label, and the text the label shows first.
    const char *lamp;
    const char *label;
    const char *text;
};
// Display order, top to bottom. buildIoGroup stores row r at index 11 - r, so the index into
// inputLamps_ equals the pin number: row 0 "ALMRST" lands at index 11 and row 11 "SVONEN" at index
// 0.
constexpr std::array<LampRow, 12> kInputRows{{
    {"LED_ALMRST", "Lbl_Input_12", "ALMRST"}, {"LED_STOP", "Lbl_Input_11", "STOP"},
    {"LED_ESTOP", "Lbl_Input_10", "ESTOP"},   {"LED_TLIM", "Lbl_Input_09", "TLIM"},
    {"LED_CWLIM", "Lbl_Input_08", "CWLIM"},   {"LED_CCWLIM", "Lbl_Input_07", "CCWLIM"},
    {"LED_PPI", "Lbl_Input_06", "P/PI"},      {"LED_DIR", "Lbl_Input_05", "DIR"},
    {"LED_SPD3", "Lbl_Input_04", "SPD3"},     {"LED_SPD2", "Lbl_Input_03", "SPD2"},
    {"LED_SPD1", "Lbl_Input_02", "SPD1"},     {"LED_SVONEN", "Lbl_Input_01", "SVONEN"},
}};
// Output lamps top to bottom; the poller's list runs bottom to top.
constexpr std::array<LampRow, 10> kOutputRows{{
    {"LED_ALARM3", "Lbl_Output_10", "A_CODE3"}, {"LED_ALARM2", "Lbl_Output_09", "A_CODE2"},
    {"LED_ALARM1", "Lbl_Output_08", "A_CODE1"}, {"LED_ALARM0", "Lbl_Output_07", "A_CODE0"},
    {"LED_ALARM", "Lbl_Output_06", "ALARM"},    {"LED_TRQOUT", "Lbl_Output_05", "TRQO/SPDO"},
    {"LED_RDY", "Lbl_Output_04", "RDY"},        {"LED_ZSPD", "Lbl_Output_03", "ZSPD"},
    {"LED_INSPD", "Lbl_Output_02", "INSPD/INPOS"}, {"LED_BRAKE", "Lbl_Output_01", "BRAKE"},
}};

} // namespace

// controller_ is built in the initialiser list, so the session, model and guard exist before the
// body connects to them.
TForm_Main::TForm_Main(MessageService &messages, QWidget *parent)
    : QMainWindow(parent),
      messages_(messages),
      controller_(messages, *this, *this, *this)
{
    setObjectName(QStringLiteral("TForm_Main"));
    setWindowTitle(QString::fromLatin1(kCaption));
    // CustomizeWindowHint with only the title and close hints leaves no minimise or maximise
    // button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *client = new QWidget(this);
    // The client area has a fixed size. Together with SetFixedSize below, the window takes its
    // size from it and cannot be resized.
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    buildStatusGroup(client);
    buildIoGroup(client);
    buildServoGroup(client);
    buildModeGroups(client);
    buildAlarmGroup(client);
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Centred only after all groups and menus exist, so the final size is known.
    CentreOnScreen(this);

    // FormCreate: the connection holds the station number, the counters and the receiver;
    // nothing is sent.
    files_ = std::make_unique<FileCommands>(*this, messages_);

    // Without a parent: a disabled main window would grey out its child dialogs, and the
    // Processing window is shown exactly while a drive window holds the main one disabled.
    process_ = std::make_unique<TForm_Process>();
    // Kept hidden until a window that was given it (the report window) shows it.
    process_->hide();

    // What the program runs on the drive, shown while it runs; an alarm that stopped it said.
    motionLabel_ = new QLabel(this);
    motionLabel_->setObjectName(QStringLiteral("lblMotionState"));
    // Only the text colour turns red; the status bar's background stays as it was.
    QPalette red = motionLabel_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    motionLabel_->setPalette(red);
    statusBar()->setObjectName(QStringLiteral("MotionStatusBar"));
    statusBar()->setSizeGripEnabled(false);
    // A stretch of 1 lets the label take the whole width of the bar.
    statusBar()->addWidget(motionLabel_, 1);
    // These three connections are the only way drive state reaches the main window's controls.
    connect(&session().model, &DriveModel::motionChanged, this, &TForm_Main::showMotion);
    connect(&session().model, &DriveModel::statusChanged, this, &TForm_Main::showStatus);
    connect(&session().model, &DriveModel::ioChanged, this, &TForm_Main::showIo);
    // Installed on the whole application, so keys pressed in any window pass through eventFilter.
    // The destructor removes it.
    qApp->installEventFilter(this); // Ctrl+L for the link panel from every window
}

TForm_Main::~TForm_Main()
{
    // Removed first, so no key event reaches the window while its members are being destroyed.
    qApp->removeEventFilter(this);
    // The link panel was built with a reference to the session, so it is freed before the
    // controller shuts the connection down.
    linkPanel_.reset();
    // Before this window's members go: the child windows hold on to some of them.
    controller_.shutdown();
}

TForm_FindDrive *TForm_Main::findDrive()
{
    // The search opens ports itself, so it is refused while the connection holds one open. The
    // caller then gets nullptr.
    if (connection().port().isOpen()) {
        messages_.show(QString::fromLatin1(texts::ComportOpenAlready));
        return nullptr;
    }
    auto *dialog = new TForm_FindDrive(*this);
    // Freed on close. open() shows it without blocking, and the pointer is returned for the caller
    // to use.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

TForm_Link *TForm_Main::openLinkPanel()
{
    // Built on first use and kept. Later calls only show, raise and focus the same panel.
    if (!linkPanel_) {
        TForm_Link::Sources sources;
        sources.activity = [this] { return linkActivity(); };
        // A baud of 0 marks the simulated drive, which has no real line rate.
        sources.baud = [this] { return port().settings().simulate ? 0 : int(port().settings().Baud); };
        linkPanel_ = std::make_unique<TForm_Link>(session(), std::move(sources));
    }
    linkPanel_->show();
    linkPanel_->raise();
    linkPanel_->activateWindow();
    return linkPanel_.get();
}

// A running monitoring chart takes precedence over the poller. Without a poller the mark is
// cleared and the text is empty.
QString TForm_Main::linkActivity()
{
    if (auto *chart = findChild<TForm_Chart *>(); chart && chart->running())
        return QStringLiteral("monitoring chart %1 samples/s").arg(chart->achievedRate(), 0, 'f', 0);
    TThread_ST_ALS_READ *poller = this->poller();
    if (!poller) {
        activityMark_ = {};
        return {};
    }
    // Cycles per second since the panel last asked.
    const qint64 now = LinkClockMs();
    const qint64 cycles = poller->cyclesDone();
    QString text = QStringLiteral("status poller");
    // A rate needs a mark from the same poller and a later time. Example: mark 1000 cycles at
    // 10000 ms, now 1250 cycles at 12000 ms, giving 250 × 1000 / 2000 = 125.0 cycles/s. The first
    // call for a new poller shows only "status poller", and the guard on time also prevents a
    // division by zero.
    if (activityMark_.source == poller && now > activityMark_.atMs)
        text += QStringLiteral(" %1 cycles/s").arg(double(cycles - activityMark_.count) * 1000.0 / double(now - activityMark_.atMs), 0, 'f', 1);
    activityMark_ = {poller, cycles, now};
    return text;
}

// Keys in the main window itself are left to the View menu's Link action, which carries the same
// shortcut. Accepting the ShortcutOverride while returning false makes Qt deliver Ctrl+L as a key
// press instead of matching shortcuts in that window. The key press is then consumed by returning
// true.
bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+L reaches the panel from every window, also while this one is disabled.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_L && key->modifiers() == Qt::ControlModifier && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() != this) {
            if (event->type() == QEvent::KeyPress)
                openLinkPanel();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Buttons are GradRoundBtn with a Latin-1 caption. Most start disabled, and showOnLineState
// enables them once on line.
QPushButton *TForm_Main::addButton(QWidget *parent, const char *name, const char *caption, const QRect &geometry,
                                   bool enabled)
{
    auto *button = new GradRoundBtn(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setEnabled(enabled);
    return button;
}

void TForm_Main::buildStatusGroup(QWidget *client)
{
    // One row per entry of StDefs except the I/O register. statusBoxes_ is indexed by the StDefs
    // index, so the skipped entry's slot stays null, which showStatus checks. Rows are 27 px apart
    // and y advances only for rows that are shown.
    QGroupBox *group = addGroup(client, "StatusGroupBox", "Status Window ( Status : St-- )", QRect(4, 2, 308, 539));
    addText(group, QStringLiteral("Menu"), QRect(10, 20, 50, 18))->setAlignment(Qt::AlignCenter);
    addText(group, QStringLiteral("Name"), QRect(64, 20, 140, 18))->setAlignment(Qt::AlignCenter);
    addText(group, QStringLiteral("Value"), QRect(208, 20, 90, 18))->setAlignment(Qt::AlignCenter);
    int y = 40;
    for (size_t i = 0; i < StDefs.size(); ++i) {
        if (StDefs[i].Address == kIoStatusRegister)
            continue; // St-17 is the lamps' group
        const QString id = ParamIdForAddress(StDefs[i].Address);
        addText(group, id, QRect(10, y, 50, 24), nullptr, true);
        QLabel *name = addText(group, QString::fromUtf8(StatusItemNames[i]), QRect(64, y, 140, 24), nullptr, true);
        name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        name->setIndent(4);
        // Box names follow the StDefs index plus one, padded to two digits: index 0 becomes
        // "STextSt_01", so the numbering has a gap at the skipped register.
        const QByteArray boxName = QStringLiteral("STextSt_%1").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1();
        statusBoxes_[i] = addText(group, QString(), QRect(208, y, 90, 24), boxName.constData(), true);
        y += 27;
    }
    // Five panels for the port settings of the link on line.
    auto *bar = new QWidget(group);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setGeometry(4, 514, 300, 20);
    // The five widths add up to 300 px, the width of the bar. onLineSequence fills them with port,
    // baud, data bits, stop bits and parity.
    const int widths[5] = {50, 75, 55, 55, 65};
    int x = 0;
    for (int i = 0; i < 5; ++i) {
        statusPanels_[i] = addText(bar, QString(), QRect(x, 0, widths[i], 20), nullptr, false);
        statusPanels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusPanels_[i]->setIndent(2);
        QFont small = statusPanels_[i]->font();
        // Panel text is drawn at 85 % of the normal point size so "Parity:" and its value fit into
        // 65 px.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        statusPanels_[i]->setFont(small);
        x += widths[i];
    }
}

void TForm_Main::buildIoGroup(QWidget *client)
{
    QGroupBox *io = addGroup(client, "St12GroupBox", "St-17 (I/O Status )", QRect(318, 2, 250, 322));
    QGroupBox *in = addGroup(io, "GroupBox1", "Input Status", QRect(6, 18, 116, 298));
    QGroupBox *out = addGroup(io, "GroupBox2", "Output Status", QRect(128, 18, 116, 298));
    int y = 22;
    for (size_t row = 0; row < kInputRows.size(); ++row) {
        ThhALed *lamp = addLamp(in, kInputRows[row].lamp, ThhALed::LEDLarge, QPoint(8, y));
        QLabel *label = addText(in, QLatin1String(kInputRows[row].text), QRect(34, y + 2, 78, 18), kInputRows[row].label);
        // Stored in reverse of display order so the index is the pin number, which setInputLabel,
        // showIo and showMotion rely on.
        inputLamps_[kInputRows.size() - 1 - row] = lamp; // pin order
        inputLabels_[kInputRows.size() - 1 - row] = label;
        y += 23;
    }
    y = 22;
    for (size_t row = 0; row < kOutputRows.size(); ++row) {
        ThhALed *lamp = addLamp(out, kOutputRows[row].lamp, ThhALed::LEDLarge, QPoint(8, y));
        QLabel *label = addText(out, QLatin1String(kOutputRows[row].text), QRect(34, y + 2, 78, 18), kOutputRows[row].label);
        // Index 0 is the bottom row. showIo maps index k to output bit (k + 1) % 10.
        outputLamps_[kOutputRows.size() - 1 - row] = lamp; // LED_BRAKE first, LED_ALARM3 last
        outputLabels_[kOutputRows.size() - 1 - row] = label;
        y += 23;
    }
}

void TForm_Main::buildServoGroup(QWidget *client)
{
    QGroupBox *group = addGroup(client, "GroupBox3", "Servo Status", QRect(574, 2, 214, 122));
    // Three lamps in columns 68 px apart, starting at x = 14, each centred under its caption.
    const char *names[3] = {"LED_POWER", "LED_SOVOEN_1", "LED_ALARM_1"};
    const char *captions[3] = {"POWER", "SVONEN", "ALARM"};
    for (int i = 0; i < 3; ++i) {
        const int x = 14 + i * 68;
        addText(group, QLatin1String(captions[i]), QRect(x, 20, 56, 16))->setAlignment(Qt::AlignCenter);
        ThhALed *lamp = addLamp(group, names[i], ThhALed::LEDSqLarge, QPoint(x + 17, 38));
        (i == 0 ? powerLamp_ : i == 1 ? servoLamp_ : alarmLamp_) = lamp;
        // Only the alarm lamp is set to red.
        if (i == 2)
            lamp->setTrueColor(Qt::red);
    }
    // Both line buttons start enabled. showOnLineState, showLinkFailed and showHalfOpen set them
    // afterwards.
    QPushButton *on = onLineButton_ = addButton(group, "BtnON_Line", "On-Line", QRect(8, 76, 64, 36), true);
    QPushButton *off = offLineButton_ = addButton(group, "BtnOFF_LINE", "Off-Line", QRect(75, 76, 64, 36), true);
    connect(on, &QPushButton::clicked, this, &TForm_Main::BtnON_LineClick);
    connect(off, &QPushButton::clicked, this, &TForm_Main::BtnOff_LineClick);
    QPushButton *exit = addButton(group, "BtnExit", "Exit", QRect(142, 76, 64, 36), true);
    connect(exit, &QPushButton::clicked, this, &TForm_Main::BtnexitClick);
}

void TForm_Main::buildModeGroups(QWidget *client)
{
    QGroupBox *mode = addGroup(client, "ControlSpeedPosiGroupBox", "Control mode", QRect(574, 128, 214, 206));
    // The nine parameter pages fill the first column with five buttons and the second with four.
    // For example, i = 6 gives column 1, row 1, at (110, 56). A button opens page number i + 1.
    const char *names[9] = {"btnP1", "BtnP2", "BtnP3", "BtnP4", "BtnP5", "btnP6", "btnP7", "btnP8", "btnP9"};
    const char *captions[9] = {"P1 : Motor    ", "P2 : Control  ", "P3 : Speed   ", "P4 : CMD      ",
                               "P5 : Position", "P6 : Torque ", "P7 : DIG INS ", "P8 : DIG OUT", "P9 : Monitor "};
    for (int i = 0; i < 9; ++i) {
        const int column = i < 5 ? 0 : 1, row = i < 5 ? i : i - 5;
        QPushButton *page = addButton(mode, names[i], captions[i], QRect(8 + column * 102, 20 + row * 36, 96, 32), false);
        // Collected in driveButtons_ so showOnLineState enables and disables them all together.
        driveButtons_.push_back(page);
        connect(page, &QPushButton::clicked, this, [this, i] { openParamPage(i + 1); });
    }

    QGroupBox *test = addGroup(client, "TestModeGroupBox", "Funtion mode", QRect(574, 338, 214, 96));
    // Registers a button as one that needs the drive, and returns it so it can be connected in the
    // same expression.
    auto driveButton = [this](QPushButton *b) {
        driveButtons_.push_back(b);
        return b;
    };
    connect(driveButton(addButton(test, "BtnJOG", "Jog", QRect(8, 20, 96, 32), false)), &QPushButton::clicked, this,
            &TForm_Main::BtnJOGClick);
    connect(driveButton(addButton(test, "BtnAuto_Jog", "Auto Jog", QRect(110, 20, 96, 32), false)),
            &QPushButton::clicked, this, &TForm_Main::BtnAuto_JogClick);
    connect(driveButton(addButton(test, "BtnAutoTune", "Auto Tuning", QRect(8, 56, 96, 32), false)),
            &QPushButton::clicked, this, &TForm_Main::BtnAutoTuneClick);
    connect(driveButton(addButton(test, "BtnManuTune", "Manual Tuning", QRect(110, 56, 96, 32), false)),
            &QPushButton::clicked, this, &TForm_Main::BtnManuTuneClick);
}

void TForm_Main::buildAlarmGroup(QWidget *client)
{
    QGroupBox *group = addGroup(client, "AlarmGroupBox", "Alarm ( ALS )", QRect(318, 328, 250, 213));
    addText(group, QStringLiteral("ALS01"), QRect(6, 20, 38, 22), "StaticText71", true);
    addText(group, QStringLiteral("Alarm Display"), QRect(46, 20, 88, 22), "StaticText72", true);
    presentAlarm_ = addText(group, QString(), QRect(136, 20, 108, 22), "STextALS_01", true);
    addText(group, QStringLiteral("ALS02"), QRect(6, 46, 38, 24), "StaticText74", true);
    addText(group, QStringLiteral("Alarm Reset"), QRect(46, 46, 88, 24), "StaticText75", true);
    // Reset and both history buttons go into driveButtons_. The Alarm Info button is handled
    // separately in showOnLineState.
    QPushButton *reset = addButton(group, "btnALS_02", "Reset", QRect(136, 46, 42, 24), false);
    driveButtons_.push_back(reset);
    connect(reset, &QPushButton::clicked, this, &TForm_Main::btnALS_02Click);
    QPushButton *detail = alarmDetailButton_ = addButton(group, "btnALS_Detail", "Alarm Info", QRect(180, 46, 64, 24), false);
    // Shrinks the caption to fit the 64 px button.
    FitTextToWidth(detail, detail->text(), 10);
    connect(detail, &QPushButton::clicked, this, &TForm_Main::btnALS_DetailClick);

    QGroupBox *history = addGroup(group, "AlarmHistoryGroupBox", "Alarm History", QRect(6, 74, 238, 133));
    // Filled line by line by readAlarmHistory.
    historyList_ = new QListWidget(history);
    historyList_->setObjectName(QStringLiteral("ListBoxALS03"));
    historyList_->setGeometry(8, 20, 150, 106);
    QPushButton *display = addButton(history, "btnALS_03", "Display", QRect(164, 20, 66, 30), false);
    QPushButton *clear = addButton(history, "btnALS_04", "Reset", QRect(164, 56, 66, 30), false);
    driveButtons_.push_back(display);
    driveButtons_.push_back(clear);
    connect(display, &QPushButton::clicked, this, &TForm_Main::btnALS_03Click);
    connect(clear, &QPushButton::clicked, this, &TForm_Main::btnALS_04Click);
}

void TForm_Main::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Each action gets an object name so it can be found by name, just as the widgets can.
    auto item = [this](QMenu *menu, const char *name, const char *caption) {
        QAction *action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto separator = [](QMenu *menu, const char *name) { menu->addSeparator()->setObjectName(QLatin1String(name)); };

    QMenu *file = fileMenu_ = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    connect(item(file, "OPEN1", "Open"), &QAction::triggered, this, &TForm_Main::OPEN1Click);
    connect(item(file, "Compare1", "Compare with Drive..."), &QAction::triggered, this,
            [this] { files_->Compare1Click(); });
    connect(item(file, "SaveChangeRecord1", "Save Change Record..."), &QAction::triggered, this,
            [this] { saveChangeRecord(); });
    separator(file, "N1");
    connect(item(file, "EXIT1", "Exit"), &QAction::triggered, this, &TForm_Main::EXIT1Click);
    // File and Tools stay disabled until showOnLineState enables them on line.
    file->menuAction()->setEnabled(false);

    QMenu *config = bar->addMenu(QStringLiteral("Config"));
    config->setObjectName(QStringLiteral("CONFIG1"));
    connect(item(config, "SET1", "Commport"), &QAction::triggered, this, &TForm_Main::SET1Click);
    connect(item(config, "FindDrive1", "Find Drive..."), &QAction::triggered, this, [this] { findDrive(); });

    QMenu *tools = toolsMenu_ = bar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("TOOLS1"));
    connect(item(tools, "INPUT_PORT", "Input Control"), &QAction::triggered, this, &TForm_Main::INPUT_PORTClick);
    connect(item(tools, "Monitor1", "Monitor"), &QAction::triggered, this, &TForm_Main::Monitor1Click);
    connect(item(tools, "Report1", "Report"), &QAction::triggered, this, &TForm_Main::Report1Click);
    separator(tools, "N2");
    connect(item(tools, "Download1", "Write(PC->SERVO)"), &QAction::triggered, this, &TForm_Main::Download1Click);
    connect(item(tools, "UpLoad1", "Read(PC<-SERVO)"), &QAction::triggered, this, &TForm_Main::UpLoad1Click);
    tools->menuAction()->setEnabled(false);

    QMenu *view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    QAction *link = item(view, "Link1", "Link");
    // The same shortcut that eventFilter handles for the other windows; inside the main window
    // this action answers it.
    link->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(link, &QAction::triggered, this, [this] { openLinkPanel(); });

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    // Both website entries open the address in the desktop's default handler through
    // QDesktopServices.
    connect(item(help, "NorvaneHomePage1", "Norvane Website"), &QAction::triggered, this,
            &TForm_Main::NorvaneHomePage1Click);
    connect(item(help, "QuellixHomePage1", "SERVO System Website"), &QAction::triggered, this,
            &TForm_Main::QuellixHomePage1Click);
    separator(help, "N3");
    connect(item(help, "ViewConnection1", "Comm Cable Wiring"), &QAction::triggered, this,
            &TForm_Main::ViewConnection1Click);
    connect(item(help, "About1", "About"), &QAction::triggered, this, &TForm_Main::About1Click);
}

namespace {

// Separate from DriveConnection's constant of the same name, since each lives in its own file's
// anonymous namespace. Events keep running during the 10 ms pause after new port settings are
// applied.
constexpr int kSettingsPauseMs = 10;
// Pause before the history is read again after a reset request.
constexpr int kHistoryRefillPauseMs = 1000;

} // namespace

// Port settings may only change while the port is closed.
void TForm_Main::SET1Click()
{
    ComPort &port = connection().port();
    if (port.isOpen()) {
        messages_.show(QString::fromLatin1(texts::ComportOpenAlready));
        return;
    }
    // The settings dialog follows the child-window protocol without the poller: the
    // port is closed while it is open.
    // The settings live as long as the connection below: the dialog only writes them when OK
    // is pressed, and a dialog freed with the main window applies nothing.
    auto settings = std::make_shared<PortSettings>(port.settings());
    // The shared pointer is also held by the lambda below, so the settings the dialog edits
    // outlive the dialog.
    auto *dialog = new TForm_COMM(*settings, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The main window is disabled while the dialog is up. The dialog is a child of it, so it is
    // enabled again explicitly.
    setEnabled(false);
    dialog->setEnabled(true);
    // Tied to the connection, which the main window frees before its child windows.
    connect(dialog, &QObject::destroyed, &connection(), [this, settings] {
        // Runs whenever the dialog is freed, also after Cancel. The dialog only writes the
        // settings on OK, so Cancel applies and saves them unchanged. Because the context object
        // is the connection, the lambda is dropped once the connection is gone.
        connection().port().applySettings(*settings);
        SavePortChoices(*settings);
        setEnabled(true);
        PauseKeepingEvents(kSettingsPauseMs);
    });
    dialog->show();
}

void TForm_Main::BtnON_LineClick()
{
    // The dialog is modal. The confirm signal starts the watchdog during exec(), before goOnLine
    // opens the port.
    TForm_ID dialog(this);
    connect(&dialog, &TForm_ID::Btn_ConfirmClick, this, &TForm_Main::startWatchdog);
    dialog.exec();
    onLineSequence(dialog.stationText());
}

void TForm_Main::startWatchdog()
{
    connection().startWatchdog();
}

bool TForm_Main::onLineSequence(const QString &stationText)
{
    // On failure, goOnLine has already set the state and shown the message.
    if (!connection().goOnLine(stationText))
        return false;
    const ComPort &port = connection().port();
    const PortSettings &s = port.settings();
    // The port number as set; a port chosen by name shows a short form of it.
    QString portText = QString::number(s.ComNumber);
    // Examples: the simulated drive shows "SIM"; device "/dev/ttyUSB0" shows "ttyUSB0"; number 3
    // with no device name shows "3". The tooltip always carries the full name.
    if (port.portName() == QLatin1String(texts::SimulatedDrive))
        portText = QStringLiteral("SIM");
    else if (!s.device.isEmpty() || s.ComNumber == 0)
        portText = QFileInfo(port.portName()).fileName();
    statusPanels_[0]->setText(QStringLiteral("Port: %1").arg(portText));
    statusPanels_[0]->setToolTip(port.portName());
    statusPanels_[1]->setText(QStringLiteral("Baud: %1").arg(s.Baud));
    statusPanels_[2]->setText(QStringLiteral("Data: %1").arg(s.DataBits));
    statusPanels_[3]->setText(QStringLiteral("Stop: %1").arg(s.StopBits));
    statusPanels_[4]->setText(QStringLiteral("Parity:%1").arg(parityName(s.Parity)));
    return true;
}

void TForm_Main::showOnLineState(bool onLine)
{
    // The two line buttons are always opposite here: On-Line when off line, Off-Line when on line.
    onLineButton_->setEnabled(!onLine);
    offLineButton_->setEnabled(onLine);
    for (QPushButton *b : driveButtons_)
        b->setEnabled(onLine);
    // Alarm Info explains the present alarm, so it is offered while on line.
    alarmDetailButton_->setEnabled(onLine);
    fileMenu_->menuAction()->setEnabled(onLine);
    toolsMenu_->menuAction()->setEnabled(onLine);
}

void TForm_Main::showLinkFailed()
{
    // Only the line buttons change. The drive buttons stay as they were until going off line or on
    // line again.
    onLineButton_->setEnabled(true);
    offLineButton_->setEnabled(false);
}

void TForm_Main::showHalfOpen()
{
    // Both are offered: the port is open but no station was set, so the user may retry or close
    // it.
    onLineButton_->setEnabled(true);
    offLineButton_->setEnabled(true);
}

void TForm_Main::BtnOff_LineClick()
{
    controller_.goOffLine();
}

void TForm_Main::showMotion()
{
    const MotionState &m = session().model.motion();
    const QString summary = session().guard().activeSummary();
    motionLabel_->setText(summary.isEmpty() ? QString() : QString::fromLatin1(texts::RunningOnDrive).arg(summary));
    // A lamp lit by the PC, not by its wire, is marked as such.
    for (int pin = 0; pin < int(inputLamps_.size()); ++pin) {
        // An unknown forcing state marks every input. Otherwise, while inputs are forced, a pin
        // whose bit is clear in forcedInputs counts as forced: with forcedInputs = 0xFFE, only pin
        // 0 is marked.
        const bool forced = m.forcedUnknown || (m.inputsForced() && (m.forcedInputs & (1u << pin)) == 0);
        ThhALed *lamp = inputLamps_[size_t(pin)];
        // The lamp's surround, otherwise the window's own colour, turns orange.
        lamp->setBorderColor(forced ? QColor(kForcedBorder) : palette().color(QPalette::Window));
        lamp->setToolTip(forced ? QString::fromLatin1(texts::ForcedInputTip) : QString());
        // Also kept as a dynamic property, so the state can be read from the widget itself.
        lamp->setProperty("forced", forced);
    }
}

void TForm_Main::btnALS_DetailClick()
{
    // An empty explanation shows no box at all.
    const QString text = AlarmExplanation(monitor().PresentAlarmCode);
    if (!text.isEmpty())
        messages_.show(text);
}

// The alarm commands hold the link while they run; the poller comes back at normal priority.
void TForm_Main::btnALS_02Click()
{
    stopPoller();
    // Runs synchronously to its end while the poller is stopped, so the two never share the link.
    TThread_Alarm_RESET(session(), monitor(), *this).run();
    startPollerAt(QThread::NormalPriority);
}

void TForm_Main::btnALS_03Click()
{
    historyList_->clear();
    // The flag is set to 1 before each read, whether from Display or after a reset.
    alarmHistory_.HistoryFillFlag = 1;
    stopPoller();
    readAlarmHistory();
    startPollerAt(QThread::NormalPriority);
}

void TForm_Main::btnALS_04Click()
{
    stopPoller();
    TThread_Alarm_History_Reset(session()).run();
    historyList_->clear();
    alarmHistory_.HistoryFillFlag = 1;
    // Events keep running during the one-second wait before the history is read back.
    PauseKeepingEvents(kHistoryRefillPauseMs);
    readAlarmHistory(); // also when the clear was refused: the old history comes back
    startPollerAt(QThread::NormalPriority);
}

void TForm_Main::readAlarmHistory()
{
    // Each line is appended to the list as the command reports it.
    TThread_Alarm_History(session(), alarmHistory_, [this](const QString &line) { historyList_->addItem(line); }).run();
}

void TForm_Main::Timer_ChkComTimer()
{
    // Forwards to the connection, which keeps the watchdog's counters.
    connection().watchdogTick();
}

QString TForm_Main::statusPanelText(int panel) const
{
    // at() throws for a panel outside 0 to 4.
    return statusPanels_.at(size_t(panel))->text();
}

void TForm_Main::openParamPage(int group)
{
    // open returns null when no page was opened; then nothing is connected.
    QWidget *page = childWindows().open([this, group] { return CreateParamPage(group, session(), paramTexts_, this); });
    // Pin assignments may have changed: the poller relabels the lamps after these pages.
    // Tied to the connection: a page freed with the main window must not reach back into it.
    if (page && (group == 2 || group == 7 || group == 8)) {
        MonitorState &state = monitor();
        // A LabelRefreshCount of 0 is what makes the poller relabel the lamps. Only pages 2, 7 and
        // 8 trigger it.
        connect(page, &QObject::destroyed, &connection(), [&state] { state.LabelRefreshCount = 0; });
    }
}

// The parameter file commands live in FileCommands, which was built in the constructor.
void TForm_Main::UpLoad1Click() { files_->UpLoad1Click(); }
void TForm_Main::OPEN1Click() { files_->OPEN1Click(); }
void TForm_Main::Download1Click() { files_->Download1Click(); }

void TForm_Main::INPUT_PORTClick()
{
    childWindows().open([this] { return new TForm_Input_IO(session(), this); });
}

void TForm_Main::BtnJOGClick()
{
    childWindows().open([this] { return new TForm_JOG(session(), this); });
}

void TForm_Main::BtnAuto_JogClick()
{
    childWindows().open([this] { return new TForm_AUTOJOG(session(), this); });
}

void TForm_Main::Monitor1Click()
{
    childWindows().open([this] { return new TForm_Chart(session(), chartMemory_, this); });
}

void TForm_Main::Report1Click()
{
    // The report window gets the parameter texts, the alarm history and the Processing window.
    childWindows().open([this] { return new TForm_Report(session(), paramTexts_, alarmHistory_, *process_, this); });
}

void TForm_Main::BtnAutoTuneClick()
{
    // qobject_cast yields null when open returned nothing or a window of another type; then no
    // Entrance action is set.
    auto *window = qobject_cast<TForm_AutoTuning *>(
        childWindows().open([this] { return new TForm_AutoTuning(session(), this); }));
    if (!window)
        return;
    // "Entrance": the gain tuning chart, which holds the auto tuning window while it is open.
    window->setEntranceAction([this, window] {
        // Parented to the auto tuning window, so it goes with it. When the chart calls back, the
        // tuning window reads everything again.
        auto *chart = new TForm_Chart1(session(), chartMemory_, window, [window] { window->readAll(); });
        chart->setAttribute(Qt::WA_DeleteOnClose);
        chart->show();
    });
}

void TForm_Main::BtnManuTuneClick()
{
    childWindows().open([this] { return new TForm_ManualTuning(session(), this); });
}

// Exit runs through close(), so closeEvent and its checks apply to every way of quitting.
void TForm_Main::BtnexitClick() { close(); }
void TForm_Main::EXIT1Click() { BtnexitClick(); }
void TForm_Main::NorvaneHomePage1Click() { QDesktopServices::openUrl(QUrl(QLatin1String(companyWebAddress()))); }
void TForm_Main::QuellixHomePage1Click() { QDesktopServices::openUrl(QUrl(QLatin1String(driveMakerWebAddress()))); }

// Neither window talks to the drive: they leave the main window usable.
void TForm_Main::ViewConnection1Click() { (new TForm_Connection(this))->show(); }
// Freed with the main window, since it is parented to it.
void TForm_Main::About1Click() { (new TForm_About(this))->show(); }

void TForm_Main::stopPoller()
{
    controller_.stopPoller();
}

void TForm_Main::startPoller()
{
    controller_.startPoller();
}

// MonitorView setters called by the poller. The label setters use at(), which throws on an index
// out of range.
void TForm_Main::setPowerLamp(bool on) { powerLamp_->setValue(on); }
void TForm_Main::setInputLabel(int pin, const QString &text) { inputLabels_.at(size_t(pin))->setText(text); }
void TForm_Main::setOutputLabel(int label, const QString &text) { outputLabels_.at(size_t(label))->setText(text); }
void TForm_Main::setPresentAlarm(const QString &name) { presentAlarm_->setText(name); }
void TForm_Main::setAlarmLamp(bool on) { alarmLamp_->setValue(on); }
void TForm_Main::setServoLamp(bool on) { servoLamp_->setValue(on); }

void TForm_Main::showStatus()
{
    // Only what the drive on line said: nothing (not the last drive's values) until it has.
    const DriveModel &model = session().model;
    // Boxes stay blank until the drive now on line has reported its status. Skipped entries have
    // no box.
    for (size_t k = 0; k < StDefs.size(); ++k) {
        if (QLabel *box = statusBoxes_[k])
            box->setText(model.statusKnown() ? FormatRecordValue(StDefs[k], model.status()[k]) : QString());
    }
}

void TForm_Main::showIo()
{
    const DriveModel &model = session().model;
    // While the I/O is unknown, the lamps show a default-constructed IoBits rather than the last
    // drive's bits.
    const IoBits bits = model.ioKnown() ? model.io() : IoBits{};
    for (size_t i = 0; i < inputLamps_.size(); ++i)
        inputLamps_[i]->setValue(bits.in[i] == 1);
    // LED_BRAKE first, for output 1; output 0 last.
    for (size_t k = 0; k < outputLamps_.size(); ++k)
        outputLamps_[k]->setValue(bits.out[(k + 1) % 10] == 1);
}

const char *TForm_Main::companyWebAddress() { return "https://www.norvane.example/"; }
const char *TForm_Main::driveMakerWebAddress() { return "https://servo.quellix.example/"; }

QString TForm_Main::companionProgram()
{
    // A file beside the executable is used only if it is executable. Otherwise the search path is
    // tried, and the result is empty when nothing is found.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kCompanion));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QLatin1String(kCompanion));
}

void TForm_Main::launchCompanion()
{
    const QString program = companionProgram();
    // Started detached, so the program does not wait for it and ignores whether it started.
    if (!program.isEmpty())
        QProcess::startDetached(program, {}); // the outcome is not the user's concern
}

bool TForm_Main::saveChangeRecord()
{
    ChangeRecord &record = session().changes;
    // A snapshot: only the entries that went into the file are marked saved, by their count. The
    // result is false when the dialog was cancelled or the write failed.
    const std::vector<ChangeEntry> entries = record.entries();
    const QByteArray csv = ChangeRecordCsv(entries);
    if (!SaveThroughDialog(messages_, QStringLiteral("csv"), QStringLiteral("change record"),
                           [&csv](const QString &path, QString *error) { return WriteFileAtomically(path, csv, error); }))
        return false;
    record.markSaved(entries.size());
    return true;
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    // Later: the close is refused now and tried again in 50 ms. No: the window stays and whatever
    // runs keeps running. Now: motion has been stopped and the child windows deleted, so the
    // change record is offered last, with nothing else running.
    switch (controller_.prepareQuit()) {
    case MainController::Quit::Later:
        event->ignore();
        QTimer::singleShot(kCloseRetryMs, this, &QWidget::close);
        return;
    case MainController::Quit::No:
        event->ignore();
        return;
    case MainController::Quit::Now:
        break;
    }
    // Writes sent this session and not yet saved: offered before they are gone.
    if (const size_t unsaved = session().changes.unsaved(); unsaved > 0
        && messages_.askYesNo(QStringLiteral("%1 parameter write(s) of this session are not saved in a change record. "
                                             "Save the change record?").arg(unsaved)))
        saveChangeRecord();
    // The connection is closed before the companion program is started.
    controller_.shutdown();
    launchCompanion();
    event->accept();
}

} // namespace velmora
