/*
 * The look-up window for catalogue records: a quick-search toolbar, a nine-field card for the
 * current record, a list of found records, and a tab strip whose pages are filled by the loaders
 * of BookTabs. A search puts its records into g_varBookHits and hitPages_, and subAppendHits
 * writes them as list rows. Choosing a row sets m_strMarcNo, copies list columns onto the card and
 * reruns the current tab's loader through tbsBookInfo_Click. Further records are read page by page
 * as the list scrolls or a row number is typed. fillGeneration_, filling_ and blnClosing stop or
 * block a fill that is still running.
 */
#include "biblio/frmBookInfo.h"

#include "biblio/BookSearch.h"
#include "biblio/frmMarcNoSeek.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcIdx.h"
#include "common/basMarcList.h"
#include "common/basMsg.h"
#include "common/basText.h"
#include "platform/text/IniFile.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/ContextKey.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/Units.h"
#include "shell/basShellIni.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <type_traits>
#include <QVBoxLayout>

// The records of the last search, read row by row by subAppendHits; column 0 of each row is the
// record number.
DBResultSet g_varBookHits;
// A QPointer, so it turns null when the window is deleted, and form() then builds a new one.
QPointer<frmBookInfo> frmBookInfo::instance_;

using namespace biblio;

namespace {

// Settings group and key under which the index of the quick-search group is stored at closing and
// read back in pInitialize.
const QString kSettings = QStringLiteral("Settings");
const QString kQuickList = QStringLiteral("QuickList");

// Grid look shared by the record list and the tab grids (a list's title row
// is its header, always there).
template <class Grid>
void subGridLook(Grid* g, int cols, const QStringList& headers)
{
    // Drawing stays off while the grid is rebuilt. After clearContents and setRows(1), only the
    // title row is left.
    g->setRedraw(false);
    g->clearContents();
    g->setRows(1);
    g->setCols(cols);
    // Only a FlexGrid gets a fixed title row 300 twips high; a list's title row is its header.
    if constexpr (std::is_same_v<Grid, ui::FlexGrid>) {
        g->setFixedRows(1);
        g->setRowHeight(0, 300);
    }
    g->setFixedCols(0);
    g->setColWidth(0, 300);
    // headers[c - 1] labels column c, and value() gives an empty title when there are fewer
    // headers than columns.
    for (int c = 1; c < cols; ++c) {
        g->setColWidth(c, 1890);
        g->setTextMatrix(0, c, headers.value(c - 1));
    }
    g->setTextMatrix(0, 0, QString());
    g->setRedraw(true);
}

// The card's value cells open a read-only editor, so their text can be selected
// and copied; nothing typed there is kept.
class CardCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Columns 2, 5 and 8 (c % 3 == 2) hold the card's values; the label and margin columns get
        // no editor.
        if (index.column() % 3 != 2)
            return nullptr;
        auto* box = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (box)
            box->setReadOnly(true);
        return box;
    }
    // Empty, so text typed into the editor is never written back to the cell.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

} // namespace

int frmBookInfo::intCardValueWidth(int cardWidth, int labelWidth)
{
    // Example: a card 8000 twips wide with labels of 1000 gives (8000 - 3000 - 1150) / 3 =
    // 1283.33, so 1283. The result can be negative; subLayoutCard clamps it to 0.
    return int(std::nearbyint((cardWidth - 3 * labelWidth - 1150) / 3.0));
}

int frmBookInfo::intCardGapHeight(int cardHeight, int row1Height)
{
    // The 400 matches the two 200-twip margin rows 0 and 6. Example: card 1410, text row 300 gives
    // (1410 - 400 - 900) / 2 = 55. The result can be negative and is clamped by the caller.
    return int(std::nearbyint((cardHeight - 400 - 3 * row1Height) / 2.0));
}

frmBookInfo* frmBookInfo::form(QWidget* owner)
{
    // Only the first call builds the window with `owner`; later calls return the same window and
    // ignore `owner`.
    if (!instance_)
        instance_ = new frmBookInfo(owner);
    return instance_;
}

frmBookInfo* frmBookInfo::instance() { return instance_; }

frmMarcNoSeek* frmBookInfo::seekForm() const { return seek_; }

void frmBookInfo::unload()
{
    // Deleting a null pointer does nothing, so calling this with no window open is harmless. The
    // QPointer clears itself.
    delete instance_.data();
}

// Qt::Window makes it a window of its own even though it has an owner.
frmBookInfo::frmBookInfo(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmBookInfo"));
    setWindowTitle(QStringLiteral("书刊信息"));
    buildUi();
    resize(960, 680);
    ui::closeOnEscape(this);
}

void frmBookInfo::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(5, 2, 5, 5);
    // The parts are stacked top to bottom in this order. connectEvents runs last because it wires
    // widgets the builders create.
    buildToolbar(root);
    buildCard(root);
    buildList(root);
    buildInfoPages(root);
    connectEvents();
}

