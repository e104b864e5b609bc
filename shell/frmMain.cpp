/*
 * Builds and runs the program's single MDI main window. load creates it once, runs intLoadSequence
 * (settings, theme and add-in collections, menu bar and toolbar, status line, local properties),
 * and deletes it again when a step throws or returns a negative result. Menu and toolbar clicks
 * arrive by key at menuItemClick and toolbarButtonClick. Both try dispatchCommon first, which
 * checks the right before opening desk, find or return windows through Services, then fall back to
 * their own handlers or extension shortcuts. The global add-in, theme and current-theme pointers
 * are set during load and cleared by releaseSequence, which released_ lets run at most once.
 */
#include "shell/frmMain.h"

#include "common/LoginState.h"
#include "common/PrintNews.h"
#include "common/basAuth.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "reader/ReaderContext.h"
#include "shell/MainWindowKeys.h"
#include "shell/basForms.h"
#include "reader/frmLendFine.h"
#include "shell/basLogin.h"
#include "shell/basMainSettings.h"
#include "shell/basMenu.h"
#include "shell/basShellIni.h"
#include "shell/frmAdmAuth.h"
#include "shell/frmCircLogo.h"
#include "shell/frmOption.h"
#include "shell/mCommonPlus3.h"
#include "shell/mCommonPlus3Addins.h"

#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

// Raw views into the window's addins_ and themes_, set in intLoadSequence and set back to nullptr
// in releaseSequence before the owning pointers are reset.
shell::AddinsCollection* g_objAddins = nullptr;
shell::ThemesCollection* g_objThemes = nullptr;
shell::Theme* g_objCurTheme = nullptr;

namespace {

// QPointer clears itself when the window is deleted, whether by WA_DeleteOnClose or by a failed
// load, so instance() then returns nullptr.
QPointer<frmMain> g_frmMain;

using shell::Services;

const QString kCaption = QStringLiteral("Qorlan3.5 - 流通委托");

// Where the main window's add-ins and themes are, and their descriptions.
QString addinsFolder()
{
    // The folder name is appended to g_strPath[0] with no separator added, so that entry is
    // expected to end in one.
    return g_strPath[0] + QStringLiteral("addins");
}

QString themesFolder()
{
    return g_strPath[0] + QStringLiteral("themes");
}

const QString kAddinFile = QStringLiteral("addin.xml");
const QString kThemeFile = QStringLiteral("theme.xml");
// Passed both to readAhead and to themes_->setModule, so the read-ahead and the load look for the
// same module.
constexpr int kThemeModule = 6;

} // namespace

frmMain* frmMain::instance()
{
    return g_frmMain.data();
}

std::unique_ptr<shell::FilesAhead> frmMain::readFilesAhead()
{
    // Uses the same folders, file names and module as intLoadSequence, so what is read ahead is
    // what LoadAddins and LoadThemes will want.
    return Services::extend().readAhead(addinsFolder(), kAddinFile, themesFolder(), kThemeModule, kThemeFile);
}

frmMain* frmMain::load(std::unique_ptr<shell::FilesAhead> ahead)
{
    // A second call returns the existing window; the `ahead` given to it is released unused when
    // the parameter goes out of scope.
    if (g_frmMain)
        return g_frmMain.data();
    // The add-ins' and themes' files read side by side while the window is
    // built; intLoadSequence's steps take them.
    if (!ahead)
        ahead = readFilesAhead();
    // Heap-allocated because WA_DeleteOnClose deletes the window when a close is accepted.
    auto* w = new frmMain();
    w->filesAhead_ = std::move(ahead);
    // Set before the load sequence runs, so code run during the load (add-in init, the day-log
    // callback) can already reach the window through instance().
    g_frmMain = w;
    int rc = -1;
    try {
        rc = w->intLoadSequence();
    } catch (const std::exception& e) {
        subShowRunError(QString::fromLocal8Bit(e.what()));
        rc = -1;
    }
    // rc is negative when intLoadLocaProperty fails or when any step throws.
    if (rc < 0) {
        // A half-loaded main window is closed without the exit question.
        w->released_ = true;
        // The delete also clears g_frmMain through the QPointer, so instance() returns nullptr
        // afterwards.
        delete w;
        return nullptr;
    }
    return w;
}

