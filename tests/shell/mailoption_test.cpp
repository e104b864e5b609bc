// Loading of the mail options from the settings store and the template files.

#include "tests/shell/ShellFixture.h"

#include "common/basEnv.h"
#include "shell/basLT4Add.h"

#include "tests/support/HeldFileStep.h"

#include "platform/text/AnsiFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>

#include <future>
#include <memory>
#include <stdexcept>

namespace {

// Each test starts with no template files and no settings file. The string globals are emptied and
// both numbers set to 7, so a test can see that loading writes 0 rather than leaving the old
// value.
class MailOptionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        lt_ = g_strPath[3] + QStringLiteral("Lt/");
        QDir().mkpath(lt_);
        QFile::remove(lt_ + QStringLiteral("LT4_Email_Name.ini"));
        QFile::remove(lt_ + QStringLiteral("LT4_Email_Body.ini"));
        QFile::remove(text::settingsFile(QStringLiteral("流通委托")));
        g_strSmtpAddress = g_strEmailAddress = g_strSmtpUser = g_strSmtpPassword = QString();
        g_strEmailSign = g_strEmailBody = QString();
        g_intSmtpAuth = g_intEmailBak = 7;
    }
    void writeRaw(const char* name, const QByteArray& bytes)
    {
        QFile f(lt_ + QString::fromLatin1(name));
        // ASSERT_TRUE inside a void helper returns only from the helper; the test goes on after
        // the failure is recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The text is encoded as GB18030 before it is written as bytes.
    void write(const char* name, const QString& text) { writeRaw(name, text::toGb18030(text)); }
    void option(const char* key, const QString& value)
    {
        // Every option goes to the EmailOption section of the 流通委托 settings.
        text::saveSetting(QStringLiteral("流通委托"), QStringLiteral("EmailOption"), QString::fromLatin1(key), value);
    }
    QString lt_;
};

TEST_F(MailOptionTest, NothingStoredGivesEmptyOptions)
{
    subLoadEmailOption();
    EXPECT_TRUE(g_strSmtpAddress.isEmpty());
    EXPECT_TRUE(g_strSmtpPassword.isEmpty());
    EXPECT_EQ(g_intSmtpAuth, 0);
    EXPECT_EQ(g_intEmailBak, 0);
    EXPECT_TRUE(g_strEmailSign.isEmpty());
    EXPECT_TRUE(g_strEmailBody.isEmpty());
}

TEST_F(MailOptionTest, SettingsAreReadIntoTheirGlobals)
{
    option("LT4_strSmtpAddress", QStringLiteral("smtp.library.example"));
    option("LT4_strEmailAddress", QStringLiteral("desk@library.example"));
    option("LT4_strSmtp", QStringLiteral("1"));
    option("LT4_strUser", QStringLiteral("desk"));
    // A password with a comma and a space must come back whole.
    option("LT4_strPassWord", QStringLiteral("p,w 1"));
    option("LT4_strBak", QStringLiteral("1"));
    subLoadEmailOption();
    EXPECT_EQ(g_strSmtpAddress, QStringLiteral("smtp.library.example"));
    EXPECT_EQ(g_strEmailAddress, QStringLiteral("desk@library.example"));
    EXPECT_EQ(g_intSmtpAuth, 1);
    EXPECT_EQ(g_strSmtpUser, QStringLiteral("desk"));
    EXPECT_EQ(g_strSmtpPassword, QStringLiteral("p,w 1"));
    EXPECT_EQ(g_intEmailBak, 1);

    option("LT4_strBak", QStringLiteral("yes"));
    // A value of LT4_strBak that is not a number makes the loading throw std::runtime_error.
    EXPECT_THROW(subLoadEmailOption(), std::runtime_error);
}