void frmBookInfo::buildToolbar(QVBoxLayout* root)
{
    tbStandard = new QToolBar(this);
    tbStandard->setObjectName(QStringLiteral("tbStandard"));
    cboQuickSearch = new QComboBox(this);
    cboQuickSearch->setObjectName(QStringLiteral("cboQuickSearch"));
    txtQuickSearch = new QLineEdit(this);
    txtQuickSearch->setObjectName(QStringLiteral("txtQuickSearch"));
    txtQuickSearch->setMinimumWidth(ui::units::twipsToPixels(2245));
    QAction* search = addToolCommand(QStringLiteral("查询(&S)"), QStringLiteral("Alt+S"));
    search->setObjectName(QStringLiteral("Search"));
    connect(search, &QAction::triggered, this, [this] { tbStandard_ButtonClick(QStringLiteral("Search")); });
    // The combined search also opens with a quick-search text, which presets its first row.
    QAction* seek = addToolCommand(QStringLiteral("组合检索(&B)"), QStringLiteral("Alt+B"));
    seek->setObjectName(QStringLiteral("BookSeek"));
    connect(seek, &QAction::triggered, this, [this] { tbStandard_ButtonClick(QStringLiteral("BookSeek")); });
    tbStandard->addWidget(cboQuickSearch);
    tbStandard->addWidget(txtQuickSearch);
    chkOnly = new QCheckBox(this);
    chkOnly->setObjectName(QStringLiteral("chkOnly"));
    // The check box's action is kept because a widget in a toolbar is shown and hidden through its
    // action.
    chkOnlyAction = tbStandard->addWidget(chkOnly);
    chkOnlyAction->setVisible(false);
    tbStandard->addSeparator();
    tbStandard->addWidget(new QLabel(QStringLiteral("跳至第"), this));
    txtNum = new ui::NumberBox(QStringLiteral("txtNum"), this);
    txtNum->setMask(QStringLiteral("######"));
    txtNum->setMaximumWidth(80);
    tbStandard->addWidget(txtNum);
    tbStandard->addWidget(new QLabel(QStringLiteral("行"), this));
    root->addWidget(tbStandard);
    ui::chainToolButtons(tbStandard);
}

void frmBookInfo::buildCard(QVBoxLayout* root)
{
    vsBook = new ui::FlexGrid(QStringLiteral("vsBook"), this);
    vsBook->setFixedHeight(ui::units::twipsToPixels(1410));
    vsBook->setRows(7);
    vsBook->setCols(10);
    vsBook->setFixedRows(0);
    vsBook->setFixedCols(0);
    vsBook->setShowGrid(false);
    // Label [r][c] goes to row 1 + 2r and column 1 + 3c, so rows 1, 3, 5 and columns 1, 4, 7. The
    // values sit just right of them, in columns 2, 5, 8.
    const char* labels[3][3] = {{"题    名：", "文献类型：", "MARC类型："},
                                {"责 任 者：", "语种代码：", "索 书 号："},
                                {"出 版 社：", "国家代码：", "记录状态："}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            vsBook->setTextMatrix(1 + 2 * r, 1 + 3 * c, QString::fromUtf8(labels[r][c]));
    }
    // Labels and text rows as wide and high as the font asks, at least the
    // card's own 1000 and 255 twips; the margin and spacer rows may be lower
    // than a text line.
    vsBook->verticalHeader()->setMinimumSectionSize(1);
    int labelWidth = 0;
    for (const auto& row : labels) {
        for (const char* label : row)
            labelWidth = qMax(labelWidth, vsBook->fontMetrics().horizontalAdvance(QString::fromUtf8(label)));
    }
    // Widest label plus 8 pixels of padding, converted to twips and kept at 1000 or more.
    labelWidth = qMax(1000, ui::units::pixelsToTwips(labelWidth + 8));
    for (int c : {0, 3, 6, 9})
        vsBook->setColWidth(c, 200);
    for (int c : {1, 4, 7})
        vsBook->setColWidth(c, labelWidth);
    for (int r : {0, 6})
        vsBook->setRowHeight(r, 200);
    const int textHeight = qMax(255, ui::units::pixelsToTwips(vsBook->fontMetrics().height() + 4));
    for (int r : {1, 3, 5})
        vsBook->setRowHeight(r, textHeight);
    vsBook->setItemDelegate(new CardCellDelegate(vsBook));
    // Pressing a value cell turns editing on and opens the read-only editor there, so its text can
    // be selected.
    connect(vsBook, &QTableWidget::cellPressed, this, [this](int r, int c) {
        if (c % 3 != 2)
            return;
        vsBook->setEditable(true);
        vsBook->setRow(r);
        vsBook->setCol(c);
        vsBook->editCell();
    });
    root->addWidget(vsBook);
    // Resizes of the viewport reach eventFilter, which lays the card out again.
    vsBook->viewport()->installEventFilter(this);
}

void frmBookInfo::buildList(QVBoxLayout* root)
{
    vsBookInfo = new ui::FlexGrid(QStringLiteral("vsBookInfo"), this);
    vsBookInfo->setFixedHeight(ui::units::twipsToPixels(1650));
    vsBookInfo->setSelectionMode(1);
    root->addWidget(vsBookInfo);
}

