// The main window: load sequence, menus and toolbar, dispatch with rights,
// exit question, repeated log-in, fine opener, the note of a print's news
// reached with the keys.

#include "tests/shell/FakeServices.h"
#include "tests/shell/ShellFixture.h"

#include "common/PrintNews.h"
#include "common/basEnv.h"
#include "reader/ReaderContext.h"
#include "shell/basLogin.h"
#include "shell/basMainSettings.h"
#include "shell/basMenu.h"
#include "shell/frmCircLogo.h"

#include "platform/ui/CommandBar.h"

#include "platform/print/JobNews.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/IniFile.h"
#include "tests/support/RefusedLog.h"
#include "tests/support/RefusedSettings.h"
#include "tests/support/Waits.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTest>
#include <QWindow>

#include <optional>
#include <thread>

namespace {

class MainWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QFile::remove(text::settingsFile(QStringLiteral("流通委托")));
    }
    void login(const char* wkr, const char* pwd)
    {
        ASSERT_EQ(blnCheckWorker(QString::fromLatin1(wkr), QString::fromLatin1(pwd)), 0);
    }
    void installFakes()
    {
        shell::Services::install(&desk);
        shell::Services::install(&manage);
        shell::Services::install(&reader);
        shell::Services::install(&extend);
    }
    frmMain* loadMain()
    {
        frmMain* w = frmMain::load();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // The main window of worker 0001, shown and active.
    frmMain* activeMain()
    {
        login("0001", "ABC");
        frmMain* w = loadMain();
        if (!w)
            return nullptr;
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w, testsupport::kEventWaitMs) ? w : nullptr;
    }
    static void setSetting(const char* key, const QString& value)
    {
        text::saveSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QString::fromLatin1(key), value);
    }
    static QString setting(const char* key)
    {
        return text::getSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QString::fromLatin1(key));
    }
    // Where the window system sends a key: an open menu, else the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* at = QApplication::activePopupWidget();
        if (!at)
            at = QApplication::focusWidget() ? QApplication::focusWidget() : frmMain::instance();
        QTest::keyClick(at, key, mods);
    }

    FakeDesk desk;
    FakeManage manage;
    FakeReader reader;
    FakeExtend extend;
};

TEST_F(MainWindowTest, MenusAndToolbarAreBuiltInOrder)
{
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    ui::CommandBar* bar = w->menuCommandBar();
    ui::CommandMenu* main = bar->activeMenu();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->key(), QStringLiteral("MenuMain"));
    QStringList top;
    for (ui::CommandItem* it : main->items())
        top << it->key();
    EXPECT_EQ(top, (QStringList{"mnuConsign", "mnuStat", "mnuOption", "mnuTool", "mnuWindow", "mnuHelp"}));
    for (const MenuGroup& g : menuGroups()) {
        ui::CommandMenu* sub = bar->item(g.key)->subMenu();
        ASSERT_TRUE(sub) << g.key.toStdString();
        ASSERT_EQ(sub->items().size(), g.entries.size());
        for (int i = 0; i < g.entries.size(); ++i)
            EXPECT_EQ(sub->items()[i]->key(), g.entries[i].key);
    }
    EXPECT_EQ(bar->item("mnuConsignApply")->caption(), QStringLiteral("委托申请"));
    EXPECT_EQ(bar->item("mnuConsignApply")->description(), QStringLiteral("委托申请"));
    EXPECT_TRUE(bar->isItemChecked("mnuWindowToolbar"));
    EXPECT_TRUE(bar->isItemChecked("mnuWindowStatusBar"));
    // Created but placed in no menu.
    for (const char* key : {"mnuToolFeedback", "mnuToolSeparator3", "mnuToolUpgrade"}) {
        ASSERT_TRUE(bar->hasItem(key)) << key;
        EXPECT_EQ(bar->menu("mnuTool")->indexOf(bar->item(key)), -1) << key;
    }

    ui::CommandMenu* standard = w->toolCommandBar()->activeMenu();
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->key(), QStringLiteral("Standard"));
    QStringList tools;
    for (ui::CommandItem* it : standard->items())
        tools << it->key() + ":" + it->imageKey();
    EXPECT_EQ(tools, (QStringList{"Split1:", "Apply:Apply", "Split2:", "Find:Find", "ApplyList:ApplyList",
                                  "FindList:FindList", "Split3:", "Check:Find", "ReturnList:ApplyList",
                                  "CheckList:FindList", "Split4:"}));
}

