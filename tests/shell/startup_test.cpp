// Start-up: environment, connection, base data and value lists, and the
// messages of each failure.

#include "tests/shell/ShellFixture.h"

#include "common/basDB.h"
#include "common/basDBVersion.h"
#include "common/basEnv.h"
#include "common/basStart.h"
#include "reader/basLTMore.h"
#include "shell/frmCircLogo.h"
#include "tests/support/RefusedLog.h"
#include "tests/support/WireRelay.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

namespace {

class StartUpTest : public ShellTest {
protected:
    void TearDown() override
    {
        QFile::remove(ini());
        db().connectCommon();
        ShellTest::TearDown();
    }
    QString ini() { return db().programFolder() + QStringLiteral("qorlan.ini"); }
    void writeIni(const QByteArray& bytes)
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeServer(const QString& dsn, const QString& uid, const QString& pwd = QString())
    {
        writeIni("[LIB-DATA]\r\nLIB_SERVER=LOCAL\r\n[LOCAL]\r\nDSN=" + dsn.toUtf8() + "\r\nUID=" + uid.toUtf8()
                 + "\r\nPWD=" + strScramblePwd(pwd).toUtf8() + "\r\n");
    }
};

TEST_F(StartUpTest, GoodIniLoadsEverythingInOrder)
{
    writeServer(db().conninfo(), QString());
    g_varItemList11 = g_varItemList15 = DBResultSet();
    QStringList status;
    EXPECT_EQ(intStartUp([&](const QString& s) { status << s; }), 0);
    EXPECT_EQ(status, (QStringList{QStringLiteral("取系统环境变量..."), QStringLiteral("连接数据库..."),
                                   QStringLiteral("初始化系统使用的基本数据...")}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
    EXPECT_GT(g_varItemList11.rowCount(), 0);
    EXPECT_EQ(g_varItemList11.fieldName(0), QStringLiteral("ITEMCONTENT"));
    for (int i = 1; i < g_varItemList11.rowCount(); ++i)
        EXPECT_LE(g_varItemList11.text(i - 1, 0), g_varItemList11.text(i, 0));
}

// A database of another schema version ends the start with one message that
// names both versions (and, for an older one, the command that upgrades it),
// written to the daily log too, before the base data are read; the desks'
// role reads the version, and the start goes on when it is this program's.
TEST_F(StartUpTest, ADatabaseOfAnotherVersionEndsTheStartWithOneMessage)
{
    writeServer(db().conninfo(), QStringLiteral("consign_desk"));
    const struct {
        const char* name;
        const char* change;
        const char* undo;
        int found;
    } cases[] = {
        {"no version recorded: a library of version 1", "alter table schema_version rename to schema_version_gone",
         "alter table schema_version_gone rename to schema_version", 1},
        {"a later version", "update schema_version set version = version + 1",
         "update schema_version set version = version - 1", kSchemaVersion + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(c.change);
        dialogs.clear();
        g_varMsg = DBResultSet();
        const int rc = intStartUp();
        db().exec(c.undo);
        EXPECT_EQ(rc, -1);
        const QString said = strSchemaVersionMessage(c.found);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.lastText().startsWith(said + "\n连接配置文件：")) << dialogs.lastText().toStdString();
        EXPECT_TRUE(said.contains(QString::number(c.found)) && said.contains(QString::number(kSchemaVersion)))
            << said.toStdString();
        EXPECT_EQ(said.contains(QLatin1String("scripts/upgrade-db")), c.found < kSchemaVersion) << said.toStdString();
        EXPECT_EQ(g_varMsg.rowCount(), 0); // nothing read beyond the version
        EXPECT_TRUE(todaysLog().contains(said));
    }
    dialogs.clear();
    EXPECT_EQ(intStartUp(), 0) << dialogs.lastText().toStdString();
    EXPECT_GT(g_varMsg.rowCount(), 0);
}

// The box names the reason of the refusal, with the server's line beneath.
TEST_F(StartUpTest, BadConnectionValuesEndWithTheConnectionMessage)
{
    const QString refused = QStringLiteral("host=127.0.0.1 port=1");
    const QString notRunning = QStringLiteral("（服务器没有在运行，或拒绝连接）\n");
    struct Case {
        const char* name;
        QByteArray ini;
        QString reason; // the line under the message, "" for any
        QString serverWords;
    } cases[] = {
        {"unreachable server", "[LIB-DATA]\r\nLIB_SERVER=S\r\n[S]\r\nDSN=" + refused.toUtf8() + "\r\n", notRunning,
         "port 1 failed: Connection refused"},
        {"unknown database user",
         "[LIB-DATA]\r\nLIB_SERVER=S\r\n[S]\r\nDSN=" + db().conninfo().toUtf8()
             + "\r\nUID=no_such_user\r\nPWD=" + strScramblePwd("wrong").toUtf8() + "\r\n",
         QStringLiteral("（服务器不接受用户名或密码）\n"), "role \"no_such_user\" does not exist"},
        {"missing database",
         "[LIB-DATA]\r\nLIB_SERVER=S\r\n[S]\r\nDSN=" + db().conninfo().toUtf8() + "_gone\r\n",
         QStringLiteral("（数据库不存在）\n"), "database \"" + db().name() + "_gone\" does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.ini);
        dialogs.clear();
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(intStartUp(), -1);
        EXPECT_LT(t.elapsed(), 30000);
        ASSERT_EQ(dialogs.shown.size(), 1);
        const QString box = dialogs.lastText();
        EXPECT_TRUE(box.startsWith(QStringLiteral("与数据库连接失败，启动失败！\n") + c.reason)) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("\n详细信息："))) << box.toStdString();
        EXPECT_TRUE(box.contains(c.serverWords)) << box.toStdString();
    }
}

TEST_F(StartUpTest, ServerThatDoesNotAnswerGivesUpInTime)
{
    // A server that takes the connection and never answers; the connect
    // time-out bounds the wait, and the box says so.
    testsupport::WireRelay silent;
    silent.silence(true);
    qputenv("PGCONNECT_TIMEOUT", "2");
    writeServer(silent.conninfo(), QString());
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(intStartUp(), -1);
    qunsetenv("PGCONNECT_TIMEOUT");
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("与数据库连接失败，启动失败！\n（服务器在规定时间内没有回答）\n")))
        << dialogs.lastText().toStdString();
}

