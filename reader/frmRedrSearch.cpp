/*
 * The reader search runs as a modal dialog with one instance. It offers two kinds of search: a
 * combined search over nine criteria, or a range of barcodes, certificate numbers, expiry dates or
 * registration dates. intBuildRedrSearch turns the inputs into a query. m_pages runs that query
 * and hands back pages of readers, which are added to the result grid as the user scrolls. form()
 * creates the dialog, and showModal() runs Form_Load once and then executes it. OK records the
 * chosen reader's certificate id, barcode and flag and accepts. Closing the window from its frame
 * unloads the instance once the dialog returns.
 */
#include "reader/frmRedrSearch.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "platform/ui/NumberBox.h"
#include "reader/ReaderContext.h"
#include "reader/basLTMore.h"
#include "reader/basRedrSearch.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

// A QPointer becomes null once the dialog is deleted, so form() then builds a fresh one.
QPointer<frmRedrSearch> frmRedrSearch::instance_;

namespace {

// One result-grid column: kResultColumns[c - 1] holds the heading and width of grid column c, for
// c from 1 to 12.
struct ResultColumn {
    const char* heading;
    double width;
};

const ResultColumn kResultColumns[] = {
    {"已注销", 6}, {"条码号", 15},  {"有效证件号", 15}, {"姓名", 8},      {"身份证号", 15}, {"单位", 15},
    {"职业", 10},  {"读者类型", 8}, {"年级组", 6},      {"办证日期", 10}, {"经手人", 6},    {"证件状态", 8}};

// Caption of criteria row 1 to 9: reader field n, or card field 0 for row 2.
QString criterionCaption(int row) {
    // Indexed by criteria row, so entry 0 is never read. Row 2's -1 is never used either, because
    // row 2 takes the card caption instead. Example: row 4 shows reader caption 3.
    static const int kReaderField[] = {0, 0, -1, 4, 3, 1, 21, 7, 8, 29};
    return row == 2 ? g_strCertCaption[0] : g_strRedrCaption[kReaderField[row]];
}

// Whether a criteria list ends with "[不定]" (any).
enum class AnyEntry { None, Always, WhenFilled };

// The list rows of the criteria: the names of a cache column, one text
// separated by tabs, with "[不定]" last as `any` says.
QString listText(const DBResultSet& cache, int col, AnyEntry any) {
    // Example: names a, b, c with WhenFilled give "a\tb\tc\t[不定]". An empty cache gives "" with
    // WhenFilled, but "[不定]" with Always.
    QStringList items;
    for (int r = 0; r < cache.rowCount(); ++r)
        items << cache.text(r, col);
    if (any == AnyEntry::Always || (any == AnyEntry::WhenFilled && !items.isEmpty()))
        items << QStringLiteral("[不定]");
    return items.join(QLatin1Char('\t'));
}

} // namespace

frmRedrSearch* frmRedrSearch::form(QWidget* parent) {
    // Only the first call's parent is used; later calls return the existing dialog whatever they
    // pass.
    if (!instance_) instance_ = new frmRedrSearch(parent);
    return instance_;
}

bool frmRedrSearch::exists() {
    return !instance_.isNull();
}

void frmRedrSearch::unload() {
    // instance_ is cleared first, so form() and exists() see no dialog at once, although
    // deleteLater destroys it only when control returns to the event loop.
    frmRedrSearch* f = instance_.data();
    instance_ = nullptr;
    g_intRedrSearchOn = 0;
    if (f) {
        // Anyone reading the dialog after unload sees no choice made.
        f->m_blnIfSelect = false;
        f->hide();
        f->deleteLater();
    }
}

