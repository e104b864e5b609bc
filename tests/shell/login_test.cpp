// The worker check and the first log-in: every refusal, SUPR, repeated log-in.

#include "tests/shell/ShellFixture.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "platform/text/IniFile.h"
#include "shell/basLogin.h"

#include <QFile>

namespace {

// One row of the first-log-in matrix: the workstation, the typed number and password, the expected
// outcome, the last message shown, and the box the focus is sent back to.
struct LoginCase {
    const char* name;
    const char* computer;
    const char* user;
    const char* pwd;
    LoginOutcome outcome;
    const char* message; // message code or literal shown last; "" none
    // The box that intLoginAction reports through its focus pointer, which a log-in window would
    // focus after a refusal.
    LoginFocus focus;
};

// Adds nothing to ShellTest, so each test starts as DESK01 named through the environment, with
// cleared log-in globals and a recorded end of the program.
class LoginTest : public ShellTest {};

TEST_F(LoginTest, FirstLoginMatrix)
{
    // DESK01 -> D1 (circulation desk), DESK03 -> RR (not a desk). 0001 may use
    // every computer, 0002 DESK01/02, 0003 is cancelled, 0004 lacks right 4025.
    db().exec("insert into user_comp_lst (wkr_no, comp_name) values ('0002', 'DESK09')"); // no location row
    // The rows run in order against one database. Together they show that the worker number is
    // trimmed (" 0001 " passes), and that the password matches regardless of case ("abc" for ABC
    // passes) but is not trimmed ("ABC " is refused).
    const LoginCase cases[] = {
        {"unknown worker", "DESK01", "0999", "X", LoginOutcome::Refused, "ECM500", LoginFocus::User},
        {"empty worker number", "DESK01", "", "", LoginOutcome::Refused, "ECM500", LoginFocus::User},
        {"wrong password", "DESK01", "0001", "ABD", LoginOutcome::Refused, "ECM502", LoginFocus::Password},
        {"password is not trimmed", "DESK01", "0001", "ABC ", LoginOutcome::Refused, "ECM502", LoginFocus::Password},
        {"cancelled worker, right password", "DESK01", "0003", "0003", LoginOutcome::Refused, "ECM501",
         LoginFocus::User},
        {"cancelled worker, wrong password", "DESK01", "0003", "nope", LoginOutcome::Refused, "ECM501",
         LoginFocus::User},
        {"no workstation row", "DESK03", "0002", "1234", LoginOutcome::Refused, "ECM503", LoginFocus::User},
        {"workstation without a location", "DESK09", "0002", "1234", LoginOutcome::Refused, "ECM503",
         LoginFocus::User},
        {"no program right", "DESK01", "0004", "0004", LoginOutcome::Refused, "ECM504", LoginFocus::None},
        {"not a desk computer", "DESK03", "0001", "ABC", LoginOutcome::ExitProgram, "ILT003", LoginFocus::None},
        {"lower case number and password", "DESK01", " 0001 ", "abc", LoginOutcome::Passed, "", LoginFocus::None},
        {"SUPR at a computer listed nowhere", "NOWHERE", "supr", "supr", LoginOutcome::Passed, "",
         LoginFocus::None},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Names this row's workstation through the environment; SetUp has already allowed that.
        setComputer(c.computer);
        dialogs.clear();
        // Emptied before each row, so a passed row proves that the code tables were loaded by this
        // log-in and not an earlier one.
        g_varCircRule = DBResultSet();
        LoginFocus focus = LoginFocus::None;
        QStringList status;
        // The fourth argument collects status texts, the fifth receives the focus, and the sixth
        // is called once the worker check has passed.
        const LoginOutcome got = intLoginAction(QString::fromUtf8(c.user), QString::fromUtf8(c.pwd), false,
                                                [&](const QString& s) { status << s; }, &focus,
                                                [&] { status << QStringLiteral("<worker known>"); });
        EXPECT_EQ(int(got), int(c.outcome));
        // Told once the worker check passed, before the first log-in's steps.
        const bool checked = c.outcome == LoginOutcome::Passed || QByteArray(c.message) == "ECM504"
                             || QByteArray(c.message) == "ILT003";
        // Only rows that get past the worker check reach the callback: the passed ones, ECM504 (no
        // program right) and ILT003 (not a desk computer). Worker refusals never reach it.
        EXPECT_EQ(status.count(QStringLiteral("<worker known>")), checked ? 1 : 0);
        if (checked) {
            // Index 1 puts the callback right after the first status text and before any status of
            // the first log-in's later steps.
            EXPECT_EQ(status.indexOf(QStringLiteral("<worker known>")), 1);
        }
        EXPECT_EQ(int(focus), int(c.focus));
        // The logging-in text comes first in every row, refused ones included.
        EXPECT_EQ(status.value(0), QStringLiteral("正在登录..."));
        // An empty message code means the row must show no box at all.
        if (*c.message) {
            ASSERT_FALSE(dialogs.shown.isEmpty());
            EXPECT_EQ(dialogs.lastText(), msg(c.message));
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
        }
        // g_blnDlgOk follows the worker check, not the whole log-in: the ECM504 and ILT003 rows
        // set it although they end refused or exiting.
        EXPECT_EQ(g_blnDlgOk, c.outcome == LoginOutcome::Passed || QByteArray(c.message) == "ECM504"
                                  || QByteArray(c.message) == "ILT003");
        if (c.outcome == LoginOutcome::Passed) {
            // The caches of the first log-in are loaded.
            EXPECT_GT(g_varCircRule.rowCount(), 0);
            // A passed first log-in also reports the step that loads the code data.
            EXPECT_TRUE(status.contains(QStringLiteral("用户成功登录，初始化代码数据...")));
        }
    }
}

TEST_F(LoginTest, PassedCheckFillsTheLoginState)
{
    // Returns 0 when the worker passes, and fills the log-in globals checked below.
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0002"), QStringLiteral("1234")), 0);
    EXPECT_EQ(g_strWkrNo, QStringLiteral("0002"));
    EXPECT_EQ(g_strWkrPwd, QStringLiteral("1234"));
    EXPECT_EQ(g_strComputer, QStringLiteral("DESK01"));
    EXPECT_EQ(g_strLocation, QStringLiteral("D1"));
    // 0002 holds right 4026 but not 4029, so the rights list read by the check is in force.
    EXPECT_TRUE(blnCheckAuth(QStringLiteral("4026"), false));
    EXPECT_FALSE(blnCheckAuth(QStringLiteral("4029"), false));

    // SUPR anywhere: empty location, every right.
    setComputer("nowhere");
    ASSERT_EQ(blnCheckWorker(QStringLiteral("SUPR"), QStringLiteral("supr")), 0);
    EXPECT_EQ(g_strLocation, QString());
    EXPECT_EQ(g_strComputer, QStringLiteral("NOWHERE"));
    // SUPR holds every right, even at a computer listed nowhere.
    EXPECT_TRUE(blnCheckAuth(QStringLiteral("4032"), true));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(LoginTest, ComputerNameComesFromTheEnvironmentInUpperCase)
{
    setComputer("desk02");
    EXPECT_EQ(strGetComputerName(), QStringLiteral("DESK02"));
    // Without the variable, the name falls back to a non-empty host name, which is still upper
    // case.
    qunsetenv("CONSIGN_COMPUTER");
    EXPECT_FALSE(strGetComputerName().isEmpty());
    EXPECT_EQ(strGetComputerName(), strGetComputerName().toUpper());

    // The connection file may name the workstation too.
    const QString ini = g_strPath[0] + QStringLiteral("qorlan.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The connection file's value has spaces around it and is lower case; it is read as "DESK03",
    // so it is trimmed and upper-cased.
    f.write("[LIB-DATA]\r\nLIB_SERVER=X\r\nCOMPUTER_NAME = desk03 \r\n");
    f.close();
    EXPECT_EQ(strGetComputerName(), QStringLiteral("DESK03"));
    QFile::remove(ini);
}

// The location rules rest on the workstation's name: the worker's
// environment names it only where the administrator's settings allow that.
TEST_F(LoginTest, TheEnvironmentNamesTheWorkstationOnlyWithTheAdministratorsLeave)
{
    // Read with the variable unset, this is the expected name for the rows where the environment
    // must be ignored.
    const QString host = [] {
        qunsetenv("CONSIGN_COMPUTER");
        return strGetComputerName();
    }();
    const QString ini = g_strPath[0] + QStringLiteral("qorlan.ini");
    const struct {
        const char* name;
        const char* ini; // "" none
        // Passed to subAllowComputerFromEnvironment, which is the process's own leave beside the
        // settings file.
        bool processLeave;
        QString expected;
    } cases[] = {
        {"no leave: the host name", "", false, host},
        {"no leave: the administrator's name", "COMPUTER_NAME=DESK03\r\n", false, QStringLiteral("DESK03")},
        {"leave in the settings", "COMPUTER_FROM_ENV=1\r\n", false, QStringLiteral("DESK02")},
        {"leave before the administrator's name", "COMPUTER_NAME=DESK03\r\nCOMPUTER_FROM_ENV=1\r\n", false,
         QStringLiteral("DESK02")},
        {"a leave of another value", "COMPUTER_FROM_ENV=yes\r\n", false, host},
        {"the process's leave", "", true, QStringLiteral("DESK02")},
    };
    // The rows show that COMPUTER_FROM_ENV=1 lets the environment win even over COMPUTER_NAME,
    // that "yes" is not taken as leave, and that without leave COMPUTER_NAME still beats the host
    // name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each row writes its own connection file before the name is read.
        f.write(QByteArray("[LIB-DATA]\r\nLIB_SERVER=X\r\n") + c.ini);
        f.close();
        // Set on every row, because SetUp turned the process's leave on.
        subAllowComputerFromEnvironment(c.processLeave);
        qputenv("CONSIGN_COMPUTER", "desk02");
        EXPECT_EQ(strGetComputerName(), c.expected);
    }
    QFile::remove(ini);

    // Without leave the worker's environment cannot move the desk: the
    // reading-room computer (DESK03, no desk) stays what it is.
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[LIB-DATA]\r\nLIB_SERVER=X\r\nCOMPUTER_NAME=DESK03\r\n");
    }
    // COMPUTER_NAME=DESK03 without leave: the environment's DESK01 is ignored, so the log-in meets
    // the non-desk computer and ends the program.
    subAllowComputerFromEnvironment(false);
    qputenv("CONSIGN_COMPUTER", "DESK01");
    EXPECT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false)),
              int(LoginOutcome::ExitProgram));
    EXPECT_EQ(g_strComputer, QStringLiteral("DESK03"));
    QFile::remove(ini);
}