void frmBookInfo::buildInfoPages(QVBoxLayout* root)
{
    auto* other = new QFrame(this);
    other->setObjectName(QStringLiteral("picOtherInfo"));
    auto* page = new QVBoxLayout(other);
    page->setContentsMargins(2, 2, 2, 2);
    tbsBookInfo = new QTabBar(other);
    tbsBookInfo->setObjectName(QStringLiteral("tbsBookInfo"));
    tbsBookInfo->setExpanding(false);
    page->addWidget(tbsBookInfo);

    auto* opts = new QWidget(other);
    opts->setObjectName(QStringLiteral("optRow"));
    auto* optLayout = new QHBoxLayout(opts);
    optLayout->setContentsMargins(0, 0, 0, 0);
    const char* optCaptions[2] = {"同种书刊", "复本情况"};
    for (int i = 0; i < 2; ++i) {
        optInfo[i] = new QRadioButton(QString::fromUtf8(optCaptions[i]), opts);
        optInfo[i]->setObjectName(QStringLiteral("optInfo%1").arg(i));
        optLayout->addWidget(optInfo[i]);
        connect(optInfo[i], &QRadioButton::clicked, this, [this, i] { optInfo_Click(i); });
    }
    optLayout->addStretch();
    // Copy details are ticked at start, so the holdings tab first shows the copy grid.
    optInfo[1]->setChecked(true);
    page->addWidget(opts);

    fraDate = new QFrame(other);
    fraDate->setObjectName(QStringLiteral("fraDate"));
    auto* dateLayout = new QHBoxLayout(fraDate);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    cboLend = new QComboBox(fraDate);
    cboLend->setObjectName(QStringLiteral("cboLend"));
    dtpFrom = new ui::DateBox(QStringLiteral("dtpFrom"), fraDate);
    dtpTo = new ui::DateBox(QStringLiteral("dtpTo"), fraDate);
    cmdRefresh = new QPushButton(QStringLiteral("刷新"), fraDate);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    dateLayout->addWidget(cboLend);
    dateLayout->addWidget(dtpFrom);
    dateLayout->addWidget(new QLabel(QStringLiteral("至"), fraDate));
    dateLayout->addWidget(dtpTo);
    dateLayout->addWidget(cmdRefresh);
    dateLayout->addStretch();
    page->addWidget(fraDate);

    // Page order: tab grid, copy grid, MARC text. subArrangePage switches between them.
    stkPage = new QStackedWidget(other);
    vsInfo = new ui::FlexList(QStringLiteral("vsInfo"), stkPage);
    vsItemInfo = new ui::FlexList(QStringLiteral("vsItemInfo"), stkPage);
    txtMarc = new QPlainTextEdit(stkPage);
    txtMarc->setObjectName(QStringLiteral("txtMarc"));
    // One editable text cell: the worker may mark, copy and even type in the
    // MARC text; nothing typed is stored, and the next tab change rebuilds it.
    txtMarc->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMarc->viewport()->installEventFilter(this);
    stkPage->addWidget(vsInfo);
    stkPage->addWidget(vsItemInfo);
    stkPage->addWidget(txtMarc);
    page->addWidget(stkPage, 1);
    root->addWidget(other, 1);

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
}

void frmBookInfo::connectEvents()
{
    connect(cboQuickSearch, qOverload<int>(&QComboBox::activated), this, [this](int) { cboQuickSearch_Click(); });
    connect(txtQuickSearch, &QLineEdit::returnPressed, this, &frmBookInfo::txtQuickSearch_Enter);
    connect(txtNum, &QLineEdit::returnPressed, this, &frmBookInfo::txtNum_Enter);
    connect(chkOnly, &QCheckBox::clicked, this, &frmBookInfo::chkOnly_Click);
    connect(vsBookInfo, &QTableWidget::cellClicked, this, [this](int, int) { vsBookInfo_RowReaction(); });
    // Scrolled to the end of the listed records, or their last row reached
    // (arrow keys, Page Down, Ctrl+End, a click): the next page of them.
    connect(vsBookInfo->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // value > 0 keeps a list with no scroll range (maximum 0) from triggering a read.
        if (value > 0 && value == vsBookInfo->verticalScrollBar()->maximum())
            subReadHitPage();
    });
    connect(vsBookInfo, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Row 0 is the title row and -1 means no current row; neither reads a page.
        if (row > 0 && row != previous)
            subReadAround(row);
    });
    connect(tbsBookInfo, &QTabBar::currentChanged, this, [this](int) { tbsBookInfo_Click(); });
    connect(cmdRefresh, &QPushButton::clicked, this, &frmBookInfo::cmdRefresh_Click);
    vsBookInfo->installEventFilter(this);
    tbsBookInfo->installEventFilter(this);
    vsInfo->installEventFilter(this);
    txtQuickSearch->installEventFilter(this);
    for (QTableView* g : std::initializer_list<QTableView*>{vsBookInfo, vsInfo, vsItemInfo}) {
        g->horizontalHeader()->viewport()->installEventFilter(this);
        // The Menu key opens the column chooser the corner click opens.
        ui::onContextKey(g, [this, g](const QPoint& at) {
            subBuildColMenu(g);
            mnuPopup->popup(at);
        });
    }
}

// A toolbar command whose button shows its mnemonic (the caption's "&") and
// names its key in the tool tip.
QAction* frmBookInfo::addToolCommand(const QString& caption, const QString& key)
{
    // Example: "查询(&S)" with "Alt+S" gets the tool tip "查询 (Alt+S)", because the regular
    // expression strips "(&S)".
    QAction* a = tbStandard->addAction(caption);
    a->setIconText(caption);
    a->setToolTip(QStringLiteral("%1 (%2)").arg(
        QString(caption).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))), key));
    return a;
}

// ---- set-up ----------------------------------------------------------------------------