// The reason reaches the daily log before the box waits for the worker.
TEST_F(StartUpTest, TheFailureIsLoggedBeforeTheBoxWaits)
{
    class Looking : public ui::ScriptedDialogService {
    public:
        std::function<QString()> log;
        QString logged;
        ui::BoxAnswer showBox(const ui::BoxRequest& r) override
        {
            logged = log();
            return ScriptedDialogService::showBox(r);
        }
    } looking;
    looking.log = [this] { return todaysLog(); };
    writeServer(db().conninfo() + QStringLiteral("_gone"), QString());
    EXPECT_EQ(intStartUp(), -1);
    ASSERT_EQ(looking.shown.size(), 1);
    EXPECT_TRUE(looking.logged.contains(QStringLiteral("database \"%1_gone\" does not exist").arg(db().name())))
        << looking.logged.toStdString();
}

TEST_F(StartUpTest, FailingValueListShowsOnlyTheDatabaseError)
{
    writeServer(db().conninfo(), QString());
    db().exec("alter table tmp_itemlist rename to tmp_itemlist_gone");
    const int rc = intStartUp();
    db().exec("alter table tmp_itemlist_gone rename to tmp_itemlist");
    EXPECT_EQ(rc, -1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("读取选择项（表 tmp_itemlist）失败，启动失败！\n"
                                                             "（数据库中没有这张表）\n详细信息：")))
        << dialogs.lastText().toStdString();
}

// A start-up read that fails before the messages are read is said in the
// start's own words, not by a message code the table would have held; the
// whole start asks no reconnect of the worker.
TEST_F(StartUpTest, TheStartsReadsAreSaidBeforeTheMessagesAreRead)
{
    writeServer(db().conninfo(), QString());
    const struct {
        const char* table;
        const char* said;
    } cases[] = {
        {"msg_mst", "读取系统消息（表 msg_mst）失败，启动失败！"},
        {"sys_comm_para", "读取系统参数（表 sys_comm_para）失败，启动失败！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        g_varMsg = DBResultSet();
        dialogs.clear();
        db().exec(QStringLiteral("alter table %1 rename to gone_for_now").arg(c.table));
        const int rc = intStartUp();
        db().exec(QStringLiteral("alter table gone_for_now rename to %1").arg(c.table));
        EXPECT_EQ(rc, -1);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].title, strProgramTitle());
        EXPECT_TRUE(dialogs.lastText().startsWith(QString::fromUtf8(c.said) + "\n（数据库中没有这张表）\n详细信息："))
            << dialogs.lastText().toStdString();
        EXPECT_TRUE(dialogs.lastText().contains("gone_for_now") || dialogs.lastText().contains(c.table))
            << dialogs.lastText().toStdString();
        EXPECT_FALSE(LIB_DB_ReconnectWanted());
    }
}

TEST_F(StartUpTest, ItemListsStopAtTheFirstFailingQuery)
{
    // A view in place of the table that fails for the rows of type "13" only.
    db().exec("alter table tmp_itemlist rename to tmp_itemlist_base");
    db().exec("insert into tmp_itemlist_base (itemtype, itemcontent) values ('13', 'x')");
    db().exec("create view tmp_itemlist as select itemtype, "
              "case when 1 / (itemtype::int - 13) <> 0 then itemcontent else itemcontent end as itemcontent "
              "from tmp_itemlist_base");
    g_varItemList11 = g_varItemList12 = DBResultSet();
    g_varItemList14 = DBResultSet(1, 1);
    g_varItemList14.setCell(0, 2, QStringLiteral("untouched"));
    const int rc = intLoadItemList();
    db().exec("drop view tmp_itemlist");
    db().exec("delete from tmp_itemlist_base where itemtype = '13' and itemcontent = 'x'");
    db().exec("alter table tmp_itemlist_base rename to tmp_itemlist");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_GT(g_varItemList11.rowCount(), 0);
    EXPECT_EQ(g_varItemList12.fieldCount(), 1);
    EXPECT_EQ(g_varItemList14.text(0, 0), QStringLiteral("untouched"));
}