TEST_F(MainWindowTest, WindowsOfLaterSubsystemsStayInPlaceDisabled)
{
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    ui::CommandBar* bar = w->menuCommandBar();
    for (const char* key : {"mnuConsignApply", "mnuConsignFind", "mnuConsignFindManage", "mnuStatReader",
                            "mnuStatBook", "mnuOptionEmailOption", "mnuToolAddins", "mnuToolNews",
                            "mnuLastUpdating"}) {
        EXPECT_TRUE(bar->hasItem(key)) << key;
        EXPECT_FALSE(bar->isItemEnabled(key)) << key;
    }
    for (const char* key : {"mnuLogin", "mnuExit", "mnuWindowCascade", "mnuHelpAbout", "mnuHelpContents"})
        EXPECT_TRUE(bar->isItemEnabled(key)) << key;
    EXPECT_FALSE(w->toolCommandBar()->isItemEnabled("Apply"));
    delete w;

    installFakes();
    w = loadMain();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->menuCommandBar()->isItemEnabled("mnuConsignFind"));
    EXPECT_TRUE(w->menuCommandBar()->isItemEnabled("mnuStatReader"));
    EXPECT_TRUE(w->toolCommandBar()->isItemEnabled("Apply"));
}

TEST_F(MainWindowTest, DispatchChecksTheRightFirst)
{
    installFakes();
    login("0002", "1234"); // rights 4025 to 4028
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    struct Case {
        const char* key;
        bool toolbar;
        const char* call; // "" refused with ECM504
    } cases[] = {
        {"Apply", true, "desk:Apply"},
        {"mnuConsignApply", false, "desk:Apply"},
        {"mnuConsignFind", false, ""},
        {"ApplyList", true, ""},
        {"mnuConsignCheckList", false, ""},
        {"mnuConsignApplyManage", false, ""},
        {"mnuConsignFindManage", false, ""},
        {"mnuOptionEmailOption", false, "emailOption"}, // no right needed
        {"mnuOptionBarReadRule", false, "barReadRule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        dialogs.clear();
        desk.calls.clear();
        manage.calls.clear();
        reader.calls.clear();
        if (c.toolbar)
            w->toolbarButtonClick(QString::fromLatin1(c.key));
        else
            w->menuItemClick(QString::fromLatin1(c.key));
        const QStringList calls = desk.calls + manage.calls + reader.calls;
        if (*c.call) {
            EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.call)});
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(shownTexts(), QStringList{msg("ECM504")});
        }
    }
}

TEST_F(MainWindowTest, SuperUserOpensEveryWindowAndUnknownKeysGoToTheAddins)
{
    installFakes();
    setComputer("NOWHERE");
    login("SUPR", "SUPR");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    const struct {
        const char* key;
        bool toolbar;
        const char* call;
    } cases[] = {
        {"Find", true, "find:Find"},
        {"mnuConsignApplyList", false, "find:ApplyList"},
        {"FindList", true, "find:FindList"},
        {"Check", true, "return:Check"},
        {"mnuConsignReturnList", false, "return:ReturnList"},
        {"CheckList", true, "return:CheckList"},
        {"mnuConsignApplyManage", false, "applyManage"},
        {"mnuConsignFindManage", false, "findManage"},
        {"mnuConsignLend", false, "desk:Lend"},
        {"Return", true, "desk:Return"},
    };
    for (const auto& c : cases) {
        manage.calls.clear();
        desk.calls.clear();
        if (c.toolbar)
            w->toolbarButtonClick(QString::fromLatin1(c.key));
        else
            w->menuItemClick(QString::fromLatin1(c.key));
        EXPECT_EQ(manage.calls + desk.calls, QStringList{QString::fromLatin1(c.call)}) << c.key;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());

    extend.log.clear();
    w->menuItemClick(QStringLiteral("myAddinItem"));
    w->toolbarButtonClick(QStringLiteral("myAddinButton"));
    w->menuItemClick(QStringLiteral("mnuToolFeedback"));
    EXPECT_EQ(extend.log, (QStringList{"extensions:%frmMain%\\%MainMenu%",
                                       "extensions:%frmMain%\\%Toolbar%\\Standard"}));
}

