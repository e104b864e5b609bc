/*
 * Builds and drives the request desk window: a reader entry panel on top and, below it, a stack of
 * work pages for requests, lending, returns and violations. The constructor builds each page, then
 * wires the signals and restores the saved search field. The desk logic lives in m_desk and
 * m_lend; this widget turns their rows into grid contents and is called back through hooks
 * installed in loadForm. A card entered in txtReader loads the reader and opens the current mode's
 * page, whose own entry box then takes search text or copy codes. Data handlers run through
 * guarded, and m_filling suppresses grid events while rows are rebuilt.
 */
#include "desk/frmConsign.h"

#include "common/basAuth.h"
#include "common/basDB.h"
#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basMsg.h"
#include "desk/frmAttachment.h"
#include "desk/frmFindList.h"
#include "desk/frmReleKeepDay.h"
#include "platform/text/IniFile.h"
#include "platform/ui/CodeBox.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScanGate.h"
#include "reader/frmLendFine.h"
#include "reader/frmRedrAuth.h"
#include "reader/frmRedrDetail.h"
#include "reader/frmRedrRule.h"
#include "shell/frmAdmAuth.h"
#include "shell/basMainSettings.h"
#include "shell/basShellIni.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

// Held as a QPointer, so it reads null once the window, deleted on close, is gone.
QPointer<frmConsign> frmConsign::s_instance;

namespace {

const QColor kMarked(192, 255, 255); // light cyan
const QColor kWhite(255, 255, 255);
const QColor kOverdue(255, 0, 0);
const QColor kAbnormal(192, 192, 192);

// Group and key under which the index of the chosen search field is stored per program title.
const QString kSettings = QStringLiteral("Settings");
const QString kQuerySelect = QStringLiteral("QuerySelect");

// Titles go into header row 0 at columns 1..n, so every grid in this file is addressed 1-based.
// For example, three titles fill columns 1 to 3, and data starts at row 1.
ui::SpreadGrid* makeGrid(const QString& name, const QStringList& titles, QWidget* parent)
{
    auto* g = new ui::SpreadGrid(name, parent);
    g->setMaxCols(int(titles.size()));
    for (int c = 0; c < titles.size(); ++c)
        g->setText(c + 1, 0, titles[c]);
    g->setOperationMode(1);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setMinimumSectionSize(40);
    return g;
}

// Widens the visible columns to their contents (titles included).
void fitColumns(ui::SpreadGrid* g)
{
    g->resizeColumnsToContents();
}

// Draws the placeholder portrait, a grey head and shoulders, at 96×120 to match imgPhoto's fixed
// size. It is shown before a reader's photo is loaded and after the reader is cleared.
QPixmap defaultPortrait()
{
    QPixmap pm(96, 120);
    pm.fill(QColor(236, 236, 236));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 180, 180));
    p.drawEllipse(QRectF(30, 18, 36, 40));
    p.drawRoundedRect(QRectF(16, 64, 64, 56), 24, 24);
    return pm;
}

// Normalises the box in place and returns the text. The text is written back, so the operator sees
// exactly what is used; for example, " ab12 " becomes "AB12".
QString trimmedUpper(QLineEdit* box)
{
    const QString t = box->text().trimmed().toUpper();
    box->setText(t);
    return t;
}

} // namespace

// Null when no window is open.
frmConsign* frmConsign::instance() { return s_instance.data(); }

