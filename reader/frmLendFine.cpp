/*
 * Builds and drives the modal overdue-fine dialog, one instance at a time held in instance_. Every
 * row, total, proposal and button state comes from settle_: intShowLoaded paints what a load
 * returned, subSyncTicks copies the grid's selection into the settlement's ticks, and pay or waive
 * return an Outcome that subApply shows. subOpenLendFine sets the globals, loads through
 * intShowReady, runs the dialog only when that returned 0, and unloads it afterwards. done()
 * releases the settlement on every close, whatever closed it, before unloading.
 */
#include "reader/frmLendFine.h"

#include "common/WorkProgress.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basText.h"
#include "platform/ui/ButtonRow.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/Units.h"
#include "reader/ReaderContext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

// A QPointer reads null once the dialog is deleted, which is what loaded() and the instance_
// checks rely on.
QPointer<frmLendFine> frmLendFine::instance_;

namespace {

// The colour of rows whose location this desk may not settle; subFillGrid paints them with it.
const QColor kRefused = ui::units::colorFromNumber(255);

// Ten captions for grid columns 1 to 10 of row 0; the filler in subFillGrid writes its cells in
// the same order.
const char* const kHeaders[] = {"财产号", "条码号", "题名", "借书日期", "还书日期",
                                "超期时间", "应罚款额", "馆藏地", "应还日期", "明细"};

} // namespace

// The first call builds the dialog without a parent; subOpenLendFine reparents it to its owner.
frmLendFine* frmLendFine::form()
{
    if (!instance_)
        instance_ = new frmLendFine();
    return instance_;
}

bool frmLendFine::loaded()
{
    return !instance_.isNull();
}

// instance_ is cleared before anything else, so a later form() builds a new dialog. deleteLater
// defers the deletion until control is back in the event loop, which lets done() call this while
// the dialog is still finishing.
void frmLendFine::unload()
{
    frmLendFine* form = instance_.data();
    instance_ = nullptr;
    if (form) {
        // Released before deletion so nothing the settlement holds outlives the window.
        form->settle_.release();
        form->deleteLater();
    }
}

// The dialog's own end hides it, which takes the focus from its boxes and
// asks the grid's header for its titles: by then this object is only a
// dialog, so nothing of it may be reached from there.
frmLendFine::~frmLendFine()
{
    disconnect(txtBillNo, nullptr, this, nullptr);
    disconnect(spdFine->selectionModel(), nullptr, this, nullptr);
    // Dropping the titler also drops its lambda, which reads settle_ through this object.
    spdFine->listModel()->setRowTitler({});
}