// Only builds widgets, icons and signal links; nothing is read from settings, add-ins or themes
// until intLoadSequence.
frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    shell::subRegisterForm(this);
    setWindowTitle(QStringLiteral("图书馆集成管理系统") + kCaption);
    // An accepted closeEvent therefore deletes the window, and the destructor then finds released_
    // already set.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1024, 700);

    QStyle* st = style();
    // Toolbar entries find their icons by these keys once initMenuBar hands ilsMain_ to both
    // command bars.
    ilsMain_.add(QStringLiteral("Apply"), st->standardIcon(QStyle::SP_FileDialogNewFolder));
    ilsMain_.add(QStringLiteral("Find"), st->standardIcon(QStyle::SP_FileDialogContentsView));
    ilsMain_.add(QStringLiteral("ApplyList"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    ilsMain_.add(QStringLiteral("FindList"), st->standardIcon(QStyle::SP_FileDialogListView));
    ilsMain_.add(QStringLiteral("Lend"), st->standardIcon(QStyle::SP_ArrowRight));
    ilsMain_.add(QStringLiteral("Return"), st->standardIcon(QStyle::SP_ArrowLeft));

    // pic_ stacks the menu bar above the toolbar with no margins and becomes the menu widget, so
    // both sit above the MDI area rather than in QMainWindow's toolbar areas.
    pic_ = new QWidget(this);
    pic_->setObjectName(QStringLiteral("pic"));
    auto* band = new QVBoxLayout(pic_);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    cmdBar_ = new ui::CommandBar(ui::CommandBar::Kind::MenuBar, QStringLiteral("cmdBar"), pic_);
    tbToolbar_ = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbToolbar"), pic_);
    band->addWidget(cmdBar_);
    band->addWidget(tbToolbar_);
    setMenuWidget(pic_);

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdi_);
    // Parented to mdi_, so Qt's parent chain owns it and no pointer is kept.
    new shell::MainWindowKeys(mdi_, cmdBar_->menuBar());

    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("sbStatusBar"));
    panel1_ = new QLabel(sb);
    panel1_->setObjectName(QStringLiteral("sbPanel1"));
    panel2_ = new QLabel(sb);
    panel2_->setObjectName(QStringLiteral("sbPanel2"));
    panel3_ = new QLabel(sb);
    panel3_->setObjectName(QStringLiteral("sbPanel3"));
    // A day's log that cannot be written, said while it lasts; its words may
    // name a long folder, shown in full as the tip, never widening the window.
    logFault_ = new QLabel(sb);
    logFault_->setObjectName(QStringLiteral("sbLogFault"));
    // An ignored horizontal policy lets the label shrink below the width of its text.
    logFault_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    logFault_->hide();
    // Panel 1 and the log-fault label share the left side with stretch 1 to 3 while the label
    // shows; date and time stay at the right as permanent widgets.
    sb->addWidget(panel1_, 1);
    sb->addWidget(logFault_, 3);
    sb->addPermanentWidget(panel2_);
    sb->addPermanentWidget(panel3_);
    clock_ = new QTimer(this);
    connect(clock_, &QTimer::timeout, this, &frmMain::updateClock);
    // Ticks once a second; the direct call fills the date and time at once instead of leaving them
    // blank for the first second.
    clock_->start(1000);
    updateClock();

    connect(cmdBar_, &ui::CommandBar::keyClicked, this, &frmMain::menuItemClick);
    connect(tbToolbar_, &ui::CommandBar::keyClicked, this, &frmMain::toolbarButtonClick);
    // 窗口 → 打印消息 reaches the note of a print's news while it is shown.
    subOnPrintNewsShown([bar = QPointer<ui::CommandBar>(cmdBar_)](bool shown) {
        // The captured QPointer turns the callback into a no-op once cmdBar_ is gone; the
        // destructor also replaces it with an empty function.
        if (bar)
            bar->setItemEnabled(QStringLiteral("mnuWindowPrintNews"), shown);
    });
}