// The order of steps matters: the build steps create the frames and labels that later steps
// reparent, connectEvents needs every control, and loadForm runs last because it fills the combo
// and installs the hooks.
frmConsign::frmConsign(QWidget* parent)
    : QWidget(parent)
{
    s_instance = this;
    setObjectName(QStringLiteral("frmConsign"));
    setWindowTitle(QStringLiteral("委托申请"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_photo = defaultPortrait();
    ilsToolBar = new ui::ImageList;
    tbConsign = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbConsign"), this);
    buildReaderEntry();
    buildRequestTab();
    buildLendTab();
    buildReturnTab();
    buildViolations();

    stkWork = new QStackedWidget(this);
    // Pages 2 to 5 (request, lend, return, violations) go into the stack. Frame 0 holds the reader
    // entry above the stack, and frame 1 sits inside frame 0.
    for (int i = 2; i <= 5; ++i)
        stkWork->addWidget(fraBack[i]);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(tbConsign);
    main->addWidget(fraBack[0]);
    main->addWidget(stkWork, 1);

    // Fitted here only to their titles, since no rows exist yet; each fill fits them again.
    for (ui::SpreadGrid* g : {spdApplyBook, spdApplyList, spdLendDetail, spdLendBook, spdReturnBook, spdVolt})
        fitColumns(g);

    connectEvents();
    loadForm();
}

// Creates all six frames up front, because the later build steps parent their controls to them.
// Captions 0 to 8 label the read-only detail boxes, 9 and 10 the search row, and 11 and 12 the
// lend and return code boxes; the build steps for those pages reparent their labels.
void frmConsign::buildReaderEntry()
{
    for (int i = 0; i < 6; ++i) {
        fraBack[i] = new QFrame(this);
        fraBack[i]->setObjectName(QStringLiteral("fraBack_%1").arg(i));
    }
    fraBack[0]->setFrameShape(QFrame::StyledPanel);
    fraBack[1]->setParent(fraBack[0]);
    fraBack[1]->setFrameShape(QFrame::StyledPanel);

    const char* const captions[13] = {"姓名：", "性别：", "单位：", "证件号：", "读者类型：", "失效日期：",
                                      "借书册数(已借/最大)：", "借书册数(年度/总计)：", "欠款情况：", "查询条件：",
                                      "查询内容：", "书刊条码：", "书刊条码："};
    for (int i = 0; i < 13; ++i) {
        lblTitle[i] = new QLabel(QString::fromUtf8(captions[i]));
        lblTitle[i]->setObjectName(QStringLiteral("lblTitle_%1").arg(i));
    }
    auto* panel = new QGridLayout(fraBack[1]);
    for (int i = 0; i < 9; ++i) {
        txtDetail[i] = new QLineEdit(fraBack[1]);
        txtDetail[i]->setObjectName(QStringLiteral("txtDetail_%1").arg(i));
        txtDetail[i]->setReadOnly(true);
        txtDetail[i]->setMinimumWidth(120);
        lblTitle[i]->setParent(fraBack[1]);
        // Nine details in three columns of three: i/3 picks the label/box column pair and i%3 the
        // row. For example, i = 4 (reader type) lands in row 1, label column 2, box column 3.
        const int column = i / 3, row = i % 3;
        panel->addWidget(lblTitle[i], row, column * 2, Qt::AlignRight);
        panel->addWidget(txtDetail[i], row, column * 2 + 1);
    }
    // Only the box columns stretch, so the labels keep their width.
    for (int c = 0; c < 3; ++c)
        panel->setColumnStretch(c * 2 + 1, 1);
    // The panel stays readable while the reader entry is closed.
    QPalette readable = fraBack[1]->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    // Base is copied as well, so the disabled boxes keep their active background and do not only
    // keep their text colour.
    readable.setColor(QPalette::Disabled, QPalette::Base, readable.color(QPalette::Active, QPalette::Base));
    fraBack[1]->setPalette(readable);

    imgPhoto = new QLabel(fraBack[0]);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setFixedSize(96, 120);
    imgPhoto->setScaledContents(true);
    imgPhoto->setFrameShape(QFrame::Box);
    txtReader = new ui::CodeBox(QStringLiteral("txtReader"), fraBack[0]);
    txtReader->setFixedWidth(120);
    // The same palette keeps the scanned card number readable once fraBack[0] is disabled after a
    // reader loads.
    txtReader->setPalette(readable);
    auto* left = new QVBoxLayout;
    left->addWidget(imgPhoto, 0, Qt::AlignHCenter);
    left->addStretch();
    left->addWidget(txtReader);
    auto* entry = new QHBoxLayout(fraBack[0]);
    entry->addLayout(left);
    entry->addWidget(fraBack[1], 1);
}

// The request page is a search row above a stack with three grids: the found titles, the reader's
// request list and the lending detail of one holding. The ApplyList and LendDetail toggles switch
// between them.
void frmConsign::buildRequestTab()
{
    cmbQuery = new QComboBox(fraBack[2]);
    cmbQuery->setObjectName(QStringLiteral("cmbQuery"));
    txtApplyBook = new QLineEdit(fraBack[2]);
    txtApplyBook->setObjectName(QStringLiteral("txtApplyBook"));
    // The next reader's code is scanned here too.
    ui::setTakesScans(txtApplyBook);
    spdApplyBook = makeGrid(QStringLiteral("spdApplyBook"),
                            {QStringLiteral("索书号"), QStringLiteral("题名"), QStringLiteral("责任者"),
                             QStringLiteral("出版社"), QStringLiteral("馆藏地"), QStringLiteral("可借"),
                             QStringLiteral("在馆"), QStringLiteral("已委托"), QStringLiteral("提交申请"),
                             QStringLiteral("code"), QStringLiteral("flag")},
                            fraBack[2]);
    // Columns 10 and 11 (location code and listed flag) are hidden. subAddBookRows writes them,
    // and subShowLendDetail reads column 10 back.
    spdApplyBook->setColHidden(10, true);
    spdApplyBook->setColHidden(11, true);
    spdApplyList = makeGrid(QStringLiteral("spdApplyList"),
                            {QStringLiteral("删除申请"), QStringLiteral("索书号"), QStringLiteral("馆藏地"),
                             QStringLiteral("委托日期"), QStringLiteral("委托截止日期"), QStringLiteral("优先序号"),
                             QStringLiteral("题名"), QStringLiteral("责任者"), QStringLiteral("出版社"),
                             QStringLiteral("code")},
                            fraBack[2]);
    // Column 10 keeps the raw location code next to its displayed name in column 3.
    spdApplyList->setColHidden(10, true);
    spdLendDetail = makeGrid(QStringLiteral("spdLendDetail"),
                             {QStringLiteral("索书号"), QStringLiteral("财产号"), QStringLiteral("馆藏地"),
                              QStringLiteral("借出时间"), QStringLiteral("应还时间"), QStringLiteral("题名"),
                              QStringLiteral("责任者"), QStringLiteral("出版社")},
                             fraBack[2]);
    // Stack order: titles, then the request list, then the lending detail.
    stkApply = new QStackedWidget(fraBack[2]);
    stkApply->addWidget(spdApplyBook);
    stkApply->addWidget(spdApplyList);
    stkApply->addWidget(spdLendDetail);
    lblTitle[9]->setParent(fraBack[2]);
    lblTitle[10]->setParent(fraBack[2]);
    auto* search = new QHBoxLayout;
    search->addWidget(lblTitle[9]);
    search->addWidget(cmbQuery);
    search->addSpacing(12);
    search->addWidget(lblTitle[10]);
    search->addWidget(txtApplyBook, 1);
    auto* tab2 = new QVBoxLayout(fraBack[2]);
    tab2->addLayout(search);
    tab2->addWidget(stkApply, 1);
}

// The lend page has a code box for copies and the reader's loans grid. Title columns from 8 on are
// set at fill time from the loan-column list.
void frmConsign::buildLendTab()
{
    txtLendBook = new ui::CodeBox(QStringLiteral("txtLendBook"), fraBack[3]);
    QStringList lendTitles = {QStringLiteral("条码号"), QStringLiteral("题名"),     QStringLiteral("索书号"),
                              QStringLiteral("借出时间"), QStringLiteral("应还时间"), QStringLiteral("馆藏地"),
                              QStringLiteral("借阅状态"), QStringLiteral("责任者"),  QStringLiteral("出版社"),
                              QStringLiteral("书刊状态")};
    spdLendBook = makeGrid(QStringLiteral("spdLendBook"), lendTitles, fraBack[3]);
    lblTitle[11]->setParent(fraBack[3]);
    auto* lendRow = new QHBoxLayout;
    lendRow->addWidget(lblTitle[11]);
    lendRow->addWidget(txtLendBook);
    lendRow->addStretch();
    auto* tab3 = new QVBoxLayout(fraBack[3]);
    tab3->addLayout(lendRow);
    tab3->addWidget(spdLendBook, 1);
}

// The return page mirrors the lend page. Its grid lists the copies returned, with the overdue text
// in column 7.
void frmConsign::buildReturnTab()
{
    txtReturnBook = new ui::CodeBox(QStringLiteral("txtReturnBook"), fraBack[4]);
    spdReturnBook = makeGrid(QStringLiteral("spdReturnBook"),
                             {QStringLiteral("条码号"), QStringLiteral("题名"), QStringLiteral("索书号"),
                              QStringLiteral("馆藏地"), QStringLiteral("借出时间"), QStringLiteral("应还时间"),
                              QStringLiteral("超期天数"), QStringLiteral("责任者"), QStringLiteral("出版社")},
                             fraBack[4]);
    lblTitle[12]->setParent(fraBack[4]);
    auto* retRow = new QHBoxLayout;
    retRow->addWidget(lblTitle[12]);
    retRow->addWidget(txtReturnBook);
    retRow->addStretch();
    auto* tab4 = new QVBoxLayout(fraBack[4]);
    tab4->addLayout(retRow);
    tab4->addWidget(spdReturnBook, 1);
}

void frmConsign::buildViolations()
{
    spdVolt = makeGrid(QStringLiteral("spdVolt"),
                       {QStringLiteral("处理状态"), QStringLiteral("处罚日期"), QStringLiteral("违章类型"),
                        QStringLiteral("财产号"), QStringLiteral("馆藏地"), QStringLiteral("实际罚款额"),
                        QStringLiteral("交款时间"), QStringLiteral("票据号"), QStringLiteral("停借截至日期"),
                        QStringLiteral("经手人"), QStringLiteral("说明")},
                       fraBack[5]);
    auto* tab5 = new QVBoxLayout(fraBack[5]);
    tab5->addWidget(spdVolt);
}

// The lend and return Enter slots are connected directly, because they wrap only their data step
// in guarded and clear their box afterwards.
void frmConsign::connectEvents()
{
    connect(txtReader, &QLineEdit::returnPressed, this, [this] { guarded([this] { txtReader_Enter(); }); });
    connect(txtApplyBook, &QLineEdit::returnPressed, this, [this] { guarded([this] { txtApplyBook_Enter(); }); });
    connect(txtLendBook, &QLineEdit::returnPressed, this, &frmConsign::txtLendBook_Enter);
    connect(txtReturnBook, &QLineEdit::returnPressed, this, &frmConsign::txtReturnBook_Enter);
    // cmbQuery_Click ignores changes while m_filling is set, as it is during loadForm.
    connect(cmbQuery, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { cmbQuery_Click(); });
    connect(spdApplyBook, &ui::SpreadGrid::cellClick, this,
            [this](int col, int row) { guarded([&] { spdApplyBook_Click(col, row); }); });
    connect(spdApplyBook, &ui::SpreadGrid::cellChange, this,
            [this](int col, int row) { guarded([&] { spdApplyBook_Change(col, row); }); });
    connect(spdApplyBook, &ui::SpreadGrid::buttonClicked, this,
            [this](int col, int row) { guarded([&] { spdApplyBook_ButtonClicked(col, row); }); });
    // Not guarded as a whole: only the page read it may start runs under guarded.
    connect(spdApplyBook, &ui::SpreadGrid::leaveCell, this,
            [this](int, int row, int, int newRow) { spdApplyBook_LeaveCell(row, newRow); });
    // Scrolled to the end of the listed titles: the next page of them.
    connect(spdApplyBook->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // value > 0 keeps a grid that cannot scroll, whose maximum is 0, from reading a page on
        // every change.
        if (value > 0 && value == spdApplyBook->verticalScrollBar()->maximum())
            guarded([this] { subReadTitlePage(); });
    });
    // Keys that move the row select it as a click would; with no rows there is nothing to select.
    connect(spdApplyBook, &ui::SpreadGrid::keyUp, this, [this](int, int, int row) {
        if (spdApplyBook->maxRows() > 0)
            guarded([&] { subSelectRow(row); });
    });
    connect(spdApplyList, &ui::SpreadGrid::buttonClicked, this,
            [this](int col, int row) { guarded([&] { spdApplyList_ButtonClicked(col, row); }); });
    connect(tbConsign, &ui::CommandBar::itemClicked, this, &frmConsign::onBarItem);
    // The function keys work whichever control of the desk has the focus.
    const struct {
        Qt::Key key;
        int code;
    } keys[] = {{Qt::Key_F1, 112}, {Qt::Key_F2, 113}, {Qt::Key_F3, 114}};
    for (const auto& k : keys) {
        auto* sc = new QShortcut(QKeySequence(k.key), this);
        // Active while the focus is anywhere inside this window, and in no other window.
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        const int code = k.code;
        connect(sc, &QShortcut::activated, this, [this, code] { Form_KeyUp(code); });
    }
}

void frmConsign::loadForm()
{
    resize(980, 640);
    imgPhoto->setPixmap(m_photo);
    // m_filling and m_intQueryGuard = 0 keep the item fill and the restored index from moving the
    // focus. Guard 1 afterwards lets each later change by the user send the focus to the search
    // box.
    m_filling = true;
    cmbQuery->addItems({QStringLiteral("索书号"), QStringLiteral("题名"), QStringLiteral("责任者"),
                        QStringLiteral("出版社")});
    m_intQueryGuard = 0;
    bool ok = false;
    const int saved = text::getSetting(strProgramTitle(), kSettings, kQuerySelect, QStringLiteral("0")).toInt(&ok);
    // A saved value that is not a number or is out of range falls back to 0. For example, "7" with
    // four items gives 0.
    cmbQuery->setCurrentIndex(ok && saved >= 0 && saved < cmbQuery->count() ? saved : 0);
    m_filling = false;
    m_intQueryGuard = 1;
    initToolBar();
    // The reader-dependent buttons stay off until a reader is shown.
    setItemsEnabled({QStringLiteral("Detail"), QStringLiteral("Auth"), QStringLiteral("Rule"),
                     QStringLiteral("ApplyList"), QStringLiteral("LendDetail")},
                    false);
    spdReturnBook->setMaxRows(0);
    // The request and lend pages stay disabled until txtReader_Enter loads a reader.
    fraBack[2]->setEnabled(false);
    fraBack[3]->setEnabled(false);

    // Hooks of the desk logic.
    m_desk.showFineWindow = [this] { subOpenLendFine(this, g_strCertID, g_dblExceedFine); };
    m_desk.showPanel = [this](bool newReader) { subShowReader(newReader); };
    m_desk.showFindList = [this](const QVector<desk::ArrivedRow>& rows) { frmFindList::showList(this, rows); };
    m_desk.askKeepDays = [this](const QString& begin, int maxDays) {
        return frmReleKeepDay::askKeepDays(this, begin, maxDays);
    };
    m_lend.showAttachment = [this](desk::LendingWindow&) { frmAttachment::showFor(this, *this); };
    // Lets a return refill its grid as soon as m_lend has the rows, before txtReturnBook_Enter
    // refreshes the reader boxes.
    m_lend.showReturns = [this] { subFillReturnBook(); };
}

frmConsign::~frmConsign()
{
    // The image list was created without a Qt parent in the constructor, so it is freed here.
    delete ilsToolBar;
}

// Adds every control to the bar, then appends those flagged standard to the "Standard" menu and
// makes that menu active. Apply and the separator after it stay on the bar only. Redraw is off
// while adding, so the bar repaints once.
void frmConsign::initToolBar()
{
    struct Control {
        const char* key;
        ui::ItemStyle style;
        const char* caption;
        const char* tip;
        bool standard;
    };
    const Control controls[] = {
        {"Split1", ui::ItemStyle::Separator, "", "", true},
        {"Apply", ui::ItemStyle::Check, "委托申请", "委托申请", false},
        {"Split2", ui::ItemStyle::Separator, "", "", false},
        {"Detail", ui::ItemStyle::Command, "详细信息(&D)", "读者详细信息", true},
        {"Auth", ui::ItemStyle::Command, "基本权限(&A)", "读者基本权限", true},
        {"Rule", ui::ItemStyle::Command, "借阅规则(&R)", "读者借阅规则", true},
        {"Split3", ui::ItemStyle::Separator, "", "", true},
        {"ApplyList", ui::ItemStyle::Check, "申请列表(&L)", "读者申请列表", true},
        {"Split4", ui::ItemStyle::Separator, "", "", true},
        {"LendDetail", ui::ItemStyle::Check, "借阅信息(&I)", "书刊借阅信息", true},
        {"Split5", ui::ItemStyle::Separator, "", "", true},
    };
    tbConsign->setRedraw(false);
    for (const Control& c : controls)
        tbConsign->addItem(QString::fromLatin1(c.key), QString::fromLatin1(c.key), QString::fromUtf8(c.caption),
                           c.style, QString::fromUtf8(c.tip));
    ui::CommandMenu* standard = tbConsign->addMenu(QStringLiteral("Standard"), QStringLiteral("工具栏"));
    for (const Control& c : controls) {
        if (c.standard)
            standard->append(tbConsign->item(QString::fromLatin1(c.key)));
    }
    tbConsign->setImageList(ilsToolBar);
    tbConsign->setActiveMenu(standard);
    tbConsign->setRedraw(true);
    // toolBar() may be null, so it is checked before the buttons are set to show text only.
    if (tbConsign->toolBar())
        tbConsign->toolBar()->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void frmConsign::setItemsEnabled(const QStringList& keys, bool enabled)
{
    for (const QString& k : keys)
        tbConsign->setItemEnabled(k, enabled);
}

void frmConsign::onBarItem(ui::CommandItem* item)
{
    // A click with no item does nothing.
    if (item)
        tbConsign_ButtonClick(item->key());
}

// Only std::exception is caught. The wait cursor is restored because callers such as
// txtApplyBook_Enter set it before work that may throw. The error is then shown and the window
// closed.
void frmConsign::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        // An unexpected failure: the action's transaction was rolled back as
        // the error left it (nothing half-done stays open); the desk closes.
        QGuiApplication::restoreOverrideCursor();
        subShowRunError(QString::fromLocal8Bit(e.what()));
        close();
    }
}