TEST_F(StartUpTest, MainShowsTheLoginLayoutOrEndsTheProgram)
{
    writeServer(db().conninfo(), QString());
    frmCircLogo* logo = Main();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->mode(), QStringLiteral("登录"));
    EXPECT_TRUE(logo->isVisible());
    EXPECT_EQ(logo->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(frmMain::instance(), nullptr);
    EXPECT_EQ(ends, 0);
    delete logo;

    QFile::remove(ini());
    EXPECT_EQ(Main(), nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endStatus, kStartFailedStatus);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("找不到连接配置文件 qorlan.ini，启动失败！\n")))
        << dialogs.lastText().toStdString();
}

// A day's log that cannot be written is said at the start, once: on the
// log-in window's status line with the folder and the reason, in full; and
// a start that fails says it in its box, before what to check. A log that
// is written is not mentioned.
TEST_F(StartUpTest, ALogThatCannotBeWrittenIsSaidAtTheStart)
{
    using testsupport::LogRefusal;
    const QString folder = db().programFolder() + QStringLiteral("LOG");
    for (const LogRefusal how : {LogRefusal::Link, LogRefusal::File, LogRefusal::ReadOnly, LogRefusal::Full}) {
        SCOPED_TRACE(testsupport::logRefusalName(how));
        const testsupport::RefusedLog refused(db().programFolder(), how);
        writeServer(db().conninfo(), QString());
        dialogs.clear();
        frmCircLogo* logo = Main();
        ASSERT_NE(logo, nullptr);
        const auto* status = logo->findChild<QLabel*>(QStringLiteral("lblStatus"));
        ASSERT_NE(status, nullptr);
        const QString line = status->text();
        if (refused.refuses()) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("日志没有写入：")) && line.contains(folder)) << line.toStdString();
            EXPECT_EQ(line, QStringLiteral("日志没有写入：") + strDayLogFault());
        } else {
            EXPECT_EQ(line, QStringLiteral("用户登录"));
        }
        // All of it shows, below the log-in's buttons and inside the window.
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << line.toStdString();
        EXPECT_GT(status->y(), logo->findChild<QWidget*>(QStringLiteral("cmdLogin"))->geometry().bottom());
        EXPECT_LE(status->geometry().bottom(), logo->height());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
        delete logo;

        QFile::remove(ini());
        EXPECT_EQ(Main(), nullptr);
        ASSERT_EQ(dialogs.shown.size(), 1);
        const QStringList box = dialogs.lastText().split(QLatin1Char('\n'));
        ASSERT_GE(box.size(), 3);
        EXPECT_EQ(box.first(), QStringLiteral("找不到连接配置文件 qorlan.ini，启动失败！"));
        EXPECT_TRUE(box.last().startsWith(QStringLiteral("请检查：")));
        if (refused.refuses()) {
            EXPECT_EQ(box[box.size() - 2], QStringLiteral("日志没有写入：") + strLastDayLogFault());
            EXPECT_TRUE(box[box.size() - 2].contains(folder)) << box[box.size() - 2].toStdString();
        } else {
            EXPECT_FALSE(dialogs.lastText().contains(QStringLiteral("日志没有写入"))) << dialogs.lastText().toStdString();
            EXPECT_TRUE(todaysLog().contains(box.first()));
        }
    }
    writeServer(db().conninfo(), QString());
    frmCircLogo* logo = Main();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(), QStringLiteral("用户登录"));
    delete logo;
}

// The program shows its own icon from the splash on: the application's icon,
// which the log-in window, a child window's title bar and a dialog take.
TEST_F(StartUpTest, EveryWindowShowsTheProgramsIcon)
{
    writeServer(db().conninfo(), QString());
    frmCircLogo* logo = Main();
    ASSERT_NE(logo, nullptr);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size).toImage();
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255) << size; // drawn, not blank
    }
    EXPECT_NE(icon.cacheKey(), logo->style()->standardIcon(QStyle::SP_TitleBarMenuButton).cacheKey());

    QMdiArea area;
    QMdiSubWindow* child = area.addSubWindow(new QWidget);
    QDialog dialog;
    for (const QWidget* window : {static_cast<QWidget*>(logo), static_cast<QWidget*>(child),
                                  static_cast<QWidget*>(&dialog)})
        EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey()) << window->metaObject()->className();
    delete logo;
}

} // namespace