frmMain::~frmMain()
{
    // Both callbacks are cleared first, so no print-news or day-log notice reaches this window
    // while it is torn down.
    subOnPrintNewsShown({});
    LIB_OnDayLogFaultChange(nullptr);
    // Runs here only when neither an accepted closeEvent nor a failed load has already released,
    // e.g. when the window is deleted without a close event.
    if (!released_)
        releaseSequence();
}

QString frmMain::statusText() const
{
    return panel1_->text();
}

QString frmMain::logFaultText() const
{
    // A hidden label means the log takes its lines, so "" is returned even though the old text is
    // still held.
    return logFault_->isHidden() ? QString() : logFault_->text();
}

void frmMain::showDayLogFault(const QString& fault)
{
    const QString line = strDayLogFaultLine(fault);
    logFault_->setText(line);
    logFault_->setToolTip(line);
    // An empty line hides the label, and a non-empty one shows it with the same words as its tip.
    logFault_->setVisible(!line.isEmpty());
}

void frmMain::watchDayLog()
{
    // Said once after the log-in, then whenever the log stops taking lines
    // (or takes them again), on this window's thread whoever wrote the line.
    LIB_OnDayLogFaultChange([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [] {
                // instance() is checked when the queued call runs, not when it is posted, so a
                // call delivered after the window is deleted does nothing; the fault is read then
                // too, so the latest one is shown.
                if (frmMain* main = frmMain::instance())
                    main->showDayLogFault(strLastDayLogFault());
            },
            Qt::QueuedConnection);
    });
    // Shows the present state at once instead of waiting for the next change.
    showDayLogFault(strDayLogFault());
}