TEST_F(MainWindowTest, ExitQuestionDecidesAndTheReleaseRunsOnce)
{
    installFakes();
    extend.themeIds = {QStringLiteral("Green"), QStringLiteral("Blue")};
    setSetting("StyleID", QStringLiteral("Gone"));
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    // The stored theme is not installed: the first one is applied.
    EXPECT_EQ(g_strStyleID, QStringLiteral("Green"));
    EXPECT_EQ(extend.themes[0]->applies, 1);
    EXPECT_EQ(extend.log.value(0), QStringLiteral("load:addins"));
    w->show();

    dialogs.answers = {ui::BoxAnswer::Cancel};
    w->menuItemClick(QStringLiteral("mnuExit"));
    EXPECT_EQ(shownTexts(), QStringList{msg("QCM000")});
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Question);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(setting("StyleID"), QStringLiteral("Gone"));

    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    QPointer<frmMain> alive(w);
    w->close(); // the close box asks the same question
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownTexts(), QStringList{msg("QCM000")});
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(setting("StyleID"), QStringLiteral("Green"));
    EXPECT_EQ(extend.log.mid(1),
              (QStringList{"extensions:%frmMain%\\%MainMenu%", "release", "unregister", "removed"}));
}

TEST_F(MainWindowTest, AThemeIdTheStoreRefusesAtExitIsToldAndLogged)
{
    installFakes();
    extend.themeIds = {QStringLiteral("Green")};
    setSetting("StyleID", QStringLiteral("Gone"));
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    w->show();
    const QString log = g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log";
    QFile::remove(log);
    dialogs.answers = {ui::BoxAnswer::Ok};
    QString expected;
    {
        const testsupport::RefusedSettings refused;
        expected = "设置保存失败：" + text::settingsFile(QStringLiteral("流通委托")) + "\n无法建立文件夹 " +
                   refused.folder();
        w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownTexts(), (QStringList{msg("QCM000"), expected}));
    EXPECT_EQ(dialogs.shown.value(1).icon, ui::BoxIcon::Error);
    QString logged;
    ASSERT_TRUE(text::readAnsiFile(log, &logged));
    EXPECT_TRUE(logged.contains(QString(expected).replace('\n', ' '))) << logged.toStdString();
    // The rest of the release runs all the same.
    EXPECT_EQ(extend.log.mid(1),
              (QStringList{"extensions:%frmMain%\\%MainMenu%", "release", "unregister", "removed"}));
    EXPECT_EQ(setting("StyleID"), QStringLiteral("Gone"));
}