void frmConsign::closeEvent(QCloseEvent* event)
{
    // The search field is a preference: a refused save is told and logged,
    // and the desk closes all the same.
    blnSaveUserSettings(strProgramTitle(), kSettings,
                        {{kQuerySelect, QString::number(cmbQuery->currentIndex())}});
    QWidget::closeEvent(event);
}

// ---- command bar, modes and keys ----------------------------------------------

void frmConsign::tbConsign_ButtonClick(const QString& key)
{
    // Dispatches on the item key; an unknown key does nothing.
    if (key == QLatin1String("Apply")) {
        subSwitchApply();
    } else if (key == QLatin1String("Lend")) {
        subSwitchLend();
    } else if (key == QLatin1String("Return")) {
        subSwitchReturn();
    } else if (key == QLatin1String("Detail")) {
        // In return mode the reader entry is empty, so the barcode in detail box 3 (relabelled for
        // that mode) names the reader. Otherwise the card in txtReader does.
        g_strRedrBarcode = m_desk.mode == desk::ModeReturn ? txtDetail[3]->text() : txtReader->text();
        frmRedrDetail::showModal(this, g_strRedrBarcode);
    } else if (key == QLatin1String("Auth")) {
        frmRedrAuth::showModal(this);
    } else if (key == QLatin1String("Rule")) {
        frmRedrRule::showModal(this);
    } else if (key == QLatin1String("ApplyList")) {
        // The two list toggles exclude each other: checking one disables the other and shows its
        // grid, and unchecking goes back to the titles.
        if (tbConsign->isItemChecked(key)) {
            tbConsign->setItemEnabled(QStringLiteral("LendDetail"), false);
            stkApply->setCurrentWidget(spdApplyList);
        } else {
            tbConsign->setItemEnabled(QStringLiteral("LendDetail"), true);
            stkApply->setCurrentWidget(spdApplyBook);
        }
    } else if (key == QLatin1String("LendDetail")) {
        if (tbConsign->isItemChecked(key)) {
            tbConsign->setItemEnabled(QStringLiteral("ApplyList"), false);
            stkApply->setCurrentWidget(spdLendDetail);
            // With no row or location to show, the detail grid is emptied rather than left holding
            // an earlier holding's loans.
            if (subShowLendDetail() < 0)
                spdLendDetail->setMaxRows(0);
        } else {
            tbConsign->setItemEnabled(QStringLiteral("ApplyList"), true);
            stkApply->setCurrentWidget(spdApplyBook);
        }
    }
}

