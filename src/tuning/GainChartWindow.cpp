/*
 * Runs the manual tuning window: a strip chart of two live signals beside six gain rows that can
 * be read, edited and written. TThread_ChartGain_READ reads the rows on the caller's thread and
 * fills only the displays whose register arrived. Start creates a TThread_Chart_Read1 sampler,
 * whose append hook feeds both series and the timeline. Any write (Set, Up, Down) first stops that
 * sampler so its requests never overlap the write, then starts it again when the write went
 * through. While the window is open its owner is disabled; closing clears the chart, re-enables
 * the owner and runs the after-close callback.
 */
#include "tuning/GainChartWindow.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>

#include "link/Texts.h"
#include "link/Transactions.h"
#include "params/DisplayRules.h"
#include "params/ParamTransactions.h"
#include "params/ValueCodec.h"
#include "params/Catalogue.h"
#include "tuning/ChartOps.h"
#include "tuning/StripChart.h"
#include "widgets/GradientWidgets.h"
#include "widgets/Placement.h"
#include "widgets/TextBoxes.h"

namespace velmora {

namespace {

// Colour of series 1, used both for the series and for the legend label drawn on the chart.
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kYellow = 0xFFFFFF00;
// Multiplies a Hz value for the rad/s column; a Loop Gain of 40 Hz shows as 251.2.
constexpr double kHertzToRadians = 6.28;

// One gain row: the short label on the left and the parameter caption on the right.
struct GainRow {
    const char *label;
    const char *caption;
};
// Indexed by row - 1, in the same order as ManualTuneDefs, which rowRecord relies on.
constexpr std::array<GainRow, kGainRows> kRows{{
    {"1. SC Loop Gain1 ", "  P3-05 :: SC Loop Gain1 [Hz]"},
    {"2. SC TC1 ", "  P3-06 :: SC TC1 [ms]"},
    {"3. ACCEL Time", "  P3-10 :: ACCEL Time [ms]"},
    {"4. DECEL Time", "  P3-11 :: DECEL Time [ms]"},
    {"5. PC P Gain1", "  P5-05 :: PC P Gain1 [Hz]"},
    {"6. System Response", "  P2-18 :: System Response"},
}};
// The only row without an edit box and Set button; it is changed one step at a time with Up and
// Down.
constexpr int kResponseRow = 6;

// The reading's requests: start register and count.
constexpr std::array<std::pair<uint16_t, uint16_t>, 4> kReads{{{304, 2}, {309, 2}, {504, 1}, {217, 1}}};

// Rows are 1-based; row 1 maps to ManualTuneDefs[0]. at() throws for a row outside 1..kGainRows.
const TParamDef &rowRecord(int row) { return ManualTuneDefs.at(size_t(row - 1)); }

} // namespace

TForm_Chart1::TForm_Chart1(DriveSession &session, ChartMemory &memory, QWidget *owner, std::function<void()> afterClose)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      s_(session), memory_(memory), owner_(owner), afterClose_(std::move(afterClose))
{
    setObjectName(QStringLiteral("TForm_Chart1"));
    setWindowTitle(QStringLiteral("Manual Tuning Window"));
    // Fixed size together with the fixed-size window hint, so the layout never reflows.
    setFixedSize(787, 593);
    // Selections are 1-based signal numbers; they match the combo boxes' starting indexes 0 and 1
    // plus one, as the change handler stores them.
    selections_[0] = 1;
    selections_[1] = 2;

    auto *banner = new QLabel(QStringLiteral(" Watch the graph carefully, Modify the parameter"), this);
    banner->setObjectName(QStringLiteral("ToolBar1"));
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);

