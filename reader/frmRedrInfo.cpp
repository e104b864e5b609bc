/*
 * A reader lookup window that keeps one instance in instance_ and deletes itself on close. The
 * toolbar box finds a reader by one of four keys through the subSeekRedrBy* functions, which get
 * this window. The reader id ends up in g_strRedrID, and subLoadRedrList fills the summary grid
 * vsRedrInfo and the card panel vsRedr. The tab strip chooses a page key: tbsRedrInfo_Click
 * rebuilds vsInfo's columns, loads the page into m_page and paints it with subPaintPage. The
 * history page adds a date range, a refresh and Insert for backup rows. Steps that can close the
 * window are followed by an instance_ check.
 */
#include "reader/frmRedrInfo.h"

#include "common/basAuth.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basText.h"
#include "platform/oradb/SqlText.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/ContextKey.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/ScanGate.h"
#include "platform/ui/Units.h"
#include "reader/ReaderContext.h"
#include "reader/frmRedrDetail.h"
#include "reader/frmRedrSearch.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

QPointer<frmRedrInfo> frmRedrInfo::instance_;

namespace {

// Column c of the summary row shows summary[c - 1]; pInitialize hides columns 8 and 11.
const char* const kSummaryHeads[] = {"",     "条码号",   "证件号", "姓名",   "身份证号", "读者类型",
                                     "单位", "借阅等级", "职业",   "年级组", "系别",     ""};

struct DetailCell {
    int row;
    int col;
    const char* label;
    int value; // index in the summary
};
// The label goes at (row, col) and summary[value] at (row, col + 1). For example, {3, 4, ..., 4}
// puts summary[4] at row 3, column 5, the same value as summary column 5 of vsRedrInfo.
const DetailCell kDetailCells[] = {
    {1, 1, "条 码 号：", 0}, {1, 4, "姓    名：", 2}, {1, 7, "借阅等级：", 6},
    {3, 1, "证 件 号：", 1}, {3, 4, "读者类型：", 4}, {3, 7, "系    别：", 9},
    {5, 1, "身份证号：", 3}, {5, 4, "单    位：", 5}, {5, 7, "年 级 组：", 8},
};

const char* const kHistTip = "按 Insert 键可显示借阅历史备份表中的借阅历史记录";

// The widest a column grows to its texts, in pixels: a longer text (a title)
// is cut there and shows whole in its cell's tip.
constexpr int kWidestColumn = 420;
// The rows measured, from the top one in view: more than a screen shows.
constexpr int kMeasuredRows = 60;

// Columns from `first` on as wide as their captions and the texts of the
// rows in view, at most kWidestColumn; the rows below are not measured (nor
// a grid's title row, hidden below the header that shows it).
void fitColumns(QTableView* grid, int first) {
    // rowAt(0) is -1 when no row is at the top, hence the clamp. For example, 500 rows with row
    // 100 at the top measures rows 100 to 159.
    const int top = qMax(0, grid->rowAt(0));
    const int end = qMin(grid->model()->rowCount(), top + kMeasuredRows);
    const QHeaderView* header = grid->horizontalHeader();
    const int line = grid->showGrid() ? 1 : 0; // the grid line takes a pixel of the column
    for (int c = first; c < grid->model()->columnCount(); ++c) {
        int width = 0;
        for (int r = top; r < end; ++r)
            if (!grid->isRowHidden(r)) width = qMax(width, grid->sizeHintForIndex(grid->model()->index(r, c)).width());
        // A visible header keeps the column at least as wide as its caption.
        width = qMax(width + line, header->isHidden() ? 0 : header->sectionSizeHint(c));
        // For example, a 600-pixel title is capped at 420 and cut; WholeCellText shows it whole in
        // a tip.
        grid->setColumnWidth(c, qMin(width, kWidestColumn));
    }
}

// The cell's text when its column cuts it, else nothing.
QString cutText(const QTableView* grid, const QModelIndex& index) {
    if (!index.isValid()) return QString();
    const QString text = index.data().toString();
    // A cell counts as cut when its preferred width is wider than the rect it is drawn in.
    return grid->sizeHintForIndex(index).width() > grid->visualRect(index).width() ? text : QString();
}

// A cut cell shows its text whole in a tip: under the pointer, and at the
// cell itself when the keyboard brings the focus there.
class WholeCellText : public QObject {
public:
    // Parented to the grid, so it is deleted with it.
    explicit WholeCellText(QTableView* grid) : QObject(grid), grid_(grid), viewport_(grid->viewport()) {
        viewport_->installEventFilter(this);
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    // Only when the grid has the focus, that is, when the keyboard moved the
                    // current cell; the pointer is handled through ToolTip events.
                    if (grid_->hasFocus()) showAt(current);
                });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Asked of the viewport's events alone, its last ones too: those come
        // while the grid is being taken down, when the grid must not be asked.
        if (event->type() != QEvent::ToolTip || watched != viewport_) return false;
        const QModelIndex index = grid_->indexAt(static_cast<QHelpEvent*>(event)->pos());
        const QString text = cutText(grid_, index);
        if (text.isEmpty()) {
            QToolTip::hideText();
            // When nothing is cut, any tip showing is hidden and the event is marked ignored.
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, grid_->viewport(),
                               grid_->visualRect(index));
        }
        return true;
    }