TEST_F(MailOptionTest, TheDefaultSignatureIsTaken)
{
    // A signature file holds [name] sections, a "*" after the bracket marks the default, and text
    // runs up to a lone "*". The default's lines are joined with CRLF without a final line end, LF
    // files come back with CRLF, and a default with no text gives empty.
    struct Case {
        const char* name;
        QString file;
        QString sign;
    } cases[] = {
        {"second of two is the default",
         QStringLiteral("[馆员]\r\n第一签名\r\n*\r\n[流通部]*\r\n流通部\r\n图书馆\r\n一楼\r\n*\r\n"),
         QStringLiteral("流通部\r\n图书馆\r\n一楼")},
        {"no default mark", QStringLiteral("[馆员]\r\n第一签名\r\n*\r\n"), QString()},
        {"default without text", QStringLiteral("[空]*\r\n*\r\n[其他]\r\nx\r\n*\r\n"), QString()},
        {"LF line ends", QStringLiteral("[a]*\nline one\nline two\n*\n"), QStringLiteral("line one\r\nline two")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The signature is emptied before each case, so a value left by the previous case cannot
        // pass this one.
        g_strEmailSign = QString();
        write("LT4_Email_Name.ini", c.file);
        subLoadEmailOption();
        EXPECT_EQ(g_strEmailSign, c.sign);
    }
}

TEST_F(MailOptionTest, BodyLosesOnlyItsFinalLineEnd)
{
    struct Case {
        const char* name;
        QString file;
        QString body;
    } cases[] = {
        {"several lines", QStringLiteral("您好：\r\n您委托的图书已到。\r\n请及时取书。\r\n"),
         QStringLiteral("您好：\r\n您委托的图书已到。\r\n请及时取书。")},
        {"LF ended", QStringLiteral("line\n"), QStringLiteral("line")},
        {"no final line end keeps all its text", QStringLiteral("请取书"), QStringLiteral("请取书")},
        {"a single character", QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("LT4_Email_Body.ini", c.file);
        subLoadEmailOption();
        EXPECT_EQ(g_strEmailBody, c.body);
    }
}

TEST_F(MailOptionTest, FilesFoundWhateverTheCaseOfTheFolder)
{
    // The folder is made as "LT" and the file in lower case, so the loading must find both
    // whatever their case.
    QDir(lt_).removeRecursively();
    const QString upper = g_strPath[3] + QStringLiteral("LT/");
    QDir().mkpath(upper);
    QFile f(upper + QStringLiteral("lt4_email_body.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text::toGb18030(QStringLiteral("正文\r\n")));
    f.close();
    subLoadEmailOption();
    EXPECT_EQ(g_strEmailBody, QStringLiteral("正文"));
    QDir(upper).removeRecursively();
}

// The signature and the body are read without the options' lock: with no
// save under way no lock file is made (each is round trips on a branch's
// share). A save under way as the reading ends is waited for, and the
// loading takes its two files, never one of each save.
TEST_F(MailOptionTest, ASaveUnderWayAsTheReadingEndsIsWaitedFor)
{
    write("LT4_Email_Name.ini", QStringLiteral("[旧]*\r\n旧签名\r\n*\r\n"));
    write("LT4_Email_Body.ini", QStringLiteral("旧正文\r\n"));
    // lockTakingsIn counts the locks taken during the call; with no save under way the loading
    // takes none.
    EXPECT_EQ(testsupport::lockTakingsIn([] { subLoadEmailOption(); }), 0);
    EXPECT_EQ(g_strEmailSign, QStringLiteral("旧签名"));
    EXPECT_EQ(g_strEmailBody, QStringLiteral("旧正文"));

    // Another program's save, half done: its signature written, not yet its body.
    auto saving = std::make_unique<text::FileLock>(strEmailOptionLock());
    ASSERT_TRUE(saving->locked());
    write("LT4_Email_Name.ini", QStringLiteral("[新]*\r\n新签名\r\n*\r\n"));
    bool waited = false;
    // The loading runs on another thread. This call returns once that thread tries the lock, with
    // waited false if the loading ended first.
    std::future<void> loading = testsupport::startUntilItTakesALock([] { subLoadEmailOption(); }, &waited);
    if (!waited) {
        // The lock is released and the future joined before failing, so the loading thread does
        // not outlive the test.
        saving.reset();
        loading.get();
        FAIL() << "the loading ended without waiting for the save under way";
    }
    // The body is written while the loading waits. After the release, both the new signature and
    // the new body must be read, never the old body.
    write("LT4_Email_Body.ini", QStringLiteral("新正文\r\n"));
    saving.reset();
    loading.get();
    EXPECT_EQ(g_strEmailSign, QStringLiteral("新签名"));
    EXPECT_EQ(g_strEmailBody, QStringLiteral("新正文"));
}

} // namespace
