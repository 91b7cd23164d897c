/*
 * Shows a DriveComparison as a table, with differing rows first, and, when writing is allowed,
 * tick boxes on those rows. compare runs CompareWithDrive and fills the table through
 * showComparison. compareAgain rebuilds the rows from the drive model and keeps the ticks by
 * parameter id. Write Ticked emits writeTicked with the ids that are ticked, and only while at
 * least one is ticked.
 */
#include "params/CompareWindow.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/Texts.h"
#include "widgets/Placement.h"

namespace velmora {

namespace {
// Columns is the number of columns; it sets the table width and bounds the loop that fills each
// row.
enum Column { Tick, Id, Name, File, Drive, Unit, Columns };
const QColor kDiffers(255, 236, 200);
const QColor kUnknown(255, 205, 205);
} // namespace

TForm_Compare::TForm_Compare(const QString &fileName, bool canWrite, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TForm_Compare"));
    setWindowTitle(QStringLiteral("Compare with Drive: %1").arg(fileName));
    resize(700, 560);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lbl_CompareSummary"));
    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("tbl_Compare"));
    table_->setHorizontalHeaderLabels({QString(), QStringLiteral("Parameter"), QStringLiteral("Name"),
                                       QStringLiteral("File"), QStringLiteral("Drive"), QStringLiteral("Unit")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    // Without canWrite the tick column is hidden, and write_ stays null, so the code that uses it
    // is skipped.
    table_->setColumnHidden(Tick, !canWrite);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (canWrite) {
        auto *all = new QPushButton(QStringLiteral("Tick All"), this);
        all->setObjectName(QStringLiteral("btn_TickAll"));
        connect(all, &QPushButton::clicked, this,
                [this] { tickAll(ticked().size() < size_t(comparison_.differing + comparison_.unknown)); });
        write_ = new QPushButton(QStringLiteral("Write Ticked"), this);
        write_->setObjectName(QStringLiteral("btn_WriteTicked"));
        write_->setEnabled(false);
        connect(write_, &QPushButton::clicked, this, [this] {
            if (!ticked().empty())
                emit writeTicked(ticked());
        });
        buttons->addWidget(all);
        buttons->addWidget(write_);
    }
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    // Edits made inside showComparison are silenced by its signal blocker, which is why it sets
    // the button state itself at the end.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (write_ && item->column() == Tick)
            write_->setEnabled(!ticked().empty());
    });
    CentreOnScreen(this);
}

bool TForm_Compare::compare(DriveSession &session, const QStringList &fileLines, QString *error)
{
    summary_->setText(QStringLiteral("Reading the drive..."));
    DriveComparison c = CompareWithDrive(session, fileLines);
    if (!c.ok()) {
        // Clearing comparison_ leaves it with no rows, so a later compareAgain builds an empty
        // table.
        comparison_ = {};
        table_->setRowCount(0);
        summary_->setText(QStringLiteral("Nothing compared: %1").arg(c.error));
        if (error)
            *error = c.error;
        return false;
    }
    showComparison(c);
    return true;
}

void TForm_Compare::compareAgain(const DriveModel &model)
{
    // ticked() is read from the old table before showComparison clears it, so the rebuilt rows
    // keep their ticks by id.
    showComparison(CompareAgainFromModel(comparison_, model), ticked());
}

void TForm_Compare::showComparison(const DriveComparison &comparison, const std::set<QString> &keepTicked)
{
    comparison_ = comparison;
    // Signals are blocked while the table is rebuilt, so that each new tick item does not fire
    // itemChanged.
    const QSignalBlocker quiet(table_);
    table_->setRowCount(0);
    // The two passes put differing rows first and keep catalogue order within each part; the
    // pointers refer to comparison_.rows, which stays untouched while the table is filled.
    std::vector<const ParamDifference *> order;
    for (const ParamDifference &d : comparison_.rows)
        if (d.differs)
            order.push_back(&d);
    for (const ParamDifference &d : comparison_.rows)
        if (!d.differs)
            order.push_back(&d);
    table_->setRowCount(int(order.size()));
    for (int r = 0; r < int(order.size()); ++r) {
        const ParamDifference &d = *order[size_t(r)];
        const QStringList texts{QString(), d.id, d.name, d.fileText, d.driveText, d.unit};
        for (int c = 0; c < Columns; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (d.differs)
                item->setBackground(d.unknown ? kUnknown : kDiffers);
            // Only differing rows get a check state; the other rows carry no CheckStateRole data,
            // so ticked() and tickAll skip them.
            if (c == Tick && d.differs)
                item->setCheckState(keepTicked.count(d.id) ? Qt::Checked : Qt::Unchecked);
            table_->setItem(r, c, item);
        }
        if (d.differs)
            table_->item(r, Id)->setText(QStringLiteral("\u25B6 ") + d.id); // marked
    }
    table_->resizeColumnsToContents();
    QString summary = QStringLiteral("%1 of %2 parameters differ").arg(comparison_.differing).arg(comparison_.rows.size());
    if (comparison_.unknown > 0)
        summary += QString::fromLatin1(texts::CompareUnknownRows).arg(comparison_.unknown);
    summary_->setText(summary);
    if (write_)
        write_->setEnabled(!ticked().empty());
}

std::set<QString> TForm_Compare::ticked() const
{
    std::set<QString> ids;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem *tick = table_->item(r, Tick);
        // The isValid test skips rows that were never tickable.
        if (tick && tick->data(Qt::CheckStateRole).isValid() && tick->checkState() == Qt::Checked)
            ids.insert(table_->item(r, Id)->text().remove(QStringLiteral("\u25B6 ")));
    }
    return ids;
}

void TForm_Compare::tickAll(bool on)
{
    for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem *tick = table_->item(r, Tick);
        if (tick && tick->data(Qt::CheckStateRole).isValid())
            tick->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace velmora