void frmBookInfo::pInitialize()
{
    // Centres the window on the primary screen's free area, if there is a screen.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
    blnClosing = false;
    ++fillGeneration_; // a fill still running from before stops
    hitPages_ = BookHitPages();
    subInitList();
    subInitTabs();
    varLoadMarcIdxIni();
    // With a record number already set, the list holds that record alone in row 1, which is
    // selected across all 12 columns.
    if (!m_strMarcNo.isEmpty()) {
        subLoadMarcList(QStringLiteral(" SELECT marc_rec_no FROM marc WHERE marc_rec_no = ") + strSQLQuote(m_strMarcNo), 0);
        sumIndex_.rebuild();
        vsBookInfo->setRows(2);
        subAddBookRow(1, 1);
        vsBookInfo->select(1, 0, 1, 11);
    }
    strQuickText.clear();
    strSeekText.clear();
    cboQuickSearch->clear();
    // Bounded by both the group count and the array's size, whichever is smaller.
    for (int i = 0; i < g_intIdxGroupCount && i < g_arrIdxGroup.size(); ++i)
        cboQuickSearch->addItem(g_arrIdxGroup[i].caption);
    // A stored choice that is no number or lies past the groups takes the first group.
    bool ok = false;
    // Example: with five groups, a stored "7" or "abc" gives group 0.
    int stored = text::getSetting(strProgramTitle(), kSettings, kQuickList, QStringLiteral("0")).trimmed().toInt(&ok);
    if (!ok || stored < 0 || stored >= cboQuickSearch->count())
        stored = 0;
    // -1 when there are no groups, so nothing is selected.
    cboQuickSearch->setCurrentIndex(cboQuickSearch->count() > 0 ? stored : -1);
    // Shows or hides the copy-filter box for the chosen group.
    cboQuickSearch_Click();
    cboLend->clear();
    cboLend->addItems({QStringLiteral("借阅时间范围"), QStringLiteral("还书时间范围")});
    cboLend->setCurrentIndex(0);
    dtpTo->setDate(datServerToday());
    // From a year (365 days) before the server date up to that date.
    dtpFrom->setDate(dtpTo->date().addDays(-365));
    txtQuickSearch->clear();
    // Falls back to 60 characters when g_intIdxContLen is not positive.
    txtQuickSearch->setMaxLength(g_intIdxContLen > 0 ? g_intIdxContLen : 60);
    for (QWidget* w : {static_cast<QWidget*>(vsBookInfo), static_cast<QWidget*>(vsInfo),
                       static_cast<QWidget*>(vsItemInfo), static_cast<QWidget*>(txtMarc)})
        subSetFont(w);
    // The record current at the last closing: its card, the holdings tab, then tab 1.
    if (vsBookInfo->rows() > 1)
        vsBookInfo_RowReaction();
    subSelectTab(0);
    // With no records listed, nothing is current or selected.
    if (vsBookInfo->rows() <= 1) {
        vsBookInfo->setCurrentCell(-1, -1);
        vsBookInfo->clearSelection();
    }
}

void frmBookInfo::subInitList()
{
    // strBookListHeaders has an entry for column 0, which is skipped here because subGridLook puts
    // headers[c - 1] in column c. Column 11 holds the record number and stays hidden.
    subGridLook(vsBookInfo, 12, strBookListHeaders().mid(1));
    vsBookInfo->setColHidden(11, true);
}

void frmBookInfo::subInitTabs()
{
    const QSignalBlocker block(tbsBookInfo);
    while (tbsBookInfo->count() > 0)
        tbsBookInfo->removeTab(0);
    for (const TabDef& t : tabDefs()) {
        const int i = tbsBookInfo->addTab(t.caption);
        tbsBookInfo->setTabData(i, t.key);
    }
    tbsBookInfo->setCurrentIndex(0);
}

// ---- the list -----------------------------------------------------------------------------

void frmBookInfo::subAddBookRow(int row, int number)
{
    // Reads m_strMarcNo, so the caller must set it first. Texts of the record's summary fill
    // columns 1 to 10; the list needs at least ten of them.
    const QStringList texts = strBookRowTexts(sumIndex_.find(m_strMarcNo));
    vsBookInfo->setTextMatrix(row, 0, QString::number(number));
    for (int c = 0; c < 10; ++c)
        vsBookInfo->setTextMatrix(row, c + 1, texts[c]);
    vsBookInfo->setTextMatrix(row, 11, m_strMarcNo);
}

void frmBookInfo::subClearList()
{
    // Only the title row is left, with its titles written again from strBookListHeaders.
    vsBookInfo->clearContents();
    vsBookInfo->setRows(1);
    for (int c = 1; c < 12; ++c)
        vsBookInfo->setTextMatrix(0, c, strBookListHeaders().value(c));
}

void frmBookInfo::frmBookInfoSet(const QString& chosen)
{
    int chosenRow = 0;
    // Nothing is selected when the fill was stopped or the list has no record rows.
    if (!subAppendHits(chosen, &chosenRow) || vsBookInfo->rows() < 2)
        return;
    // The row of `chosen` when it was listed, else row 1. The row reaction then loads the card and
    // the tab.
    const int row = chosenRow > 0 ? chosenRow : 1;
    vsBookInfo->select(row, 0, row, 11);
    vsBookInfo_RowReaction();
}