private:
    void showAt(const QModelIndex& index) {
        const QString text = cutText(grid_, index);
        if (text.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        const QRect cell = grid_->visualRect(index);
        // The cell rect passed here keeps the tip up while the pointer stays inside the cell.
        QToolTip::showText(grid_->viewport()->mapToGlobal(cell.bottomLeft()), text, grid_->viewport(), cell);
    }

    QTableView* grid_;
    QWidget* viewport_;
};

} // namespace

frmRedrInfo* frmRedrInfo::form(QWidget* owner) {
    if (!instance_) instance_ = new frmRedrInfo(owner);
    return instance_;
}

bool frmRedrInfo::loaded() {
    return !instance_.isNull();
}

void frmRedrInfo::unload() {
    // close() runs closeEvent, which clears instance_; WA_DeleteOnClose then deletes the window.
    if (frmRedrInfo* f = instance_.data()) f->close();
}

// Qt::Window makes it a top-level window even when it has an owner.
frmRedrInfo::frmRedrInfo(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frmRedrInfo"));
    setWindowTitle(QStringLiteral("读者信息查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 680);
    ui::closeOnEscape(this);

    cboQuery = new QComboBox(this);
    cboQuery->setObjectName(QStringLiteral("cboQuery"));
    txtQuery = new ui::NumberBox(QStringLiteral("txtQuery"), this);
    txtQuery->setKind(ui::NumberBox::Kind::Text);
    // A card is scanned here: codes scanned while a box was up come back to it.
    ui::setTakesScans(txtQuery);
    tbStandard = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbStandard"), this);
    tbStandard->setRedraw(false);
    ui::CommandMenu* bar = tbStandard->addMenu(QStringLiteral("Standard"), QString());
    ui::CommandItem* field =
        tbStandard->addItem(QStringLiteral("cboQuery"), {}, QString(), ui::ItemStyle::Control);
    field->setControl(cboQuery, 120);
    ui::CommandItem* box =
        tbStandard->addItem(QStringLiteral("txtQuery"), {}, QString(), ui::ItemStyle::Control);
    box->setControl(txtQuery, 220);
    bar->append(field);
    bar->append(box);
    // Only the Search key is handled, in tbStandard_ButtonClick; the General item is kept disabled
    // by pInitialize and subLoadRedrList.
    bar->append(tbStandard->addItem(QStringLiteral("Search"), {}, QStringLiteral("查询")));
    bar->append(tbStandard->addItem(QStringLiteral("General"), {}, QStringLiteral("通用证情况")));
    tbStandard->setActiveMenu(bar);
    tbStandard->setRedraw(true);

    auto* picInfo = new QFrame(this);
    picInfo->setObjectName(QStringLiteral("picInfo"));
    picInfo->setFrameShape(QFrame::StyledPanel);
    imgRedr = new QLabel(picInfo);
    imgRedr->setObjectName(QStringLiteral("imgRedr"));
    imgRedr->setFixedSize(90, 110);
    imgRedr->setFrameShape(QFrame::Box);
    // A 7 by 9 panel. Rows 1, 3 and 5 hold text and the even rows are spacers. Columns 1, 4 and 7
    // hold labels, columns 2, 5 and 8 stretch for the values, and columns 0, 3 and 6 are gaps.
    vsRedr = new ui::FlexGrid(QStringLiteral("vsRedr"), picInfo);
    vsRedr->setFixedRows(0);
    vsRedr->setFixedCols(0);
    vsRedr->setRows(7);
    vsRedr->setCols(9);
    for (const DetailCell& d : kDetailCells)
        vsRedr->setTextMatrix(d.row, d.col, QString::fromUtf8(d.label));
    vsRedr->horizontalHeader()->hide();
    vsRedr->verticalHeader()->hide();
    vsRedr->setShowGrid(false);
    vsRedr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vsRedr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Spacer rows and gap columns are narrow; the value columns share the width.
    vsRedr->verticalHeader()->setMinimumSectionSize(4);
    for (int r = 0; r < 7; ++r)
        vsRedr->setRowHeight(r, r % 2 == 0 ? 120 : 330);
    for (int c = 0; c < 9; ++c) {
        if (c % 3 == 2)
            vsRedr->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        else
            vsRedr->setColWidth(c, c % 3 == 0 ? 200 : 1000);
    }
    // Fixed to the sum of the row heights plus the frame, so no scroll bar is ever needed.
    vsRedr->setFixedHeight(vsRedr->verticalHeader()->length() + 2 * vsRedr->frameWidth());
    // A panel that only shows the card: no Tab stop (its first cell is an empty spacer).
    vsRedr->setFocusPolicy(Qt::ClickFocus);
    auto* infoLayout = new QHBoxLayout(picInfo);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    infoLayout->addWidget(imgRedr);
    infoLayout->addWidget(vsRedr, 1);

    vsRedrInfo = new ui::FlexGrid(QStringLiteral("vsRedrInfo"), this);
    vsRedrInfo->setFixedHeight(60);

    tbsRedrInfo = new QTabBar(this);
    tbsRedrInfo->setObjectName(QStringLiteral("tbsRedrInfo"));
    tbsRedrInfo->setExpanding(false);
    // The filter catches Insert for subInsertKey.
    tbsRedrInfo->installEventFilter(this);
    // The strip's scroll arrows only scroll: no Tab stops (the strip itself
    // takes the arrow keys, and its current page scrolls into view).
    for (QToolButton* arrow : tbsRedrInfo->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);

    fraDate = new QFrame(this);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    cboLend = new QComboBox(fraDate);
    cboLend->setObjectName(QStringLiteral("cboLend"));
    dtpFrom = new ui::DatePicker(QStringLiteral("dtpFrom"), fraDate);
    dtpTo = new ui::DatePicker(QStringLiteral("dtpTo"), fraDate);
    auto* label1 = new QLabel(QStringLiteral("至"), fraDate);
    label1->setObjectName(QStringLiteral("Label1"));
    cmdRefresh = new QPushButton(QStringLiteral("刷新"), fraDate);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    auto* dateLayout = new QHBoxLayout(fraDate);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addWidget(cboLend);
    dateLayout->addWidget(dtpFrom);
    dateLayout->addWidget(label1);
    dateLayout->addWidget(dtpTo);
    dateLayout->addWidget(cmdRefresh);
    dateLayout->addStretch();
    // Shown only while the history page is current (tbsRedrInfo_Click).
    fraDate->hide();

    vsInfo = new ui::FlexList(QStringLiteral("vsInfo"), this);
    vsInfo->installEventFilter(this);
    for (QTableView* grid : std::initializer_list<QTableView*>{vsRedrInfo, vsInfo})
        new WholeCellText(grid);
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    // mnuItem[0] is a hidden placeholder that subClearColumnMenu keeps. Column items start at
    // index 1, which is why mnuItem_Click turns away anything below 1.
    mnuItem << mnuPopup->addAction(QString());
    mnuItem[0]->setVisible(false);

    auto* pages = new QVBoxLayout;
    pages->setSpacing(2);
    pages->addWidget(tbsRedrInfo);
    pages->addWidget(fraDate);
    pages->addWidget(vsInfo, 1);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 4, 4);
    top->addWidget(tbStandard);
    top->addWidget(picInfo);
    top->addWidget(vsRedrInfo);
    top->addLayout(pages, 1);

    connect(txtQuery, &QLineEdit::returnPressed, this, &frmRedrInfo::txtQuery_Enter);
    connect(cboQuery, QOverload<int>::of(&QComboBox::activated), this, [this] { cboQuery_Click(); });
    connect(tbStandard, &ui::CommandBar::keyClicked, this, &frmRedrInfo::tbStandard_ButtonClick);
    connect(tbsRedrInfo, &QTabBar::currentChanged, this, [this] { tbsRedrInfo_Click(); });
    connect(cmdRefresh, &QPushButton::clicked, this, &frmRedrInfo::cmdRefresh_Click);
    for (QTableView* grid : std::initializer_list<QTableView*>{vsInfo, vsRedrInfo}) {
        connect(grid->horizontalHeader(), &QHeaderView::sectionPressed, this, [this, grid](int section) {
            // A press on section 0 (the corner column) opens the column chooser at the pointer.
            if (section == 0) subCornerClick(grid, QCursor::pos());
        });
        // The Menu key opens the column chooser the corner click opens.
        ui::onContextKey(grid, [this, grid](const QPoint& at) { subCornerClick(grid, at); });
    }
    connect(vsInfo->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Section 0 is the corner and goes through subCornerClick instead.
        if (section > 0) subSortColumn(section);
    });
}

