/*
 * A dialog for choosing which columns a report outputs, under what titles, in what order and with
 * what sort. The table grdSetup mirrors editor_.rows: showRows rebuilds every table row from the
 * editor, and pullRows copies typed titles, output checks and sort choices back into it. Every
 * operation that changes the editor therefore pulls first, or the redraw would lose what the
 * worker typed. A row is chosen through its row header; up, down and delete act on that chosen
 * row, and any edit in the table drops the choice. subReadGrid, subApplyGrid and subDrawGrid move
 * the rows between this dialog and a ReportGrid.
 */
#include "report/frmFlexPrtCustom.h"

#include "platform/ui/FocusMark.h"
#include "platform/ui/Units.h"
#include "report/frmFlexPrtNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace report;

namespace {
// A row's sort text is the index into this list. showRows reads it with toInt and pullRows writes
// the chosen index back.
const QStringList kSorts = {QStringLiteral("不排序"), QStringLiteral("升序"), QStringLiteral("降序")};
}

// With simplePrint the MARC button is hidden; an addOrder of 1 starts with the row-number box
// checked.
frmFlexPrtCustom::frmFlexPrtCustom(int addOrder, bool simplePrint, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFlexPrtCustom"));
    setWindowTitle(QStringLiteral("订单输出设置"));
    auto* frame = new QGroupBox(QStringLiteral("输出内容"), this);
    frame->setObjectName(QStringLiteral("frame1"));
    grdSetup = new QTableWidget(0, 4, frame);
    grdSetup->setObjectName(QStringLiteral("grdSetup"));
    grdSetup->setHorizontalHeaderLabels({QStringLiteral("列内容"), QStringLiteral("列名"),
                                         QStringLiteral("是否输出"), QStringLiteral("是否排序")});
    grdSetup->setSelectionMode(QAbstractItemView::NoSelection);
    ui::markCurrentCell(grdSetup);
    grdSetup->verticalHeader()->setMinimumWidth(ui::units::twipsToPixels(225));
    const int widths[] = {1560, 1545, 825, 900};
    for (int c = 0; c < 4; ++c)
        grdSetup->setColumnWidth(c, ui::units::twipsToPixels(widths[c]));
    // The header's section is 0-based while the editor's rows are 1-based. Any press except the
    // right button counts as a left press.
    connect(grdSetup->verticalHeader(), &QHeaderView::sectionPressed, this,
            [this](int r) { grdSetup_RowHeader(r + 1, QApplication::mouseButtons() != Qt::RightButton); });
    connect(grdSetup, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        // Only the definition column opens the MARC editor, and editDefinition further limits it
        // to rows marked newField.
        if (c == 0) editDefinition(r + 1);
    });
    connect(grdSetup, &QTableWidget::cellChanged, this, &frmFlexPrtCustom::dropChoice);
    cmdNewMarc = new QPushButton(QStringLiteral("自定义Marc子字段"), frame);
    cmdNewMarc->setObjectName(QStringLiteral("cmdNewMarc"));
    cmdNewMarc->setVisible(!simplePrint);
    cmdDel = new QPushButton(QStringLiteral("×"), frame);
    cmdDel->setObjectName(QStringLiteral("cmdDel"));
    cmdUp = new QPushButton(QStringLiteral("↑"), frame);
    cmdUp->setObjectName(QStringLiteral("cmdUp"));
    cmdDown = new QPushButton(QStringLiteral("↓"), frame);
    cmdDown->setObjectName(QStringLiteral("cmdDown"));
    connect(cmdNewMarc, &QPushButton::clicked, this, &frmFlexPrtCustom::cmdNewMarc_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmFlexPrtCustom::cmdDel_Click);
    connect(cmdUp, &QPushButton::clicked, this, &frmFlexPrtCustom::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &frmFlexPrtCustom::cmdDown_Click);
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(grdSetup);
    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdNewMarc);
    bar->addStretch();
    bar->addWidget(cmdDel);
    bar->addWidget(cmdUp);
    bar->addWidget(cmdDown);
    fl->addLayout(bar);

    chkOrder = new QCheckBox(QStringLiteral("是否打印行序号"), this);
    chkOrder->setObjectName(QStringLiteral("chkOrder"));
    chkOrder->setChecked(addOrder == 1);
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(frame);
    auto* low = new QHBoxLayout;
    low->addWidget(chkOrder);
    low->addStretch();
    low->addWidget(cmdOK);
    low->addWidget(cmdCancel);
    lay->addLayout(low);
    resize(560, 420);
    // The table is still empty here, so the three buttons are enabled or disabled from the
    // editor's empty state.
    showChoice();
}

int frmFlexPrtCustom::addOrder() const {
    return chkOrder->isChecked() ? 1 : 0;
}

void frmFlexPrtCustom::subReadGrid(const ReportGrid& grd, const RebuildInput& in) {
    // Reading starts a fresh row list, so any earlier choice would point at the wrong row and is
    // cleared.
    editor_.rows = readGrid(grd, *in.data, in.cols);
    editor_.clearChoice();
    showRows();
}

void frmFlexPrtCustom::subApplyGrid(ReportGrid& grd, const RebuildInput& in) {
    // Typed edits must reach editor_.rows before applyGrid reads them; the checkbox supplies the
    // row-number setting.
    pullRows();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    applyGrid(grd, editor_.rows, in, addOrder());
    QApplication::restoreOverrideCursor();
}

void frmFlexPrtCustom::subDrawGrid(ReportGrid& grd, const QList<SetupRow>& rows, int order,
                                   const RebuildInput& in) {
    editor_.rows = rows;
    editor_.clearChoice();
    showRows();
    chkOrder->setChecked(order == 1);
    // Any order other than 1 is passed as 0, and the checkbox is set the same way.
    drawGrid(grd, rows, in, order == 1 ? 1 : 0);
}