TEST_F(MainWindowTest, StatusBarSettingsAndToolbarSwitch)
{
    setSetting("FineLend", QStringLiteral("1"));
    setSetting("FontBold", QStringLiteral("True"));
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->statusText(), varGetSysPara(1).toString() + QStringLiteral(" - 0001"));
    EXPECT_EQ(w->windowTitle().right(16), QStringLiteral("Qorlan3.5 - 流通委托"));
    EXPECT_EQ(g_intFineLend, 1);
    EXPECT_EQ(g_intFineReturn, 0);
    EXPECT_EQ(g_intReturnClear, 1);
    EXPECT_EQ(g_strFontName, QStringLiteral("宋体"));
    EXPECT_TRUE(g_blnFontBold);
    EXPECT_EQ(g_intSubIdRep, 31);
    EXPECT_EQ(g_strStyleID, QStringLiteral("DefaultTheme"));
    EXPECT_EQ(g_varLocaProperty.toString(),
              db().scalar("select location_property from location_lst where location = 'D1'"));

    w->show();
    ui::CommandBar* bar = w->menuCommandBar();
    bar->clickItem(QStringLiteral("mnuWindowToolbar"));
    EXPECT_FALSE(w->toolCommandBar()->isVisible());
    bar->clickItem(QStringLiteral("mnuWindowToolbar"));
    EXPECT_TRUE(w->toolCommandBar()->isVisible());
    bar->clickItem(QStringLiteral("mnuWindowStatusBar"));
    EXPECT_FALSE(w->statusBar()->isVisible());

    w->menuItemClick(QStringLiteral("mnuHelpContents"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。"));
    EXPECT_EQ(dialogs.shown[0].title, w->windowTitle());
}

// A day's log on a full disk is said on the main window's status line after
// the log-in, in full as its tip, without widening the window; a log that
// takes lines again is no longer mentioned, and one that stops later in the
// day (a line of another thread meeting it) is said again.
TEST_F(MainWindowTest, ADayLogThatCannotBeWrittenIsSaidOnTheStatusLine)
{
    const QString full = QStringLiteral("日志没有写入：文件 %1LOG/%2_Log.log 不能读写：磁盘已满")
                             .arg(db().programFolder(), QDate::currentDate().toString(Qt::ISODate));
    std::optional<testsupport::RefusedLog> disk;
    disk.emplace(db().programFolder(), testsupport::LogRefusal::Full);
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    w->show();
    const auto* said = w->statusBar()->findChild<QLabel*>(QStringLiteral("sbLogFault"));
    ASSERT_TRUE(said);
    EXPECT_EQ(w->logFaultText(), full);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->toolTip(), full);
    EXPECT_EQ(w->statusText(), varGetSysPara(1).toString() + QStringLiteral(" - 0001"));
    const int widthSaid = w->minimumSizeHint().width();

    disk.reset();
    EXPECT_EQ(LIB_WriteLogKeepingError(QStringLiteral("t"), QStringLiteral("a line")), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->logFaultText(), QString());
    EXPECT_FALSE(said->isVisible());
    EXPECT_EQ(w->minimumSizeHint().width(), widthSaid);

    disk.emplace(db().programFolder(), testsupport::LogRefusal::Full);
    std::thread other([] { LIB_WriteLogKeepingError(QStringLiteral("t"), QStringLiteral("a line")); });
    other.join();
    QCoreApplication::processEvents(); // handed to the window's thread
    EXPECT_EQ(w->logFaultText(), full);
    EXPECT_TRUE(said->isVisible());
}

TEST_F(MainWindowTest, FailedLoadEndsWithoutTheExitQuestion)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* setting;
    } cases[] = {
        {"location group query fails", "alter table location_lst rename to location_lst_gone",
         "alter table location_lst_gone rename to location_lst", nullptr},
        {"a stored setting that does not convert", nullptr, nullptr, "many"},
    };
    login("0001", "ABC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        if (c.before)
            db().exec(c.before);
        if (c.setting)
            setSetting("ReturnClear", QString::fromLatin1(c.setting));
        frmMain* w = frmMain::load();
        if (c.after)
            db().exec(c.after);
        setSetting("ReturnClear", QStringLiteral("1"));
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(frmMain::instance(), nullptr);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        EXPECT_FALSE(shownTexts().contains(msg("QCM000")));
    }
}