QString frmRedrInfo::currentKey() const {
    const int i = tbsRedrInfo->currentIndex();
    // An empty key when the strip has no tabs.
    return i >= 0 ? tbsRedrInfo->tabData(i).toString() : QString();
}

// Clears the grids, builds the tabs, loads the current reader if one is set, then resets the query
// box, the date range and the lend combo.
void frmRedrInfo::pInitialize() {
    // Centred on the screen, as the other windows open.
    subCenterForm(this, false);
    // Summary grid: one header row; the type code and occupation hidden.
    vsRedrInfo->setRedraw(false);
    vsRedrInfo->setFixedCols(0);
    vsRedrInfo->setCols(12);
    vsRedrInfo->setRows(1);
    vsRedrInfo->setFixedRows(1);
    vsRedrInfo->setRowHeight(0, 300);
    vsRedrInfo->setColWidth(0, 300);
    for (int c = 0; c < 12; ++c)
        vsRedrInfo->setTextMatrix(0, c, QString::fromUtf8(kSummaryHeads[c]));
    for (int c = 0; c < 12; ++c)
        vsRedrInfo->setColHidden(c, c == 11 || c == 8);
    QFont font = vsRedrInfo->font();
    font.setPointSizeF(10.5);
    vsRedrInfo->setFont(font);
    vsRedrInfo->setRedraw(true);
    for (const DetailCell& d : kDetailCells)
        vsRedr->setTextMatrix(d.row, d.col + 1, QString());

    subInitTabs();
    subLoadRedrList();
    // subLoadRedrList closes the window on a database error, so nothing more may be done on it.
    if (!instance_ || instance_.data() != this) return;

    txtQuery->clear();
    cboQuery->clear();
    // The order must match the SeekBy* cases in txtQuery_Enter.
    cboQuery->addItems({g_strCertCaption[0], g_strRedrCaption[0], g_strRedrCaption[3], g_strRedrCaption[4]});
    cboQuery->setCurrentIndex(0);
    cboLend->clear();
    cboLend->addItems({QStringLiteral("借阅时间范围"), QStringLiteral("还书时间范围")});
    cboLend->setCurrentIndex(0);
    const QDate today = datServerToday();
    dtpTo->setDate(today);
    // The default range covers the year up to the server's date.
    dtpFrom->setDate(today.addDays(-365));
    m_strQueryText.clear();
    subSetFont(vsInfo);
    tbStandard->setItemEnabled(QStringLiteral("General"), false);
}