frmRedrSearch::frmRedrSearch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRedrSearch"));
    setWindowTitle(QStringLiteral("读者通用查询"));
    setModal(true);
    resize(1040, 700);

    auto* fraSel = new QGroupBox(QStringLiteral("查询选项"), this);
    fraSel->setObjectName(QStringLiteral("fraSel"));
    auto* selLayout = new QVBoxLayout(fraSel);
    const char* const options[] = {"组配查询", "条码号区间", "证件号区间", "失效时间区间", "注册时间区间"};
    for (int i = 0; i < 5; ++i) {
        optSel[i] = new QRadioButton(QString::fromUtf8(options[i]), fraSel);
        optSel[i]->setObjectName(QStringLiteral("optSel_%1").arg(i));
        selLayout->addWidget(optSel[i]);
        // Only clicked is used, and setChecked does not emit it, so code that checks an option
        // must also call optSel_Click itself.
        connect(optSel[i], &QRadioButton::clicked, this, [this, i] { optSel_Click(i); });
    }

    fraSearch = new QGroupBox(QStringLiteral("检索"), this);
    fraSearch->setObjectName(QStringLiteral("fraSearch"));
    optAllMatch = new QRadioButton(QStringLiteral("完全匹配"), fraSearch);
    optAllMatch->setObjectName(QStringLiteral("optAllMatch"));
    optFrontMatch = new QRadioButton(QStringLiteral("前方匹配"), fraSearch);
    optFrontMatch->setObjectName(QStringLiteral("optFrontMatch"));
    auto* matchLayout = new QHBoxLayout(fraSearch);
    matchLayout->addWidget(optAllMatch);
    matchLayout->addWidget(optFrontMatch);
    // m_intQueryOption is 1 for an exact match and 0 for a front match; cmdQuery_Click passes it
    // on as matchMode.
    connect(optAllMatch, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_intQueryOption = 1;
    });
    connect(optFrontMatch, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_intQueryOption = 0;
    });

    // One value column: rows 1 to 9 each hold one criterion, and column 0 carries the captions.
    spdRedrQuery = new ui::SpreadGrid(QStringLiteral("spdRedrQuery"), this);
    spdRedrQuery->setMaxCols(1);
    spdRedrQuery->setMaxRows(9);
    spdRedrQuery->horizontalHeader()->setStretchLastSection(true);
    spdRedrQuery->setMinimumWidth(300);
    spdRedrQuery->setMinimumHeight(320);
    // The filter turns Enter on the grid itself into a search (see eventFilter).
    spdRedrQuery->installEventFilter(this);

    lblFrom = new QLabel(QStringLiteral("起 始："), this);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    lblTo = new QLabel(QStringLiteral("截 至："), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    auto box = [this](const char* name, bool date) {
        auto* b = new ui::NumberBox(QString::fromLatin1(name), this);
        b->setKind(ui::NumberBox::Kind::Text);
        // Only the two date boxes get the four-two-two digit mask; the range boxes take free text.
        if (date) b->setMask(QStringLiteral("####-##-##"));
        return b;
    };
    txtFrom = box("txtFrom", false);
    txtTo = box("txtTo", false);
    txtFromDate = box("txtFromDate", true);
    txtToDate = box("txtToDate", true);

    cmdQuery = new QPushButton(QStringLiteral("查询 (&Q)"), this);
    cmdQuery->setObjectName(QStringLiteral("cmdQuery"));
    spdQueryResult = new ui::SpreadGrid(QStringLiteral("spdQueryResult"), this);
    spdQueryResult->setOperationMode(4);
    auto* label1 = new QLabel(QStringLiteral("共命中读者"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    lblQueryResult = new QLabel(QStringLiteral("0"), this);
    lblQueryResult->setObjectName(QStringLiteral("lblQueryResult"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // None of these buttons can become the default, so Enter is left to the criteria grid's
        // own handling.
        b->setAutoDefault(false);
        return b;
    };
    cmdSelectAll = button("cmdSelectAll", "全选(&A)");
    cmdResultCancel = button("cmdResultCancel", "全不选(&N)");
    cmdOK = button("cmdOK", "确定(&O)");
    cmdExit = button("cmdExit", "取消(&C)");
    cmdQuery->setAutoDefault(false);

    auto* range = new QGridLayout;
    range->addWidget(lblFrom, 0, 0);
    range->addWidget(txtFrom, 0, 1);
    // The text box and the date box share one cell; optSel_Click shows only one of each pair.
    range->addWidget(txtFromDate, 0, 1);
    range->addWidget(lblTo, 1, 0);
    range->addWidget(txtTo, 1, 1);
    range->addWidget(txtToDate, 1, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(fraSel);
    left->addWidget(fraSearch);
    left->addWidget(spdRedrQuery, 1);
    left->addLayout(range);
    left->addWidget(cmdQuery);
    auto* count = new QHBoxLayout;
    count->addWidget(label1);
    count->addWidget(lblQueryResult);
    count->addStretch();
    for (QPushButton* b : {cmdSelectAll, cmdResultCancel, cmdOK, cmdExit})
        count->addWidget(b);
    auto* right = new QVBoxLayout;
    right->addWidget(spdQueryResult, 1);
    right->addLayout(count);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);

    connect(cmdQuery, &QPushButton::clicked, this, &frmRedrSearch::cmdQuery_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmRedrSearch::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmRedrSearch::cmdExit_Click);
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmRedrSearch::cmdSelectAll_Click);
    connect(cmdResultCancel, &QPushButton::clicked, this, &frmRedrSearch::cmdResultCancel_Click);
    connect(spdQueryResult, &ui::SpreadGrid::cellClick, this, [this](int, int row) {
        // Row 0 is the heading row, so clicks on it are ignored.
        if (row >= 1) spdQueryResult_Click(row);
    });
    // Scrolled to the end of the listed readers, or their last row reached:
    // the next page of them.
    connect(spdQueryResult->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Requiring value > 0 keeps a list that is still at its top from fetching more.
        if (value > 0 && value == spdQueryResult->verticalScrollBar()->maximum()) subReadResultPage();
    });
    connect(spdQueryResult, &ui::SpreadGrid::leaveCell, this, [this](int, int row, int, int newRow) {
        // Moving onto the last loaded row with the keyboard also fetches the next page, even when
        // the scroll bar has not reached its end.
        if (newRow > 0 && newRow != row && newRow == spdQueryResult->maxRows()) subReadResultPage();
    });
    connect(spdRedrQuery, &ui::SpreadGrid::cellChange, this, [this] { spdRedrQuery_Change(); });
    connect(spdRedrQuery, &ui::SpreadGrid::keyUp, this, [this] { subCheckQueryEnabled(false); });
    // Enter that ends the editing of a criterion runs the search too.
    connect(spdRedrQuery->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // SubmitModelCache is the hint for an edit ended by Enter. The call is queued so
                // the search runs after the editor has written its text into the cell.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    QMetaObject::invokeMethod(this, &frmRedrSearch::cmdQuery_Click, Qt::QueuedConnection);
            });
    // The criteria grid, its cell editors included, loses the focus.
    m_gridFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) {
            // Cell editors are children of the grid, so focus moving between an editor and the
            // grid does not count as leaving.
            return w && (w == spdRedrQuery || spdRedrQuery->isAncestorOf(w));
        };
        if (inside(old) && !inside(now)) spdRedrQuery_LostFocus();
    });
}