    chart_ = new StripChart(this);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->setFixedSize(545, 291);
    const std::array<QRgb, 2> colours{kLime, kYellow};
    auto *lists = new QVBoxLayout;
    for (int i = 0; i < 2; ++i) {
        // Series 0 is the lead signal that the view follows; series 1 only follows it when Follow
        // both is ticked.
        series_[size_t(i)] = chart_->addSeries(QStringLiteral("Series%1").arg(i + 1), QColor::fromRgb(colours[size_t(i)]));
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("ComboBox_Series%1").arg(i + 1));
        for (const char *name : ChartSignalNames)
            combo->addItem(QLatin1String(name));
        // Set before the handler is connected, so it does not fire while combos_ and labels_ are
        // still unset.
        combo->setCurrentIndex(i);
        // The legend sits on the chart itself, at x = 70 for series 1 and x = 240 for series 2.
        auto *label = new QLabel(combo->currentText(), chart_);
        label->setObjectName(QStringLiteral("Label_Series%1").arg(i + 1));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor::fromRgb(colours[size_t(i)]));
        label->setPalette(p);
        label->move(70 + i * 170, 4);
        label->adjustSize();
        // The sampler reads the selection once per sample, so a change shows from the next one.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            selections_[size_t(i)] = index + 1;
            labels_[size_t(i)]->setText(combos_[size_t(i)]->currentText());
            labels_[size_t(i)]->adjustSize();
            series_[size_t(i)]->setTitle(combos_[size_t(i)]->currentText());
            // A new lead signal: its first sample centres the axis.
            if (i == 0)
                recentre_ = true;
        });
        // Stored after the connect; the handler only reads these once the user changes a
        // selection.
        combos_[size_t(i)] = combo;
        labels_[size_t(i)] = label;
        series_[size_t(i)]->setTitle(combo->currentText());
        lists->addWidget(new QLabel(QStringLiteral("Series%1").arg(i + 1), this));
        lists->addWidget(combo);
    }
    // Time zero for the timeline: a sample arriving 1.5 s later is placed at x = 1.5.
    originNs_ = SteadyNowNs();
    chart_->setTimeline(&timeline_);
    // Looking back over the history: the view stops following until Live (or Clear, Start).
    live_ = new QPushButton(QStringLiteral("Live"), this);
    live_->setObjectName(QStringLiteral("btn_Live"));
    live_->setToolTip(QStringLiteral("Back to the newest samples after looking back"));
    live_->setEnabled(false);
    connect(live_, &QPushButton::clicked, this, &TForm_Chart1::showLive);
    // Any pan by the user stops appendSample from moving the view until showLive runs again.
    connect(chart_, &StripChart::panned, this, [this] {
        following_ = false;
        live_->setEnabled(true);
    });
    followBoth_ = new QCheckBox(QStringLiteral("Follow both"), this);
    followBoth_->setObjectName(QStringLiteral("chk_FollowBoth"));
    followBoth_->setToolTip(QStringLiteral("Keep both signals in view, not only the first"));
    lists->addWidget(followBoth_);
    lists->addWidget(live_);

    // Every action button gets the same gradient style and a minimum height of 26.
    auto button = [this](const char *name, const char *caption) {
        auto *b = new GradRoundBtn(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(26);
        return b;
    };
    start_ = button("Btn_Start", "Start");
    QPushButton *stop = button("Btn_Stop", "Stop");
    QPushButton *autoScale = button("Btn_auto", "Auto");
    QPushButton *clear = button("Btn_Clear", "Clear");
    // Kept as a member because it is disabled while the sampler runs.
    close_ = button("btnClose", "Close");
    connect(start_, &QPushButton::clicked, this, &TForm_Chart1::Btn_StartClick);
    connect(stop, &QPushButton::clicked, this, &TForm_Chart1::Btn_StopClick);
    connect(autoScale, &QPushButton::clicked, this, &TForm_Chart1::Btn_autoClick);
    connect(clear, &QPushButton::clicked, this, &TForm_Chart1::Btn_ClearClick);
    // Goes through closeEvent, which stops sampling and re-enables the owner.
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto *range = new QGroupBox(QStringLiteral("Range Setting"), this);
    auto *rangeGrid = new QGridLayout(range);
    xRange_ = new QSpinBox(range);
    xRange_->setObjectName(QStringLiteral("SpinEditXrange"));
    // X range steps by 50 from 50 to 1000; Zoom and Auto both use it.
    xRange_->setRange(50, 1000);
    xRange_->setSingleStep(50);
    xRange_->setValue(50);
    yRange_ = new QSpinBox(range);
    yRange_->setObjectName(QStringLiteral("SpinEditYrange"));
    yRange_->setRange(10, 5000);
    yRange_->setSingleStep(50);
    yRange_->setValue(100);
    QPushButton *zoom = new GradRoundBtn(QStringLiteral("Zoom"), range);
    zoom->setObjectName(QStringLiteral("Btn_zoom"));
    connect(zoom, &QPushButton::clicked, this, &TForm_Chart1::Btn_zoomClick);
    rangeGrid->addWidget(new QLabel(QStringLiteral("X axis"), range), 0, 0);
    rangeGrid->addWidget(xRange_, 0, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("Y axis"), range), 1, 0);
    rangeGrid->addWidget(yRange_, 1, 1);
    rangeGrid->addWidget(zoom, 2, 0, 1, 2);

    auto *side = new QVBoxLayout;
    side->addLayout(lists);
    auto *pairs = new QGridLayout;
    pairs->addWidget(start_, 0, 0);
    pairs->addWidget(stop, 0, 1);
    pairs->addWidget(autoScale, 1, 0);
    pairs->addWidget(clear, 1, 1);
    side->addLayout(pairs);
    side->addWidget(range);
    side->addStretch();

    // The rows under the chart.
    auto *rows = new QGridLayout;
    // Heads column 4, which only rows 1 and 5 fill with their rad/s value.
    rows->addWidget(new QLabel(QStringLiteral("VD-520 Value [rad/s]"), this), 0, 4, Qt::AlignCenter);
    for (int row = 1; row <= kGainRows; ++row) {
        // Two-digit row number for the object names; row 3 gives "03".
        const QString n = QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));
        rows->addWidget(new QLabel(QLatin1String(kRows[size_t(row - 1)].label), this), row, 0);
        QLabel *value = SunkenText(this, QString(), {});
        value->setObjectName(QStringLiteral("STextTuning_") + n);
        value->setMinimumSize(80, 22);
        rows->addWidget(value, row, 1);
        displays_[size_t(row - 1)] = value;
        // Rows 1 to 5 get an edit box and Set; only the response row gets Up and Down.
        if (row < kResponseRow) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("edtTune_") + n);
            edit->setMaximumWidth(90);
            auto *set = new GradRoundBtn(QStringLiteral("Set"), this);
            set->setObjectName(QStringLiteral("btnTuning_") + n);
            connect(set, &QPushButton::clicked, this, [this, row] { setRow(row); });
            rows->addWidget(edit, row, 2);
            rows->addWidget(set, row, 3);
            edits_[size_t(row - 1)] = edit;
        } else {
            auto *up = new GradRoundBtn(QStringLiteral("Up"), this);
            up->setObjectName(QStringLiteral("btnFBspeedH"));
            auto *down = new GradRoundBtn(QStringLiteral("Down"), this);
            down->setObjectName(QStringLiteral("btnFBspeedL"));
            connect(up, &QPushButton::clicked, this, [this] { stepResponse(+1); });
            connect(down, &QPushButton::clicked, this, [this] { stepResponse(-1); });
            rows->addWidget(up, row, 2);
            rows->addWidget(down, row, 3);
        }
        // Rows 1 and 5 hold Hz values, so only they get a rad/s display, filled by updateDerived.
        if (row == 1 || row == 5) {
            QLabel *d = SunkenText(this, QString(), {});
            d->setObjectName(QStringLiteral("STextTuning_%1_1").arg(n));
            d->setMinimumSize(80, 22);
            rows->addWidget(d, row, 4);
            (row == 1 ? derived1_ : derived5_) = d;
        }
        rows->addWidget(new QLabel(QLatin1String(kRows[size_t(row - 1)].caption), this), row, 5);
    }
    rows->setColumnStretch(5, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(chart_);
    top->addLayout(side, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(rows, 1);
    bottom->addWidget(close_, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // The owner stays disabled until closeEvent turns it back on.
    if (owner_)
        owner_->setEnabled(false);
    // Enabled explicitly, since the owner that was just disabled is also this window's parent.
    setEnabled(true);
    CentreOnScreen(this);
}

TForm_Chart1::~TForm_Chart1()
{
    // Fallback for a sampler still present at destruction; closeEvent normally finishes it first.
    if (sampler_)
        sampler_->stopAndWait();
}

void TForm_Chart1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show reads from the drive; later shows keep what is displayed.
    if (!shownOnce_) {
        shownOnce_ = true;
        readAll();
    }
}

void TForm_Chart1::readAll()
{
    // Runs on the caller's thread, so the displays are filled before updateDerived reads them.
    TThread_ChartGain_READ(s_, *this).run();
    updateDerived();
}

void TForm_Chart1::updateDerived()
{
    for (int row : {1, 5}) {
        bool ok = false;
        const double v = display(row)->text().toDouble(&ok);
        // A display that does not parse as a number clears its rad/s value, so no stale value is
        // left.
        derived(row)->setText(ok ? QString::number(v * kHertzToRadians, 'g', 15) : QString());
    }
}

void TForm_Chart1::startSampler()
{
    // Reached when the link failed: the sampler has ended but was never finished and released.
    if (sampler_) { // one that ended itself on a link failure
        sampler_->finish();
        sampler_.reset();
    }
    showLive();
    ChartSampler::Hooks hooks;
    hooks.append = [this](const ChartSample &sample) { appendSample(sample); };
    // After a link failure the user can Start again or close; running_ is left true, so Stop still
    // finishes this sampler.
    hooks.linkFailed = [this] {
        start_->setEnabled(true);
        close_->setEnabled(true);
    };
    sampler_ = std::make_unique<TThread_Chart_Read1>(s_, selections_, std::move(hooks));
    sampler_->start();
    running_ = true;
    // Start and Close stay disabled until the sampler is stopped or reports a link failure.
    start_->setEnabled(false);
    close_->setEnabled(false);
}

void TForm_Chart1::showLive()
{
    live_->setEnabled(false);
    // Already following: only the Live button needs resetting.
    if (following_)
        return;
    following_ = true;
    ShowNewest(*chart_, *series_[0]);
    recentre_ = true;
    // Centres only on a manual vertical axis; an automatic axis fits itself.
    if (const std::optional<double> y = series_[0]->lastY(); y && !chart_->verticalAxis().automatic())
        CentreVertically(*chart_, *y);
}

void TForm_Chart1::stopSampler()
{
    if (sampler_) {
        sampler_->finish();
        sampler_.reset();
    }
    running_ = false;
    start_->setEnabled(true);
    close_->setEnabled(true);
}

void TForm_Chart1::Btn_StartClick()
{
    startSampler();
}

void TForm_Chart1::Btn_StopClick()
{
    close_->setEnabled(true);
    if (running_)
        stopSampler();
}

void TForm_Chart1::appendSample(const ChartSample &sample)
{
    // The timeline keeps, for each sample, its arrival time in seconds since originNs_ and its
    // request.
    timeline_.append(double(sample.arrivedNs - originNs_) / 1e9, sample.request);
    series_[0]->append(sample.values[0], QColor::fromRgb(kLime));
    series_[1]->append(sample.values[1], QColor::fromRgb(kYellow));
    // Samples are still stored while looking back; only the view stays where the user put it.
    if (!following_)
        return;
    FollowHorizontally(*chart_, *series_[0]);
    FollowVertically(*chart_, *series_[0], memory_.gainPrevious1, true, recentre_);
    if (followBoth_->isChecked())
        KeepBothInView(*chart_, *series_[0], *series_[1]);
}

void TForm_Chart1::Btn_zoomClick()
{
    // Leaves the vertical axis manual, which is also what lets showLive centre it later.
    chart_->verticalAxis().setAutomatic(false);
    ZoomChart(*chart_, *series_[0], xRange_->value(), yRange_->value());
}

void TForm_Chart1::Btn_autoClick()
{
    AutoScaleChart(*chart_, *series_[0], xRange_->value());
}

void TForm_Chart1::Btn_ClearClick()
{
    // Stops sampling first, so no sample arrives while the series are being emptied.
    Btn_StopClick();
    series_[1]->clear();
    series_[0]->clear();
    ResetChartAxes(*chart_);
    timeline_.clear();
    // Restarts the time axis, so the first sample after Clear sits near x = 0.
    originNs_ = SteadyNowNs();
    chart_->setCursorIndex(std::nullopt);
    recentre_ = true;
    following_ = true;
    live_->setEnabled(false);
}

void TForm_Chart1::setRow(int row)
{
    // The change's requests never interleave with the sampler's.
    stopSampler();
    QLabel *shown = display(row);
    // The callback lets ValueWrite put its text into this row's display.
    const ValueWriteResult r =
        ValueWrite(s_, rowRecord(row), edit(row)->text(), false, [shown](const QString &t) { shown->setText(t); });
    if (r.status != ValueWriteResult::Written)
        return; // sampling stays stopped; Start is offered again
    startSampler();
    // Runs only after a write that went through, so the rad/s column matches the new value.
    updateDerived();
}

void TForm_Chart1::stepResponse(int direction)
{
    stopSampler();
    QLabel *shown = display(kResponseRow);
    const QString before = shown->text();
    const TParamDef &def = rowRecord(kResponseRow);
    int32_t v = 0;
    // The step starts from what is shown, not from a fresh read of the drive.
    if (!ParseTypedWhole(before, v)) {
        s_.showMessage(QString::fromLatin1(texts::WrongParameter));
        return;
    }
    // Computed in 64 bits, so stepping past an int32 limit gives a text that does not wrap; 5 with
    // Down gives "4".
    const QString stepped = QString::number(qint64(v) + direction);
    shown->setText(stepped);
    WriteWord word;
    if (!Change_Int2HEX(stepped, def, word)) {
        // Puts back the shown value when the stepped text cannot be encoded for the parameter.
        shown->setText(before);
        s_.showMessage(QString::fromLatin1(texts::WrongParameter));
        return;
    }
    const ExchangeResult write = WriteOneExchange(s_, def, word);
    readAll(); // shows what the drive holds, refused or not
    // A rejected write is recorded in the model and reported after the re-read has refreshed the
    // display.
    if (write.outcome == ReplyOutcome::Rejected) {
        s_.model.setRefused(def.Address, write.exceptionCode);
        ShowWriteRefused(s_, def, write.exceptionCode);
    }
    startSampler();
}

void TForm_Chart1::closeEvent(QCloseEvent *event)
{
    // Clear stops the sampler, which the title bar's close button can reach even while sampling is
    // running.
    Btn_ClearClick();
    QWidget::closeEvent(event);
    if (owner_)
        owner_->setEnabled(true);
    if (afterClose_)
        afterClose_();
}

void TThread_ChartGain_READ::run()
{
    // Keyed by register, so each row finds its value by its parameter's address.
    std::map<uint16_t, QString> texts;
    for (const auto &[start, count] : kReads) {
        // A request without a good reply leaves its rows as they are.
        const ExchangeResult r = ReadRegisters(s_, start, count);
        if (!r.good())
            continue;
        // A request for count registers fills count entries; {304, 2} fills 304 and 305.
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t reg = uint16_t(start + i);
            // Reply values are 1-based; each one is formatted with its own parameter's decimals.
            texts[reg] = FormatParamValue(r.value(i + 1), FindParamDef(reg)->Decimals);
        }
    }
    // A row whose register got no good reply is left with the text it had.
    s_.runOnUi([this, &texts] {
        for (int row = 1; row <= kGainRows; ++row) {
            const auto it = texts.find(rowRecord(row).Address);
            if (it != texts.end())
                window_.display(row)->setText(it->second);
        }
    });
}

} // namespace velmora