TEST_F(LoginTest, ReLoginReplacesTheWorkerAndLoadsNothing)
{
    ASSERT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false)), int(LoginOutcome::Passed));
    // Emptied so that any reload by the repeated log-ins below would show up as rows.
    g_varCircRule = DBResultSet(); // a reload would fill it again

    // At the non-desk computer the repeated log-in needs neither the right nor a desk.
    setComputer("DESK03");
    // A repeated log-in at DESK03 passes for 0001, although DESK03 ended the first log-in, and
    // takes the reading-room location RR.
    ASSERT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("abc"), true)), int(LoginOutcome::Passed));
    EXPECT_EQ(g_strLocation, QStringLiteral("RR"));
    EXPECT_TRUE(g_blnDlgOk);

    setComputer("DESK02");
    bool known = false;
    // The worker-known callback is passed on purpose, to show that a repeated log-in never calls
    // it.
    ASSERT_EQ(int(intLoginAction(QStringLiteral("0002"), QStringLiteral("1234"), true, {}, nullptr,
                                 [&] { known = true; })),
              int(LoginOutcome::Passed));
    EXPECT_FALSE(known); // nothing begins beside steps that do not run
    EXPECT_EQ(g_strWkrNo, QStringLiteral("0002"));
    EXPECT_EQ(g_strLocation, QStringLiteral("D2"));
    // Still empty: a repeated log-in loads none of the caches.
    EXPECT_EQ(g_varCircRule.rowCount(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The card-reading rule stored in the settings must be read by the first log-in, not only later.
TEST_F(LoginTest, SavedCardRuleIsInForceFromTheFirstLogin)
{
    // Saved in an earlier run; this run starts with the defaults.
    ASSERT_TRUE(text::saveSetting("LT", "BarReadRule", "Type", "True"));
    ASSERT_TRUE(text::saveSetting("LT", "BarReadRule", "Used", "1"));
    g_blnBarRuleByPos = false;
    g_intBarRuleUsed = 0;
    const LoginOutcome got = intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false);
    // The stored settings are put back before the asserts, so a failing assert cannot leave them
    // for later tests.
    text::saveSetting("LT", "BarReadRule", "Type", "False");
    text::saveSetting("LT", "BarReadRule", "Used", "0");
    ASSERT_EQ(int(got), int(LoginOutcome::Passed));
    EXPECT_TRUE(g_blnBarRuleByPos);
    EXPECT_EQ(g_intBarRuleUsed, 1);
    // The globals go back to their defaults, so other tests start without the rule.
    g_blnBarRuleByPos = false;
    g_intBarRuleUsed = 0;
}

// Passes as 0001 at DESK01 first, so a later refusal can be checked against that state.
TEST_F(LoginTest, RefusedReLoginKeepsTheWholeFormerState)
{
    ASSERT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false)), int(LoginOutcome::Passed));
    // 0002 knows the password but may not work at DESK03.
    setComputer("DESK03");
    // 0002's password is right, but DESK03 is not one of its workstations, so the refusal comes
    // from the workstation check.
    EXPECT_EQ(int(intLoginAction(QStringLiteral("0002"), QStringLiteral("1234"), true)), int(LoginOutcome::Refused));
    EXPECT_EQ(dialogs.lastText(), msg("ECM503"));
    EXPECT_FALSE(g_blnDlgOk);
    EXPECT_EQ(g_strWkrNo, QStringLiteral("0001"));
    EXPECT_EQ(g_strWkrPwd, QStringLiteral("ABC"));
    EXPECT_EQ(g_strLocation, QStringLiteral("D1"));
    // 0001's rights are still in force, so the refused check did not replace the rights list.
    EXPECT_TRUE(blnCheckAuth(QStringLiteral("4032"), false));
}