void frmRedrInfo::subInitTabs() {
    {
        // Blocked so that removing and adding tabs, and setting the current one, do not load pages
        // from a half-built strip; one explicit click follows instead.
        const QSignalBlocker block(tbsRedrInfo);
        while (tbsRedrInfo->count() > 0)
            tbsRedrInfo->removeTab(0);
        for (const RedrPageTab& t : redrPageTabs()) {
            const int i = tbsRedrInfo->addTab(QString::fromUtf8(t.caption));
            tbsRedrInfo->setTabData(i, QString::fromLatin1(t.key));
        }
        tbsRedrInfo->setCurrentIndex(kLendInfoTab);
    }
    m_blnTabsBuilt = true;
    tbsRedrInfo_Click();
}

void frmRedrInfo::subLoadRedrList() {
    // With no reader set, the grids keep their headers only.
    if (g_strRedrID.isEmpty()) return;
    QStringList summary;
    // The error is shown and the window closed; every caller checks instance_ afterwards.
    if (intLoadRedrSummary(g_strRedrID, &summary) < 0) {
        intShowDBError();
        close();
        return;
    }
    vsRedrInfo->setRedraw(false);
    vsRedrInfo->setRows(2);
    for (int c = 1; c < 12; ++c)
        vsRedrInfo->setTextMatrix(1, c, summary.value(c - 1));
    fitColumns(vsRedrInfo, 1);
    vsRedrInfo->setRedraw(true);
    vsRedr->setRedraw(false);
    for (const DetailCell& d : kDetailCells)
        vsRedr->setTextMatrix(d.row, d.col + 1, summary.value(d.value));
    vsRedr->setRedraw(true);
    tbStandard->setItemEnabled(QStringLiteral("General"), false);
}