// Returns false when admin checking is off, and true when an override is already confirmed (the
// entry handlers reset it). Otherwise it shows the dialog with the message for code + text and
// returns the answer. A throw counts as refused and clears the confirmation.
bool frmConsign::blnCheckAdmAuth(const QString& code, const QString& text)
{
    frmAdmAuth* dialog = frmAdmAuth::form();
    try {
        if (!dialog->m_blnCheckAdmAuth)
            return false;
        if (dialog->m_blnAdmAuth)
            return true;
        dialog->lblMessage->setText(strGetMsg(code + text));
        ui::DialogService::current().execDialog(dialog);
        return dialog->m_blnAdmAuth;
    } catch (const std::exception&) {
        dialog->m_blnAdmAuth = false;
        return false;
    }
}

void frmConsign::Form_KeyUp(int keyCode)
{
    // F1 goes through the bar click, which handles the Apply check item; F2 and F3 switch modes
    // directly.
    if (keyCode == 112)
        tbConsign_ButtonClick(QStringLiteral("Apply"));
    else if (keyCode == 113)
        subSwitchLend();
    else if (keyCode == 114)
        subSwitchReturn();
}

void frmConsign::subSwitchApply()
{
    // Apply is unchecked when permission code 4026 is refused and checked otherwise, whatever
    // state the click left it in.
    if (!blnCheckAuth(QStringLiteral("4026"), true)) {
        tbConsign->setItemChecked(QStringLiteral("Apply"), false);
        return;
    }
    tbConsign->setItemChecked(QStringLiteral("Apply"), true);
    // Resets the request page: the reader entry is open and focused, the page is shown but
    // disabled until a reader loads, every grid and the row map are emptied, and the mark is
    // cleared.
    m_desk.mode = desk::ModeRequest;
    tbConsign->setItemChecked(QStringLiteral("ApplyList"), false);
    tbConsign->setItemChecked(QStringLiteral("LendDetail"), false);
    fraBack[0]->setEnabled(true);
    txtReader->clear();
    txtReader->setFocus();
    stkWork->setCurrentWidget(fraBack[2]);
    fraBack[2]->setEnabled(false);
    txtApplyBook->clear();
    stkApply->setCurrentWidget(spdApplyBook);
    spdApplyList->setMaxRows(0);
    spdLendDetail->setMaxRows(0);
    spdApplyBook->setMaxRows(0);
    m_bookRows.clear();
    m_markRow = 0;
    // Detail box 3 is relabelled back from return mode's barcode caption.
    lblTitle[3]->setText(QStringLiteral("证件号："));
    subClearRedrInfo();
}