TEST_F(LoginTest, LocationGroupOfThisWorkstationIsRead)
{
    // D1 is set by hand, because intLoadLocaProperty reads the group of whatever location the
    // global holds.
    g_strLocation = QStringLiteral("D1");
    ASSERT_EQ(intLoadLocaProperty(), 0);
    EXPECT_EQ(g_varLocaProperty.toString(), QStringLiteral("01"));
    // An unlisted location has no group.
    g_strLocation = QStringLiteral("NOWHERE");
    ASSERT_EQ(intLoadLocaProperty(), 0);
    // An unlisted location gives an empty string, not a null value.
    EXPECT_EQ(g_varLocaProperty, QVariant(QString()));
    // A failed read is shown and leaves the group as it was.
    g_varLocaProperty = QStringLiteral("G7");
    // Renaming the table makes the read fail; it is renamed back before the asserts, so a failure
    // cannot leave it missing.
    db().exec("alter table location_lst rename to location_lst_gone");
    EXPECT_EQ(intLoadLocaProperty(), -1);
    db().exec("alter table location_lst_gone rename to location_lst");
    EXPECT_EQ(g_varLocaProperty.toString(), QStringLiteral("G7"));
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
}

TEST_F(LoginTest, DatabaseFailureInTheCheckIsReported)
{
    // Renaming user_location makes the check fail after the worker's own reads; the table is
    // restored before the asserts.
    db().exec("alter table user_location rename to user_location_gone");
    EXPECT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), -1);
    db().exec("alter table user_location_gone rename to user_location");
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    EXPECT_TRUE(g_strWkrNo.isEmpty()); // nothing of the half-passed check stays
}