bool frmBookInfo::subAppendHits(const QString& chosen, int* chosenRow, int at, int number)
{
    const int hits = g_varBookHits.rowCount();
    // An `at` below 1 or past the last row means the rows are appended at the end. By default each
    // row is numbered with its list row. Example: 5 rows (title plus 4), 3 hits and no `at` give
    // rows 5, 6 and 7, numbered 5 to 7.
    const int first = at < 1 || at > vsBookInfo->rows() ? vsBookInfo->rows() : at;
    if (number < 1)
        number = first;
    const bool appended = first == vsBookInfo->rows();
    sumIndex_.rebuild();
    // An append grows the grid once. Rows put among others are inserted one by one with addItem.
    if (appended)
        vsBookInfo->setRows(first + hits);
    // While this is set, searches, the combined search and page reads return at once, because
    // processEvents below can run their handlers.
    filling_ = true;
    // Rows put among the shown ones are drawn once, when all are in.
    const bool redraw = vsBookInfo->redraw();
    if (!appended)
        vsBookInfo->setRedraw(false);
    const int generation = ++fillGeneration_;
    bool whole = true;
    // processEvents keeps the window answering during a long fill. A closing window or a newer
    // fill (a higher fillGeneration_) stops the loop, and false is returned.
    for (int i = 0; i < hits && whole; ++i) {
        QCoreApplication::processEvents();
        whole = !blnClosing && generation == fillGeneration_;
        if (!whole)
            break;
        // m_strMarcNo ends as the last record written, so callers that need the current record
        // restore it afterwards.
        m_strMarcNo = g_varBookHits.text(i, 0);
        if (!appended)
            vsBookInfo->addItem(QString(), first + i);
        subAddBookRow(first + i, number + i);
        // chosenRow is read only when `chosen` is not empty, so the pointer may be null only with
        // an empty `chosen`. The first matching row wins.
        if (!chosen.isEmpty() && *chosenRow == 0 && m_strMarcNo == chosen)
            *chosenRow = first + i;
    }
    if (!appended)
        vsBookInfo->setRedraw(redraw);
    filling_ = false;
    return whole;
}

int frmBookInfo::intListRowOf(int number) const
{
    // Without a paged search, record numbers and list rows coincide. Otherwise the row comes from
    // how many records are listed before the number, kept between 1 and the last row.
    if (hitPages_.total() == 0)
        return number;
    return qBound(1, 1 + hitPages_.listedBefore(number), qMax(1, vsBookInfo->rows() - 1));
}

int frmBookInfo::intFoundRowOf(int listRow) const
{
    // The reverse of intListRowOf: a list row back to the record's number among all found records.
    return hitPages_.total() == 0 ? listRow : hitPages_.rowOfListed(listRow - 1);
}

bool frmBookInfo::subReadHitPage(int row)
{
    // Nothing is read during a fill or once every page is read.
    if (filling_ || hitPages_.complete())
        return false;
    int added = 0;
    {
        ui::BusyCursor wait;
        // A negative count is a failed read and is reported; 0 means nothing new.
        added = hitPages_.next(row);
    }
    if (added < 0) {
        intShowDBError();
        return false;
    }
    if (added == 0)
        return false;
    // The rows go in their place among the listed ones; the current record
    // stays current, on its row wherever that moved.
    const QString current = m_strMarcNo;
    const int currentRow = vsBookInfo->row();
    // The new records go in after the listed ones whose numbers come before the first one read,
    // and are numbered from that first record.
    const int at = 1 + hitPages_.listedBefore(hitPages_.firstRead());
    g_varBookHits = hitPages_.hits(at - 1, added);
    const bool whole = subAppendHits(QString(), nullptr, at, hitPages_.firstRead());
    if (whole)
        m_strMarcNo = current;
    // A current row at or below the insertion point moved down by `added`. Example: row 10, rows
    // inserted at 5, 20 added: row 30 is selected. reading_ keeps that selection from starting
    // another read.
    if (whole && currentRow >= at && currentRow + added < vsBookInfo->rows()) {
        reading_ = true;
        vsBookInfo->select(currentRow + added, qMax(0, vsBookInfo->col()));
        reading_ = false;
    }
    return whole;
}

void frmBookInfo::subReadAround(int listRow)
{
    if (reading_ || filling_)
        return;
    // Without paging, only reaching the last row reads on.
    if (hitPages_.total() == 0) {
        if (listRow == vsBookInfo->rows() - 1)
            subReadHitPage();
        return;
    }
    const int number = intFoundRowOf(listRow);
    if (number < 1)
        return;
    // Reads the pages holding the neighbouring records when they are not listed yet. Example: row
    // for record 40 with 41 unlisted reads the page holding 41.
    if (number < hitPages_.total() && !hitPages_.isListed(number + 1))
        subReadHitPage(number + 1);
    if (number > 1 && !hitPages_.isListed(number - 1))
        subReadHitPage(number - 1);
}

void frmBookInfo::vsBookInfo_RowReaction()
{
    const int row = vsBookInfo->row();
    if (row < 1 || row >= vsBookInfo->rows())
        return;
    // The record number comes from the hidden column 11.
    m_strMarcNo = vsBookInfo->textMatrix(row, 11);
    {
        // Signals are blocked so the tab's loader runs once, through the explicit call below,
        // after the card is filled.
        const QSignalBlocker block(tbsBookInfo);
        tbsBookInfo->setCurrentIndex(1);
    }
    subShowBookCard();
    tbsBookInfo_Click();
}

void frmBookInfo::subShowBookCard()
{
    const int row = vsBookInfo->row();
    // Card value i goes to row 1 + 2*(i / 3), column 2 + 3*(i % 3), from list column cols[i].
    // Example: i = 4 lands in row 3, column 5 with list column 6. List columns 1 to 3 fill the
    // first value column top to bottom; column 4 is not on the card.
    const int cols[9] = {1, 5, 8, 2, 6, 9, 3, 7, 10};
    for (int i = 0; i < 9; ++i)
        vsBook->setTextMatrix(1 + 2 * (i / 3), 2 + 3 * (i % 3), vsBookInfo->textMatrix(row, cols[i]));
}