// The dialog's own end hides it and moves the focus: by then this object is
// only a dialog, so the criteria grid's watchers must be gone.
frmRedrSearch::~frmRedrSearch() {
    disconnect(m_gridFocusWatch);
    disconnect(spdRedrQuery->itemDelegate(), nullptr, this, nullptr);
}

void frmRedrSearch::showModal() {
    // Form_Load runs once per instance, so later shows keep the criteria and results of the last
    // search.
    if (!m_loaded) Form_Load();
    if (!instance_ || instance_.data() != this) return; // unloaded while loading (a failed fill)
    // The flag is reset on each show, so only a close during this run unloads the dialog.
    m_unloadAfterShow = false;
    ui::DialogService::current().execDialog(this);
    // Only closeEvent sets the flag. OK and Cancel just accept or reject, which leaves the dialog
    // loaded for the next show.
    if (m_unloadAfterShow) unload();
}

void frmRedrSearch::Form_Load() {
    m_loaded = true;
    g_intRedrSearchOn = 1;
    // No transaction: the dialog only reads.
    spdRedrQuery->setRedraw(false);
    spdRedrQuery->setText(1, 0, QStringLiteral("检 索 条 件"));
    for (int row = 1; row <= 9; ++row)
        spdRedrQuery->setText(0, row, criterionCaption(row));
    spdRedrQuery->setRedraw(true);
    // setChecked does not emit clicked, so the combined-search layout is applied directly.
    optSel[0]->setChecked(true);
    optSel_Click(0);
    optFrontMatch->setChecked(true);
    m_intQueryOption = 0;

    // The reader types always end with "[不定]"; the departments only when
    // there are any.
    spdRedrQuery->setComboCell(1, 5, listText(g_varRedrType, redrtype::Name, AnyEntry::Always), false, -1);
    spdRedrQuery->setComboCell(1, 6, listText(g_varItemList11, 0, AnyEntry::None), true, -1);
    spdRedrQuery->setComboCell(1, 7, listText(g_varItemList15, 0, AnyEntry::None), true, -1);
    spdRedrQuery->setComboCell(1, 9, listText(g_varDepartment, 1, AnyEntry::WhenFilled), false, -1);
    // Rows 6 and 7 start blank rather than showing an entry from their lists.
    for (int row : {6, 7})
        spdRedrQuery->setText(1, row, QString());

    // Maps idxCbo 0..3 to criteria rows 2, 1, 4 and 3. An empty txtCbo, or an idxCbo outside 0..3,
    // leaves every criterion blank.
    static const int kPresetRow[] = {2, 1, 4, 3};
    if (!txtCbo.isEmpty() && idxCbo >= 0 && idxCbo <= 3) spdRedrQuery->setText(1, kPresetRow[idxCbo], txtCbo);
    subCheckQueryEnabled(true);
    subInitSpd();
    m_blnIfSelect = false;
    subEnableResultButtons(false);
    // A preset criterion enables the query button, so the search runs at once and g_intAutoQuery
    // is reset to 0.
    if (cmdQuery->isEnabled()) {
        cmdQuery_Click();
        g_intAutoQuery = 0;
    }
    g_intRedrSearchOn = 1;
}