TEST_F(MainWindowTest, ReLoginReplacesTheWorkerInTheStatusBar)
{
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    const QString before = w->statusText();

    // A repeated log-in as 0002 through the log-in window.
    dialogs.dialogHandler = [](QDialog* dlg) {
        auto* logo = qobject_cast<frmCircLogo*>(dlg);
        EXPECT_TRUE(logo && logo->m_bReLogin);
        EXPECT_EQ(logo->mode(), QStringLiteral("登录"));
        logo->findChild<QComboBox*>("cboUser")->setEditText(QStringLiteral("0002"));
        logo->findChild<QLineEdit*>("txtPwd")->setText(QStringLiteral("1234"));
        logo->findChild<QPushButton*>("cmdLogin")->click();
        return dlg->result();
    };
    w->menuItemClick(QStringLiteral("mnuLogin"));
    EXPECT_EQ(g_strWkrNo, QStringLiteral("0002"));
    EXPECT_EQ(w->statusText(), varGetSysPara(1).toString() + QStringLiteral(" - 0002"));
    EXPECT_EQ(frmMain::instance(), w);

    // Leaving a repeated log-in by the exit link keeps the main window and its worker.
    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    dialogs.dialogHandler = [](QDialog* dlg) {
        QMetaObject::invokeMethod(dlg, "lblExit_Click");
        return dlg->result();
    };
    w->subReLogin();
    EXPECT_EQ(shownTexts(), QStringList{msg("QCM501")});
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(w->statusText(), varGetSysPara(1).toString() + QStringLiteral(" - 0002"));
    (void)before;
}

TEST_F(MainWindowTest, FineOpenerFromTenCentsAndReaderInformation)
{
    installFakes();
    login("0001", "ABC");
    frmMain* w = loadMain();
    ASSERT_TRUE(w);
    const QString cert = db().scalar("select cert_id from reader order by cert_id limit 1");
    const QString debt = db().scalar(QStringLiteral("select debt_flag from reader where cert_id = '%1'").arg(cert));
    const struct {
        const char* debt;
        bool opens;
    } cases[] = {{"0.10", true}, {"0.09", false}, {"12.50", true}, {"0", false}};
    desk.retRedr = cert;
    QStringList opened;
    dialogs.dialogHandler = [&opened](QDialog* dlg) {
        opened << dlg->metaObject()->className();
        return 0;
    };
    for (const auto& c : cases) {
        opened.clear();
        db().exec(QStringLiteral("update reader set debt_flag = %1 where cert_id = '%2'").arg(c.debt, cert));
        w->subShowLendFine();
        EXPECT_EQ(opened.contains(QStringLiteral("frmLendFine")), c.opens) << c.debt;
        EXPECT_EQ(g_strCertID, cert);
    }
    db().exec(QStringLiteral("update reader set debt_flag = %1 where cert_id = '%2'").arg(debt, cert));

    opened.clear();
    desk.retRedr.clear();
    g_strCertID = QStringLiteral("SOMEONE");
    w->subShowLendFine();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(g_strCertID, QStringLiteral("SOMEONE"));

    // Reader information on the desk's reader: its first card that is not cancelled.
    g_strCertID = cert;
    const QString card = db().scalar(
        QStringLiteral("select redr_cert_id from reader_cert where cert_id = '%1' and cert_flag <> '0'").arg(cert));
    w->menuItemClick(QStringLiteral("mnuStatReader"));
    EXPECT_EQ(reader.calls, QStringList{QStringLiteral("redrInfo:%1:%2").arg(cert, card)});
    reader.calls.clear();
    g_strCertID.clear();
    w->menuItemClick(QStringLiteral("mnuStatReader"));
    EXPECT_EQ(reader.calls, QStringList{QStringLiteral("redrInfo::")});
}

