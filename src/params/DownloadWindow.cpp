/*
 * Preview window for writing a parameter file into the drive, with a side window that compares the
 * file with the drive. chooseFile loads and shows the file. Write rereads it, checks it with
 * CheckDownloadLines and sends the plan through runPlan with the process window showing progress.
 * Compare opens one TForm_Compare, whose writeTicked signal comes back to writeRows as a partial
 * plan and then refreshes that window from the drive model. running_ is set around every run and
 * every compare; it makes a second click a no-op and keeps the window from closing inside the
 * nested event loops.
 */
#include "params/DownloadWindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "link/MessageService.h"
#include "link/Texts.h"
#include "link/Transactions.h"
#include "params/DisplayRules.h"
#include "params/ParamTransactions.h"
#include "params/ValueCodec.h"
#include "params/CompareWindow.h"
#include "params/Download.h"
#include "params/ParamFile.h"
#include "widgets/GradientWidgets.h"
#include "widgets/Placement.h"
#include "widgets/ProcessWindow.h"

namespace velmora {

namespace {
constexpr QSize kClientSize(420, 560);
// Pauses that keep events flowing before the result message, shorter after a failure than after
// success.
constexpr int kFailedPauseMs = 50;
constexpr int kCompletePauseMs = 500;
// The progress step used while a run is active; a failed run puts the process window back to its
// default step.
constexpr int kRunStep = 1;
} // namespace

// A fixed-size window that stays on top and has only a title and a close button.
TForm_DownLoad::TForm_DownLoad(DriveSession &session, TForm_Process &process, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      s_(session), process_(process)
{
    setObjectName(QStringLiteral("TForm_DownLoad"));
    setWindowTitle(QString::fromLatin1(texts::DownLoadPreview).trimmed());
    setFixedSize(kClientSize);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo_DownLoad"));
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    write_ = new GradRoundBtn(QStringLiteral("Write(PC->Servo)"), this);
    write_->setObjectName(QStringLiteral("Btn_DownLoad"));
    write_->setMinimumHeight(30);
    // Write and Compare stay hidden until a file has been loaded.
    write_->hide();
    compare_ = new GradRoundBtn(QStringLiteral("Compare"), this);
    compare_->setObjectName(QStringLiteral("Btn_Compare"));
    compare_->setMinimumHeight(30);
    compare_->setToolTip(QStringLiteral("Read the drive and show what differs from the file"));
    compare_->hide();
    connect(compare_, &QPushButton::clicked, this, [this] { compareWithDrive(); });
    auto *cancel = new GradRoundBtn(QStringLiteral("Close"), this);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    cancel->setMinimumHeight(30);
    connect(write_, &QPushButton::clicked, this, &TForm_DownLoad::Btn_DownLoadClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(write_);
    buttons->addWidget(compare_);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addLayout(buttons);
    CentreOnScreen(this);
}

void TForm_DownLoad::chooseFile()
{
    memo_->clear();
    // An empty path means the dialog was cancelled; the preview is already cleared and the buttons
    // keep their state.
    const QString path = s_.messages()->chooseOpenFile(QStringLiteral("Open"), QString());
    if (path.isEmpty())
        return;
    std::optional<QStringList> lines = ReadParamFileLines(path);
    if (!lines) {
        s_.messages()->show(QStringLiteral("The file %1 can not be opened.").arg(path));
        return;
    }
    // Short files are padded to kParamFileLines for the preview only; every run reads the file
    // again.
    while (lines->size() < kParamFileLines)
        lines->append(QString());
    path_ = path;
    write_->show();
    compare_->show();
    memo_->setPlainText(lines->join(QLatin1Char('\n')));
    setWindowTitle(QString::fromLatin1(texts::DownLoadPreview) + path_);
}

void TForm_DownLoad::Btn_DownLoadClick()
{
    // running_ is set before the servo check and the question, so clicks during those dialogs are
    // ignored. Each early return clears it.
    if (running_ || path_.isEmpty())
        return;
    MessageService &messages = *s_.messages();
    running_ = true;
    if (CheckServoOffForWrite(s_, texts::SeovoOn) != ServoCheck::Off) {
        running_ = false;
        return;
    }
    if (!messages.askYesNo(QStringLiteral(" %1 %2").arg(path_, QString::fromLatin1(texts::DownLoadQuestion)))) {
        running_ = false;
        return;
    }
    process_.setPosition(0);
    process_.setStep(kRunStep);
    process_.setCaptionText(QString::fromLatin1(texts::DownloadingParameter) + path_);
    process_.show();
    process_.stepIt();

    // The file is read again: what is written is what is on disk now, not the preview.
    const std::optional<QStringList> lines = ReadParamFileLines(path_);
    if (!lines) {
        messages.show(QStringLiteral("The file %1 can no longer be opened; nothing was written.").arg(path_));
        endRun();
        return;
    }
    const DownloadCheck check = CheckDownloadLines(*lines);
    // Messages and details are paired by index; an empty detail gives a plain message instead of
    // an error.
    for (int i = 0; i < check.messages.size(); ++i) {
        const QString detail = check.details.value(i);
        if (detail.isEmpty())
            messages.show(check.messages[i]);
        else
            messages.error(check.messages[i], detail);
    }
    if (!check.plan) {
        endRun();
        return;
    }
    process_.stepIt();
    // The window closes only after a complete run. runPlan has already cleared running_, so
    // closeEvent does not ignore this close.
    if (runPlan(*check.plan))
        close();
}

bool TForm_DownLoad::runPlan(const DownloadPlan &plan)
{
    MessageService &messages = *s_.messages();
    // The progress callback moves the process bar to the position RunDownload reports, ten per
    // finished group.
    const DownloadResult result = RunDownload(s_, plan, [this](int position) { process_.setPosition(position); });
    if (!result.complete) {
        // Only a link that did fail is reported as one when the window closes.
        if (result.linkFailed)
            s_.link.linkFailed = 1;
        if (result.mismatches.empty())
            messages.show(QString::fromLatin1(texts::DownLoadFailed));
        else
            messages.error(QString::fromLatin1(texts::DownLoadFailed),
                           QStringLiteral("The drive does not hold these values of the file:\n")
                               + DescribeMismatches(result.mismatches));
        PauseKeepingEvents(kFailedPauseMs);
        process_.setStep(TForm_Process::kDefaultStep);
        endRun();
        return false;
    }
    // On success the bar is filled and held for half a second before the completion message.
    process_.setPosition(TForm_Process::kMaximum);
    PauseKeepingEvents(kCompletePauseMs);
    messages.show(QString::fromLatin1(texts::DownLoadComplete));
    endRun();
    return true;
}

TForm_Compare *TForm_DownLoad::compareWithDrive()
{
    if (running_ || path_.isEmpty())
        return nullptr;
    const std::optional<QStringList> lines = ReadParamFileLines(path_);
    if (!lines) {
        s_.messages()->show(QStringLiteral("The file %1 can no longer be opened.").arg(path_));
        return nullptr;
    }
    // The compare window is created once, as a child of this window, and deletes itself when
    // closed.
    if (!compareWindow_) {
        compareWindow_ = new TForm_Compare(QFileInfo(path_).fileName(), true, this);
        compareWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(compareWindow_, &TForm_Compare::writeTicked, this, [this](const std::set<QString> &ids) {
            writeRows(ids);
            // Whether the run completed or not, the drive model now has every row it wrote
            // as read back, or as unconfirmed where the read-back was lost.
            if (compareWindow_)
                compareWindow_->compareAgain(s_.model);
        });
    }
    // running_ covers the drive read, so Write, writeRows and close wait for it to finish.
    running_ = true;
    QString error;
    const bool ok = compareWindow_->compare(s_, *lines, &error);
    running_ = false;
    // The window is shown even when the compare failed; the reason also appears as a separate
    // message.
    compareWindow_->QWidget::show();
    compareWindow_->raise();
    if (!ok)
        s_.messages()->show(error);
    return compareWindow_;
}

bool TForm_DownLoad::writeRows(const std::set<QString> &ids)
{
    // An empty selection returns without any dialog.
    if (running_ || path_.isEmpty() || ids.empty())
        return false;
    MessageService &messages = *s_.messages();
    // The whole file passes its checks before anything is sent, as for a full restore.
    const std::optional<QStringList> lines = ReadParamFileLines(path_);
    if (!lines) {
        messages.show(QStringLiteral("The file %1 can no longer be opened; nothing was written.").arg(path_));
        return false;
    }
    const DownloadCheck check = CheckDownloadLines(*lines);
    if (!check.plan) {
        for (int i = 0; i < check.messages.size(); ++i)
            messages.error(check.messages[i], check.details.value(i));
        return false;
    }
    std::set<uint16_t> registers;
    bool guarded = false;
    for (const ParamGroup &group : ParamGroups) {
        // A group's rows and defs share their index, so a matching row id gives the register to
        // write. guarded is set when any chosen row needs the servo off.
        for (size_t i = 0; i < group.rows.size(); ++i) {
            if (ids.count(QLatin1String(group.rows[i].id))) {
                registers.insert(group.defs[i].Address);
                guarded = guarded || group.rows[i].servoOffRequired;
            }
        }
    }
    running_ = true;
    // Rows the drive takes only with the servo off: refused, nothing sent, while it is on.
    if (guarded && CheckServoOffForWrite(s_, texts::SeovoOn) != ServoCheck::Off) {
        running_ = false;
        return false;
    }
    // The count is of registers, which is the number of chosen rows found in the catalogue.
    if (!messages.askYesNo(QStringLiteral("Write %1 parameter(s) of %2 into the drive?").arg(registers.size()).arg(path_))) {
        running_ = false;
        return false;
    }
    std::vector<uint16_t> skipped;
    // The current station is passed in, so the station changes after the run only when P1-18 is
    // among the chosen rows.
    const DownloadPlan plan = PartialPlan(*check.plan, registers, s_.station(), &skipped);
    // Happens when no chosen register is covered by the full plan, for example P1-02..P1-09 when
    // the file's motor code is nonzero.
    if (plan.requests.empty()) {
        messages.show(QStringLiteral("None of these parameters is written from this file; nothing was written."));
        running_ = false;
        return false;
    }
    process_.setPosition(0);
    process_.setStep(kRunStep);
    process_.setCaptionText(QString::fromLatin1(texts::DownloadingParameter) + path_);
    process_.show();
    // Unlike a full restore, the window stays open after this run; runPlan ends the run either
    // way.
    return runPlan(plan);
}

void TForm_DownLoad::endRun()
{
    process_.hide();
    running_ = false;
}

void TForm_DownLoad::closeEvent(QCloseEvent *event)
{
    // The run waits in nested event loops; the window must outlive it.
    if (running_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

} // namespace velmora