void frmRedrInfo::frmRedrInfoSet(const QString& certId, const QString& barcode) {
    g_strRedrID = certId;
    g_strRedrBarcode = barcode;
    subLoadRedrList();
    if (!instance_ || instance_.data() != this) return;
    // setCurrentIndex emits nothing when the lend tab is already current, so the page is reloaded
    // directly.
    if (tbsRedrInfo->currentIndex() == kLendInfoTab)
        tbsRedrInfo_Click();
    else
        tbsRedrInfo->setCurrentIndex(kLendInfoTab);
}

void frmRedrInfo::txtQuery_Enter() {
    // A NUL a scanner sent is no text (no statement could carry it).
    QString text = oradb::sqltext::sendableText(txtQuery->text()).trimmed().toUpper();
    txtQuery->setText(text);
    if (text.isEmpty()) return;
    {
        ui::BusyCursor busy;
        switch (cboQuery->currentIndex()) {
        case SeekByBarcode:
            // When the bar read rule is on it rewrites the scanned text; an empty result ends the
            // search.
            if (g_intBarRuleUsed == 1) {
                text = strApplyBarReadRule(text);
                if (text.isEmpty()) return;
                txtQuery->setText(text);
            }
            subSeekRedrByBarcode(text, this);
            break;
        case SeekByCertId:
            subSeekRedrByCertId(text, this);
            break;
        case SeekByIdCard:
            subSeekRedrByIdCard(text, this);
            break;
        case SeekByName:
            subSeekRedrByName(text, this);
            break;
        default:
            break;
        }
    }
    // A seek function may have closed the window.
    if (!instance_ || instance_.data() != this) return;
    // Remembered so that cmdRedrQuery_Click can tell whether the search text has changed.
    m_strQueryText = txtQuery->text();
    txtQuery->selectAll();
    txtQuery->setFocus();
}

void frmRedrInfo::tbStandard_ButtonClick(const QString& key) {
    if (key != QLatin1String("Search")) return;
    // An empty box opens the search dialog instead.
    if (!txtQuery->text().trimmed().isEmpty())
        txtQuery_Enter();
    else
        cmdRedrQuery_Click();
}

void frmRedrInfo::cboQuery_Click() {
    // A new kind of key starts with an empty box and forgets the last text.
    txtQuery->clear();
    m_strQueryText.clear();
}

void frmRedrInfo::cmdRedrQuery_Click() {
    const QString text = txtQuery->text();
    // With g_intRedrSearchOn at 1, the search dialog is reused only when the text is the same
    // non-empty text as last searched. For example, "ABC" after "ABC" reuses it, and "ABD" builds
    // a new one.
    if (g_intRedrSearchOn == 1 && !(text == m_strQueryText && !text.isEmpty())) frmRedrSearch::unload();
    QPointer<frmRedrSearch> dialog = frmRedrSearch::form(this);
    dialog->idxCbo = cboQuery->currentIndex();
    dialog->txtCbo = text;
    dialog->showModal();
    // The dialog may be gone after its modal run, which the QPointer and exists() both check.
    if (!dialog || !frmRedrSearch::exists() || !dialog->m_blnIfSelect) return;
    g_strRedrID = dialog->m_strRedrID;
    g_strRedrBarcode = dialog->m_strRedrBarcode;
    subLoadRedrList();
    if (!instance_ || instance_.data() != this) return;
    ui::BusyCursor busy;
    if (tbsRedrInfo->currentIndex() == kLendInfoTab)
        tbsRedrInfo_Click();
    else
        tbsRedrInfo->setCurrentIndex(kLendInfoTab);
}

