// Password change: confirmation, storage form, refusals and failures.

#include "tests/shell/ShellFixture.h"

#include "common/basDB.h"
#include "platform/oradb/FaultHook.h"
#include "shell/basLogin.h"

namespace {

class PasswordTest : public ShellTest {
protected:
    QString stored(const char* wkr)
    {
        return db().scalar(QStringLiteral("select password from lib_worker where wkr_no = '%1'").arg(QLatin1String(wkr)));
    }
    // The worker check that opens the change, as the log-in windows run it.
    void checked()
    {
        ASSERT_EQ(blnCheckWorker(QStringLiteral("0002"), QStringLiteral("1234")), 0);
        dialogs.clear();
    }
};

TEST_F(PasswordTest, StoredUpperCaseWithoutBlanksAndAcceptedInAnyCase)
{
    checked();
    ASSERT_TRUE(blnSaveNewPassword(QStringLiteral(" 0002"), QStringLiteral(" neu7 "), QStringLiteral(" neu7 ")));
    EXPECT_EQ(stored("0002"), QStringLiteral("NEU7"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("成功修改登录口令！"));
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Information);
    dialogs.clear();
    EXPECT_EQ(blnCheckWorker(QStringLiteral("0002"), QStringLiteral("Neu7")), 0);
    EXPECT_EQ(blnCheckWorker(QStringLiteral("0002"), QStringLiteral("1234")), -1);
    EXPECT_EQ(dialogs.lastText(), msg("ECM502"));
    db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
}

TEST_F(PasswordTest, RefusalsWriteNothing)
{
    struct Case {
        const char* name;
        const char* newPwd;
        const char* confirm;
        QString shown;
    } cases[] = {
        {"confirmation differs in letter case", "abc", "ABC", msg("ECM510")},
        {"confirmation differs in blanks", "abc", "abc ", msg("ECM510")},
        {"empty new password", "", "", QStringLiteral("新口令不能为空，请重新输入！")},
        {"blank new password", "  ", "  ", QStringLiteral("新口令不能为空，请重新输入！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        EXPECT_FALSE(blnSaveNewPassword(QStringLiteral("0002"), QString::fromUtf8(c.newPwd),
                                        QString::fromUtf8(c.confirm)));
        EXPECT_EQ(dialogs.lastText(), c.shown);
        EXPECT_EQ(stored("0002"), QStringLiteral("1234"));
    }
}

TEST_F(PasswordTest, FailedUpdateIsRolledBackAndReported)
{
    checked();
    db().exec("alter table lib_worker add constraint ck_test_pwd check (password <> 'BAD')");
    const bool saved = blnSaveNewPassword(QStringLiteral("0002"), QStringLiteral("bad"), QStringLiteral("bad"));
    db().exec("alter table lib_worker drop constraint ck_test_pwd");
    EXPECT_FALSE(saved);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(stored("0002"), QStringLiteral("1234"));
}

// A change that fails (here: another workstation holds the worker's row)
// is reported and logged with the statement, but neither password reaches
// the daily log, a message or the statement's text.
TEST_F(PasswordTest, AFailedChangeLogsNoPassword)
{
    db().exec("update lib_worker set password = 'OLDPW7Q' where wkr_no = '0002'");
    ASSERT_EQ(blnCheckWorker(QStringLiteral("0002"), QStringLiteral("oldpw7q")), 0);
    dialogs.clear();
    testsupport::RawConnection other;
    ASSERT_TRUE(other.exec("begin; select 1 from lib_worker where wkr_no = '0002' for update"));
    ASSERT_EQ(LIB_DB_Execute(QStringLiteral("set lock_timeout = '200ms'")), 0);
    const bool saved = blnSaveNewPassword(QStringLiteral("0002"), QStringLiteral("newpw7q"), QStringLiteral("newpw7q"));
    LIB_DB_Execute(QStringLiteral("reset lock_timeout"));
    other.exec("rollback");

    EXPECT_FALSE(saved);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("该记录已经被锁定!")});
    EXPECT_FALSE(LIB_DB_InTrans());
    const QString log = todaysLog();
    EXPECT_TRUE(log.contains(QStringLiteral("UPDATE lib_worker SET password = $1"))) << log.toStdString();
    for (const QString& secret : {QStringLiteral("OLDPW7Q"), QStringLiteral("NEWPW7Q")}) {
        EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << log.toStdString();
        EXPECT_FALSE(g_strSQL.contains(secret, Qt::CaseInsensitive)) << g_strSQL.toStdString();
    }
    EXPECT_EQ(stored("0002"), QStringLiteral("OLDPW7Q"));
    db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
}

