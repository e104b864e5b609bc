// Mail options: the grid's rules, the two files and the settings, read back
// by the log-in's reader.

#include "tests/support/BadInput.h"
#include "tests/support/BoxWatch.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Meanwhile.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TreeSnapshot.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "consign/basEmail.h"
#include "consign/basEmailOption.h"
#include "shell/basLT4Add.h"

#include "platform/text/AnsiFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using consign::EmailOption;

namespace {

class EmailOptionTest : public testsupport::DatabaseTest {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir settings;
        qputenv("CONSIGN_SETTINGS_DIR", settings.path().toUtf8());
    }
    void SetUp() override {
        DatabaseTest::SetUp();
        QDir(varGetSysInfo(14).toString() + "Lt").removeRecursively();
        QDir().mkpath(varGetSysInfo(14).toString() + "Lt");
        QFile::remove(text::settingsFile(QStringLiteral("流通委托")));
        g_strSmtpAddress = g_strEmailAddress = g_strSmtpUser = g_strSmtpPassword = g_strEmailSign =
            g_strEmailBody = QString();
        g_intSmtpAuth = g_intEmailBak = 0;
    }
    static QString file(const char* name) { return consign::strMailFile(QString::fromLatin1(name)); }
    static QByteArray bytes(const char* name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static QString setting(const char* key) {
        return text::getSetting("流通委托", "EmailOption", QString::fromLatin1(key), "<none>");
    }
    // Reads back as the log-in does.
    static void login() {
        g_strEmailSign = g_strEmailBody = QString();
        subLoadEmailOption();
    }
};

TEST_F(EmailOptionTest, GridRules) {
    EmailOption o;
    o.subShowEmailOption();
    EXPECT_TRUE(o.rows.isEmpty());
    o.cmdDelete(); // nothing on an empty grid
    o.cmdDefault();
    o.cmdNew();
    o.editText = "  第一  ";
    o.cmdNew();
    o.editText = "第二";
    o.cmdNew();
    ASSERT_EQ(o.rows.size(), 3);
    EXPECT_TRUE(o.rows[0].isDefault); // the first one made
    EXPECT_FALSE(o.rows[1].isDefault);
    EXPECT_EQ(o.rows[0].text, "第一"); // kept, trimmed, when the next one began
    EXPECT_EQ(o.rows[2].name, "新增签名");
    EXPECT_TRUE(o.editText.isEmpty());

    o.spdName_Click(1);
    EXPECT_EQ(o.editText, "第二");
    o.cmdDefault();
    EXPECT_EQ(int(std::count_if(o.rows.begin(), o.rows.end(), [](auto& r) { return r.isDefault; })), 1);
    EXPECT_TRUE(o.rows[1].isDefault);
    // Deleting the default makes the row that becomes active the default.
    o.cmdDelete();
    ASSERT_EQ(o.rows.size(), 2);
    EXPECT_TRUE(o.rows[o.activeRow].isDefault);
    o.cmdDelete();
    o.cmdDelete();
    EXPECT_TRUE(o.rows.isEmpty());
    EXPECT_TRUE(o.editText.isEmpty());
}

TEST_F(EmailOptionTest, OkWritesSettingsAndFilesThatTheLoginReadsBack) {
    EmailOption o;
    o.subShowEmailOption();
    o.smtpAddress = "  127.0.0.1:2525 ";
    o.emailAddress = "desk@library.example";
    o.smtpAuth = false; // the boxes are stored all the same
    o.user = "desk";
    o.password = " p,w 1 ";
    o.bak = true;
    o.cmdNew();
    o.editText = "流通部\n图书馆 一楼\r\n电话 1234";
    o.cmdNew();
    o.editText = ""; // an empty text
    o.cmdNew();
    o.rows[2].name = "名 称";
    o.editText = "第三";
    o.body = "\n 您好：\r\n您委托的图书已到。\n ";
    ASSERT_EQ(o.cmdOk(), 0) << shownTexts().join("|").toStdString();

    EXPECT_EQ(setting("LT4_strSmtpAddress"), "127.0.0.1:2525");
    EXPECT_EQ(setting("LT4_strEmailAddress"), "desk@library.example");
    EXPECT_EQ(setting("LT4_strSmtp"), "0");
    EXPECT_EQ(setting("LT4_strUser"), "desk");
    EXPECT_EQ(setting("LT4_strPassWord"), "p,w 1");
    EXPECT_EQ(setting("LT4_strBak"), "1");
    EXPECT_EQ(QFile(text::settingsFile("流通委托")).permissions() & 0x0077, 0); // owner only

    EXPECT_EQ(bytes("LT4_Email_Name.ini"),
              text::toGb18030(QStringLiteral(
                  "[新增签名]*\r\n流通部\r\n图书馆 一楼\r\n电话 1234\r\n*\r\n[新增签名]\r\n\r\n*\r\n[名 "
                  "称]\r\n第三\r\n*\r\n")));
    EXPECT_EQ(bytes("LT4_Email_Body.ini"),
              text::toGb18030(QStringLiteral("您好：\r\n您委托的图书已到。\r\n")));

    login();
    EXPECT_EQ(g_strEmailSign, "流通部\r\n图书馆 一楼\r\n电话 1234");
    EXPECT_EQ(g_strEmailBody, "您好：\r\n您委托的图书已到。");
    EXPECT_EQ(g_strSmtpPassword, "p,w 1");
    EXPECT_EQ(g_intEmailBak, 1);

    // The window reads its own file back, row for row.
    EmailOption again;
    again.subShowEmailOption();
    ASSERT_EQ(again.rows.size(), 3);
    EXPECT_EQ(again.rows[1].text, "");
    EXPECT_EQ(again.rows[2].name, "名 称");
    EXPECT_EQ(again.editText, again.rows[0].text);
}

TEST_F(EmailOptionTest, WhatOkSavedIsWhatTheRunUsesAndShows) {
    EmailOption o;
    o.subShowEmailOption();
    o.cmdNew();
    o.editText = "签名甲";
    o.body = "新的正文";
    ASSERT_EQ(o.cmdOk(), 0);
    EXPECT_EQ(g_strEmailBody, "新的正文");
    EXPECT_EQ(g_strEmailSign, "签名甲");
    EmailOption reopened;
    reopened.subShowEmailOption();
    EXPECT_EQ(reopened.body, "新的正文");
    ASSERT_EQ(reopened.cmdOk(), 0);
    EXPECT_EQ(bytes("LT4_Email_Body.ini"), text::toGb18030(QStringLiteral("新的正文\r\n")));
}

TEST_F(EmailOptionTest, SeveralDefaultHeadsAndLfFiles) {
    text::writeAnsiFile(file("LT4_Email_Name.ini"), "[甲]*\r\n一\r\n*\r\n[乙]*\r\n二\r\n*\r\n");
    EmailOption o;
    o.subShowEmailOption();
    ASSERT_EQ(o.rows.size(), 2);
    EXPECT_TRUE(o.rows[0].isDefault && o.rows[1].isDefault);
    login();
    EXPECT_EQ(g_strEmailSign, "一");

    QFile f(file("LT4_Email_Name.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text::toGb18030(QStringLiteral("[丙]*\n三\n四\n*\n")));
    f.close();
    o.subShowEmailOption();
    ASSERT_EQ(o.rows.size(), 1);
    EXPECT_EQ(o.rows[0].text, "三\r\n四");
}

// The two files as another tool or a colleague's editor may have saved them
// (UTF-8 without its mark among them): shown and used as they say, and
// written back in the encoding they were read in, unchanged text as the same
// bytes.
TEST_F(EmailOptionTest, FilesAreWrittenBackInTheEncodingTheyWereReadIn) {
    const QString sign = QStringLiteral("[流通部]*\r\n图书馆 一楼\r\n*\r\n"),
                  body = QStringLiteral("您好：\r\n");
    for (const text::FileEncoding encoding :
         {text::FileEncoding::Utf8, text::FileEncoding::Gb18030, text::FileEncoding::Utf8Bom}) {
        SCOPED_TRACE(int(encoding));
        testsupport::writeBytes(file("LT4_Email_Name.ini"), text::encodeTextFile(sign, encoding));
        testsupport::writeBytes(file("LT4_Email_Body.ini"), text::encodeTextFile(body, encoding));
        login();
        EXPECT_EQ(g_strEmailSign, "图书馆 一楼");
        EXPECT_EQ(g_strEmailBody, "您好：");
        EmailOption o;
        ASSERT_EQ(o.subShowEmailOption(), 0);
        ASSERT_EQ(o.rows.size(), 1);
        EXPECT_EQ(o.rows[0].name, "流通部");
        EXPECT_EQ(o.editText, "图书馆 一楼");
        EXPECT_EQ(o.body, "您好：");

        ASSERT_EQ(o.cmdOk(), 0) << shownTexts().join("|").toStdString();
        EXPECT_EQ(bytes("LT4_Email_Name.ini"), text::encodeTextFile(sign, encoding));
        EXPECT_EQ(bytes("LT4_Email_Body.ini"), text::encodeTextFile(body, encoding));

        o.body = "新的正文";
        ASSERT_EQ(o.cmdOk(), 0) << shownTexts().join("|").toStdString();
        EXPECT_EQ(bytes("LT4_Email_Name.ini"), text::encodeTextFile(sign, encoding));
        EXPECT_EQ(bytes("LT4_Email_Body.ini"),
                  text::encodeTextFile(QStringLiteral("新的正文\r\n"), encoding));
    }
}

// A file whose text would not be written back as its bytes is named, and
// nothing is written over it.
TEST_F(EmailOptionTest, FilesThatWouldNotBeWrittenBackAsTheirBytesAreNotTaken) {
    const struct {
        const char* file;
        QByteArray bytes;
        const char* stray;
    } cases[] = {
        {"LT4_Email_Body.ini",
         QByteArray("\xFF\xFE"
                    "a\0",
                    4),
         "UTF-16"},
        {"LT4_Email_Name.ini", "[a]*\r\nb\xFF\r\n*\r\n", "GB18030 以外的编码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QFile::remove(file("LT4_Email_Name.ini"));
        QFile::remove(file("LT4_Email_Body.ini"));
        testsupport::writeBytes(file(c.file), c.bytes);
        EmailOption o;
        EXPECT_EQ(o.subShowEmailOption(), -1);
        EXPECT_EQ(dialogs.lastText(),
                  QStringLiteral("文件 %1 是%2的文本，写回会改变其中的文字，这次不能保存邮件选项。")
                      .arg(QDir::toNativeSeparators(file(c.file)), QString::fromUtf8(c.stray)));
        o.body = "新的正文";
        EXPECT_EQ(o.cmdOk(), -1);
        EXPECT_EQ(bytes(c.file), c.bytes);
        EXPECT_EQ(setting("LT4_strBak"), "<none>");
    }
}

// Another program saved the shared signatures and body since this desk's
// log-in: the window shows them, and this desk's notices go out with what
// it shows. Files that cannot be read (a FIFO planted there) are named, and
// the notices keep what they had.
TEST_F(EmailOptionTest, TheNoticesGoOutWithWhatTheWindowShows) {
    g_strEmailBody = "登录时的正文";
    g_strEmailSign = "登录时的签名";
    text::writeAnsiFile(file("LT4_Email_Name.ini"), "[乙]\r\n乙的签名\r\n*\r\n[丙]*\r\n丙的签名\r\n第二行\r\n*\r\n");
    text::writeAnsiFile(file("LT4_Email_Body.ini"), "另一程序的正文\r\n");
    EmailOption o;
    ASSERT_EQ(o.subShowEmailOption(), 0);
    EXPECT_EQ(o.body, "另一程序的正文");
    const QString marcRecNo = db().scalar("select marc_rec_no from item order by prop_no limit 1");
    const consign::NoticeRun run;
    EXPECT_EQ(consign::composeNotice("reader@example.com", marcRecNo, "2026-12-01", run).body,
              "另一程序的正文\r\n丙的签名\r\n第二行\r\n2026-12-01");

    ASSERT_TRUE(QFile::remove(file("LT4_Email_Body.ini")));
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::Fifo, file("LT4_Email_Body.ini")));
    int shown = 0;
    EXPECT_TRUE(testsupport::returnsByItself(file("LT4_Email_Body.ini"), [&] {
        EmailOption again;
        shown = again.subShowEmailOption();
    }));
    EXPECT_EQ(shown, -1);
    EXPECT_TRUE(dialogs.lastText().contains(QDir::toNativeSeparators(file("LT4_Email_Body.ini"))))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(g_strEmailBody, "另一程序的正文");
    QFile::remove(file("LT4_Email_Body.ini"));
}

TEST_F(EmailOptionTest, BadInputIsRefusedAndLosesNothing) {
    text::writeAnsiFile(file("LT4_Email_Name.ini"), "[旧]*\r\n旧签名\r\n*\r\n");
    text::writeAnsiFile(file("LT4_Email_Body.ini"), "旧正文\r\n");
    const QByteArray before = bytes("LT4_Email_Name.ini");
    for (const char* text : {"第一行\n[不行", "第一行\r\n*\r\n第三行", "*"}) {
        SCOPED_TRACE(text);
        dialogs.clear();
        EmailOption o;
        o.subShowEmailOption();
        o.smtpAddress = "changed.example";
        o.editText = QString::fromUtf8(text);
        EXPECT_EQ(o.cmdOk(), -1);
        EXPECT_TRUE(shownTexts().join("").contains("签名")) << shownTexts().join("|").toStdString();
        EXPECT_EQ(bytes("LT4_Email_Name.ini"), before);
        EXPECT_EQ(setting("LT4_strSmtpAddress"), "<none>");
        EXPECT_TRUE(g_strSmtpAddress.isEmpty());
    }

    // A file that cannot be written: a message, nothing else changes.
    dialogs.clear();
    EmailOption o;
    o.subShowEmailOption();
    QFile::remove(file("LT4_Email_Body.ini"));
    QDir().mkpath(file("LT4_Email_Body.ini"));
    o.body = "新正文";
    EXPECT_EQ(o.cmdOk(), -1);
    EXPECT_TRUE(dialogs.lastText().contains("不能写入文件")) << dialogs.lastText().toStdString();
    EXPECT_EQ(g_strEmailBody, "旧正文"); // the body the window showed, not the one typed
}

// Bad input (tests/support/BadInput.h) in every typed box: OK stores what was
// typed (trimmed) and the log-in and the window read the same back; a
// signature the file cannot hold is refused with its message and nothing is
// stored.
TEST_F(EmailOptionTest, BadTextsAreStoredAsTypedOrRefused) {
    const struct {
        const char* box;
        std::function<void(EmailOption&, const QString&)> type;
        std::function<QString()> read;
    } boxes[] = {
        {"smtp address", [](EmailOption& o, const QString& t) { o.smtpAddress = t; },
         [] { return g_strSmtpAddress; }},
        {"mail address", [](EmailOption& o, const QString& t) { o.emailAddress = t; },
         [] { return g_strEmailAddress; }},
        {"user", [](EmailOption& o, const QString& t) { o.user = t; }, [] { return g_strSmtpUser; }},
        {"password", [](EmailOption& o, const QString& t) { o.password = t; },
         [] { return g_strSmtpPassword; }},
        {"signature", [](EmailOption& o, const QString& t) { o.editText = t; },
         [] { return g_strEmailSign; }},
        {"body", [](EmailOption& o, const QString& t) { o.body = t; }, [] { return g_strEmailBody; }},
    };
    for (const auto& box : boxes) {
        for (const QString& t : testsupport::badTexts()) {
            SCOPED_TRACE(std::string(box.box) + " " + t.left(20).toUtf8().toHex().toStdString());
            dialogs.clear();
            EmailOption o;
            o.subShowEmailOption();
            if (o.rows.isEmpty()) o.cmdNew();
            o.spdName_Click(0);
            box.type(o, t);
            const QByteArray before = bytes("LT4_Email_Name.ini");
            if (o.cmdOk() != 0) {
                EXPECT_TRUE(shownTexts().join("").contains("签名")) << shownTexts().join("|").toStdString();
                EXPECT_EQ(bytes("LT4_Email_Name.ini"), before);
                continue;
            }
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join("|").toStdString();
            login();
            EXPECT_EQ(box.read(), t.trimmed());
            EmailOption again;
            again.subShowEmailOption();
            const QString shown = QString(box.box) == QLatin1String("signature") ? again.editText
                                  : QString(box.box) == QLatin1String("body")    ? again.body
                                                                                 : box.read();
            EXPECT_EQ(shown, t.trimmed());
        }
    }
}

TEST_F(EmailOptionTest, ASaveIsWholeForAnotherProgramAndAllOrNothing) {
    // This desk saves two option sets in turn; another program (a thread with
    // reads of its own) reads the files and settings under the options' lock,
    // as the log-in does.
    const QString lockPath = strEmailOptionLock();
    const QString signPath = file("LT4_Email_Name.ini"), bodyPath = file("LT4_Email_Body.ini");
    const QString settingsPath = text::settingsFile("流通委托");
    auto save = [](const QString& tag) {
        EmailOption o;
        o.subShowEmailOption();
        if (o.rows.isEmpty()) o.cmdNew();
        o.editText = "签名" + tag;
        o.body = "正文" + tag;
        o.smtpAddress = "smtp" + tag + ".example";
        return o.cmdOk();
    };
    ASSERT_EQ(save("A"), 0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, begun{0};
    int mixed = 0;
    // The reader reads again once another save has begun: one that took the
    // lock again at once could keep it from the saves past their time-out.
    std::thread reader([&] {
        for (long savesBefore = -1; !done; savesBefore = begun) {
            testsupport::waitForCount([&] { return done ? savesBefore + 1 : long(begun); }, savesBefore + 1);
            const text::FileLock lock(lockPath);
            if (!lock.locked()) continue;
            QString sign, body;
            text::readAnsiFile(signPath, &sign);
            text::readAnsiFile(bodyPath, &body);
            text::IniDocument doc;
            text::loadIniFile(settingsPath, &doc, text::IniEncoding::Utf8);
            const QString smtp = doc.value("EmailOption", "LT4_strSmtpAddress").value_or("?");
            ++reads;
            const QString tag = body.mid(2, 1);
            if (body != "正文" + tag + "\r\n" || !sign.contains("签名" + tag + "\r\n") ||
                smtp != "smtp" + tag + ".example")
                ++mixed;
        }
    });
    // Thirty saves at least, on until the other program read as often
    // while they were made.
    const testsupport::Meanwhile run = testsupport::tryMeanwhile(
        {.tries = 30, .before = 1, .during = 30}, [&] { return long(reads); },
        [&](int i) {
            ++begun;
            EXPECT_EQ(save(i % 2 ? "A" : "B"), 0);
        });
    done = true;
    reader.join();
    EXPECT_TRUE(run.met) << run.said();
    EXPECT_EQ(mixed, 0) << "of " << reads;
    ASSERT_EQ(save("A"), 0); // the tries ended on either

    // Files or settings that cannot be written: nothing of the save stays.
    const QByteArray sign = bytes("LT4_Email_Name.ini"), body = bytes("LT4_Email_Body.ini");
    for (const QString& blocked : {bodyPath, settingsPath}) {
        SCOPED_TRACE(blocked.toStdString());
        ASSERT_TRUE(QFile::rename(blocked, blocked + ".kept"));
        ASSERT_TRUE(QDir().mkpath(blocked));
        dialogs.clear();
        EXPECT_EQ(save("C"), -1);
        EXPECT_FALSE(dialogs.lastText().isEmpty());
        QDir(blocked).removeRecursively();
        ASSERT_TRUE(QFile::rename(blocked + ".kept", blocked));
        EXPECT_EQ(bytes("LT4_Email_Name.ini"), sign);
        EXPECT_EQ(bytes("LT4_Email_Body.ini"), body);
        EXPECT_EQ(setting("LT4_strSmtpAddress"), "smtpA.example");
        EXPECT_EQ(g_strSmtpAddress, "smtpA.example");
    }
}

// Options that could not be read are never written: another program holding
// the options' lock past the wait, or a file that cannot be read. The window
// says so on opening and its OK stores nothing, not even an empty list.
TEST_F(EmailOptionTest, OptionsThatCouldNotBeReadAreNotWritten) {
    const QByteArray sign = text::toGb18030(QStringLiteral("[旧]*\r\n旧签名\r\n*\r\n"));
    const QByteArray body = text::toGb18030(QStringLiteral("旧正文\r\n"));
    const struct {
        const char* name;
        std::function<std::shared_ptr<void>()> block; // held while the window opens
        const char* said;
    } cases[] = {
        {"another program holds the lock",
         [] { return std::make_shared<text::FileLock>(strEmailOptionLock()); }, "另一程序"},
        {"a folder in the body file's place",
         [body] {
             QFile::remove(file("LT4_Email_Body.ini"));
             QDir().mkpath(file("LT4_Email_Body.ini"));
             return std::shared_ptr<void>(nullptr, [body](void*) {
                 QDir(file("LT4_Email_Body.ini")).removeRecursively();
                 testsupport::writeBytes(file("LT4_Email_Body.ini"), body);
             });
         },
         "不能读取文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(file("LT4_Email_Name.ini"), sign);
        testsupport::writeBytes(file("LT4_Email_Body.ini"), body);
        dialogs.clear();
        EmailOption o;
        {
            const auto blocked = c.block();
            EXPECT_EQ(o.subShowEmailOption(), -1);
        }
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.lastText().contains(QString::fromUtf8(c.said)))
            << dialogs.lastText().toStdString();
        EXPECT_TRUE(o.rows.isEmpty());
        EXPECT_TRUE(o.body.isEmpty());

        // Once the files are free again, OK still writes nothing over them.
        o.cmdNew();
        o.editText = "新签名";
        o.smtpAddress = "new.example";
        dialogs.clear();
        EXPECT_EQ(o.cmdOk(), -1);
        EXPECT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(testsupport::readBytes(file("LT4_Email_Name.ini")), sign);
        EXPECT_EQ(testsupport::readBytes(file("LT4_Email_Body.ini")), body);
        EXPECT_EQ(setting("LT4_strSmtpAddress"), "<none>");
        EXPECT_TRUE(g_strSmtpAddress.isEmpty());
    }
}

// The window shows the two files as they are when it opens, and its OK writes
// over them only while they still hold what it read: a save of another
// program since then gets one message, nothing written, and the window reads
// the options again; its next OK writes over what it now shows.
TEST_F(EmailOptionTest, AnotherProgramsSaveSinceOpeningIsNotWrittenOver) {
    g_strEmailBody = "登录时的正文";
    const struct {
        const char* name;
        bool signBefore;
        std::function<void()> otherWrites;
        int rowsAfter;
        const char* bodyAfter;
    } cases[] = {
        {"another desk's OK", true,
         [] {
             EmailOption other;
             ASSERT_EQ(other.subShowEmailOption(), 0);
             other.cmdNew();
             other.editText = "乙的签名";
             other.body = "乙的正文";
             ASSERT_EQ(other.cmdOk(), 0);
         },
         2, "乙的正文"},
        {"the signature file rewritten", true,
         [] { testsupport::writeBytes(file("LT4_Email_Name.ini"), QByteArray("[B]*\r\nb\r\n*\r\n")); }, 1,
         "甲的正文"},
        {"the body file removed", true, [] { QFile::remove(file("LT4_Email_Body.ini")); }, 1, ""},
        {"a signature file made where there was none", false,
         [] { testsupport::writeBytes(file("LT4_Email_Name.ini"), QByteArray("[B]\r\nb\r\n*\r\n")); }, 1,
         "甲的正文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file("LT4_Email_Name.ini"));
        if (c.signBefore) text::writeAnsiFile(file("LT4_Email_Name.ini"), "[甲]*\r\n甲的签名\r\n*\r\n");
        text::writeAnsiFile(file("LT4_Email_Body.ini"), "甲的正文\r\n");
        QFile::remove(text::settingsFile(QStringLiteral("流通委托")));
        EmailOption o;
        ASSERT_EQ(o.subShowEmailOption(), 0);
        EXPECT_EQ(o.body, "甲的正文"); // the file's, not the log-in's
        c.otherWrites();
        const QByteArray signNow = bytes("LT4_Email_Name.ini"), bodyNow = bytes("LT4_Email_Body.ini");
        const QString smtpNow = setting("LT4_strSmtpAddress");

        o.smtpAddress = "mine.example";
        o.editText = "我的签名";
        o.body = "我的正文";
        dialogs.clear();
        EXPECT_EQ(o.cmdOk(), -2);
        EXPECT_EQ(shownTexts(), QStringList{strGetMsg("ECM013邮件选项的签名或正文")});
        EXPECT_EQ(bytes("LT4_Email_Name.ini"), signNow);
        EXPECT_EQ(bytes("LT4_Email_Body.ini"), bodyNow);
        EXPECT_EQ(setting("LT4_strSmtpAddress"), smtpNow);
        EXPECT_NE(g_strSmtpAddress, "mine.example");
        // The options as they are now.
        EXPECT_EQ(o.rows.size(), c.rowsAfter);
        EXPECT_EQ(o.body, QString::fromUtf8(c.bodyAfter));
        EXPECT_NE(o.smtpAddress, "mine.example");

        o.body = "我的正文";
        dialogs.clear();
        EXPECT_EQ(o.cmdOk(), 0) << shownTexts().join('|').toStdString();
        EXPECT_EQ(bytes("LT4_Email_Body.ini"), text::toGb18030(QStringLiteral("我的正文\r\n")));
    }
}

// Settings that cannot be written put both files back; a file that cannot be
// put back is said too. No message waits while the options' lock is held.
TEST_F(EmailOptionTest, FilesThatCannotBePutBackAreSaid) {
    QString longSign;
    for (int i = 0; i < 60; ++i)
        longSign += QStringLiteral("[签名%1]\r\n图书馆流通部 电话 1234\r\n*\r\n").arg(i);
    text::writeAnsiFile(file("LT4_Email_Name.ini"), longSign);
    text::writeAnsiFile(file("LT4_Email_Body.ini"), "旧正文\r\n");
    const QByteArray sign = bytes("LT4_Email_Name.ini"), body = bytes("LT4_Email_Body.ini");
    ASSERT_GT(sign.size(), 1024);
    const QString settingsPath = text::settingsFile("流通委托");
    QFile::remove(settingsPath);
    ASSERT_TRUE(QDir().mkpath(settingsPath));

    const struct {
        const char* name;
        rlim_t diskRoom;
        const char* said;
    } cases[] = {{"put back", RLIM_INFINITY, nullptr}, {"too large to put back", 1024, "文件未能恢复原样"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmailOption o;
        ASSERT_EQ(o.subShowEmailOption(), 0);
        while (o.rows.size() > 1)
            o.cmdDelete();
        o.body = "新正文";
        dialogs.clear();
        bool lockFree = false;
        int result = 0;
        {
            const testsupport::BoxWatch watch(dialogs, [&](const ui::BoxRequest&) {
                lockFree = text::FileLock(strEmailOptionLock(), 0).locked();
            });
            const testsupport::FileSizeLimit room(c.diskRoom);
            result = o.cmdOk();
        }
        EXPECT_EQ(result, -1);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(lockFree);
        const QString text = dialogs.lastText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("不能保存邮件选项的设置："))) << text.toStdString();
        if (c.said) {
            EXPECT_TRUE(text.endsWith(QStringLiteral("\n文件未能恢复原样：") + file("LT4_Email_Name.ini")))
                << text.toStdString();
            testsupport::writeBytes(file("LT4_Email_Name.ini"), sign);
        } else {
            EXPECT_FALSE(text.contains("恢复")) << text.toStdString();
            EXPECT_EQ(bytes("LT4_Email_Name.ini"), sign);
        }
        EXPECT_EQ(bytes("LT4_Email_Body.ini"), body);
    }
    QDir(settingsPath).removeRecursively();
}

// CFG/Lt exchanged for a link to a folder of the desk's own account that
// holds mail files of the same names (another desk account of the group may
// do so): nothing is read from there at the log-in or in the window, and an
// OK writes nothing there, whether the link was there when the window
// opened or came meanwhile. What is said names the folder; the daily log
// names it once.
TEST_F(EmailOptionTest, AMailFolderThatIsALinkIsNeitherReadNorWritten) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString lt = varGetSysInfo(14).toString() + "Lt", real = lt + ".real";
    const QString away = home.filePath("Lt");
    ASSERT_TRUE(QDir().mkpath(away));
    testsupport::writeBytes(away + "/LT4_Email_Name.ini", text::toGb18030(QStringLiteral("[别人]*\r\n外面\r\n*\r\n")));
    testsupport::writeBytes(away + "/LT4_Email_Body.ini", text::toGb18030(QStringLiteral("外面的正文\r\n")));
    const auto before = testsupport::snapshot(home.path());
    const QString named = QStringLiteral("文件夹 %1 是一个链接").arg(QDir::toNativeSeparators(lt));
    const auto plantLink = [&] {
        ASSERT_TRUE(QFile::rename(lt, real));
        ASSERT_TRUE(QFile::link(away, lt));
    };
    const auto takeLinkAway = [&] {
        ASSERT_TRUE(QFile::remove(lt));
        ASSERT_TRUE(QFile::rename(real, lt));
    };

    // There when the window opens: nothing read, nothing saved.
    plantLink();
    login();
    EXPECT_TRUE(g_strEmailSign.isEmpty() && g_strEmailBody.isEmpty());
    {
        EmailOption o;
        o.subShowEmailOption();
        ASSERT_EQ(shownTexts().size(), 1);
        EXPECT_TRUE(shownTexts().at(0).contains(named)) << shownTexts().at(0).toStdString();
        EXPECT_EQ(o.cmdOk(), -1);
    }
    takeLinkAway();

    // Come while the window was open: the OK names the folder.
    {
        EmailOption o;
        ASSERT_EQ(o.subShowEmailOption(), 0);
        o.cmdNew();
        o.editText = "里面";
        dialogs.clear();
        plantLink();
        EXPECT_EQ(o.cmdOk(), -1);
        ASSERT_EQ(shownTexts().size(), 1);
        EXPECT_TRUE(shownTexts().at(0).contains(named)) << shownTexts().at(0).toStdString();
        takeLinkAway();
    }
    EXPECT_EQ(testsupport::snapshot(home.path()), before);
    EXPECT_EQ(todaysLog().count(named), 1) << todaysLog().toStdString();
}

} // namespace