void frmRedrSearch::subInitSpd() {
    lblQueryResult->setText(QStringLiteral("0"));
    spdQueryResult->setRedraw(false);
    // Zero rows clears any earlier results. Column 1 then becomes a check box for every row (-1).
    spdQueryResult->setMaxRows(0);
    spdQueryResult->setMaxCols(12);
    spdQueryResult->setCellType(1, -1, ui::CellType::CheckBox);
    for (int c = 1; c <= 12; ++c) {
        spdQueryResult->setText(c, 0, QString::fromUtf8(kResultColumns[c - 1].heading));
        spdQueryResult->setColWidth(c, kResultColumns[c - 1].width);
    }
    spdQueryResult->setRedraw(true);
}

void frmRedrSearch::subEnableResultButtons(bool enabled) {
    cmdOK->setEnabled(enabled);
    cmdResultCancel->setEnabled(enabled);
    cmdSelectAll->setEnabled(enabled);
}

void frmRedrSearch::subCheckQueryEnabled(bool trim) {
    bool any = false;
    for (int row = 1; row <= 9 && !any; ++row) {
        const QString text = spdRedrQuery->getText(1, row);
        // Only edit cells are trimmed; list cells are left as they are. The loop ends at the first
        // criterion with text, so rows after it are not trimmed here.
        if (trim && spdRedrQuery->cellType(1, row) == ui::CellType::Edit && text != text.trimmed())
            spdRedrQuery->setText(1, row, text.trimmed());
        any = !text.trimmed().isEmpty();
    }
    cmdQuery->setEnabled(any);
}

void frmRedrSearch::optSel_Click(int index) {
    // Option 0 is the combined search, options 1 and 2 use the text range boxes, and options 3 and
    // 4 use the date boxes.
    const bool combined = index == 0;
    const bool dates = index >= 3;
    fraSearch->setEnabled(combined);
    spdRedrQuery->setEnabled(combined);
    lblFrom->setEnabled(!combined);
    lblTo->setEnabled(!combined);
    txtFrom->setEnabled(!combined && !dates);
    txtTo->setEnabled(!combined && !dates);
    txtFromDate->setEnabled(!combined && dates);
    txtToDate->setEnabled(!combined && dates);
    txtFrom->setVisible(!dates);
    txtTo->setVisible(!dates);
    txtFromDate->setVisible(dates);
    txtToDate->setVisible(dates);
    // Range searches always allow a query. For the combined search the button keeps whatever state
    // the last criteria check gave it.
    if (!combined) cmdQuery->setEnabled(true);
}