void frmMain::updateClock()
{
    panel2_->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    panel3_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void frmMain::setStatusPanel()
{
    // Shows system parameter 1 and the worker number, e.g. "Main" and "W01" give "Main - W01";
    // called at load and after a re-login answered OK.
    panel1_->setText(varGetSysPara(1).toString() + QStringLiteral(" - ") + g_strWkrNo);
}

// Returns 0 on success or -1 when the local properties fail; exceptions go up to load, which
// deletes the window in both failing cases.
int frmMain::intLoadSequence()
{
    subReadMainSettings();

    themes_ = Services::extend().createThemes();
    addins_ = Services::extend().createAddins();
    // The globals are set before any add-in loads, so add-in code run below can already reach both
    // collections.
    g_objThemes = themes_.get();
    g_objAddins = addins_.get();

    // The menu is built before the add-ins load, so subLoadAddinMenus adds to a filled cmdBar_;
    // its items are also enabled or disabled inside initMenuBar.
    initMenuBar();

    // What the descriptions read ahead name, read side by side in turn.
    if (filesAhead_)
        filesAhead_->readNamed();

    addins_->setMainForm(this);
    addins_->setConfigFile(kAddinFile);
    addins_->LoadAddins(addinsFolder());
    subRunAddinInit();
    subLoadAddinMenus(cmdBar_);

    themes_->setModule(kThemeModule);
    themes_->setConfigFile(kThemeFile);
    themes_->LoadThemes(themesFolder());
    // When the saved style ID names no theme, the first one is used and its ID is written back,
    // e.g. a missing saved ID with two themes applies themeAt(0) and g_strStyleID becomes that
    // theme's ID. With no themes, nothing is applied and g_strStyleID stays as read.
    g_objCurTheme = themes_->theme(g_strStyleID);
    if (!g_objCurTheme && themes_->count() > 0)
        g_objCurTheme = themes_->themeAt(0);
    if (g_objCurTheme) {
        g_strStyleID = g_objCurTheme->ID();
        // As listed a moment ago: what the theme manager shows is what applies.
        g_objCurTheme->LoadListedTheme();
        g_objCurTheme->ApplyTheme();
    }
    // Released once both loads have taken what was read ahead.
    filesAhead_.reset();

    setStatusPanel();
    watchDayLog();

    // The only step here that fails by its result rather than by throwing.
    if (intLoadLocaProperty() < 0)
        return -1;

    // The override dialog waits hidden; overrides stay off.
    frmAdmAuth* admAuth = frmAdmAuth::form(this);
    admAuth->m_blnCheckAdmAuth = false;
    admAuth->m_blnAdmAuth = false;

    subReadFontSettings();
    return 0;
}

void frmMain::initMenuBar()
{
    // Redraw is off while items are added and back on once both menus are set.
    cmdBar_->setRedraw(false);
    for (const MenuGroup& g : menuGroups()) {
        // Each group key becomes a command item, later made the opener of that group's submenu.
        cmdBar_->addItem(g.key, {}, g.caption, ui::ItemStyle::Command, {});
        for (const MenuEntry& e : g.entries) {
            ui::CommandItem* it = cmdBar_->addItem(e.key, {}, e.caption, static_cast<ui::ItemStyle>(e.style),
                                                   e.describe ? e.caption : QString(), e.keyCode, e.shiftMask);
            // Items of style 4 start checked; the toolbar and status-bar toggles in menuItemClick
            // read the checked state to set visibility.
            if (it && e.style == 4)
                it->setChecked(true);
        }
        // The hidden items are added as items after the mnuTool group but never appended to any
        // menu here, so they exist only for lookup by key.
        if (g.key == QLatin1String("mnuTool")) {
            for (const MenuEntry& e : hiddenMenuItems())
                cmdBar_->addItem(e.key, {}, e.caption, static_cast<ui::ItemStyle>(e.style), {});
        }
    }
    // MenuMain lists each group's top item; the next loop gives every group a submenu under its
    // own key.
    ui::CommandMenu* mainMenu = cmdBar_->addMenu(QStringLiteral("MenuMain"), QStringLiteral("菜单栏"));
    for (const MenuGroup& g : menuGroups())
        mainMenu->append(cmdBar_->item(g.key));
    for (const MenuGroup& g : menuGroups()) {
        ui::CommandMenu* sub = cmdBar_->addMenu(g.key, QString());
        for (const MenuEntry& e : g.entries)
            sub->append(cmdBar_->item(e.key));
        ui::CommandItem* top = cmdBar_->item(g.key);
        top->setSubMenu(sub);
        top->setOpensSubMenu(true);
    }
    // ilsMain_ is a member, so it lives as long as both bars that use it.
    cmdBar_->setImageList(&ilsMain_);
    cmdBar_->setActiveMenu(mainMenu);
    cmdBar_->setRedraw(true);

    tbToolbar_->setRedraw(false);
    for (const ToolEntry& t : toolbarEntries())
        tbToolbar_->addItem(t.key, t.imageKey, t.caption, static_cast<ui::ItemStyle>(t.style), t.caption);
    ui::CommandMenu* standard = tbToolbar_->addMenu(QStringLiteral("Standard"), QStringLiteral("工具栏"));
    for (const ToolEntry& t : toolbarEntries())
        standard->append(tbToolbar_->item(t.key));
    tbToolbar_->setImageList(&ilsMain_);
    tbToolbar_->setActiveMenu(standard);
    tbToolbar_->setRedraw(true);
    if (tbToolbar_->toolBar())
        tbToolbar_->toolBar()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    cmdBar_->raise();
    // Runs last, so every item it enables or disables already exists.
    disableMissingWindows();
}

void frmMain::disableMissingWindows()
{
    using M = shell::ConsignManageService;
    using R = shell::ReaderService;
    using I = shell::InfoCenterService;
    using E = shell::ExtendService;
    using T = shell::ToolsService;
    // desk, find and ret feed both the menu items and the toolbar buttons, so a menu item and its
    // matching button agree.
    const bool desk = Services::desk().provides();
    const bool find = Services::manage().provides(M::Find);
    const bool ret = Services::manage().provides(M::ReturnManage);
    const struct {
        const char* key;
        bool on;
    } items[] = {
        {"mnuConsignApply", desk},
        {"mnuConsignFind", find},
        {"mnuConsignApplyList", find},
        {"mnuConsignFindList", find},
        {"mnuConsignCheck", ret},
        {"mnuConsignReturnList", ret},
        {"mnuConsignCheckList", ret},
        {"mnuConsignApplyManage", Services::manage().provides(M::ApplyManage)},
        {"mnuConsignFindManage", Services::manage().provides(M::FindManage)},
        {"mnuStatWork", Services::tools().provides(T::StatJob)},
        {"mnuStatReader", Services::reader().provides(R::RedrInfo)},
        {"mnuStatBook", Services::bookInfo().provides()},
        {"mnuOptionEmailOption", Services::manage().provides(M::EmailOption)},
        {"mnuOptionBarReadRule", Services::reader().provides(R::BarReadRule)},
        {"mnuFindText", Services::tools().provides(T::FindText)},
        {"mnuToolTheme", Services::extend().provides(E::ThemeManager)},
        {"mnuToolAddins", Services::extend().provides(E::AddinManager)},
        {"mnuToolNews", Services::infoCenter().provides(I::NewsManager)},
        {"mnuLastUpdating", Services::infoCenter().provides(I::LastUpdating)},
        {"mnuWindowPrintNews", blnPrintNewsShown()},
    };
    for (const auto& it : items)
        cmdBar_->setItemEnabled(QString::fromLatin1(it.key), it.on);
    const struct {
        const char* key;
        bool on;
    } buttons[] = {
        {"Apply", desk}, {"Find", find}, {"ApplyList", find}, {"FindList", find},
        {"Check", ret},  {"ReturnList", ret}, {"CheckList", ret},
    };
    for (const auto& it : buttons)
        tbToolbar_->setItemEnabled(QString::fromLatin1(it.key), it.on);
}

// Menu and toolbar keys map to the same window name, e.g. mnuConsignApplyList and ApplyList both
// open "ApplyList". Returns false only when strMenuRight gives no right, letting the caller go on;
// otherwise returns true even when the right is denied or the service is absent, so such a key is
// never handled elsewhere.
bool frmMain::dispatchCommon(const QString& key)
{
    static const QHash<QString, QString> deskKeys = {
        {QStringLiteral("mnuConsignApply"), QStringLiteral("Apply")},
        {QStringLiteral("Apply"), QStringLiteral("Apply")},
        {QStringLiteral("mnuConsignLend"), QStringLiteral("Lend")},
        {QStringLiteral("Lend"), QStringLiteral("Lend")},
        {QStringLiteral("mnuConsignReturn"), QStringLiteral("Return")},
        {QStringLiteral("Return"), QStringLiteral("Return")},
    };
    static const QHash<QString, QString> findKeys = {
        {QStringLiteral("mnuConsignFind"), QStringLiteral("Find")},
        {QStringLiteral("Find"), QStringLiteral("Find")},
        {QStringLiteral("mnuConsignApplyList"), QStringLiteral("ApplyList")},
        {QStringLiteral("ApplyList"), QStringLiteral("ApplyList")},
        {QStringLiteral("mnuConsignFindList"), QStringLiteral("FindList")},
        {QStringLiteral("FindList"), QStringLiteral("FindList")},
    };
    static const QHash<QString, QString> returnKeys = {
        {QStringLiteral("mnuConsignCheck"), QStringLiteral("Check")},
        {QStringLiteral("Check"), QStringLiteral("Check")},
        {QStringLiteral("mnuConsignReturnList"), QStringLiteral("ReturnList")},
        {QStringLiteral("ReturnList"), QStringLiteral("ReturnList")},
        {QStringLiteral("mnuConsignCheckList"), QStringLiteral("CheckList")},
        {QStringLiteral("CheckList"), QStringLiteral("CheckList")},
    };
    using M = shell::ConsignManageService;
    // For example, the toolbar's "Find" with a right found and granted, and Find provided, calls
    // showFind(mdi_, "Find").
    const QString right = strMenuRight(key);
    if (right.isEmpty())
        return false;
    if (!blnCheckAuth(right, true))
        return true;
    if (deskKeys.contains(key)) {
        if (Services::desk().provides())
            Services::desk().showDesk(mdi_, deskKeys.value(key));
    } else if (findKeys.contains(key)) {
        if (Services::manage().provides(M::Find))
            Services::manage().showFind(mdi_, findKeys.value(key));
    } else if (returnKeys.contains(key)) {
        if (Services::manage().provides(M::ReturnManage))
            Services::manage().showReturnManage(mdi_, returnKeys.value(key));
    } else if (key == QLatin1String("mnuConsignApplyManage")) {
        if (Services::manage().provides(M::ApplyManage))
            Services::manage().showApplyManage(mdi_);
    } else if (key == QLatin1String("mnuConsignFindManage")) {
        if (Services::manage().provides(M::FindManage))
            Services::manage().showFindManage(mdi_);
    }
    return true;
}

void frmMain::menuItemClick(const QString& key)
{
    using M = shell::ConsignManageService;
    using R = shell::ReaderService;
    using I = shell::InfoCenterService;
    using E = shell::ExtendService;
    using T = shell::ToolsService;
    try {
        // Keys with a right are handled there; every other key goes through the chain below.
        if (dispatchCommon(key))
            return;
        if (key == QLatin1String("mnuLogin")) {
            subReLogin();
        } else if (key == QLatin1String("mnuExit")) {
            // The connection closes with the release sequence, once the exit
            // question has been answered OK.
            close();
        } else if (key == QLatin1String("mnuStatWork")) {
            if (Services::tools().provides(T::StatJob))
                Services::tools().showStatJob(this, QStringLiteral("4%"));
        } else if (key == QLatin1String("mnuStatReader")) {
            subShowRedrInfo();
        } else if (key == QLatin1String("mnuStatBook")) {
            if (Services::bookInfo().provides())
                Services::bookInfo().showBookInfo(this);
        } else if (key == QLatin1String("mnuOptionEmailOption")) {
            if (Services::manage().provides(M::EmailOption))
                Services::manage().showEmailOption(this);
        } else if (key == QLatin1String("mnuOptionBarReadRule")) {
            if (Services::reader().provides(R::BarReadRule))
                Services::reader().showBarReadRule(this);
        } else if (key == QLatin1String("mnuWindowToolbar")) {
            // Visibility follows the item's checked state as read when the click arrives.
            tbToolbar_->setVisible(cmdBar_->isItemChecked(key));
        } else if (key == QLatin1String("mnuWindowStatusBar")) {
            statusBar()->setVisible(cmdBar_->isItemChecked(key));
        } else if (key == QLatin1String("mnuWindowTileHorizontal")) {
            // true stacks the windows top to bottom at full width; false sets them side by side at
            // full height.
            tileWindows(true);
        } else if (key == QLatin1String("mnuWindowTileVertical")) {
            tileWindows(false);
        } else if (key == QLatin1String("mnuWindowCascade")) {
            mdi_->cascadeSubWindows();
        } else if (key == QLatin1String("mnuWindowArrangeIcons")) {
            arrangeIcons();
        } else if (key == QLatin1String("mnuWindowClose")) {
            mdi_->closeActiveSubWindow();
        } else if (key == QLatin1String("mnuWindowPrintNews")) {
            subBringPrintNewsForward();
        } else if (key == QLatin1String("mnuFindText")) {
            if (Services::tools().provides(T::FindText))
                Services::tools().showFindText(this);
        } else if (key == QLatin1String("mnuToolTheme")) {
            if (Services::extend().provides(E::ThemeManager))
                Services::extend().showThemeManager(this);
        } else if (key == QLatin1String("mnuToolAddins")) {
            if (Services::extend().provides(E::AddinManager))
                Services::extend().showAddinManager(this);
        } else if (key == QLatin1String("mnuToolNews")) {
            if (Services::infoCenter().provides(I::NewsManager))
                Services::infoCenter().showNewsManager(this);
        } else if (key == QLatin1String("mnuToolFeedback") || key == QLatin1String("mnuToolIIC")) {
            // nothing
        } else if (key == QLatin1String("mnuToolUpgrade")) {
            if (Services::tools().provides(T::LiveUpdate))
                Services::tools().runLiveUpdate(QStringLiteral("lt4"), this);
        } else if (key == QLatin1String("mnuHelpContents")) {
            subShowHelpContents();
        } else if (key == QLatin1String("mnuLastUpdating")) {
            if (Services::infoCenter().provides(I::LastUpdating))
                Services::infoCenter().showLastUpdating(this, QStringLiteral("qn.qorlan.lt4"),
                                                        g_strPath[0] + QStringLiteral("Update/流通委托"));
        } else if (key == QLatin1String("mnuHelpAbout")) {
            frmCircLogo* about = frmCircLogo::create(this);
            about->setWindowFlag(Qt::Window, true);
            about->subSetLogoMode(QStringLiteral("关于"));
            about->show();
            about->activateWindow();
        } else {
            // Any key not matched above goes to the extension shortcuts under the main menu path.
            subRunExtenShortcut(kMainMenuPath, QStringLiteral("MenuItem"), key);
        }
    } catch (const std::exception& e) {
        // Errors from a handler are shown here instead of leaving the slot.
        subShowRunError(QString::fromLocal8Bit(e.what()));
    }
}

void frmMain::toolbarButtonClick(const QString& key)
{
    try {
        if (dispatchCommon(key))
            return;
        subRunExtenShortcut(kToolbarPath, QStringLiteral("CommandItem"), key);
    } catch (const std::exception& e) {
        subShowRunError(QString::fromLocal8Bit(e.what()));
    }
}

void frmMain::subReLogin()
{
    // QPointer so the delete below stays valid even if the dialog is destroyed while it runs.
    QPointer<frmCircLogo> logo = frmCircLogo::create(this);
    logo->setWindowFlag(Qt::Window, true);
    logo->subSetLogoMode(QStringLiteral("登录"));
    logo->m_bReLogin = true;
    logo->subShowStatus(QStringLiteral("用户重新登录"));
    ui::DialogService::current().execDialog(logo.data());
    delete logo.data();
    // The status line changes only when the dialog reported OK; the unloads below run either way.
    if (g_blnDlgOk)
        setStatusPanel();
    // The windows the worker now logged in may not open do not stay open
    // for him: the previous worker's lists and their printing go with them.
    Services::desk().unloadWithoutRight();
    Services::manage().unloadWithoutRight();
}

void frmMain::subShowRedrInfo()
{
    // redrId is the current cert ID; barcode stays empty when no row matches, the select fails or
    // anything throws, and the reader window opens with whatever was found.
    QString redrId;
    QString barcode;
    try {
        redrId = g_strCertID;
        DBResultSet cards;
        // Takes the first redr_cert_id of a reader_cert row with this cert ID whose cert_flag is
        // not "0".
        g_strSQL = QStringLiteral(" SELECT redr_cert_id FROM reader_cert WHERE cert_id=") + strSQLQuote(redrId)
                   + QStringLiteral(" AND cert_flag<>") + strSQLQuote(QStringLiteral("0"));
        g_intSQLRet = LIB_DB_Select(g_strSQL, cards);
        if (g_intSQLRet == 0)
            barcode = cards.rowCount() > 0 ? cards.text(0, 0) : QString();
    } catch (const std::exception&) {
    }
    try {
        if (Services::reader().provides(shell::ReaderService::RedrInfo))
            Services::reader().showRedrInfo(this, redrId, barcode);
    } catch (const std::exception&) {
    }
}

void frmMain::subShowOption()
{
    // A new window each call, owned by this window through its parent.
    auto* option = new frmOption(this);
    option->show();
}

void frmMain::subShowLendFine()
{
    // The borrower of the desk's current return; the reader subsystem reads the
    // unpaid total and opens the settlement from 0.10 on.
    ::subShowLendFine(this, Services::desk().strRetRedr());
}

void frmMain::subShowHelpContents()
{
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Information;
    box.buttons = ui::BoxButtons::Ok;
    box.title = windowTitle();
    box.text = QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。");
    ui::DialogService::current().showBox(box);
}

bool frmMain::blnHasModuleRight(const QString& code) const
{
    // A linear scan of column 0 of g_varAuthList for an exact match.
    for (int i = 0; i < g_varAuthList.rowCount(); ++i)
        if (g_varAuthList.text(i, 0) == code)
            return true;
    return false;
}

void frmMain::tileWindows(bool horizontal)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    if (windows.isEmpty())
        return;
    // For example, a viewport 900 high and three windows tiled horizontally give h = 300 and tops
    // at 0, 300 and 600; with 1000 the division leaves one pixel unused at the bottom.
    const QRect area = mdi_->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        if (horizontal) {
            const int h = area.height() / n;
            w->setGeometry(0, i * h, area.width(), h);
        } else {
            const int wd = area.width() / n;
            w->setGeometry(i * wd, 0, wd, area.height());
        }
    }
}