void frmBookInfo::txtNum_Enter()
{
    // The last row is that of the last record found; a row not listed is
    // read with the page that holds it.
    const int shown = vsBookInfo->rows() - 1;
    // The larger of the count found and the count listed. Example: 500 found, 40 listed, "300"
    // typed: the page with record 300 is read and its list row selected.
    const int found = hitPages_.total() > 0 ? qMax(hitPages_.total(), hitPages_.listed()) : shown;
    const int n = intClampRowNumber(txtNum->text(), found);
    if (n < 1)
        return;
    if (hitPages_.total() > 0 && !hitPages_.isListed(n))
        subReadHitPage(n);
    vsBookInfo->clearSelection();
    vsBookInfo->select(intListRowOf(n), 1);
}

// ---- searches -------------------------------------------------------------------------------

QString frmBookInfo::strQuickGroupCode() const
{
    const int i = cboQuickSearch->currentIndex();
    // Empty when no group, or no valid group, is chosen.
    if (i < 0 || i >= g_intIdxGroupCount || i >= g_arrIdxGroup.size())
        return {};
    return g_arrIdxGroup[i].code;
}

void frmBookInfo::txtQuickSearch_Enter()
{
    if (filling_)
        return;
    int count = 0;
    {
        ui::BusyCursor wait;
        QString shown;
        const QString code = strQuickGroupCode();
        // Results go into a local set of pages first, so a search that finds nothing leaves
        // hitPages_ and the list unchanged.
        BookHitPages pages;
        count = intQuickSearch(code, txtQuickSearch->text(), pages, &shown);
        // For group "05" the search supplies the text to show, which replaces what was typed.
        if (code == QLatin1String("05") && !shown.isEmpty()) {
            txtQuickSearch->setText(shown);
            txtQuickSearch->deselect();
        }
        // The first page; the list shown so far stays when nothing was found.
        if (count > 0) {
            hitPages_ = pages;
            g_varBookHits = hitPages_.hits();
        }
    }
    if (count > 0) {
        subClearList();
        frmBookInfoSet();
        txtNum->setText(QStringLiteral("1"));
        // Kept trimmed and upper-cased for cmdBookSeek_Click, which compares it with the current
        // text.
        strQuickText = txtQuickSearch->text().trimmed().toUpper();
    } else {
        intShowMsg(QStringLiteral("IBM001"));
    }
}

void frmBookInfo::tbStandard_ButtonClick(const QString& key)
{
    if (key == QLatin1String("BookSeek")) {
        cmdBookSeek_Click();
        return;
    }
    if (key != QLatin1String("Search"))
        return;
    // With no text typed, Search opens the combined search.
    if (!txtQuickSearch->text().trimmed().isEmpty())
        txtQuickSearch_Enter();
    else
        cmdBookSeek_Click();
}

void frmBookInfo::cmdBookSeek_Click()
{
    if (filling_)
        return;
    if (seek_ && g_intMarcSeekOn == 0)
        delete seek_.data(); // unloaded by its cancel or its frame
    // With g_intMarcSeekOn at 1 the dialog is kept, unless the text changed since the last search
    // or both texts are empty. Example: "ABC" then "ABC" keeps it; "ABC" then "ABD" rebuilds it.
    if (g_intMarcSeekOn == 1 && seek_) {
        strSeekText = txtQuickSearch->text().trimmed().toUpper();
        if (strQuickText != strSeekText || (strQuickText.isEmpty() && strSeekText.isEmpty())) {
            strQuickText = strSeekText;
            delete seek_.data();
        }
    }
    if (!seek_)
        seek_ = new frmMarcNoSeek(this);
    // Cleared before the dialog runs; after it, the value goes to frmBookInfoSet, which selects
    // that record's row when it was listed.
    strChosenNo.clear();
    ui::DialogService::current().execDialog(seek_);
    // The dialog may have been deleted while open; the QPointer is then null. Without yesSel
    // nothing changes.
    if (!seek_ || !yesSel)
        return;
    // The records the dialog listed, with their summaries; the rest follow
    // here as the worker scrolls.
    g_varBookHits = seek_->varBookLst;
    hitPages_ = seek_->hitPages();
    g_arrBookSum = hitPages_.summaryList();
    subClearList();
    frmBookInfoSet(strChosenNo);
    // The row-number box is set only when more than one record was found.
    if (g_varBookHits.rowCount() > 1)
        txtNum->setText(QStringLiteral("1"));
    subSelectTab(0);
}

void frmBookInfo::cboQuickSearch_Click()
{
    // Clearing these makes the next combined search build a new dialog, because the texts then
    // differ or are both empty.
    strQuickText.clear();
    strSeekText.clear();
    txtQuickSearch->selectAll();
    const QString code = strQuickGroupCode();
    // A widget in a toolbar shows and hides with its action.
    chkOnlyAction->setVisible(false);
    if (code == QLatin1String("92")) {
        chkOnly->setText(QStringLiteral("仅显示本财产相关流通信息"));
        chkOnlyAction->setVisible(true);
    } else if (code == QLatin1String("93")) {
        chkOnly->setText(QStringLiteral("仅显示本条码相关流通信息"));
        chkOnlyAction->setVisible(true);
    }
}

// Reloads the current tab so the copy filter takes effect or is dropped.
void frmBookInfo::chkOnly_Click() { tbsBookInfo_Click(); }

// ---- tabs ----------------------------------------------------------------------------------

QString frmBookInfo::strSelectedTabKey() const
{
    return tbsBookInfo->tabData(tbsBookInfo->currentIndex()).toString();
}

void frmBookInfo::subSelectTab(int index)
{
    {
        const QSignalBlocker block(tbsBookInfo);
        tbsBookInfo->setCurrentIndex(index);
    }
    tbsBookInfo_Click();
}