// A code table or a cataloguing parameter the log-in cannot read ends the
// program with the start's box: the table, the reason, the server's line,
// the connection file and what to check. Rows that do not do leave the box
// of old.
TEST_F(LoginTest, FailedCacheLoadEndsTheProgramWithTheTableAndTheReason) {
    const struct {
        const char* name;
        const char* change;
        const char* undo;
        // An empty role connects as the server's superuser; consign_desk rows run under the desks'
        // role, so a revoke can bite.
        const char* role; // logged in as ("" the server's superuser)
        const char* what; // the box's first line
        const char* reason;
        const char* serverWords;
        const char* check;
    } cases[] = {
        {"a code table missing", "alter table circ_rule rename to circ_rule_gone",
         "alter table circ_rule_gone rename to circ_rule", "", "读取代码表（表 circ_rule）失败，启动失败！",
         "数据库中没有这张表", "relation \"circ_rule\" does not exist", "本系统的数据库"},
        {"a code table the desks' role may not read", "revoke select on open_time from consign_desk",
         "grant select on open_time to consign_desk", "consign_desk",
         "读取代码表（表 open_time）失败，启动失败！", "这个用户名没有读取这张表的权限",
         "permission denied for table open_time", "db/roles/desk_role.sql"},
        {"a cataloguing parameter missing", "alter table stopword rename to stopword_gone",
         "alter table stopword_gone rename to stopword", "", "读取编目参数（表 stopword）失败，启动失败！",
         "数据库中没有这张表", "relation \"stopword\" does not exist", "本系统的数据库"},
        {"too few stop word rows",
         "create table stopword_kept as select * from stopword; delete from stopword",
         "insert into stopword select * from stopword_kept; drop table stopword_kept", "",
         "系统初始化出错，启动失败！", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row connects under its own role before making its change, and undoes the change
        // right after the log-in and before any assert.
        db().connectCommon(QString::fromLatin1(c.role));
        db().exec(c.change);
        dialogs.clear();
        const LoginOutcome got = intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false);
        db().exec(c.undo);
        EXPECT_EQ(int(got), int(LoginOutcome::ExitProgram));
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.lastText().toStdString();
        const QString box = dialogs.lastText();
        // Rows with a null reason expect the older short box as the whole text.
        if (!c.reason) {
            EXPECT_EQ(box, QString::fromUtf8(c.what));
            continue;
        }
        EXPECT_EQ(dialogs.shown[0].title, strProgramTitle());
        // The box opens with the failed read, then the reason in full-width brackets, then the
        // detail heading, which is followed by the server's words.
        EXPECT_TRUE(box.startsWith(QStringLiteral("%1\n（%2）\n详细信息：").arg(c.what, c.reason)))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QString::fromUtf8(c.serverWords))) << box.toStdString();
        // The hint that names what to check must come after the "请检查：" heading, not only somewhere
        // in the box.
        EXPECT_TRUE(box.contains(QStringLiteral("\n连接配置文件：")) &&
                    box.contains(QStringLiteral("\n请检查：")) &&
                    box.section(QStringLiteral("请检查："), 1).contains(QString::fromUtf8(c.check)))
            << box.toStdString();
        // The first line of the box is also written to today's log.
        EXPECT_TRUE(todaysLog().contains(QString::fromUtf8(c.what)));
    }
    // Reconnects with the default role, so the tests that follow do not run as consign_desk.
    db().connectCommon();
}