// Lays minimized windows along the bottom from left to right and starts a new row above when the
// next one would pass the right edge. For example, width 500, height 400 and icons 160 by 30 go to
// x 0, 160 and 320 at y 370; the fourth wraps to x 0 at y 340.
void frmMain::arrangeIcons()
{
    const QRect area = mdi_->viewport()->rect();
    int x = 0;
    // y is the bottom edge of the row being filled.
    int y = area.height();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize s = w->size();
        // x > 0 keeps an icon wider than the area on the current row instead of wrapping
        // endlessly.
        if (x + s.width() > area.width() && x > 0) {
            x = 0;
            y -= s.height();
        }
        w->move(x, y - s.height());
        x += s.width();
    }
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!released_) {
        // A result of 2 keeps the window open and nothing is unloaded.
        if (intShowMsg(QStringLiteral("QCM000")) == 2) {
            event->ignore();
            return;
        }
        // Every subsystem unloads its windows first; then other visible top-level windows and the
        // MDI children close, and only then is everything released.
        Services::desk().unloadAll();
        Services::manage().unloadAll();
        Services::reader().unloadAll();
        Services::bookInfo().unloadAll();
        Services::infoCenter().unloadAll();
        Services::extend().unloadAll();
        Services::tools().unloadAll();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible())
                w->close();
        mdi_->closeAllSubWindows();
        releaseSequence();
    }
    // An accepted close deletes the window by WA_DeleteOnClose; the destructor then sees released_
    // and skips the release.
    event->accept();
}

void frmMain::releaseSequence()
{
    // Set first, so a later call from the destructor does not repeat the release even if a step
    // below throws.
    released_ = true;
    try {
        // A throw here is swallowed so the collections and the database connection are still
        // released below.
        subSaveStyleID();
        subReleaseAddins();
        subRemoveAddins();
    } catch (const std::exception&) {
    }
    // The globals are cleared before the owners are reset, so nothing can reach the freed
    // collections through them.
    g_objCurTheme = nullptr;
    g_objThemes = nullptr;
    themes_.reset();
    g_objAddins = nullptr;
    addins_.reset();
    // A negative result from closing the connection is reported through intShowDBError.
    if (LIB_DB_Close() < 0)
        intShowDBError();
}