frmLendFine::frmLendFine(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLendFine"));
    setWindowTitle(QStringLiteral("超期罚款"));
    setModal(true);

    auto* frame = new QGroupBox(QStringLiteral("欠款记录"), this);
    spdFine = new ui::SpreadList(QStringLiteral("spdFine"), frame);
    spdFine->setOperationMode(4);
    spdFine->setMaxCols(10);
    // The grid's columns and rows count from 1, with row 0 as the header: caption c goes to column
    // c + 1.
    for (int c = 0; c < 10; ++c)
        spdFine->setText(c + 1, 0, QString::fromUtf8(kHeaders[c]));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(spdFine);

    auto makeBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    txtBillNo = makeBox("txtBillNo");
    txtTotalFine = makeBox("txtTotalFine");
    // Only the amount, bill number and remark take typing; intShowLoaded also makes the amount
    // read-only when the settlement does not allow an edited amount.
    txtTotalFine->setReadOnly(true);
    txtAllowFine = makeBox("txtAllowFine");
    txtAllowFine->setReadOnly(true);
    txtTrueFineExceed = makeBox("txtTrueFineExceed");
    txtTrueFineExceed->setStyleSheet(QStringLiteral("color: red"));
    txtRemark = makeBox("txtRemark");
    cboFineType = new QComboBox(this);
    cboFineType->setObjectName(QStringLiteral("cboFineType"));
    cboFineType->addItems({QStringLiteral("现金"), QStringLiteral("刷卡"), QStringLiteral("预付款扣除")});
    cboFineType->setCurrentIndex(0);
    lblOB = new QLabel(this);
    lblOB->setObjectName(QStringLiteral("lblOB"));

    const char* const labels[] = {"总欠款：", "票据号：", "可罚款：", "说  明：", "实罚款：", "交款方式："};
    QLabel* lblFine[6];
    for (int i = 0; i < 6; ++i) {
        lblFine[i] = new QLabel(QString::fromUtf8(labels[i]), this);
        lblFine[i]->setObjectName(QStringLiteral("lblFine_%1").arg(i));
    }

    auto* fields = new QGridLayout;
    fields->addWidget(lblFine[0], 0, 0);
    fields->addWidget(txtTotalFine, 0, 1);
    fields->addWidget(lblFine[1], 0, 2);
    fields->addWidget(txtBillNo, 0, 3);
    fields->addWidget(lblFine[2], 1, 0);
    fields->addWidget(txtAllowFine, 1, 1);
    fields->addWidget(lblFine[3], 1, 2);
    fields->addWidget(txtRemark, 1, 3);
    fields->addWidget(lblFine[4], 2, 0);
    fields->addWidget(txtTrueFineExceed, 2, 1);
    fields->addWidget(lblFine[5], 2, 2);
    fields->addWidget(cboFineType, 2, 3);
    fields->addWidget(new QLabel(QStringLiteral("预付款："), this), 3, 0);
    fields->addWidget(lblOB, 3, 1);

    cmdOk = new QPushButton(QStringLiteral("结算(&P)"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancelExceed = new QPushButton(QStringLiteral("免罚(&R)"), this);
    cmdCancelExceed->setObjectName(QStringLiteral("cmdCancelExceed"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Without auto-default, Enter in a box does not press Settle.
    for (QPushButton* b : {cmdOk, cmdCancelExceed, cmdCancel})
        b->setAutoDefault(false);
    QHBoxLayout* buttons = ui::buttonRow({cmdOk, cmdCancelExceed, cmdCancel});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(820, 480);

    setTabOrder(txtBillNo, txtRemark);
    setTabOrder(txtRemark, txtTrueFineExceed);
    setTabOrder(txtTrueFineExceed, cboFineType);
    setTabOrder(cboFineType, cmdOk);

    // A selection change from any source (click, keyboard or drag) reaches subSyncTicks, which
    // keeps the settlement's ticks equal to the selection.
    connect(spdFine->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { subSyncTicks(); });
    // editingFinished fires on Enter and when the focus leaves, so the bill number is normalised
    // either way.
    connect(txtBillNo, &QLineEdit::editingFinished, this, &frmLendFine::txtBillNo_LostFocus);
    settle_.fnShowBill = [this](const QString& billNo) { txtBillNo->setText(billNo); };
    // A click of many fines shows the count written while its one
    // transaction runs; Esc stops it before its commit, rolled back whole.
    settle_.fnProgress = [](int count) -> clsFineSettle::Steps {
        // Shared by the returned step function, so the progress window lives as long as the
        // settlement keeps that function.
        auto progress = std::make_shared<WorkProgress>(QStringLiteral("超期罚款结算"), count);
        progress->paintUntilShown();
        progress->updateEveryStep();
        return [progress](int written) { return progress->step(written); };
    };
    connect(cmdOk, &QPushButton::clicked, this, &frmLendFine::cmdOk_Click);
    connect(cmdCancelExceed, &QPushButton::clicked, this, &frmLendFine::cmdCancelExceed_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLendFine::cmdCancel_Click);

    subCenterForm(this, false);
    subSetFont(spdFine);
    // Both action buttons stay off until a load succeeds and intShowLoaded enables them.
    subLockButtons();
}

int frmLendFine::initShowForm()
{
    // Loads the fines of g_strCertID again and paints them; the return value is intShowLoaded's.
    return intShowLoaded(settle_.load(g_strCertID));
}

// Failed locks both buttons and leaves the rows as they were. Corrected paints the new rows but
// locks the buttons. Any other result paints the rows and enables each button as the settlement
// allows.
int frmLendFine::intShowLoaded(clsFineSettle::LoadResult result)
{
    if (result == clsFineSettle::LoadResult::Failed) {
        subLockButtons();
        return -1;
    }
    // The prepaid balance and the name in the title change only when the reader record was read;
    // otherwise they keep what they showed before.
    if (settle_.blnReaderRead()) {
        lblOB->setText(strFormatMoney(settle_.lngObligate()));
        setWindowTitle(QStringLiteral("超期罚款(") + settle_.strRedrName() + QStringLiteral("：") + g_strCertID
                       + QLatin1Char(')'));
    }
    subFillGrid();
    txtRemark->clear();
    txtTotalFine->setText(strFormatMoney(settle_.lngTotal()));
    subRecount();
    if (result == clsFineSettle::LoadResult::Corrected) {
        // The stored total was put right and committed: the rows are read
        // again before anything can be settled.
        subLockButtons();
        return -1;
    }
    // The bill number is cleared only on a ready load, which is why subApply puts the typed number
    // back after a reload.
    txtBillNo->clear();
    cmdOk->setEnabled(settle_.blnPayEnabled());
    cmdCancelExceed->setEnabled(settle_.blnWaiveEnabled());
    txtTrueFineExceed->setReadOnly(!settle_.blnAmountEditable());
    return 0;
}

// Cell texts are made lazily by the filler. The blocker keeps clearSelection and setRowsSelected
// from running subSyncTicks, which would otherwise rewrite the settlement's ticks from a
// half-built selection.
void frmLendFine::subFillGrid()
{
    const QVector<clsFineSettle::FineRow>& rows = settle_.rows();
    const QSignalBlocker quiet(spdFine->selectionModel());
    spdFine->setRedraw(false);
    spdFine->clearSelection();
    // The rows' texts are made when the rows are first shown or read.
    spdFine->setList({});
    // One grid row per settlement row: list index i is grid row i + 1.
    spdFine->setMaxRows(int(rows.size()));
    spdFine->listModel()->setFiller([this](int first, int last) {
        const QVector<clsFineSettle::FineRow>& shown = settle_.rows();
        ui::ListModel* model = spdFine->listModel();
        // The bound on shown.size() keeps a range the grid asks for from reaching past a list that
        // has since shrunk.
        for (int i = first; i <= last && i < shown.size(); ++i) {
            const clsFineSettle::FineRow& r = shown[i];
            const QString cells[] = {r.propNo,
                                     r.barCode,
                                     r.title,
                                     strFineDateText(r.timeUnit, r.lendDate),
                                     strFineDateText(r.timeUnit, r.retDate),
                                     strOverdueText(r.timeUnit, r.normRetDate, r.retDate),
                                     strFormatMoney(r.fine),
                                     strLocationName(r.location),
                                     r.normRetDate,
                                     r.remark};
            for (int c = 0; c < 10; ++c)
                model->setText(i, c, cells[c]);
        }
    });
    // The marks are made as the rows are shown.
    spdFine->listModel()->setRowTitler(
        [this](int i) { return i < settle_.rows().size() ? strMark(i) : QString(); });
    // The settlement's ticks become the grid's selection. For example, ticks on indexes 0 and 2
    // select grid rows 1 and 3.
    QVector<int> ticked;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].refused)
            spdFine->setRowForeColor(i + 1, kRefused);
        if (rows[i].ticked)
            ticked << i + 1;
    }
    spdFine->setRowsSelected(ticked, true);
    // Titles and dates with their times show whole in the rows in view; the
    // grid scrolls sideways.
    spdFine->fitColumns();
    spdFine->setRedraw(true);
}

QString frmLendFine::strMark(int index) const
{
    // For example, index 2 ticked gives "3★", and index 2 unticked gives "3".
    return QString::number(index + 1) + (settle_.rows()[index].ticked ? QStringLiteral("★") : QString());
}

void frmLendFine::subRecount()
{
    // The rows' marks are made as they are shown, and a click tells the
    // grid of the rows it ticks or unticks alone.
    txtAllowFine->setText(strFormatMoney(settle_.lngAllowed()));
    // The proposal depends on the ticked rows, so it is recomputed each time the allowed amount
    // is.
    subShowProposal();
}

void frmLendFine::subShowProposal()
{
    // With no proposal, the amount box keeps whatever it showed or was typed.
    if (const std::optional<Cents> p = settle_.optProposal())
        txtTrueFineExceed->setText(strFormatMoney(*p));
}

void frmLendFine::spdFine_Click(int row)
{
    // Row 0 is the header, and rows past maxRows are not list rows.
    if (row >= 1 && row <= spdFine->maxRows())
        subSyncTicks();
}

void frmLendFine::subSyncTicks()
{
    // setRowsSelected below changes the selection, and that would re-enter this method.
    // QScopedValueRollback puts syncing_ back to false when the block ends.
    if (syncing_)
        return;
    // The grid's selection is what the worker chose; a row of a location this
    // desk may not settle goes back to unchosen, and the first of them says why.
    int refused = -1;
    {
        const QScopedValueRollback<bool> busy(syncing_, true);
        const QVector<clsFineSettle::FineRow>& rows = settle_.rows();
        // Walked with `next` as a merge of two ascending lists. For example, with chosen {2, 5}
        // over rows 1 to 5, rows 2 and 5 are chosen and rows 1, 3 and 4 are not.
        const QVector<int> chosen = spdFine->selectedRows(); // ascending
        QVector<int> unchosen, changed;
        int next = 0;
        for (int r = 1; r <= spdFine->maxRows() && r <= rows.size(); ++r) {
            while (next < chosen.size() && chosen[next] < r)
                ++next;
            const bool isChosen = next < chosen.size() && chosen[next] == r;
            // A refused row that is selected keeps its tick unset and is deselected below; only
            // the first such row is remembered.
            if (rows[r - 1].refused && isChosen) {
                unchosen << r;
                if (refused < 0)
                    refused = r;
                continue;
            }
            if (rows[r - 1].ticked != isChosen) {
                settle_.blnSetTicked(r - 1, isChosen);
                changed << r;
            }
        }
        // The marks change in runs (a selection of all is one run).
        for (qsizetype i = 0, j = 0; i < changed.size(); i = j) {
            for (j = i + 1; j < changed.size() && changed[j] == changed[j - 1] + 1; ++j) {
            }
            spdFine->listModel()->rowTitlesChanged(changed[i] - 1, changed[j - 1] - 1);
        }
        spdFine->setRowsSelected(unchosen, false);
        subRecount();
        cmdOk->setEnabled(settle_.blnPayEnabled());
        cmdCancelExceed->setEnabled(settle_.blnWaiveEnabled());
        spdFine->viewport()->update();
    }
    // Called after syncing_ is back to false, so any selection change made while the message shows
    // is synced normally.
    if (refused > 0)
        settle_.blnSetTicked(refused - 1, true); // shows the message, stays unticked
}

void frmLendFine::txtBillNo_LostFocus()
{
    // The box then holds the trimmed, upper-case text that varInput passes on.
    txtBillNo->setText(txtBillNo->text().trimmed().toUpper());
}

clsFineSettle::PayInput frmLendFine::varInput() const
{
    clsFineSettle::PayInput in;
    in.amountText = txtTrueFineExceed->text();
    in.billNo = txtBillNo->text();
    in.remark = txtRemark->text();
    // The index follows the combo's order (0, 1, 2 as added in the constructor).
    in.payMode = cboFineType->currentIndex();
    return in;
}

// Shows the amount and bill texts the settlement returned, moves the focus where the outcome asks,
// and repaints from the last load when the fines changed in the meantime.
void frmLendFine::subApply(const clsFineSettle::Outcome& outcome)
{
    txtTrueFineExceed->setText(outcome.amountText);
    txtBillNo->setText(outcome.billNo);
    if (outcome.focus == clsFineSettle::Focus::Amount)
        txtTrueFineExceed->setFocus();
    else if (outcome.focus == clsFineSettle::Focus::BillNo)
        txtBillNo->setFocus();
    if (outcome.reloaded) {
        // Changed at another desk: the window shows the fines as they stand
        // now; the bill number typed stays.
        intShowLoaded(settle_.lastLoad());
        // intShowLoaded cleared the bill box on a ready load, so the returned number is put back.
        txtBillNo->setText(outcome.billNo);
    }
    // When the settlement is no longer ready, both buttons are locked whatever subApply enabled.
    if (!settle_.blnReady())
        subLockButtons();
}

void frmLendFine::subLockButtons()
{
    cmdOk->setEnabled(false);
    cmdCancelExceed->setEnabled(false);
}

void frmLendFine::cmdOk_Click()
{
    // When the payment is done the dialog closes as accepted; any other outcome leaves it open
    // with the outcome applied.
    const clsFineSettle::Outcome outcome = settle_.pay(varInput());
    if (outcome.done) {
        done(QDialog::Accepted);
        return;
    }
    subApply(outcome);
}

void frmLendFine::cmdCancelExceed_Click()
{
    // A waive that is done keeps the window open and reloads it, so the fines that are still
    // unpaid show next.
    const clsFineSettle::Outcome outcome = settle_.waive(varInput());
    if (!outcome.done) {
        subApply(outcome);
        return;
    }
    txtBillNo->setText(outcome.billNo);
    // Disabled until intShowReady re-enables it according to blnWaiveEnabled.
    cmdCancelExceed->setEnabled(false);
    txtRemark->clear();
    intShowReady();
}

int frmLendFine::intShowReady()
{
    return intShowLoaded(settle_.loadReady(g_strCertID));
}

void frmLendFine::cmdCancel_Click()
{
    // cancel() runs first, then done() releases the settlement as well.
    settle_.cancel();
    done(QDialog::Rejected);
}

void frmLendFine::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the base class shows the dialog, typing goes to the bill number box first.
    txtBillNo->setFocus();
}

void frmLendFine::done(int result)
{
    // Closing by any other way than the buttons: nothing half-done is kept.
    settle_.release();
    QDialog::done(result);
    // Only the instance that instance_ currently holds unloads itself.
    if (instance_ == this)
        unload();
}

// Sets the reader and its unpaid total in the globals, then loads the window and shows it modally.
void subOpenLendFine(QWidget* owner, const QString& certId, double exceedFine)
{
    g_strCertID = certId;
    g_dblExceedFine = exceedFine;
    frmLendFine* form = frmLendFine::form();
    // setParent alone would reset the window flags; passing the dialog's own flags keeps it a
    // separate dialog window.
    if (owner && form->parentWidget() != owner)
        form->setParent(owner, form->windowFlags());
    const int ready = form->intShowReady();
    // Rows that could not be read (the reason is already shown)
    // leave nothing to settle: the window is not shown.
    if (ready == 0)
        ui::DialogService::current().execDialog(form);
    // Runs on every path. If done() has already unloaded, instance_ is null and this does nothing.
    frmLendFine::unload();
}

void subShowLendFine(QWidget* owner, const QString& retRedr)
{
    if (blnFineDue(retRedr))
        subOpenLendFine(owner, retRedr, g_dblExceedFine);
}