TabQuery frmBookInfo::varTabQuery() const
{
    TabQuery q;
    q.marcNo = m_strMarcNo;
    // The filter applies while the box shows (groups 92 and 93) and is ticked.
    q.copyFilter = varCopyFilter(strQuickGroupCode(), chkOnlyAction->isVisible() && chkOnly->isChecked(),
                                 txtQuickSearch->text());
    // Combo index 0 asks for lend dates, any other index for return dates.
    q.lendRange = cboLend->currentIndex() == 0 ? 0 : 1;
    q.from = dtpFrom->date();
    q.to = dtpTo->date();
    // The server date, read for the tabs that mark expired rows.
    const QString key = strSelectedTabKey();
    if (key == QLatin1String("PregInfo") || key == QLatin1String("PregArri") || key == QLatin1String("ReleInfo"))
        q.today = varGetSysInfo(1).toString();
    return q;
}

void frmBookInfo::tbsBookInfo_Click()
{
    const QString key = strSelectedTabKey();
    // The page is arranged and the grid's columns reset before loading, so a record with no number
    // leaves empty grids.
    subArrangePage(key);
    subInitTabGrid(key);
    tbsBookInfo->setToolTip(key == QLatin1String("LendHistory")
                                ? QStringLiteral("按 Insert 键可显示借阅历史备份表中的借阅历史记录")
                                : QString());
    marcText_.clear();
    txtMarc->clear();
    if (m_strMarcNo.isEmpty())
        return;
    // Cleared on each load so Insert can add the archived loans once for the record shown.
    strBakMarcNo.clear();
    ui::BusyCursor wait;
    TabResult r;
    // A failed query is reported by the loader itself; whatever rows it computed are painted.
    intLoadTab(key, varTabQuery(), r);
    if (key == QLatin1String("MarcInfo")) {
        // marcText_ keeps the text with character 31; only the shown copy gets the visible sign.
        marcText_ = r.marcText;
        // The subfield mark (character 31) is drawn as a visible sign.
        QString shown = r.marcText;
        shown.replace(QChar(31), QChar(0x241F));
        txtMarc->setPlainText(shown);
        return;
    }
    subPaint(vsInfo, r.info);
    if (key == QLatin1String("CallNoInfo"))
        subPaint(vsItemInfo, r.items);
}

void frmBookInfo::subArrangePage(const QString& key)
{
    const bool holdings = key == QLatin1String("CallNoInfo");
    // The option row shows only on the holdings tab, the date frame only on the loan history.
    optInfo[0]->parentWidget()->setVisible(holdings);
    fraDate->setVisible(key == QLatin1String("LendHistory"));
    if (key == QLatin1String("MarcInfo"))
        stkPage->setCurrentWidget(txtMarc);
    else if (holdings && optInfo[1]->isChecked())
        stkPage->setCurrentWidget(vsItemInfo);
    else
        stkPage->setCurrentWidget(vsInfo);
}

void frmBookInfo::subInitTabGrid(const QString& key)
{
    const QStringList headers = tabHeaders(key);
    // One column more than headers, for the unlabelled column 0.
    subGridLook(vsInfo, int(headers.size()) + 1, headers);
    // Every column of the tab grid is shown again on each tab change, so chooser choices there
    // last only until the next one.
    for (int c = 1; c < vsInfo->cols(); ++c)
        vsInfo->setColHidden(c, false);
    if (key == QLatin1String("CallNoInfo")) {
        // Columns hidden with the chooser stay hidden on the copy grid.
        QVector<bool> hidden;
        for (int c = 0; c < vsItemInfo->cols(); ++c)
            hidden << vsItemInfo->colHidden(c);
        subGridLook(vsItemInfo, int(itemInfoHeaders().size()) + 1, itemInfoHeaders());
        for (int c = 0; c < hidden.size() && c < vsItemInfo->cols(); ++c)
            vsItemInfo->setColHidden(c, hidden[c]);
    }
}

void frmBookInfo::subPaint(ui::FlexList* grid, const TabRows& rows, bool append)
{
    grid->setRedraw(false);
    // The rows go into the list at once; it draws and measures those in view.
    const int first = append ? grid->rows() : 1;
    if (append)
        grid->addList(rows.cells);
    else
        grid->setList(rows.cells);
    const int last = grid->cols() - 1;
    // fore and back are indexed like cells. Colours cover columns 1 to the last, never column 0;
    // -1 leaves the row uncoloured.
    for (int r = 0; r < rows.count(); ++r) {
        const int row = first + r;
        if (rows.fore[r] >= 0)
            grid->setCellForeColor(row, 1, row, last, ui::units::colorFromNumber(rows.fore[r]));
        if (rows.back[r] >= 0)
            grid->setCellBackColor(row, 1, row, last, ui::units::colorFromNumber(rows.back[r]));
    }
    grid->setRedraw(true);
}

void frmBookInfo::tbsBookInfo_InsertKey()
{
    // Only on the loan history, and once per record until the tab loads again (strBakMarcNo).
    if (strSelectedTabKey() != QLatin1String("LendHistory") || strBakMarcNo == m_strMarcNo)
        return;
    strBakMarcNo = m_strMarcNo;
    ui::BusyCursor wait;
    TabRows rows;
    // Numbering goes on after the rows shown. Example: title row plus 12 loans gives 13 rows, so
    // the first archived loan is number 13.
    if (intLoadLendHistoryBak(varTabQuery(), vsInfo->rows(), rows) == 0 && rows.count() > 0)
        subPaint(vsInfo, rows, true);
}