// Resets m_page to the captions of key, leaves vsInfo with only its header row, and clears any
// sort.
void frmRedrInfo::subInitInfoGrid(const QString& key) {
    m_page = RedrPage();
    m_page.key = key;
    m_page.captions = strRedrPageCaptions(key);
    vsInfo->setRedraw(false);
    vsInfo->clearContents();
    vsInfo->setCols(m_page.cols());
    vsInfo->setRows(1);
    vsInfo->setFixedCols(0);
    vsInfo->setRowHeight(0, 300);
    vsInfo->setColWidth(0, 300);
    vsInfo->setRow(0);
    vsInfo->setCol(0);
    for (int c = 0; c < m_page.cols(); ++c) {
        vsInfo->setTextMatrix(0, c, m_page.captions[c]);
        vsInfo->setColHidden(c, false);
        // Columns after 0 start at a fixed width; subPaintPage then fits them to the rows in view.
        if (c > 0) vsInfo->setColWidth(c, 1300);
    }
    vsInfo->horizontalHeader()->setSortIndicatorShown(false);
    m_intSortCol = -1;
    vsInfo->setRedraw(true);
}

void frmRedrInfo::subPaintPage(int fromRow) {
    vsInfo->setRedraw(false);
    // The rows go into the list at once; it draws and measures those in view.
    QVector<QStringList> rows;
    // For example, 40 rows painted from row 25 reserve 15.
    rows.reserve(m_page.rows.size() - fromRow);
    for (int r = fromRow; r < m_page.rows.size(); ++r)
        rows << m_page.rows[r].cells;
    // From row 0 the list is replaced; from any other row the new rows are appended after those
    // shown.
    if (fromRow == 0)
        vsInfo->setList(rows);
    else
        vsInfo->addList(rows);
    const int cols = vsInfo->cols();
    // Page row r is grid row r + 1 because row 0 is the header. Colours cover columns 1 to cols -
    // 1, so a grid with one column gets none.
    for (int r = fromRow; r < m_page.rows.size() && cols > 1; ++r) {
        const RedrPageRow& row = m_page.rows[r];
        if (row.fore != redrpage::kNone)
            vsInfo->setCellForeColor(r + 1, 1, r + 1, cols - 1, ui::units::colorFromNumber(row.fore));
        if (row.back != redrpage::kNone)
            vsInfo->setCellBackColor(r + 1, 1, r + 1, cols - 1, ui::units::colorFromNumber(row.back));
    }
    fitColumns(vsInfo, 1);
    vsInfo->setRedraw(true);
}

RedrHistRange frmRedrInfo::varHistRange() const {
    // The range applies to return dates when the combo shows index 1, and to lend dates otherwise.
    return RedrHistRange{dtpFrom->value(), dtpTo->value(), cboLend->currentIndex() == 1 ? 1 : 0};
}

void frmRedrInfo::tbsRedrInfo_Click() {
    // Nothing happens before subInitTabs has built the strip.
    if (!m_blnTabsBuilt) return;
    const QString key = currentKey();
    subInitInfoGrid(key);
    const bool history = key == QLatin1String("LendHistoryInfo");
    fraDate->setVisible(history);
    tbsRedrInfo->setToolTip(history ? QString::fromUtf8(kHistTip) : QString());
    // Without a reader the page shows its captions only.
    if (g_strRedrID.isEmpty()) return;
    // Cleared so that Insert may load the backup rows once for this reader again.
    m_strHistBakRedr.clear();
    ui::BusyCursor busy;
    intLoadRedrPage(key, g_strRedrID, varHistRange(), &m_page);
    subPaintPage(0);
    tbsRedrInfo->update();
}

void frmRedrInfo::cmdRefresh_Click() {
    ui::BusyCursor busy;
    RedrPage fresh;
    // Loaded into a separate page so a failed load keeps the page that is shown.
    if (intLoadRedrPage(QStringLiteral("LendHistoryInfo"), g_strRedrID, varHistRange(), &fresh) < 0) return;
    m_page = fresh;
    vsInfo->setRedraw(false);
    vsInfo->setRows(1);
    vsInfo->horizontalHeader()->setSortIndicatorShown(false);
    m_intSortCol = -1;
    subPaintPage(0);
}