void frmRedrSearch::cmdQuery_Click() {
    ui::BusyCursor busy;
    RedrSearchInput in;
    for (int i = 0; i < 5; ++i)
        if (optSel[i]->isChecked()) in.option = i;
    in.matchMode = m_intQueryOption;
    for (int row = 1; row <= 9; ++row)
        in.cells[row] = spdRedrQuery->getText(1, row);
    // The type and department rows are also passed as list indexes, next to their texts.
    in.typeIndex = spdRedrQuery->comboIndex(1, 5);
    in.depIndex = spdRedrQuery->comboIndex(1, 9);
    in.from = txtFrom->text();
    in.to = txtTo->text();
    in.fromDate = txtFromDate->text();
    in.toDate = txtToDate->text();
    RedrSearchQuery query;
    QString message, fromDate, toDate;
    // A negative result means the inputs were rejected; the message says why, and no search is
    // run.
    if (intBuildRedrSearch(in, &query, &message, &fromDate, &toDate) < 0) {
        intShowMsg(message);
        return;
    }
    if (in.option >= 3) {
        // For date ranges the builder returns the dates it used, and they are written back into
        // the boxes.
        txtFromDate->setText(fromDate);
        txtToDate->setText(toDate);
    }
    // The first page at once, with the number of readers found; the rest as
    // the worker scrolls down to them.
    g_strSQL = query.sql;
    // A nonzero start is a database failure; the earlier results stay in the grid.
    if (m_pages.start(query) != 0) {
        intShowDBError();
        return;
    }
    // m_varRedrInfo holds only the current page's rows; the grid keeps what earlier pages added.
    m_varRedrInfo = m_pages.page();
    subEnableResultButtons(true);
    intFillQueryResult();
}

void frmRedrSearch::intFillQueryResult() {
    // One result row is made for each index in this list. An empty list means nothing was found.
    const QVector<int> first = arrFirstCardRows(m_varRedrInfo);
    if (first.isEmpty()) {
        spdQueryResult->setMaxRows(0);
        spdQueryResult->setEnabled(false);
        lblQueryResult->setText(QStringLiteral("0"));
        subEnableResultButtons(false);
        return;
    }
    spdQueryResult->setRedraw(false);
    spdQueryResult->setMaxRows(0);
    spdQueryResult->setEnabled(true);
    subAddResultRows();
    spdQueryResult->setRedraw(true);
    // The count is m_pages.total(), meaning every reader found, not only the ones loaded so far.
    lblQueryResult->setText(QString::number(m_pages.total()));
    // Select-all stays enabled; OK and deselect wait for a row to be selected.
    cmdOK->setEnabled(false);
    cmdResultCancel->setEnabled(false);
}

void frmRedrSearch::subAddResultRows() {
    const QVector<int> first = arrFirstCardRows(m_varRedrInfo);
    // New rows are appended after the loaded ones. Example: with 50 rows shown and a page giving
    // 20 indexes, the new rows are 51 to 70.
    const int at = spdQueryResult->maxRows();
    spdQueryResult->setMaxRows(at + int(first.size()));
    for (int i = 0; i < first.size(); ++i) {
        const int r = first[i];
        const int row = at + i + 1;
        // The first column is checked ("1") when field 0 is "0", and unchecked otherwise.
        spdQueryResult->setText(1, row,
                                m_varRedrInfo.text(r, 0) == QLatin1String("0") ? QStringLiteral("1")
                                                                               : QStringLiteral("0"));
        for (int c = 2; c <= 11; ++c)
            spdQueryResult->setText(c, row, m_varRedrInfo.text(r, c - 1));
        // Columns 2 to 11 copy fields 1 to 10. Field 11 becomes state text here, which cmdOK_Click
        // turns back into a flag with strCertFlagOfText.
        spdQueryResult->setText(12, row, strCertStateText(m_varRedrInfo.text(r, 11)));
    }
}