void frmConsign::subSwitchLend()
{
    if (!blnCheckAuth(QStringLiteral("4027"), true))
        return;
    m_desk.mode = desk::ModeLend;
    // The request-page toggles are unchecked, since lending does not use them.
    for (const char* k : {"Apply", "ApplyList", "LendDetail"})
        tbConsign->setItemChecked(QString::fromLatin1(k), false);
    fraBack[0]->setEnabled(true);
    txtReader->clear();
    txtReader->setFocus();
    stkWork->setCurrentWidget(fraBack[3]);
    fraBack[3]->setEnabled(false);
    txtLendBook->clear();
    spdLendBook->setMaxRows(0);
    lblTitle[3]->setText(QStringLiteral("证件号："));
    subClearRedrInfo();
}

void frmConsign::subSwitchReturn()
{
    if (!blnCheckAuth(QStringLiteral("4028"), true))
        return;
    m_desk.mode = desk::ModeReturn;
    for (const char* k : {"Apply", "ApplyList", "LendDetail"})
        tbConsign->setItemChecked(QString::fromLatin1(k), false);
    // Return mode takes no card: the reader entry is disabled and the copy box gets the focus, and
    // the reader is shown from what the return reports.
    fraBack[0]->setEnabled(false);
    txtReader->clear();
    stkWork->setCurrentWidget(fraBack[4]);
    txtReturnBook->clear();
    txtReturnBook->setFocus();
    lblTitle[3]->setText(QStringLiteral("条码号："));
    subClearRedrInfo();
}

void frmConsign::subClearRedrInfo()
{
    for (QLineEdit* box : txtDetail)
        box->clear();
    // The portrait is forgotten and replaced by the placeholder before the desk's own reader state
    // is cleared.
    subForgetPortrait(imgPhoto);
    imgPhoto->setPixmap(m_photo);
    setItemsEnabled({QStringLiteral("Detail"), QStringLiteral("Auth"), QStringLiteral("Rule"),
                     QStringLiteral("ApplyList"), QStringLiteral("LendDetail")},
                    false);
    m_desk.subClearRedrInfo();
}

void frmConsign::cmbQuery_Click()
{
    if (m_filling)
        return;
    // A change by the user moves the focus to the search box. With the guard at 0, a change is
    // only absorbed and arms the guard.
    if (m_intQueryGuard == 1)
        txtApplyBook->setFocus();
    else
        m_intQueryGuard = 1;
}

// ---- Enter in the entry boxes -----------------------------------------------------

void frmConsign::txtReader_Enter()
{
    QString card = trimmedUpper(txtReader);
    // The box ends up showing the card after trimming, upper-casing and the bar-reading rule, so
    // the operator sees the form that is looked up.
    card = strApplyBarReadRule(card);
    txtReader->setText(card);
    // An empty entry is ignored, and return mode takes no card here.
    if (card.isEmpty() || m_desk.mode == desk::ModeReturn)
        return;
    // The fine-lend setting is copied in on each card, so a change takes effect from the next
    // reader on.
    m_desk.fineLend = g_intFineLend;
    const int result = m_desk.intLoadRedr(card);
    // The panel is refreshed even when loading failed; subShowReader returns at once if m_desk
    // shows no reader.
    subShowReader(false);
    if (result < 0) {
        txtReader->clear();
        txtReader->setFocus();
        return;
    }
    // A loaded reader locks the entry, so the card cannot change mid-session; switching mode opens
    // it again.
    fraBack[0]->setEnabled(false);
    if (m_desk.mode == desk::ModeRequest) {
        subFillApplyList();
        setItemsEnabled({QStringLiteral("ApplyList"), QStringLiteral("LendDetail")}, true);
        stkWork->setCurrentWidget(fraBack[2]);
        fraBack[2]->setEnabled(true);
        txtApplyBook->clear();
        txtApplyBook->setFocus();
    } else {
        // The new reader's loans start with no marked row.
        m_lend.clearMarkedLoan();
        subFillLendBook();
        stkWork->setCurrentWidget(fraBack[3]);
        fraBack[3]->setEnabled(true);
        txtLendBook->clear();
        txtLendBook->setFocus();
    }
}

void frmConsign::txtApplyBook_Enter()
{
    const QString text = trimmedUpper(txtApplyBook);
    if (text.isEmpty())
        return;
    // An admin override confirmed for an earlier entry is dropped, so each search asks again.
    frmAdmAuth::form()->m_blnAdmAuth = false;
    tbConsign->setItemChecked(QStringLiteral("ApplyList"), false);
    tbConsign->setItemChecked(QStringLiteral("LendDetail"), false);
    // Both toggles up: both usable again while a reader is served.
    if (fraBack[2]->isEnabled())
        setItemsEnabled({QStringLiteral("ApplyList"), QStringLiteral("LendDetail")}, true);
    stkApply->setCurrentWidget(spdApplyBook);
    // System parameter 22, when set, is the next-reader code. Scanned here, it restarts request
    // mode for a new card instead of searching.
    const QString next = varGetSysPara(22).toString().trimmed();
    if (!next.isEmpty() && next == text) {
        tbConsign_ButtonClick(QStringLiteral("Apply"));
        return;
    }
    // Restored after the fill; if the search throws, guarded restores it instead.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int found = m_desk.subSearchBook(text, cmbQuery->currentIndex());
    subFillApplyBook();
    QGuiApplication::restoreOverrideCursor();
    // A search returning 0 that found rows activates and marks the first row.
    if (found == 0 && spdApplyBook->maxRows() > 0) {
        spdApplyBook->setActiveCell(1, 1);
        subMarkRow(1);
    }
    txtApplyBook->clear();
    txtApplyBook->setFocus();
}

