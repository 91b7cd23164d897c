/*
 * Builds the programmed-jog window: one row per pattern parameter, each with a value box, an edit
 * and a Set button, above the mode and stop buttons. TThread_AutoJOG_READ reads the whole block on
 * the first show and on Read Again, then hands the texts back through showBlock. Every exchange
 * with the drive runs through guard_, and closeEvent asks that guard before anything else.
 * runState_ holds what the window knows of the pattern. The block read, start and stop results,
 * motion changes in the model and loss of the link update it, and it decides which mode buttons
 * are enabled.
 */
#include "testop/AutoJogWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

#include "link/MessageService.h"
#include "link/MotionGuard.h"
#include "link/Texts.h"
#include "monitor/StatusPoller.h"
#include "link/Transactions.h"
#include "params/Catalogue.h"
#include "params/DisplayRules.h"
#include "params/ParamTransactions.h"
#include "widgets/GradientWidgets.h"
#include "widgets/Placement.h"
#include "widgets/TextBoxes.h"

namespace velmora {

namespace {

constexpr int kMargin = 10;
constexpr int kRowHeight = 24, kRowPitch = 26;
constexpr int kIdWidth = 60, kNameWidth = 190, kValueWidth = 80, kEditWidth = 90, kSetWidth = 44;
constexpr int kGap = 3;
// Five columns with four gaps: 2*10 + 60+190+80+90+44 + 4*3 = 496 pixels.
constexpr int kClientWidth = 2 * kMargin + kIdWidth + kNameWidth + kValueWidth + kEditWidth + kSetWidth + 4 * kGap;

// Rows 1 .. 16 (registers 1003 .. 1018): the object names of the value box and the edit,
// whose spelling varies from row to row. The Set buttons are all btnAutojog_nn.
struct RowNames {
    const char *value;
    const char *edit;
};
// Indexed by place. Entry 0 is null and is never read, because the constructor's loop starts at
// row 1.
constexpr std::array<RowNames, TForm_AUTOJOG::kPlaces> kRowNames{{
    {nullptr, nullptr}, // 1002, the run mode
    {"STextAutojog_02", "EditAutoJog_02"},
    {"STextAutoJog_03", "EditAutojog_03"},
    {"STextAutoJog_04", "EditAutojog_04"},
    {"STextAutoJog_05", "EditAutoJog_05"},
    {"STextAutoJog_06", "EditAutojog_06"},
    {"STextAutojog_07", "EditAutoJog_07"},
    {"STextAutojog_08", "EditAutoJog_08"},
    {"STextAutojog_09", "EditAutoJog_09"},
    {"STextAutojog_10", "EditAutoJog_10"},
    {"STextAutojog_11", "EditAutoJog_11"},
    {"STextAutojog_12", "EditAutoJog_12"},
    {"STextAutojog_13", "EditAutoJog_13"},
    {"STextAutojog_14", "EditAutoJog_14"},
    {"STextAutojog_15", "EditAutoJog_15"},
    {"STextAutojog_16", "EditAutoJog_16"},
    {"STextAutojog_17", "EditAutoJog_17"},
}};

// Zero-pads to two digits: two(5) gives "05", two(17) gives "17".
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Odd rows are the speeds of steps 1 .. 8, even rows their times or revolution counts.
QString rowName(int row)
{
    // Pairs rows into steps: row 1 gives "Jog Speed1", row 2 gives (2+1)/2 = 1 and so "Jog Time1",
    // and row 16 gives step 8.
    const int step = (row + 1) / 2;
    return row % 2 == 1 ? QStringLiteral("Jog Speed%1 [rpm]").arg(step)
                        : QStringLiteral("Jog Time%1/REV%1 [sec]/[rev]").arg(step);
}

} // namespace

// ---- block read ----

TThread_AutoJOG_READ::TThread_AutoJOG_READ(TForm_AUTOJOG &form) : s_(form.session()), form_(form) {}

ReplyOutcome TThread_AutoJOG_READ::run()
{
    // One request covers every register from the first definition on. r.value counts from 1, hence
    // the i+1 below.
    const ExchangeResult r = ReadRegisters(s_, AutoJogDefs[0].Address, uint16_t(AutoJogDefs.size()));
    // Only the drive's answer is shown.
    if (!r.good())
        return r.outcome;
    QStringList texts;
    for (size_t i = 0; i < AutoJogDefs.size(); ++i)
        texts << FormatParamValue(r.value(int(i) + 1), AutoJogDefs[i].Decimals);
    s_.runOnUi([this, &texts] { form_.showBlock(texts); });
    return r.outcome;
}

// ---- window ----

TForm_AUTOJOG::TForm_AUTOJOG(DriveSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      s_(session)
{
    setObjectName(QStringLiteral("TForm_AUTOJOG"));
    setWindowTitle(QStringLiteral("AUTOJOG"));

    // Headings for the first four columns only; the Set column has none. x moves right by each
    // width plus kGap.
    const int widths[] = {kIdWidth, kNameWidth, kValueWidth, kEditWidth};
    const char *heads[][2] = {{"Label2", "Menu"}, {"Label3", "Name"}, {"Label6", "Value"}, {"Label1", "Edit"}};
    int x = kMargin;
    for (int i = 0; i < 4; ++i) {
        auto *head = new QLabel(QLatin1String(heads[i][1]), this);
        head->setObjectName(QLatin1String(heads[i][0]));
        head->setAlignment(Qt::AlignCenter);
        head->setGeometry(x, kMargin, widths[i], 20);
        x += widths[i] + kGap;
    }

    int y = kMargin + 24;
    // y steps by kRowPitch (26) while widgets are kRowHeight (24) tall, leaving 2 pixels between
    // rows. Row 1 is labelled JOG-04 and its button is btnAutojog_02.
    for (int row = 1; row < kPlaces; ++row, y += kRowPitch) {
        x = kMargin;
        // Captures x and y by reference, so each call places one widget and moves x on to the next
        // column.
        auto place = [&](QWidget *w, int width) {
            w->setGeometry(x, y, width, kRowHeight);
            x += width + kGap;
        };
        place(SunkenText(this, QStringLiteral("JOG-") + two(row + 3), {}), kIdWidth);
        QLabel *name = SunkenText(this, rowName(row), {});
        name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        name->setIndent(4);
        place(name, kNameWidth);
        QLabel *value = SunkenText(this, QString(), {});
        value->setObjectName(QLatin1String(kRowNames[size_t(row)].value));
        place(value, kValueWidth);
        // values_, edits_ and setButtons_ are filled for places 1 and up; place 0 stays null.
        values_[size_t(row)] = value;
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(kRowNames[size_t(row)].edit));
        place(edit, kEditWidth);
        edits_[size_t(row)] = edit;
        auto *set = new GradRoundBtn(QStringLiteral("Set"), this);
        set->setObjectName(QStringLiteral("btnAutojog_") + two(row + 1));
        place(set, kSetWidth);
        setButtons_[size_t(row)] = set;
        // row is captured by value, so each button writes its own place.
        connect(set, &QPushButton::clicked, this, [this, row] { btnAutojogClick(row); });
    }

    // The mode buttons inside "Mode select / Run ", beside the off button.
    y += 8;
    auto *onOff = new QGroupBox(QStringLiteral("AUTO JOG ON/OFF"), this);
    onOff->setObjectName(QStringLiteral("GroupBox2"));
    // With a client width of 496: onOffWidth = 476, modesWidth = 476*2/3 = 317, and each mode
    // button is (317-30)/2 = 143 wide.
    const int onOffWidth = kClientWidth - 2 * kMargin;
    onOff->setGeometry(kMargin, y, onOffWidth, 100);
    auto *modes = new QGroupBox(QStringLiteral("Mode select / Run "), onOff);
    modes->setObjectName(QStringLiteral("GroupBox1"));
    const int modesWidth = onOffWidth * 2 / 3;
    modes->setGeometry(10, 24, modesWidth, 66);
    const int modeButton = (modesWidth - 3 * 10) / 2;
    mode1_ = new GradRoundBtn(QStringLiteral("Mode 1"), modes);
    mode1_->setObjectName(QStringLiteral("btnAJog1_On"));
    mode1_->setGeometry(10, 24, modeButton, 32);
    connect(mode1_, &QPushButton::clicked, this, &TForm_AUTOJOG::btnAJog1_OnClick);
    mode2_ = new GradRoundBtn(QStringLiteral("Mode 2"), modes);
    mode2_->setObjectName(QStringLiteral("btnAJog2_On"));
    mode2_->setGeometry(20 + modeButton, 24, modeButton, 32);
    connect(mode2_, &QPushButton::clicked, this, &TForm_AUTOJOG::btnAJog2_OnClick);
    auto *off = new GradRoundBtn(QStringLiteral("Auto-JOG OFF"), onOff);
    off->setObjectName(QStringLiteral("btnAJog_Off"));
    // The off button takes the rest of the group: 476-317-30 = 129 pixels, at x = 337.
    off->setGeometry(modesWidth + 20, 48, onOffWidth - modesWidth - 30, 32);
    connect(off, &QPushButton::clicked, this, &TForm_AUTOJOG::btnAJog_OffClick);
    // What is known of the pattern: read from the drive on opening, then what it confirmed.
    state_ = new QLabel(onOff);
    state_->setObjectName(QStringLiteral("lblAutoJogState"));
    state_->setAlignment(Qt::AlignCenter);
    state_->setGeometry(modesWidth + 20, 22, onOffWidth - modesWidth - 30, 22);
    // Unread shows an empty label until the first block read arrives.
    showRunState(RunState::Unread);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TForm_AUTOJOG::escapeStop);
    connect(&s_, &DriveSession::linkWentDown, this, &TForm_AUTOJOG::onLinkDown);
    // A pattern stopped by the guard or by the drive (an alarm) shows as stopped at once.
    connect(&s_.model, &DriveModel::motionChanged, this, [this] {
        // Only a window that believes a mode runs is switched to Stopped here; Unknown and Unread
        // stay as they are.
        if (s_.model.motion().patternMode == 0 && (runState_ == RunState::Mode1 || runState_ == RunState::Mode2))
            showStopped();
    });