void frmRedrSearch::subReadResultPage() {
    // The guard stops re-entry: adding rows can move the scroll bar, which would ask for the same
    // page again.
    if (m_readingPage || m_pages.complete()) return;
    m_readingPage = true;
    const int added = m_pages.next();
    // A negative count is a database error, and zero means no rows were added.
    if (added < 0) {
        intShowDBError();
    } else if (added > 0) {
        m_varRedrInfo = m_pages.page();
        spdQueryResult->setRedraw(false);
        subAddResultRows();
        spdQueryResult->setRedraw(true);
    }
    m_readingPage = false;
}

void frmRedrSearch::spdQueryResult_Click(int row) {
    // The clicked row keeps the state the click gave it; every other row is
    // deselected.
    const bool selected = spdQueryResult->isRowSelected(row);
    spdQueryResult->clearSelection();
    spdQueryResult->setRowSelected(row, selected);
    const bool any = spdQueryResult->selectedRowCount() > 0;
    cmdOK->setEnabled(any);
    cmdResultCancel->setEnabled(any);
}

void frmRedrSearch::cmdSelectAll_Click() {
    // Only the loaded rows can be selected; readers not yet fetched stay out of the selection.
    spdQueryResult->setRowsSelected(1, spdQueryResult->maxRows(), true);
    const bool any = spdQueryResult->selectedRowCount() > 0;
    cmdOK->setEnabled(any);
    cmdResultCancel->setEnabled(any);
}

void frmRedrSearch::cmdResultCancel_Click() {
    spdQueryResult->clearSelection();
    // With any rows present, the active cell goes back to the first row.
    if (spdQueryResult->maxRows() > 0) spdQueryResult->setActiveCell(0, 1);
    cmdOK->setEnabled(false);
    cmdResultCancel->setEnabled(false);
}

void frmRedrSearch::cmdOK_Click() {
    // Only a selected row is a choice: without one, OK does nothing.
    const QVector<int> chosen = spdQueryResult->selectedRows();
    if (!chosen.isEmpty()) {
        // With several rows selected, as after select-all, the topmost one is the reader chosen.
        // Column 3 gives the certificate id, column 2 the barcode and column 12 the state.
        const int r = chosen.first();
        m_strCertFlag = strCertFlagOfText(spdQueryResult->getText(12, r));
        m_strRedrID = spdQueryResult->getText(3, r);
        m_strRedrBarcode = spdQueryResult->getText(2, r);
        m_blnIfSelect = true;
        accept();
        return;
    }
    cmdOK->setEnabled(false);
}

void frmRedrSearch::cmdExit_Click() {
    m_blnIfSelect = false;
    // The dialog stays loaded; only a close from the window frame unloads it.
    reject();
}

void frmRedrSearch::spdRedrQuery_Change() {
    subCheckQueryEnabled(true);
}

void frmRedrSearch::spdRedrQuery_LostFocus() {
    // Rows 5, 8 and 9 are left alone. The other rows are trimmed and upper-cased, and each is
    // written back only when it changed.
    for (int row : {1, 2, 3, 4, 6, 7}) {
        const QString text = spdRedrQuery->getText(1, row);
        const QString fixed = text.trimmed().toUpper();
        if (fixed != text) spdRedrQuery->setText(1, row, fixed);
    }
}

bool frmRedrSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == spdRedrQuery) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // While a cell is being edited its Enter first ends the editing,
            // which then runs the search (see closeEditor).
            const auto* editor =
                spdRedrQuery->viewport()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
            const bool editing = editor && editor->isVisibleTo(spdRedrQuery);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !editing) {
                cmdQuery_Click();
                // Returning true consumes the Enter, so the grid does not also act on it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmRedrSearch::closeEvent(QCloseEvent* event) {
    // A close counts as a cancel and marks the dialog to be unloaded once showModal's exec
    // returns.
    m_blnIfSelect = false;
    m_unloadAfterShow = true;
    QDialog::closeEvent(event);
}