void frmConsign::txtLendBook_Enter()
{
    const QString text = trimmedUpper(txtLendBook);
    if (text.isEmpty())
        return;
    const QString next = varGetSysPara(22).toString().trimmed();
    // The same next-reader code restarts lend mode here.
    if (!next.isEmpty() && next == text) {
        subSwitchLend();
        return;
    }
    // A confirmed override holds for one entered copy only.
    frmAdmAuth::form()->m_blnAdmAuth = false;
    // The loans grid is refilled after each lend, so the loan just lent shows with its mark.
    guarded([&] {
        m_lend.subLendReleBook(text);
        subFillLendBook();
    });
    txtLendBook->clear();
    txtLendBook->setFocus();
}

void frmConsign::txtReturnBook_Enter()
{
    const QString text = trimmedUpper(txtReturnBook);
    if (text.isEmpty())
        return;
    // The fine and clearing settings are copied in on every return.
    m_lend.fineReturn = g_intFineReturn;
    m_lend.returnClear = g_intReturnClear;
    // A listed return fills the grid itself (showReturns), before its boxes.
    guarded([&] {
        m_lend.subReturnBook(text);
        // Keeps the returning reader found by m_lend before the panel is refreshed.
        m_strRetRedr = m_lend.m_strRetRedr;
        subShowReader(false);
    });
    txtReturnBook->clear();
    txtReturnBook->setFocus();
}

// ---- reader panel and its grids -------------------------------------------------------

void frmConsign::subShowReader(bool newReader)
{
    if (!m_desk.readerShown())
        return;
    const desk::ReaderPanel& p = m_desk.panel();
    // Same order as captions 0 to 8 and the boxes built from them.
    const QString values[9] = {p.name, p.sex, p.dept, p.certId, p.typeName, p.endDate, p.loans, p.yearTotal, p.debt};
    for (int i = 0; i < 9; ++i) {
        txtDetail[i]->setText(values[i]);
        txtDetail[i]->setCursorPosition(0);
    }
    // The portrait and reader buttons load only for a new reader; refreshes after a lend or return
    // keep them.
    if (newReader) {
        intShowPortrait(g_strCertID, imgPhoto, m_photo);
        setItemsEnabled({QStringLiteral("Detail"), QStringLiteral("Auth"), QStringLiteral("Rule")}, true);
    }
    subFillVolt();
    // When m_desk puts violations in front, their page replaces the current work page.
    if (m_desk.violationsInFront())
        stkWork->setCurrentWidget(fraBack[5]);
}

void frmConsign::subFillVolt()
{
    const QVector<desk::ViolationRow>& rows = m_desk.violations();
    spdVolt->setRedraw(false);
    // Emptied before resizing, so no cell of a longer earlier list survives.
    spdVolt->setMaxRows(0);
    spdVolt->setMaxRows(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const desk::ViolationRow& v = rows[i];
        const QString cells[11] = {v.stateText(), v.punishDate, strVoltName(v.voltCode), v.propNo,
                                   strLocationName(v.locationF), v.realFineAmt, v.fineDate, v.billNo,
                                   v.frozEndDate, v.respWkr, v.remark};
        for (int c = 0; c < 11; ++c)
            spdVolt->setText(c + 1, i + 1, cells[c]);
    }
    spdVolt->setRedraw(true);
    fitColumns(spdVolt);
}

namespace {

// The title columns of the loan-column list; without a list, the title, the
// responsibility and the publisher.
void lendColumnKinds(QVector<int>& kinds, QStringList& captions)
{
    // At most 11 configured columns are taken. An empty list falls back to kinds 0, 1 and 3 with
    // their fixed captions.
    for (int k = 0; k < g_intLendColCount && k < 11; ++k) {
        kinds << g_arrLendCol[k].kind.toInt();
        captions << g_arrLendCol[k].text;
    }
    if (kinds.isEmpty()) {
        kinds = {0, 1, 3};
        captions = QStringList{QStringLiteral("题名"), QStringLiteral("责任者"), QStringLiteral("出版社")};
    }
}

// The first title column in column 2, the further ones from column `first` on,
// from the records of the whole list (read in one query).
void fillTitleColumns(ui::SpreadGrid* grid, int row, const QHash<QString, MarcRecord>& records,
                      const QString& marcRecNo, const QVector<int>& kinds, int first)
{
    // Sets the global g_recMarc, from which strGetMarcTitle is read. A record number missing from
    // the map gives a default-constructed record.
    g_recMarc = records.value(marcRecNo);
    grid->setText(2, row, strGetMarcTitle(g_recMarc, kinds[0]));
    // Each kind after the first goes to column first + k − 1. For example, with first = 8, kinds 1
    // and 2 land in columns 8 and 9.
    for (int k = 1; k < kinds.size(); ++k)
        grid->setText(first + k - 1, row, strGetMarcTitle(g_recMarc, kinds[k]));
}

void setTitleCaptions(ui::SpreadGrid* grid, const QStringList& captions, int first, int minCols)
{
    // Column count is first − 1 fixed columns plus one per further caption, but at least minCols.
    // For example, first 8 with three captions gives max(10, 9) = 10 on the lend grid. Caption 0
    // is not written, since column 2 keeps its built title.
    grid->setMaxCols(qMax(minCols, first - 1 + int(captions.size()) - 1));
    for (int k = 1; k < captions.size(); ++k) {
        if (!captions[k].isEmpty())
            grid->setText(first + k - 1, 0, captions[k]);
    }
}

} // namespace