// A table of the worker check or the desk check that the database lacks or
// the role may not read: at the first log-in the program ends with the
// start's box, the read named with the reason, the server's line and what to
// check; a repeated log-in (the worker check alone) says the same and the
// log-in window stays.
TEST_F(LoginTest, ATableOfTheChecksNotReadIsNamedWithTheReason) {
    const struct {
        const char* name;
        const char* change;
        const char* undo;
        const char* role; // logged in as ("" the server's superuser)
        const char* read;
        const char* reason;
        const char* serverWords;
        // True for tables read by the worker check; a repeated log-in runs that check alone, so
        // only these rows are tried again.
        bool workerCheck;
    } cases[] = {
        {"the workers missing", "alter table lib_worker rename to lib_worker_gone",
         "alter table lib_worker_gone rename to lib_worker", "", "读取工作人员（表 lib_worker）",
         "数据库中没有这张表", "relation \"lib_worker\" does not exist", true},
        {"the workstations refused", "revoke select on loca_comp_lst from consign_desk",
         "grant select on loca_comp_lst to consign_desk", "consign_desk",
         "读取工作人员可用的工作站（表 user_comp_lst 和 loca_comp_lst）", "这个用户名没有读取这张表的权限",
         "permission denied for table loca_comp_lst", true},
        {"the rights refused", "revoke select on user_auth_lst from consign_desk",
         "grant select on user_auth_lst to consign_desk", "consign_desk",
         "读取工作人员的权限（表 user_auth_lst）", "这个用户名没有读取这张表的权限",
         "permission denied for table user_auth_lst", true},
        {"the worker's locations missing", "alter table user_location rename to user_location_gone",
         "alter table user_location_gone rename to user_location", "",
         "读取工作人员的馆藏地（表 user_location）", "数据库中没有这张表",
         "relation \"user_location\" does not exist", true},
        {"the desk check's table missing", "alter table location_sort rename to location_sort_gone",
         "alter table location_sort_gone rename to location_sort", "",
         "读取本工作站的流通馆藏地（表 loca_comp_lst 和 location_sort）", "数据库中没有这张表",
         "relation \"location_sort\" does not exist", false},
    };
    // The box's first lines and the server's words beneath.
    const auto said = [](const QString& box, const QString& what, const char* reason,
                         const char* serverWords) {
        // Checks the first line and the reason, the server's words and the check heading, but not
        // the rest of the box.
        return box.startsWith(
                   QStringLiteral("%1\n（%2）\n详细信息：").arg(what, QString::fromUtf8(reason))) &&
               box.contains(QString::fromUtf8(serverWords)) && box.contains(QStringLiteral("\n请检查："));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().connectCommon(QString::fromLatin1(c.role));
        db().exec(c.change);
        const QString read = QString::fromUtf8(c.read);
        dialogs.clear();
        EXPECT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), false)),
                  int(LoginOutcome::ExitProgram));
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.lastText().toStdString();
        EXPECT_EQ(dialogs.shown[0].title, strProgramTitle());
        // The first log-in ends the program with "失败，启动失败！" after the read's name; a repeated
        // log-in says only "失败！" and is refused.
        EXPECT_TRUE(said(dialogs.lastText(), read + "失败，启动失败！", c.reason, c.serverWords))
            << dialogs.lastText().toStdString();
        EXPECT_TRUE(todaysLog().contains(read + "失败，启动失败！"));
        if (c.workerCheck) {
            dialogs.clear();
            EXPECT_EQ(int(intLoginAction(QStringLiteral("0001"), QStringLiteral("ABC"), true)),
                      int(LoginOutcome::Refused));
            ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.lastText().toStdString();
            EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
            EXPECT_TRUE(said(dialogs.lastText(), read + "失败！", c.reason, c.serverWords))
                << dialogs.lastText().toStdString();
            EXPECT_EQ(g_intErrKind, 0);
        }
        // Undone only after the repeated try, so both log-ins meet the same missing or refused
        // table.
        db().exec(c.undo);
    }
    // Back to the default role for the tests that follow.
    db().connectCommon();
}

} // namespace
