/*
 * Runs the return window as three pages in a stacked widget, chosen by the command bar keys in
 * kPages: Check scans copies by bar code, ReturnList and CheckList search lists by team, location
 * and date range. The widgets keep no results of their own. Before each call, the handlers copy
 * the picker dates, combo indexes and radio choice into the fields of m_home (a ReturnManage).
 * After it, they copy m_home's lists back into the grids. m_home reports the scanned copy through
 * displayChanged, which feeds the copy boxes. The constructor must set m_home's dates and teams
 * before it builds the pages and fills the combos.
 */
#include "consign/frmReturnManage.h"

#include "common/basEnv.h"
#include "platform/ui/CodeBox.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using consign::PageItem;

QPointer<frmReturnManage> frmReturnManage::s_instance;

namespace {

// Bar keys and captions, listed in the same order as the three pages added to fraBack.
const QList<PageItem> kPages{{QStringLiteral("Check"), QStringLiteral("书刊验收")},
                             {QStringLiteral("ReturnList"), QStringLiteral("回库清单")},
                             {QStringLiteral("CheckList"), QStringLiteral("验收清单")}};

// The shared home column titles plus one last title; each grid built with it hides that last
// column, index 7.
QStringList gridTitles(const QString& last) {
    return consign::homeTitles() << last;
}

// Seven cells per row, in the order of callNo through marcRecNo, for every grid of this window.
QStringList homeCells(const consign::HomeRow& r) {
    return {r.callNo, r.propNo, r.title, r.author, r.publisher, r.location, r.marcRecNo};
}

} // namespace