void frmConsign::subFillLendBook()
{
    const QVector<desk::LoanRow>& loans = m_desk.loans();
    QVector<int> kinds;
    QStringList captions;
    lendColumnKinds(kinds, captions);
    spdLendBook->setRedraw(false);
    spdLendBook->setMaxRows(0);
    setTitleCaptions(spdLendBook, captions, 8, 10);
    spdLendBook->setMaxRows(int(loans.size()));
    // All record numbers are read in one call before the loop rather than once per row.
    QStringList nos;
    for (const desk::LoanRow& l : loans)
        nos << l.marcRecNo;
    const QHash<QString, MarcRecord> records = mapReadMarcs(nos);
    for (int i = 0; i < loans.size(); ++i) {
        const desk::LoanRow& l = loans[i];
        const int row = i + 1;
        spdLendBook->setText(1, row, l.barCode);
        spdLendBook->setText(3, row, l.callNo);
        spdLendBook->setText(4, row, l.lendDate);
        spdLendBook->setText(5, row, l.normRetDate);
        spdLendBook->setText(6, row, strLocationName(l.location));
        spdLendBook->setText(7, row, strLendStateText(l.bookLendFlag));
        spdLendBook->setText(10, row, strItemStatusName(l.bookStatCode));
        fillTitleColumns(spdLendBook, row, records, l.marcRecNo, kinds, 8);
        // Abnormal wins over overdue for the text colour. The background is set on every row, so
        // an earlier mark is cleared.
        if (l.abnormal)
            spdLendBook->setRowForeColor(row, kAbnormal);
        else if (l.overdue)
            spdLendBook->setRowForeColor(row, kOverdue);
        // The loan lent or collected last stands out.
        spdLendBook->setRowBackColor(row, l.barCode == m_lend.markedLoan() ? kMarked : kWhite);
    }
    spdLendBook->setRedraw(true);
    fitColumns(spdLendBook);
}

void frmConsign::subFillReturnBook()
{
    const QVector<desk::ReturnRow>& rows = m_lend.returns();
    QVector<int> kinds;
    QStringList captions;
    lendColumnKinds(kinds, captions);
    spdReturnBook->setRedraw(false);
    spdReturnBook->setMaxRows(0);
    setTitleCaptions(spdReturnBook, captions, 8, 9);
    spdReturnBook->setMaxRows(int(rows.size()));
    QStringList nos;
    for (const desk::ReturnRow& r : rows)
        nos << r.marcRecNo;
    const QHash<QString, MarcRecord> records = mapReadMarcs(nos);
    for (int i = 0; i < rows.size(); ++i) {
        const desk::ReturnRow& r = rows[i];
        const int row = i + 1;
        // Column 2 is left empty here and filled with the title by fillTitleColumns.
        const QString cells[7] = {r.barCode, QString(), r.callNo, r.location, r.lendDate, r.normRetDate,
                                  r.overdueText};
        for (int c = 0; c < 7; ++c)
            spdReturnBook->setText(c + 1, row, cells[c]);
        fillTitleColumns(spdReturnBook, row, records, r.marcRecNo, kinds, 8);
        // Row 1 is always highlighted.
        spdReturnBook->setRowBackColor(row, row == 1 ? kMarked : kWhite);
        if (r.overdue)
            spdReturnBook->setRowForeColor(row, kOverdue);
    }
    spdReturnBook->setRedraw(true);
    fitColumns(spdReturnBook);
}

void frmConsign::subFillApplyList()
{
    const QVector<desk::RequestRow>& rows = m_desk.requests();
    spdApplyList->setRedraw(false);
    spdApplyList->setMaxRows(0);
    spdApplyList->setMaxRows(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const desk::RequestRow& r = rows[i];
        const int row = i + 1;
        spdApplyList->setButtonCell(1, row, QStringLiteral("删除"));
        // Columns 2 to 10 follow the delete button in column 1; the raw location repeats in hidden
        // column 10.
        const QString cells[9] = {r.callNo,   strLocationName(r.location), r.relegateDate,
                                  r.endDate,  QString::number(r.relegateNo), r.title,
                                  r.author,   r.publisher,                 r.location};
        for (int c = 0; c < 9; ++c)
            spdApplyList->setText(c + 2, row, cells[c]);
        // markedRequestRow is 0-based, so it is compared with i, not row.
        spdApplyList->setRowBackColor(row, i == m_desk.markedRequestRow() ? kMarked : kWhite);
    }
    spdApplyList->setRedraw(true);
    fitColumns(spdApplyList);
}

// ---- titles and holdings ------------------------------------------------------------------

void frmConsign::subFillApplyBook()
{
    // Rebuilds from title 0. m_filling blocks cell events during the rebuild, and a mark past the
    // new last row is dropped.
    m_bookRows.clear();
    m_filling = true;
    spdApplyBook->setRedraw(false);
    spdApplyBook->setMaxRows(0);
    subAddBookRows(0);
    spdApplyBook->setRedraw(true);
    fitColumns(spdApplyBook);
    m_filling = false;
    if (m_markRow > spdApplyBook->maxRows())
        m_markRow = 0;
}

// m_bookRows maps each grid row (index row − 1) to a title and holding: one row per holding, or
// one row with holding −1 for a title without any. For example, titles with 2 and 0 holdings give
// {0,0}, {0,1}, {1,−1}. Appending from firstTitle lets a new page add rows without rewriting the
// earlier ones.
void frmConsign::subAddBookRows(int firstTitle)
{
    const QVector<desk::TitleRow>& titles = m_desk.titles();
    const int from = int(m_bookRows.size());
    for (int t = firstTitle; t < titles.size(); ++t) {
        m_bookRows.push_back({t, titles[t].holdings.isEmpty() ? -1 : 0});
        for (int h = 1; h < titles[t].holdings.size(); ++h)
            m_bookRows.push_back({t, h});
    }
    spdApplyBook->setMaxRows(int(m_bookRows.size()));
    for (int i = from; i < m_bookRows.size(); ++i) {
        const int row = i + 1;
        const desk::TitleRow& t = titles[m_bookRows[i].title];
        // Title fields go on a title's first row only; its further rows show just their holding.
        const bool titleRow = i == 0 || m_bookRows[i - 1].title != m_bookRows[i].title;
        if (titleRow) {
            // Several call numbers become a combo cell of tab-separated items, with t.chosen as
            // the current one.
            if (t.callNos.size() > 1)
                spdApplyBook->setComboCell(1, row, t.callNos.join(QLatin1Char('\t')), false, t.chosen);
            else
                spdApplyBook->setText(1, row, t.callNo());
            spdApplyBook->setText(2, row, t.title);
            spdApplyBook->setText(3, row, t.author);
            spdApplyBook->setText(4, row, t.publisher);
            spdApplyBook->setText(11, row, t.listed ? QStringLiteral("1") : QString());
        }
        const int h = m_bookRows[i].holding;
        if (h >= 0) {
            const desk::HoldingRow& loc = t.holdings[h];
            spdApplyBook->setText(5, row, strLocationName(loc.location));
            spdApplyBook->setText(6, row, QString::number(loc.lendable));
            spdApplyBook->setText(7, row, QString::number(loc.inLibrary));
            spdApplyBook->setText(8, row, QString::number(loc.queued));
            spdApplyBook->setText(10, row, loc.location);
            // A holding that can take a request gets a button labelled as submitted once applied.
            // Every other row, including titles without holdings, gets a locked static cell in
            // column 9.
            if (loc.canApply) {
                spdApplyBook->setButtonCell(9, row, loc.applied ? QStringLiteral("提交成功") : QStringLiteral("提交"));
                continue;
            }
        }
        spdApplyBook->setCellType(9, row, ui::CellType::Static);
        spdApplyBook->setLocked(9, row, true);
    }
}