void frmBookInfo::cmdRefresh_Click()
{
    if (m_strMarcNo.isEmpty() || strSelectedTabKey() != QLatin1String("LendHistory"))
        return;
    ui::BusyCursor wait;
    TabResult r;
    const QString key = QStringLiteral("LendHistory");
    // The loan grid is rebuilt so the new date range replaces the rows shown.
    subGridLook(vsInfo, int(tabHeaders(key).size()) + 1, tabHeaders(key));
    intLoadTab(key, varTabQuery(), r);
    subPaint(vsInfo, r.info);
}

void frmBookInfo::optInfo_Click(int index)
{
    optInfo[index]->setChecked(true);
    // Index 0 shows the tab grid, index 1 the copy grid.
    stkPage->setCurrentWidget(index == 0 ? vsInfo : vsItemInfo);
}

// ---- column chooser ----------------------------------------------------------------------

void frmBookInfo::subBuildColMenu(QTableView* grid)
{
    // Remembered so mnuItem_Click knows which grid the chosen entry belongs to.
    objMenuGrid = grid;
    mnuPopup->clear();
    for (int c = 1; c < grid->model()->columnCount(); ++c) {
        const QString title = ui::columnTitle(grid, c);
        // Columns without a title get no entry, so entry numbers and column numbers can differ.
        if (title.isEmpty())
            continue;
        QAction* a = mnuPopup->addAction(title);
        a->setObjectName(QStringLiteral("mnuItem"));
        a->setCheckable(true);
        a->setChecked(!grid->isColumnHidden(c));
        // The entry's position in the menu, captured for mnuItem_Click.
        const int entry = int(mnuPopup->actions().size()) - 1;
        connect(a, &QAction::triggered, this, [this, entry] { mnuItem_Click(entry); });
    }
}

void frmBookInfo::mnuItem_Click(int entry)
{
    const QList<QAction*> entries = mnuPopup->actions();
    if (entry < 0 || entry >= entries.size() || !objMenuGrid)
        return;
    QAction* a = entries[entry];
    // The last column of that title.
    int col = -1;
    for (int c = 1; c < objMenuGrid->model()->columnCount(); ++c) {
        if (ui::columnTitle(objMenuGrid, c) == a->text())
            col = c;
    }
    if (col > 0) {
        // Toggles the column and sets the tick to match its new state.
        objMenuGrid->setColumnHidden(col, !objMenuGrid->isColumnHidden(col));
        a->setChecked(!objMenuGrid->isColumnHidden(col));
    }
}

// ---- window events ---------------------------------------------------------------------

bool frmBookInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == vsBook->viewport()) {
        // Card resizes are laid out again from the new viewport size.
        subLayoutCard();
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Arrow keys move the row without a click, so the record is loaded on their release.
        if (watched == vsBookInfo && (key == Qt::Key_Up || key == Qt::Key_Down))
            vsBookInfo_RowReaction();
        else if ((watched == tbsBookInfo || watched == vsInfo) && key == Qt::Key_Insert)
            tbsBookInfo_InsertKey();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        for (QTableView* g : std::initializer_list<QTableView*>{vsBookInfo, vsInfo, vsItemInfo}) {
            if (watched != g->horizontalHeader()->viewport())
                continue;
            const auto* me = static_cast<QMouseEvent*>(event);
            // A click on the header of column 0 opens the column chooser and is not passed on.
            if (g->horizontalHeader()->logicalIndexAt(me->position().toPoint()) == 0) {
                subBuildColMenu(g);
                mnuPopup->popup(me->globalPosition().toPoint());
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == txtQuickSearch) {
        // Deferred so the select-all happens after the press has placed the caret, leaving the
        // whole text selected.
        QTimer::singleShot(0, txtQuickSearch, &QLineEdit::selectAll);
    } else if (event->type() == QEvent::MouseButtonPress && watched == txtMarc->viewport() &&
               !txtMarc->hasFocus()) {
        // A click into the MARC text starts editing after its last character,
        // nothing selected; once inside, clicks place the caret as usual.
        txtMarc->setFocus(Qt::MouseFocusReason);
        txtMarc->moveCursor(QTextCursor::End);
        // Returning true keeps the press from moving the caret back to the click point.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The three value columns share the card's width; the spacer rows its height.
void frmBookInfo::subLayoutCard()
{
    // Width in twips, with the label width taken from column 1.
    const int w = intCardValueWidth(ui::units::pixelsToTwips(vsBook->viewport()->width()), vsBook->colWidth(1));
    // Values and gaps are kept at 0 or more.
    for (int c : {2, 5, 8})
        vsBook->setColWidth(c, qMax(0, w));
    const int h = intCardGapHeight(ui::units::pixelsToTwips(vsBook->viewport()->height()), vsBook->rowHeight(1));
    for (int r : {2, 4})
        vsBook->setRowHeight(r, qMax(0, h));
}

void frmBookInfo::changeEvent(QEvent* event)
{
    // Each time the window becomes active, the quick-search box takes focus with its text
    // selected.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        txtQuickSearch->setFocus();
        txtQuickSearch->selectAll();
    }
    QWidget::changeEvent(event);
}

void frmBookInfo::closeEvent(QCloseEvent* event)
{
    // Stops a fill still running in subAppendHits.
    blnClosing = true;
    // With no group chosen (-1), 0 is stored.
    const int index = qMax(0, cboQuickSearch->currentIndex());
    // A refused save is told and logged; the window closes all the same.
    blnSaveUserSettings(strProgramTitle(), kSettings, {{kQuickList, QString::number(index)}});
    // The combined-search dialog goes with the window, so the next combined search builds a new
    // one.
    if (seek_)
        delete seek_.data();
    event->accept();
}