    // Moves past the 100-pixel group box plus a 10-pixel gap.
    y += 100 + 10;
    auto *reflash = new GradRoundBtn(QStringLiteral("Read Again"), this);
    reflash->setObjectName(QStringLiteral("btnReflash"));
    reflash->setGeometry(kClientWidth - 2 * (100 + kMargin), y, 100, 32);
    connect(reflash, &QPushButton::clicked, this, &TForm_AUTOJOG::btnReflashClick);
    close_ = new GradRoundBtn(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("btnClose"));
    close_->setGeometry(kClientWidth - (100 + kMargin), y, 100, 32);
    connect(close_, &QPushButton::clicked, this, &TForm_AUTOJOG::btnCloseClick);

    // Height ends one button height and one margin below the last row of buttons.
    setFixedSize(kClientWidth, y + 32 + kMargin);
    CentreOnScreen(this);
}

TForm_AUTOJOG::~TForm_AUTOJOG() = default;

void TForm_AUTOJOG::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The block is read only on the first show; later shows keep the values already displayed.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A temporary reader runs inside guard_, like every other exchange here.
    guard_.run([this] { TThread_AutoJOG_READ(*this).run(); });
}

void TForm_AUTOJOG::closeEvent(QCloseEvent *event)
{
    // The window must outlive the exchange it waits in.
    if (guard_.holdBack(event))
        return;
    // A pattern that runs is not left running unasked: Yes stops it (and the window stays if
    // the drive does not confirm the stop); No leaves it running, and the main window says so.
    const bool runs = s_.model.motion().patternMode != 0 || runState_ == RunState::Mode1 || runState_ == RunState::Mode2;
    // With the link down, the guard ending or no message service, the window closes without
    // asking.
    if (runs && !s_.isLinkDown() && !s_.guard().ending() && s_.messages()
        && s_.messages()->askYesNo(QString::fromLatin1(texts::PatternStillRunning))) {
        btnAJog_OffClick();
        // The model is checked again after the stop request; a nonzero mode keeps the window open.
        if (s_.model.motion().patternMode != 0) {
            event->ignore();
            return;
        }
    }
    // From here on showBlock ignores any block that arrives late.
    autoJogPageOpen_ = false;
    QWidget::closeEvent(event);
}