void frmConsign::subReadTitlePage()
{
    // Skipped while rows are being filled or when no titles are waiting.
    if (m_filling || m_desk.waitingTitles() == 0)
        return;
    // The title count before reading is where the new rows begin; a read of zero or fewer titles
    // leaves the grid alone.
    const int first = int(m_desk.titles().size());
    if (m_desk.subReadTitlePage() <= 0)
        return;
    m_filling = true;
    spdApplyBook->setRedraw(false);
    subAddBookRows(first);
    spdApplyBook->setRedraw(true);
    fitColumns(spdApplyBook);
    m_filling = false;
    // The mark is applied again, so the appended rows get their colours.
    subMarkRow(m_markRow);
}

void frmConsign::subMarkRow(int row)
{
    // A "*" in header column 0 and the cyan background mark a single row; a row of 0 or out of
    // range clears every mark.
    for (int r = 1; r <= spdApplyBook->maxRows(); ++r) {
        const bool marked = r == row;
        spdApplyBook->setText(0, r, marked ? QStringLiteral("*") : QString());
        spdApplyBook->setRowBackColor(r, marked ? kMarked : kWhite);
    }
    m_markRow = row;
}

void frmConsign::subSelectRow(int row)
{
    if (row <= 0 || row > m_bookRows.size())
        return;
    // The chosen call number is recorded for any row. Holdings are loaded only from a title row,
    // and only when the title is not already listed under that same call number.
    const BookRow where = m_bookRows[row - 1];
    desk::TitleRow& t = m_desk.titles()[where.title];
    // The call number of the title at or above the row.
    m_desk.setChosenCallNo(where.title, t.chosen);
    const bool titleRow = row == 1 || m_bookRows[row - 2].title != where.title;
    if (!titleRow)
        return;
    if (t.listed && t.listedCallNo == t.callNo())
        return;
    if (m_desk.subShowHoldings(where.title) < 0)
        return;
    const int mark = m_markRow;
    subFillApplyBook();
    // Set again because the rebuild resets the active cell. An earlier mark is kept, else the
    // selected row is marked.
    spdApplyBook->setActiveCell(1, row);
    subMarkRow(mark > 0 ? mark : row);
}

void frmConsign::spdApplyBook_Click(int col, int row)
{
    (void)col;
    if (m_filling)
        return;
    subSelectRow(row);
}

void frmConsign::spdApplyBook_Change(int col, int row)
{
    if (m_filling || row <= 0 || row > m_bookRows.size())
        return;
    // A changed call-number combo records the new choice before the row is selected again.
    if (col == 1 && spdApplyBook->cellType(1, row) == ui::CellType::ComboBox)
        m_desk.setChosenCallNo(m_bookRows[row - 1].title, spdApplyBook->comboIndex(1, row));
    subSelectRow(row);
}

void frmConsign::spdApplyBook_LeaveCell(int row, int newRow)
{
    // Row changes during a rebuild, to the header or within the same row are ignored.
    if (m_filling || newRow <= 0 || newRow == row)
        return;
    subMarkRow(newRow);
    // The last listed row reached (arrow keys, Page Down, Ctrl+End, a click):
    // the next page of found titles below it.
    if (newRow == spdApplyBook->maxRows())
        guarded([this] { subReadTitlePage(); });
}

void frmConsign::spdApplyBook_ButtonClicked(int col, int row)
{
    (void)col;
    if (row <= 0 || row > m_bookRows.size())
        return;
    const BookRow where = m_bookRows[row - 1];
    // A title row without holdings has no request to place.
    if (where.holding < 0)
        return;
    // On a placed request, both grids are refilled and the mark kept.
    if (m_desk.subApplyBook(where.title, where.holding) == 0) {
        const int mark = m_markRow;
        subFillApplyBook();
        subMarkRow(mark);
        subFillApplyList();
    }
    // Placed or not: the next call number, or the next-reader code, is typed
    // next, and Enter never submits the same request again.
    txtApplyBook->setFocus();
}

void frmConsign::spdApplyList_ButtonClicked(int col, int row)
{
    (void)col;
    // row is 1-based; the request index is row − 1.
    if (row <= 0 || row > m_desk.requests().size())
        return;
    if (m_desk.subDeleteApply(row - 1) == 0) {
        // The holdings show the queue without the request, ready to take it again.
        const int mark = m_markRow;
        subFillApplyBook();
        subMarkRow(mark);
    }
    // Refilled on failure too, so the grid matches m_desk.
    subFillApplyList();
}

int frmConsign::subShowLendDetail()
{
    // Uses the active row, else the marked one. Hidden column 10 is empty on a title row without
    // holdings, which returns −1.
    const int row = spdApplyBook->activeRow() > 0 ? spdApplyBook->activeRow() : m_markRow;
    if (row <= 0 || row > spdApplyBook->maxRows())
        return -1;
    const QString location = spdApplyBook->getText(10, row);
    if (location.isEmpty())
        return -1;
    QVector<desk::LendDetailRow> rows;
    if (m_desk.subShowLendDetail(m_desk.selectedCallNo(), location, rows) < 0)
        return -1;
    // Title, author and publisher are read from that grid row, as the fill left them.
    const QString title = spdApplyBook->getText(2, row), author = spdApplyBook->getText(3, row),
                  publisher = spdApplyBook->getText(4, row);
    spdLendDetail->setRedraw(false);
    spdLendDetail->setMaxRows(0);
    spdLendDetail->setMaxRows(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QString cells[8] = {m_desk.selectedCallNo(), rows[i].propNo,    strLocationName(location),
                                  rows[i].lendDate,       rows[i].normRetDate, title,
                                  author,                 publisher};
        for (int c = 0; c < 8; ++c)
            spdLendDetail->setText(c + 1, i + 1, cells[c]);
    }
    spdLendDetail->setRedraw(true);
    fitColumns(spdLendDetail);
    // 0 tells tbConsign_ButtonClick the grid was filled; −1 makes it empty the grid.
    return 0;
}