// The connection lost with the answers of the change's round trips (the
// server carried out all they sent): after the reconnect the worker is told
// whether the new password was stored, as the server says.
TEST_F(PasswordTest, AChangeWhoseAnswersAreLostIsToldAsTheServerEndedIt)
{
    struct Case {
        int roundTrip;
        const char* told;
        const char* stored;
    } cases[] = {
        {1, "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。", "1234"},
        {2, "网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。", "NEU8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roundTrip);
        db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
        checked();
        dialogs.answers = {ui::BoxAnswer::Ok};
        oradb::faults::loseAnswersOfRoundTrip(c.roundTrip);
        EXPECT_FALSE(blnSaveNewPassword(QStringLiteral("0002"), QStringLiteral("neu8"), QStringLiteral("neu8")));
        oradb::faults::clear();
        LIB_DB_ReconnectAfterAction(); // as the window's command does once the save has returned
        EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("网络非正常中断，重新连接数据库？"),
                                             QStringLiteral("数据库连接成功！"), QString::fromUtf8(c.told)}));
        EXPECT_EQ(stored("0002"), QString::fromUtf8(c.stored));
    }
    db().exec("update lib_worker set password = '1234' where wkr_no = '0002'");
}

TEST_F(PasswordTest, AWorkerRemovedMeanwhileIsToldNothingWasStored)
{
    // The worker passed the check, then another computer removed the row: the
    // update finds nothing, and that is no success.
    db().exec("insert into lib_worker (wkr_no, password) values ('T0X9', '1234'); "
              "delete from lib_worker where wkr_no = 'T0X9'");
    dialogs.clear();
    EXPECT_FALSE(blnSaveNewPassword(QStringLiteral("t0x9"), QStringLiteral("neu"), QStringLiteral("neu")));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("该工作人员已不存在，新口令没有保存！"));
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(db().scalar("select count(*) from lib_worker where wkr_no = 'T0X9'"), QStringLiteral("0"));
}

// Another workstation changes the worker's row between the check and the
// save: the new password is not written over it, and the worker is told why.
TEST_F(PasswordTest, ARowChangedElsewhereSinceTheCheckIsNotWrittenOver)
{
    const struct {
        const char* name;
        const char* change;
        QString shown;
        const char* password; // stored afterwards
    } cases[] = {
        {"password reset", "update lib_worker set password = 'RESET' where wkr_no = '0002'",
         strGetMsg(QStringLiteral("ECM013该工作人员的登录口令")), "RESET"},
        {"worker out of service", "update lib_worker set wkr_flag = '0' where wkr_no = '0002'",
         QStringLiteral("该工作人员已被注销，新口令没有保存！"), "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checked();
        testsupport::RawConnection other;
        QString error;
        ASSERT_TRUE(other.exec(QString::fromLatin1(c.change), &error)) << error.toStdString();
        EXPECT_FALSE(blnSaveNewPassword(QStringLiteral("0002"), QStringLiteral("neu"), QStringLiteral("neu")));
        EXPECT_EQ(shownTexts(), QStringList{c.shown});
        EXPECT_EQ(stored("0002"), QLatin1String(c.password));
        EXPECT_FALSE(LIB_DB_InTrans());
        db().exec("update lib_worker set password = '1234', wkr_flag = '1' where wkr_no = '0002'");
    }
}

TEST_F(PasswordTest, EnteringTheChangeNeedsAPassedWorkerCheck)
{
    EXPECT_EQ(intCheckPasswordChange(QString(), QString()), -1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("请输入正确的名称以及口令！"));
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Warning);

    dialogs.clear();
    LoginFocus focus = LoginFocus::None;
    EXPECT_EQ(intCheckPasswordChange(QString(), QStringLiteral("x"), &focus), -1);
    EXPECT_EQ(dialogs.lastText(), msg("ECM500"));
    EXPECT_EQ(int(focus), int(LoginFocus::User));

    dialogs.clear();
    // 0004 lacks the program right: the change only needs the worker check.
    EXPECT_EQ(intCheckPasswordChange(QStringLiteral("0004"), QStringLiteral("0004")), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