// The menu bar's keys and the active child window's. A menu title's Alt key
// always opens its menu, also over a button of the child with the same letter
// (the find desk's 交接(&C) beside its scan box: Alt+C meant for 委托借阅(&C) ran a
// batch hand-over); Alt+Shift reaches such a button, plain Alt any other; F10
// opens the first menu.
// Ctrl+F4 (窗口 → 关闭) closes the active window inside the main window, and so
// does Esc where no control takes it: an open list closes first, and a box
// with text is emptied first.
TEST_F(MainWindowTest, ChildWindowsCloseByCtrlF4AndEsc)
{
    frmMain* w = activeMain();
    ASSERT_TRUE(w);
    QAction* close = w->menuCommandBar()->findChild<QAction*>(QStringLiteral("mnuWindowClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));

    struct Child {
        QPointer<QMdiSubWindow> sub;
        QLineEdit* scan;
        QComboBox* list;
    };
    const auto open = [w] {
        auto* form = new QWidget;
        auto* scan = new QLineEdit(form);
        auto* list = new QComboBox(form);
        list->addItems({QStringLiteral("全部"), QStringLiteral("已交接")});
        auto* layout = new QVBoxLayout(form);
        layout->addWidget(scan);
        layout->addWidget(list);
        QMdiSubWindow* sub = w->mdiArea()->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        w->mdiArea()->setActiveSubWindow(sub);
        scan->setFocus();
        return Child{sub, scan, list};
    };
    const auto gone = [](const Child& c) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return c.sub.isNull();
    };

    // Ctrl+F4 closes the active child only, text in its box or not.
    const Child first = open();
    const Child second = open();
    second.scan->setText(QStringLiteral("B5000"));
    QTest::keyClick(second.scan, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(gone(second));
    EXPECT_FALSE(gone(first));

    // Esc: the box's text goes first, then the window.
    w->mdiArea()->setActiveSubWindow(first.sub);
    first.scan->setFocus();
    first.scan->setText(QStringLiteral("B5000"));
    QTest::keyClick(first.scan, Qt::Key_Escape);
    EXPECT_EQ(first.scan->text(), QString());
    EXPECT_FALSE(gone(first));
    QTest::keyClick(first.scan, Qt::Key_Escape);
    EXPECT_TRUE(gone(first));

    // An open list takes the first Esc.
    const Child third = open();
    third.list->setFocus();
    third.list->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(gone(third));
    QTest::keyClick(third.list, Qt::Key_Escape);
    EXPECT_TRUE(gone(third));
}

TEST_F(MainWindowTest, MenuKeysNeverRunAChildWindowsCommand)
{
    frmMain* w = activeMain();
    ASSERT_TRUE(w);
    QMenuBar* menus = w->menuCommandBar()->menuBar();
    const auto openedMenu = [menus] {
        QAction* a = menus->activeAction();
        QMenu* m = a ? a->menu() : nullptr;
        if (!m || !m->isVisible()) return QString();
        m->close();
        return a->text();
    };
    press(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(openedMenu().startsWith(QStringLiteral("统计查询"))) << menus->activeAction();

    // A desk of the find desk's shape: the scan box, the bar with 交接 and 打印
    // over the found copies, a search and a button whose letter no menu has.
    auto* desk = new QWidget;
    auto* scan = new QLineEdit(desk);
    auto* bar = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbConnect"), desk);
    ui::CommandMenu* standard = bar->addMenu(QStringLiteral("Standard"), QString());
    ui::CommandItem* connectItem = bar->addItem(QStringLiteral("Connect"), {}, QStringLiteral("交接(&C)"),
                                                ui::ItemStyle::Command, QStringLiteral("交接当前划到书刊"));
    standard->append(connectItem);
    standard->append(bar->addItem(QStringLiteral("Print"), {}, QStringLiteral("打印(&P)")));
    bar->setActiveMenu(standard);
    auto* search = new QPushButton(QStringLiteral("检索(&S)"), desk);
    auto* detail = new QPushButton(QStringLiteral("详细信息(&D)"), desk);
    auto* rows = new QTableWidget(3, 3, desk);
    auto* layout = new QVBoxLayout(desk);
    for (QWidget* c : {static_cast<QWidget*>(scan), static_cast<QWidget*>(bar), static_cast<QWidget*>(search),
                       static_cast<QWidget*>(detail), static_cast<QWidget*>(rows)})
        layout->addWidget(c);
    QStringList ran;
    QObject::connect(bar, &ui::CommandBar::keyClicked, [&ran](const QString& key) { ran << key; });
    QObject::connect(search, &QPushButton::clicked, [&ran] { ran << QStringLiteral("Search"); });
    QObject::connect(detail, &QPushButton::clicked, [&ran] { ran << QStringLiteral("Detail"); });
    QMdiSubWindow* sub = w->mdiArea()->addSubWindow(desk);
    sub->show();

    // Where a menu title has the underlined letter, the caption and the tips
    // name the key that runs the command, once however often the window is
    // activated; other commands keep their captions and tips.
    w->mdiArea()->setActiveSubWindow(sub);
    w->mdiArea()->setActiveSubWindow(nullptr);
    w->mdiArea()->setActiveSubWindow(sub);
    EXPECT_EQ(connectItem->caption(), QStringLiteral("交接(Alt+Shift+&C)"));
    EXPECT_EQ(connectItem->description(), QStringLiteral("交接当前划到书刊 (Alt+Shift+C)"));
    EXPECT_EQ(bar->item(QStringLiteral("Print"))->caption(), QStringLiteral("打印(Alt+Shift+&P)"));
    EXPECT_EQ(bar->item(QStringLiteral("Print"))->description(), QStringLiteral("打印 (Alt+Shift+P)"));
    EXPECT_EQ(search->text(), QStringLiteral("检索(Alt+Shift+&S)"));
    EXPECT_EQ(search->toolTip(), QStringLiteral("检索 (Alt+Shift+S)"));
    EXPECT_EQ(search->statusTip(), search->toolTip());
    EXPECT_EQ(detail->text(), QStringLiteral("详细信息(&D)"));
    EXPECT_EQ(detail->toolTip(), QString());

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* menu;
        const char* ran;
    } cases[] = {
        {Qt::Key_C, Qt::AltModifier, "委托借阅", ""},
        {Qt::Key_P, Qt::AltModifier, "参数代码", ""},
        {Qt::Key_S, Qt::AltModifier, "统计查询", ""},
        {Qt::Key_F10, Qt::NoModifier, "委托借阅", ""},
        {Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier, "", "Connect"},
        {Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier, "", "Print"},
        {Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, "", "Search"},
        {Qt::Key_D, Qt::AltModifier, "", "Detail"},
        {Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier, "", "Detail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c.mods, c.key)).toString().toStdString());
        ran.clear();
        scan->setFocus();
        press(c.key, c.mods);
        EXPECT_EQ(ran.join(u','), QString::fromLatin1(c.ran));
        const QString menu = openedMenu();
        EXPECT_EQ(menu.section(u'(', 0, 0), QString::fromUtf8(c.menu));
    }

    // Backing out of a menu with Esc puts the worker back in the scan box.
    ran.clear();
    scan->setFocus();
    press(Qt::Key_C, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    for (int i = 0; i < 3 && (QApplication::activePopupWidget() || !scan->hasFocus()); ++i)
        press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(scan->hasFocus()) << QApplication::focusWidget();
    EXPECT_EQ(openedMenu(), QString());

    // F10 in every state of the window: in a grid of a maximised child, a
    // second F10 closing the menu again, and with no child window at all.
    sub->showMaximized();
    rows->setFocus();
    press(Qt::Key_F10, Qt::NoModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    press(Qt::Key_F10, Qt::NoModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(openedMenu(), QString());
    EXPECT_TRUE(ran.isEmpty());

    // A disabled button leaves its letter to the menu, and Alt+Shift to nothing.
    search->setEnabled(false);
    scan->setFocus();
    press(Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(openedMenu(), QString());
    press(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(openedMenu().startsWith(QStringLiteral("统计查询")));
    EXPECT_TRUE(ran.isEmpty());

    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    press(Qt::Key_F10, Qt::NoModifier);
    EXPECT_TRUE(openedMenu().startsWith(QStringLiteral("委托借阅")));
}

// The note of a print's news is reached with the keys alone and never takes
// them by itself. News that come while the worker scans into a desk's box
// leave the box the focus and the scan whole, also where the window system
// activates every window it shows (keys it gives the note meanwhile go on
// into the box). 窗口 → 打印消息, enabled while the note stands (Alt+W, then P
// or the arrows and Enter), brings it forward with the focus on 关闭: Esc,
// Enter and Space close it, Tab leaves it standing, and a scan typed there goes
// on into the box; the focus is back in the box each time.
TEST_F(MainWindowTest, ThePrintNoteIsReachedWithTheKeysAndNeverTakesThemByItself)
{
    frmMain* w = activeMain();
    ASSERT_TRUE(w);
    ui::CommandBar* bar = w->menuCommandBar();
    const QString item = QStringLiteral("mnuWindowPrintNews");
    EXPECT_FALSE(bar->isItemEnabled(item));

    auto* desk = new QWidget;
    auto* scan = new QLineEdit(desk);
    (new QVBoxLayout(desk))->addWidget(scan);
    QStringList scanned;
    QObject::connect(scan, &QLineEdit::returnPressed, [&] {
        scanned << scan->text();
        scan->clear();
    });
    QMdiSubWindow* sub = w->mdiArea()->addSubWindow(desk);
    sub->show();
    w->mdiArea()->setActiveSubWindow(sub);
    scan->setFocus();
    // A scanner's keys, where the window system sends them.
    const auto type = [](const QString& keys) {
        for (const QChar c : keys)
            QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    };
    const auto focusInBox = [&] {
        return QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == w && QApplication::focusWidget() == scan; },
            testsupport::kEventWaitMs);
    };
    subWatchPrintNews();
    int job = 0;
    const auto news = [&job] {
        print::JobNews n;
        n.server = QStringLiteral("server");
        n.queue = QStringLiteral("q");
        n.id = ++job;
        n.text = QStringLiteral("打印任务 %1 在打印机“q”上等待：打印机已停止").arg(job);
        print::tellJobNews(n);
    };
    QPointer<QWidget> note;
    // News come, the note shows on the screen and the keys stay in the box.
    const auto newsShown = [&] {
        news();
        if (!testsupport::waitUntil([] { return blnPrintNewsShown(); }))
            return false;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmPrintNews"))
                note = t;
        return note && QTest::qWaitForWindowExposed(note, testsupport::kEventWaitMs) && focusInBox();
    };

    QTest::keyClicks(scan, QStringLiteral("B50"));
    ASSERT_TRUE(newsShown());
    EXPECT_TRUE(note->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(note->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bar->isItemEnabled(item));
    QTest::keyClicks(note->findChild<QPushButton*>(QStringLiteral("cmdClose")), QStringLiteral("00"));
    type(QStringLiteral("01"));
    EXPECT_EQ(scanned, QStringList{QStringLiteral("B500001")});
    EXPECT_TRUE(note->isVisible());
    ASSERT_TRUE(focusInBox());

    const struct {
        bool arrows; // 打印消息 chosen with the arrows and Enter, else with P
        Qt::Key key;
        bool closes;
    } cases[] = {
        {false, Qt::Key_Escape, true}, {true, Qt::Key_Return, true}, {false, Qt::Key_Space, true},
        {true, Qt::Key_Tab, false},    {false, Qt::Key_B, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        if (!blnPrintNewsShown())
            ASSERT_TRUE(newsShown());
        press(Qt::Key_W, Qt::AltModifier);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        if (c.arrows) {
            press(Qt::Key_Up); // from the first item round to the last
            press(Qt::Key_Return);
        } else {
            press(Qt::Key_P);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::activeWindow() == note && QApplication::focusWidget() &&
                       QApplication::focusWidget()->objectName() == QLatin1String("cmdClose");
            },
            testsupport::kEventWaitMs))
            << QApplication::focusWidget();
        scanned.clear();
        if (c.key == Qt::Key_B)
            type(QStringLiteral("B500002"));
        else
            press(c.key);
        EXPECT_TRUE(focusInBox()) << QApplication::focusWidget();
        EXPECT_EQ(blnPrintNewsShown(), !c.closes);
        EXPECT_EQ(bar->isItemEnabled(item), !c.closes);
        EXPECT_EQ(scanned, c.key == Qt::Key_B ? QStringList{QStringLiteral("B500002")} : QStringList());
    }
}

} // namespace