void frmRedrInfo::subInsertKey() {
    // Works only on the history page, and only once per reader until the page is loaded again.
    if (currentKey() != QLatin1String("LendHistoryInfo") || m_strHistBakRedr == g_strRedrID) return;
    m_strHistBakRedr = g_strRedrID;
    const int shown = int(m_page.rows.size());
    ui::BusyCursor busy;
    // Only rows beyond those already shown are painted. For example, 40 shown plus 15 backup rows
    // are painted from index 40.
    if (intLoadLendHistoryBak(g_strRedrID, varHistRange(), &m_page) == 0 && m_page.rows.size() > shown)
        subPaintPage(shown);
}

// One checkable item for each column after 0 that has a title, checked while the column shows;
// each item's index is its place in mnuItem.
void frmRedrInfo::subBuildColumnMenu(QTableView* grid) {
    subClearColumnMenu();
    m_objMenuGrid = grid;
    for (int c = 1; c < grid->model()->columnCount(); ++c) {
        const QString caption = ui::columnTitle(grid, c);
        if (caption.isEmpty()) continue;
        QAction* item = mnuPopup->addAction(caption);
        item->setCheckable(true);
        item->setChecked(!grid->isColumnHidden(c));
        const int index = int(mnuItem.size());
        connect(item, &QAction::triggered, this, [this, index] { mnuItem_Click(index); });
        mnuItem << item;
    }
    mnuItem[0]->setVisible(false);
}

void frmRedrInfo::subClearColumnMenu() {
    while (mnuItem.size() > 1)
        delete mnuItem.takeLast();
}

void frmRedrInfo::mnuItem_Click(int index) {
    if (index < 1 || index >= mnuItem.size() || !m_objMenuGrid) return;
    // The item's own click has toggled its mark.
    QAction* item = mnuItem[index];
    QTableView* grid = m_objMenuGrid;
    int col = 0;
    for (int c = 1; c < grid->model()->columnCount(); ++c)
        if (ui::columnTitle(grid, c) == item->text()) col = c;
    if (col > 0) grid->setColumnHidden(col, !item->isChecked());
}

void frmRedrInfo::subCornerClick(QTableView* grid, const QPoint& globalPos) {
    // The corner is column 0's header: the press is a sort request on column
    // 0, made before the pop-up opens so that its closing turns sorting back on.
    if (grid == vsInfo) subSortColumn(0);
    subBuildColumnMenu(grid);
    mnuPopup->exec(globalPos);
    subClearColumnMenu();
    // Header sorting comes back on after the menu closes.
    if (grid == vsInfo) m_blnSortOn = true;
}

void frmRedrInfo::subSortColumn(int col) {
    // A request on column 0 sorts nothing and switches header sorting off.
    if (col == 0) m_blnSortOn = false;
    if (!m_blnSortOn || col < 1 || col >= vsInfo->cols() || vsInfo->rows() < 2) return;
    // The same column again flips the order; a new column starts ascending. For example, column 3
    // ascending clicked again sorts it descending.
    const bool ascending = m_intSortCol == col ? !m_blnSortAsc : true;
    if (!vsInfo->sort(col, ascending)) return; // stopped: the order and its mark stay
    m_blnSortAsc = ascending;
    m_intSortCol = col;
    vsInfo->horizontalHeader()->setSortIndicatorShown(true);
    vsInfo->horizontalHeader()->setSortIndicator(col,
                                                 m_blnSortAsc ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool frmRedrInfo::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == vsInfo || watched == tbsRedrInfo) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        subInsertKey();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmRedrInfo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // In the main window the child frame activates, not this window: follow it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && frame != frame_) {
        if (frame_) disconnect(frame_, nullptr, this, nullptr);
        frame_ = frame;
        connect(frame, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive)) txtQuery->setFocus();
                });
    }
    txtQuery->setFocus();
}

void frmRedrInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        // The focus moves only when this is the active subwindow, or when the window is not in an
        // MDI area.
        if (!frame || frame->mdiArea() == nullptr || frame->mdiArea()->activeSubWindow() == frame)
            txtQuery->setFocus();
    }
    QWidget::changeEvent(event);
}

void frmRedrInfo::closeEvent(QCloseEvent* event) {
    // The search dialog is unloaded along with this window when search is on.
    if (g_intRedrSearchOn == 1) frmRedrSearch::unload();
    // instance_ is cleared only when it holds this window, so form() builds a new one next time.
    if (instance_.data() == this) instance_ = nullptr;
    QWidget::closeEvent(event);
}