void TForm_AUTOJOG::showBlock(const QStringList &texts)
{
    if (!autoJogPageOpen_)
        return;
    // The run mode (place 0) says whether a pattern runs, e.g. one started before the
    // window was opened.
    if (!texts.isEmpty()) {
        bool ok = false;
        const int mode = texts[0].toInt(&ok);
        // "1" gives Mode1, "2" gives Mode2, any other number such as "0" gives Stopped, and text
        // that is not a whole number gives Unknown.
        showRunState(!ok ? RunState::Unknown : mode == 1 ? RunState::Mode1 : mode == 2 ? RunState::Mode2 : RunState::Stopped);
    }
    // Bounded by both kPlaces and the list size, so a short list fills only the leading rows.
    for (int i = 1; i < kPlaces && i < texts.size(); ++i)
        values_[size_t(i)]->setText(texts[i]);
}

void TForm_AUTOJOG::btnReflashClick()
{
    guard_.run([this] {
        // Boxes are cleared first. The read returns early without calling showBlock on a bad
        // reply, so a failed read leaves them blank rather than showing old values.
        for (int i = 1; i < kPlaces; ++i)
            values_[size_t(i)]->clear();
        TThread_AutoJOG_READ(*this).run();
    });
}

void TForm_AUTOJOG::btnAutojogClick(int row)
{
    // Rejects place 0 and anything past the last row.
    if (row < 1 || row >= kPlaces)
        return;
    guard_.run([this, row] {
        QLabel *display = values_[size_t(row)];
        // The callback writes the displayed result into this row's value box.
        ValueWrite(s_, AutoJogDefs[size_t(row)], edits_[size_t(row)]->text(), false,
                   [display](const QString &text) { display->setText(text); });
    });
}