void frmFlexPrtCustom::showRows() {
    // Setting items fires cellChanged, which would reach dropChoice and clear the choice this
    // redraw is showing.
    const QSignalBlocker block(grdSetup);
    grdSetup->setRowCount(int(editor_.rows.size()));
    for (int r = 0; r < editor_.rows.size(); ++r) {
        const SetupRow& s = editor_.rows[r];
        auto* def = new QTableWidgetItem(s.definition);
        def->setFlags(def->flags() & ~Qt::ItemIsEditable);
        // chosen() is 1-based, and 0 means no row is chosen, so no row is painted.
        if (r + 1 == editor_.chosen()) def->setBackground(QColor(0, 0, 255));
        grdSetup->setItem(r, 0, def);
        grdSetup->setItem(r, 1, new QTableWidgetItem(s.title));
        auto* out = new QTableWidgetItem;
        out->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        out->setCheckState(s.output ? Qt::Checked : Qt::Unchecked);
        grdSetup->setItem(r, 2, out);
        auto* sort = new QComboBox(grdSetup);
        sort->addItems(kSorts);
        const int k = s.sort.toInt();
        // A sort text outside 0..2, or one that is not a number, shows as 不排序. For example "5"
        // gives index 0.
        sort->setCurrentIndex(k >= 0 && k <= 2 ? k : 0);
        // The combos are rebuilt on every redraw, so each new one is connected again; changing a
        // sort ends the choice as any edit does.
        connect(sort, &QComboBox::currentIndexChanged, this, &frmFlexPrtCustom::dropChoice);
        grdSetup->setCellWidget(r, 3, sort);
        ui::adoptCellCombo(grdSetup, sort);
    }
}

void frmFlexPrtCustom::pullRows() {
    // Both sizes bound the loop, so rows the table does not yet show keep their stored values.
    for (int r = 0; r < editor_.rows.size() && r < grdSetup->rowCount(); ++r) {
        SetupRow& s = editor_.rows[r];
        s.title = grdSetup->item(r, 1)->text();
        s.output = grdSetup->item(r, 2)->checkState() == Qt::Checked;
        if (auto* sort = qobject_cast<QComboBox*>(grdSetup->cellWidget(r, 3)))
            s.sort = QString::number(sort->currentIndex());
    }
}

void frmFlexPrtCustom::showChoice() {
    cmdUp->setEnabled(editor_.canMove());
    cmdDown->setEnabled(editor_.canMove());
    cmdDel->setEnabled(editor_.canDelete());
}

void frmFlexPrtCustom::dropChoice() {
    // An edit ends the choice; the table keeps what was typed.
    const int was = editor_.chosen();
    editor_.clearChoice();
    // Resetting the background fires cellChanged, which would re-enter this method without the
    // blocker.
    const QSignalBlocker block(grdSetup);
    if (QTableWidgetItem* it = was > 0 ? grdSetup->item(was - 1, 0) : nullptr) it->setBackground(QBrush());
    showChoice();
}

void frmFlexPrtCustom::grdSetup_RowHeader(int row, bool leftButton) {
    pullRows();
    // The choice is redrawn through showRows, which paints the chosen row's definition cell.
    editor_.choose(row, leftButton);
    showRows();
    showChoice();
}

void frmFlexPrtCustom::cmdUp_Click() {
    pullRows();
    if (editor_.moveUp()) showRows();
    // The table scrolls to the chosen row, whether or not the move happened.
    grdSetup->scrollToItem(grdSetup->item(editor_.chosen() - 1, 0));
}

void frmFlexPrtCustom::cmdDown_Click() {
    pullRows();
    if (editor_.moveDown()) showRows();
    // The scroll is guarded here because with no choice chosen()-1 would be -1.
    if (editor_.chosen() > 0) grdSetup->scrollToItem(grdSetup->item(editor_.chosen() - 1, 0));
}

void frmFlexPrtCustom::cmdDel_Click() {
    pullRows();
    if (editor_.deleteChosen()) showRows();
    showChoice();
}

// The row is 1-based. The editor starts from the row's current CN and US subfields and opens at
// the definition cell. When it is not accepted, false is returned and the row is left unchanged.
bool frmFlexPrtCustom::runEditor(int row) {
    frmFlexPrtNode node(this);
    const MarcSubfields subfields = subfieldsFromSetup(editor_.rows[row - 1].definition);
    node.txtCN->setText(subfields.cn);
    node.txtUS->setText(subfields.us);
    const QRect cell = grdSetup->visualItemRect(grdSetup->item(row - 1, 0));
    if (!node.ShowNote(grdSetup->viewport()->mapToGlobal(cell.topLeft()))) return false;
    editor_.setMarcDefinition(row, node.cn(), node.us());
    return true;
}

void frmFlexPrtCustom::cmdNewMarc_Click() {
    pullRows();
    const int row = editor_.addMarcRow();
    // The new row is drawn before the editor runs, because runEditor places itself at that row's
    // table item.
    showRows();
    grdSetup->scrollToItem(grdSetup->item(row - 1, 0));
    if (!runEditor(row)) {
        // A cancelled editor removes the row it was opened for, so no MARC row without a
        // definition stays behind.
        editor_.rows.removeAt(row - 1);
        editor_.clearChoice();
    }
    showRows();
    showChoice();
}

void frmFlexPrtCustom::editDefinition(int row) {
    // Out-of-range rows and rows not marked newField are ignored, so only added MARC rows are
    // editable.
    if (row < 1 || row > editor_.rows.size() || !editor_.rows[row - 1].newField) return;
    pullRows();
    if (runEditor(row)) showRows();
}