frmReturnManage::frmReturnManage(QWidget* parent) : QWidget(parent), m_images(new ui::ImageList) {
    s_instance = this;
    setObjectName(QStringLiteral("frmReturnManage"));
    setWindowTitle(QStringLiteral("委托回库"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);
    // The default dates are set before the pages are built, because each picker takes its first
    // date from the matching m_home field.
    m_home.defaultDates(datServerToday());
    // The logic pushes the scanned copy's details to the copy boxes through this callback.
    m_home.displayChanged = [this](const consign::CopyDisplay& d) { copy.show(d); };

    tbReturnManage = consign::initCommandBar(this, QStringLiteral("tbReturnManage"), kPages, m_images);
    connect(tbReturnManage, &ui::CommandBar::itemClicked, this,
            [this](ui::CommandItem* it) { tbReturnManage_ButtonClick(it->key()); });
    fraBack = new QStackedWidget(this);
    fraBack->setObjectName(QStringLiteral("fraBack"));
    for (int i = 0; i < 3; ++i)
        fraBack->addWidget(new QWidget(fraBack));
    buildCheckPage(fraBack->widget(0));
    buildReturnPage(fraBack->widget(1));
    buildCheckListPage(fraBack->widget(2));
    auto* box = new QVBoxLayout(this);
    box->addWidget(tbReturnManage);
    box->addWidget(fraBack);

    // The team and location choices must be loaded before the four combos are filled from them.
    m_home.subInitTeam();
    consign::subFillCombo(cmbReturnTeam, m_home.cmbReturnTeam);
    consign::subFillCombo(cmbReturnLocation, m_home.cmbReturnLocation);
    consign::subFillCombo(cmbCheckTeam, m_home.cmbCheckTeam);
    consign::subFillCombo(cmbCheckLocation, m_home.cmbCheckLocation);
    // Runs after the combos are filled, so that the location columns match the starting choices.
    showLocationColumns();
    tbReturnManage_ButtonClick(QStringLiteral("Check"));
}

frmReturnManage::~frmReturnManage() {
    // m_images is owned by the window and made in the constructor.
    delete m_images;
}

frmReturnManage* frmReturnManage::instance() {
    return s_instance.data();
}

void frmReturnManage::buildCheckPage(QWidget* page) {
    auto* grid = new QGridLayout;
    // The scan field: codes scanned while a box was up come back to it.
    txtCheckBook = new ui::CodeBox(QStringLiteral("txtCheckBook"), page);
    consign::labelled(grid, 0, 0, QStringLiteral("书刊条码："), txtCheckBook);
    copy.build(page, grid, 1);
    // Each picker starts from the m_home date that defaultDates set.
    dtpBegin = consign::picker(page, "dtpBegin", m_home.dtpBegin);
    dtpEnd = consign::picker(page, "dtpEnd", m_home.dtpEnd);
    consign::labelled(grid, 7, 0, QStringLiteral("还书起始日期："), dtpBegin);
    consign::labelled(grid, 7, 2, QStringLiteral("还书截至日期："), dtpEnd);
    cmdCheck = consign::button(page, "cmdCheck", QStringLiteral("已验(&C)"));
    cmdUnCheck = consign::button(page, "cmdUnCheck", QStringLiteral("未验(&P)"));
    grid->addWidget(cmdCheck, 8, 1);
    grid->addWidget(cmdUnCheck, 8, 3);
    spdCheck = consign::makeGrid(page, QStringLiteral("spdCheck"), gridTitles(QStringLiteral("code")));
    spdCheck->setColHidden(7, true);
    auto* box = new QVBoxLayout(page);
    box->addLayout(grid);
    box->addWidget(spdCheck);
    connect(txtCheckBook, &QLineEdit::returnPressed, this, &frmReturnManage::txtCheckBook_Enter);
    // Each list leaves the scan box ready for the next copy.
    connect(cmdCheck, &QPushButton::clicked, this, [this] {
        // The Check page pickers are copied into m_home first, so the list covers the dates now
        // shown.
        syncCheckDates();
        consign::intReadUnderProgress(m_home.listProgress, [this] { return m_home.cmdCheck_Click(); });
        txtCheckBook->setFocus();
    });
    connect(cmdUnCheck, &QPushButton::clicked, this, [this] {
        syncCheckDates();
        consign::intReadUnderProgress(m_home.listProgress, [this] { return m_home.cmdUnCheck_Click(); });
        txtCheckBook->setFocus();
    });
}

void frmReturnManage::buildReturnPage(QWidget* page) {
    auto* grid = new QGridLayout;
    cmbReturnTeam = consign::combo(page, "cmbReturnTeam");
    cmbReturnLocation = consign::combo(page, "cmbReturnLocation");
    dtpReturnBegin = consign::picker(page, "dtpReturnBegin", m_home.dtpReturnBegin);
    dtpReturnEnd = consign::picker(page, "dtpReturnEnd", m_home.dtpReturnEnd);
    consign::labelled(grid, 0, 0, QStringLiteral("馆藏组："), cmbReturnTeam);
    consign::labelled(grid, 0, 2, QStringLiteral("馆藏地："), cmbReturnLocation);
    consign::labelled(grid, 1, 0, QStringLiteral("还书起始日期："), dtpReturnBegin);
    consign::labelled(grid, 1, 2, QStringLiteral("还书截至日期："), dtpReturnEnd);
    cmdReturnSearch = consign::button(page, "cmdReturnSearch", QStringLiteral("检索(&S)"));
    cmdReturnPrint = consign::button(page, "cmdReturnPrint", QStringLiteral("打印(&P)"));
    grid->addWidget(cmdReturnSearch, 0, 4);
    grid->addWidget(cmdReturnPrint, 1, 4);
    spdReturnList =
        consign::makeList(page, QStringLiteral("spdReturnList"), gridTitles(QStringLiteral("marc")));
    spdReturnList->setColHidden(7, true);
    auto* box = new QVBoxLayout(page);
    box->addLayout(grid);
    box->addWidget(spdReturnList);
    connect(cmbReturnTeam, &QComboBox::activated, this, [this](int i) {
        m_home.cmbReturnTeam_Click(i);
        // A team change reloads m_home's location choices, so the location combo is refilled and
        // the columns are shown or hidden again.
        consign::subFillCombo(cmbReturnLocation, m_home.cmbReturnLocation);
        showLocationColumns();
    });
    connect(cmbReturnLocation, &QComboBox::activated, this, [this](int i) {
        // A location change only records the index; the location list itself stays the same.
        m_home.cmbReturnLocation.index = i;
        showLocationColumns();
    });
    connect(cmdReturnSearch, &QPushButton::clicked, this, &frmReturnManage::cmdReturnSearch_Click);
    connect(cmdReturnPrint, &QPushButton::clicked, this, [this] { m_home.cmdReturnPrint(); });
}

void frmReturnManage::buildCheckListPage(QWidget* page) {
    auto* grid = new QGridLayout;
    consign::makeOptions(
        optType, page, grid, 0,
        {QStringLiteral("查看全部书刊"), QStringLiteral("查看已验收书刊"), QStringLiteral("查看未验收书刊")});
    cmbCheckTeam = consign::combo(page, "cmbCheckTeam");
    cmbCheckLocation = consign::combo(page, "cmbCheckLocation");
    dtpCheckBegin = consign::picker(page, "dtpCheckBegin", m_home.dtpCheckBegin);
    dtpCheckEnd = consign::picker(page, "dtpCheckEnd", m_home.dtpCheckEnd);
    consign::labelled(grid, 1, 0, QStringLiteral("委托馆藏组："), cmbCheckTeam);
    consign::labelled(grid, 1, 2, QStringLiteral("馆藏地："), cmbCheckLocation);
    consign::labelled(grid, 2, 0, QStringLiteral("还书起始日期："), dtpCheckBegin);
    consign::labelled(grid, 2, 2, QStringLiteral("还书截至日期："), dtpCheckEnd);
    cmdCheckSearch = consign::button(page, "cmdCheckSearch", QStringLiteral("查询(&S)"));
    cmdCheckPrint = consign::button(page, "cmdCheckPrint", QStringLiteral("打印(&P)"));
    grid->addWidget(cmdCheckSearch, 1, 4);
    grid->addWidget(cmdCheckPrint, 2, 4);
    spdCheckList =
        consign::makeList(page, QStringLiteral("spdCheckList"), gridTitles(QStringLiteral("marc")));
    spdCheckList->setColHidden(7, true);
    auto* box = new QVBoxLayout(page);
    box->addLayout(grid);
    box->addWidget(spdCheckList);
    // Unlike the ReturnList page, a CheckList team change only records the index and does not
    // refill the location combo.
    connect(cmbCheckTeam, &QComboBox::activated, this, [this](int i) { m_home.cmbCheckTeam.index = i; });
    connect(cmbCheckLocation, &QComboBox::activated, this, [this](int i) {
        m_home.cmbCheckLocation.index = i;
        showLocationColumns();
    });
    connect(cmdCheckSearch, &QPushButton::clicked, this, &frmReturnManage::cmdCheckSearch_Click);
    connect(cmdCheckPrint, &QPushButton::clicked, this, [this] { m_home.cmdCheckPrint(); });
}

void frmReturnManage::showLocationColumns() {
    // Column 6 of each list is hidden whenever the logic says the location is not shown for that
    // page's current choice.
    spdReturnList->setColHidden(6, !m_home.returnLocationShown());
    spdCheckList->setColHidden(6, !m_home.checkLocationShown());
}

void frmReturnManage::syncCheckDates() {
    m_home.dtpBegin = dtpBegin->date();
    m_home.dtpEnd = dtpEnd->date();
}

void frmReturnManage::tbReturnManage_ButtonClick(const QString& key) {
    // Nothing happens for a key selectPage rejects; entering the Check page empties the scan box
    // and puts the cursor there.
    if (!consign::selectPage(tbReturnManage, fraBack, kPages, key)) return;
    if (key == QLatin1String("Check")) {
        txtCheckBook->clear();
        txtCheckBook->setFocus();
    }
}

void frmReturnManage::txtCheckBook_Enter() {
    QString text = txtCheckBook->text();
    // The list size before the scan tells whether this scan added an entry.
    const int before = int(m_home.spdCheck().size());
    // No copy of an earlier scan stands beside the message about this one.
    copy.show(consign::CopyDisplay());
    syncCheckDates();
    // The text goes by pointer, so the logic may change it.
    m_home.txtCheckBook_Enter(&text);
    copy.show(m_home.display());
    // Only a scan that grows the list adds a grid row, taken from the first entry: if the list
    // goes from 4 to 5 entries, that entry becomes the grid's new top row, and an unchanged size
    // adds nothing.
    if (m_home.spdCheck().size() > before)
        consign::subAddOnTop(spdCheck, homeCells(m_home.spdCheck().first()));
    // The box is emptied and focused after every scan, found or not.
    txtCheckBook->clear();
    txtCheckBook->setFocus();
}

void frmReturnManage::cmdReturnSearch_Click() {
    m_home.dtpReturnBegin = dtpReturnBegin->date();
    m_home.dtpReturnEnd = dtpReturnEnd->date();
    const int status =
        consign::intReadUnderProgress(m_home.listProgress, [this] { return m_home.cmdReturnSearch(); });
    // A stopped search, or a failed one, keeps the rows shown.
    if (status == 1 || (status != 0 && !m_home.spdReturnList().isEmpty())) return;
    consign::subFillList(spdReturnList, int(m_home.spdReturnList().size()),
                         [this](int row) { return homeCells(m_home.spdReturnList().at(row)); });
}

void frmReturnManage::cmdCheckSearch_Click() {
    m_home.dtpCheckBegin = dtpCheckBegin->date();
    m_home.dtpCheckEnd = dtpCheckEnd->date();
    // The second radio gives 1 and the third gives 2; the first, or none checked, gives 0.
    m_home.optType = optType[1]->isChecked() ? 1 : optType[2]->isChecked() ? 2 : 0;
    const int status = consign::intReadUnderProgress(m_home.listProgress, [this] { return m_home.cmdCheckSearch(); });
    // The same rule as the ReturnList search: status 1 keeps the grid, and another non-zero status
    // keeps it while the list has rows.
    if (status == 1 || (status != 0 && !m_home.spdCheckList().isEmpty())) return;
    consign::subFillList(spdCheckList, int(m_home.spdCheckList().size()),
                         [this](int row) { return homeCells(m_home.spdCheckList().at(row)); });
}