QString TForm_AUTOJOG::runStateText(RunState state)
{
    switch (state) {
    case RunState::Unread: return QString();
    case RunState::Stopped: return QStringLiteral("Stopped");
    case RunState::Mode1: return QStringLiteral("Running: Mode 1");
    case RunState::Mode2: return QStringLiteral("Running: Mode 2");
    case RunState::Unknown: return QStringLiteral("State unknown");
    }
    // Reached only for a value outside the enum's listed states.
    return QString();
}

void TForm_AUTOJOG::showRunState(RunState state)
{
    runState_ = state;
    state_->setText(runStateText(state));
    QPalette p = state_->palette();
    // Red while a mode runs, a separate warning colour for Unknown, and the window's normal text
    // colour otherwise.
    p.setColor(QPalette::WindowText, state == RunState::Mode1 || state == RunState::Mode2 ? Qt::red
                                     : state == RunState::Unknown                     ? QColor(0xB0, 0x60, 0x00)
                                                                                      : palette().color(QPalette::WindowText));
    state_->setPalette(p);
    // A running pattern keeps the other mode from starting, as a start here does.
    if (state == RunState::Mode1)
        mode2_->setEnabled(false);
    else if (state == RunState::Mode2)
        mode1_->setEnabled(false);
}

void TForm_AUTOJOG::startMode(Command command)
{
    guard_.run([this, command] {
        // Set for the length of the exchange, so onLinkDown can tell that a start was on its way.
        starting_ = true;
        ExchangeResult refusal;
        const PatternStart started = StartProgrammedJog(s_, command, false, &refusal);
        starting_ = false;
        switch (started) {
        // Only a confirmed start records the mode, which also disables the other mode's button.
        case PatternStart::Started:
            showRunState(command == Command::ProgrammedJogMode1 ? RunState::Mode1 : RunState::Mode2);
            return;
        case PatternStart::Refused:
            s_.showMessage(RefusalText(s_, refusal));
            return;
        // The drive came back stopped after the start: shown as stopped, with a message.
        case PatternStart::StoppedAgain:
            showStopped();
            s_.showMessage(QString::fromLatin1(texts::PatternStartUnconfirmed));
            return;
        case PatternStart::MayRun:
            showRunState(RunState::Unknown);
            s_.showMessage(QString::fromLatin1(texts::PatternMayRun));
            return;
        // No message here; the state is Unknown, and onLinkDown decides whether to report.
        case PatternStart::LinkDown:
            showRunState(RunState::Unknown);
            return;
        }
    });
}

void TForm_AUTOJOG::btnAJog1_OnClick()
{
    startMode(Command::ProgrammedJogMode1);
}

void TForm_AUTOJOG::btnAJog2_OnClick()
{
    startMode(Command::ProgrammedJogMode2);
}

void TForm_AUTOJOG::btnAJog_OffClick()
{
    guard_.run([this] {
        // Taken before the stop. A message is shown only if the link was already down; a link lost
        // during this stop gets none here.
        const bool wasDown = s_.isLinkDown();
        const ExchangeResult off = StopProgrammedJog(s_);
        // When off tests true, the window shows Stopped and offers both modes and Close again.
        if (off) {
            showStopped();
        } else if (off.outcome == ReplyOutcome::LinkDown) {
            if (wasDown)
                s_.showMessage(QString::fromLatin1(texts::MotorStateUnknown));
        } else {
            // Any other failed outcome shows InstructionFail and leaves the shown state unchanged.
            s_.showMessage(QString::fromLatin1(texts::InstructionFail));
        }
    });
}

void TForm_AUTOJOG::showStopped()
{
    showRunState(RunState::Stopped);
    close_->setEnabled(true);
    mode1_->setEnabled(true);
    mode2_->setEnabled(true);
}

void TForm_AUTOJOG::escapeStop()
{
    btnAJog_OffClick();
}

void TForm_AUTOJOG::onLinkDown()
{
    // Stopped or Unread with no start under way gives no report; Mode1, Mode2, Unknown or a start
    // in flight report the motor state as unknown. Either way the state becomes Unknown and Close
    // is enabled.
    const bool mayRun = starting_ || (runState_ != RunState::Stopped && runState_ != RunState::Unread);
    showRunState(RunState::Unknown);
    close_->setEnabled(true);
    if (mayRun)
        s_.reportLinkFault(QString::fromLatin1(texts::MotorStateUnknown));
}

void TForm_AUTOJOG::btnCloseClick()
{
    close();
}

} // namespace velmora
