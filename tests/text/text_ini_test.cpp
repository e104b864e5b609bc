// Windows-rule INI files and the per-user settings store.
#include "platform/text/AnsiFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/Waits.h"
#include "platform/sys/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <mutex>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

const QString k150Chinese = QString(150, u'书');

} // namespace

TEST(IniRead, FollowsTheWindowsRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LT_book.ini");
    const QString text = u"; desk columns\r\n"
                         "top=before any section\r\n"
                         "[LEND]\r\n"
                         "001 = 题名;1;0  \r\n"
                         "\tKey2=  \"quoted value\"  \r\n"
                         "single='x'\r\n"
                         "half=\"x'\r\n"
                         "dup=first\r\n"
                         "DUP=second\r\n"
                         "noeq\r\n"
                         "noeq=late\r\n"
                         "empty=\r\n"
                         ";hidden=1\r\n"
                         "  [ 读者 ]  trailing\r\n"
                         "R000=姓名\r\n"
                         "[lend]\r\n"
                         "late=only in the second LEND\r\n"
                         "[Long]\r\n"
                         "v="_qs + k150Chinese + u"\r\n"
                         "odd=a"_qs + k150Chinese + u"\r\n"_qs;
    writeBytes(path, toGb18030(text));

    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* def;
        QString expected;
    } cases[] = {
        {u"lend", u"001", u"d", u"题名;1;0"_qs},
        {u" LEND ", u" KEY2\t", u"d", u"quoted value"_qs},
        {u"LEND", u"single", u"d", u"x"_qs},
        {u"LEND", u"half", u"d", u"\"x'"_qs},
        {u"LEND", u"dup", u"d", u"first"_qs},
        {u"LEND", u"noeq", u"d", u"d"_qs},    // the key line without "=" is found first
        {u"LEND", u"empty", u"d", QString()}, // an empty value is a value
        {u"LEND", u";hidden", u"d", u"d"_qs}, // comments are not keys
        {u"LEND", u"late", u"d", u"d"_qs},    // only the first LEND section counts
        {u"LEND", u"top", u"d", u"d"_qs},
        {u"读者", u"r000", u"d", u"姓名"_qs},
        {u"nosuch", u"001", u"def  ", u"def"_qs}, // default loses trailing blanks
        // A value past the 255 bytes of the old buffers is read whole.
        {u"Long", u"v", u"", k150Chinese},
        {u"Long", u"odd", u"", u'a' + k150Chinese},
    };
    for (const Case& c : cases) {
        const QString got = getPrivateProfileString(QString::fromUtf16(c.section), QString::fromUtf16(c.key),
                                                    QString::fromUtf16(c.def), path);
        EXPECT_EQ(got, c.expected) << QString::fromUtf16(c.section).toStdString() << "/"
                                   << QString::fromUtf16(c.key).toStdString();
    }

    EXPECT_EQ(getPrivateProfileString("LEND", "001", "dflt", dir.filePath("none.ini")), u"dflt"_qs);
}

TEST(IniRead, Utf8MarkedFileIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("u.ini");
    writeBytes(path, "\xEF\xBB\xBF" + u"[使用检索途径]\n001=题名:01\n"_qs.toUtf8());
    EXPECT_EQ(getPrivateProfileString(u"使用检索途径"_qs, "001", "", path), u"题名:01"_qs);
}

TEST(IniWrite, ChangesOnlyWhatItMust)
{
    const QByteArray start = "; top\r\n[LEND]\r\n 001 = old \r\nx=1\r\n\r\n[Other]\r\ny=2\r\n";
    struct Case {
        const char* name;
        QString section, key, value;
        QByteArray expected;
    } cases[] = {
        {"replace keeps the spelling", "lend", "001", "new",
         "; top\r\n[LEND]\r\n001=new\r\nx=1\r\n\r\n[Other]\r\ny=2\r\n"},
        {"new key after the last entry", "LEND", "z", "3",
         "; top\r\n[LEND]\r\n 001 = old \r\nx=1\r\nz=3\r\n\r\n[Other]\r\ny=2\r\n"},
        {"new key at the end", "other", "w", "",
         "; top\r\n[LEND]\r\n 001 = old \r\nx=1\r\n\r\n[Other]\r\ny=2\r\nw=\r\n"},
        {"new section", u"读者"_qs, "R000", u"姓名"_qs,
         "; top\r\n[LEND]\r\n 001 = old \r\nx=1\r\n\r\n[Other]\r\ny=2\r\n\r\n[\xB6\xC1\xD5\xDF]\r\n"
         "R000=\xD0\xD5\xC3\xFB\r\n"},
        {"a value stays on its line", "LEND", "x", "a\r\n[Other]",
         "; top\r\n[LEND]\r\n 001 = old \r\nx=a  [Other]\r\n\r\n[Other]\r\ny=2\r\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.ini");
        writeBytes(path, start);
        ASSERT_TRUE(writePrivateProfileString(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(readBytes(path), c.expected) << c.name;
    }
}

// A name that could not be read back, or would add or hide lines, is refused
// and the file stays as it was; reading with such a name gives the default.
TEST(IniWrite, RefusesNamesThatWouldChangeTheFileShape)
{
    const QByteArray start = "[LEND]\r\nx=1\r\n";
    const struct {
        const char* name;
        QString section, key;
    } cases[] = {
        {"line break in a section", "LEND\r\n[Other", "x"},
        {"] in a section", "LE]ND", "x"},
        {"= in a section", "a=b", "x"},
        {"line break in a key", "LEND", "x\ny"},
        {"= in a key", "LEND", "x=2"},
        {"] in a key", "LEND", "x]"},
        {"key read as a header", "LEND", " [Other"},
        {"key read as a comment", "LEND", ";x"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.ini");
        writeBytes(path, start);
        EXPECT_FALSE(writePrivateProfileString(c.section, c.key, "v", path)) << c.name;
        EXPECT_EQ(readBytes(path), start) << c.name;
        EXPECT_EQ(getPrivateProfileString(c.section, c.key, "dflt", path), "dflt") << c.name;
        EXPECT_EQ(IniDocument(QString::fromLatin1(start)).value(c.section, c.key), std::nullopt) << c.name;
    }
    QTemporaryDir settings;
    qputenv("CONSIGN_SETTINGS_DIR", settings.path().toLocal8Bit());
    EXPECT_FALSE(saveSetting("App", "S\n[T]", "K", "v"));
    qunsetenv("CONSIGN_SETTINGS_DIR");
}

TEST(IniWrite, CreatesFilesAndKeepsAUtf8Mark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(writePrivateProfileString(u"新闻"_qs, "Cycle", "30", path));
    EXPECT_EQ(readBytes(path), QByteArray("[\xD0\xC2\xCE\xC5]\r\nCycle=30\r\n"));
    EXPECT_EQ(getPrivateProfileString(u"新闻"_qs, "cycle", "", path), u"30"_qs);

    const QString marked = dir.filePath("marked.ini");
    writeBytes(marked, "\xEF\xBB\xBF[a]\r\nk=1\r\n");
    ASSERT_TRUE(writePrivateProfileString("A", "k", u"中"_qs, marked));
    EXPECT_EQ(readBytes(marked), QByteArray("\xEF\xBB\xBF[a]\r\nk=\xE4\xB8\xAD\r\n"));

    EXPECT_FALSE(writePrivateProfileString("a", "k", "v", dir.filePath("no/such/dir/x.ini")));
}

// Another editor saved the file in another encoding: its text as read does
// not encode back to its bytes, so writing one key would change the others.
// Nothing is written, and the refusal names the file and its encoding.
TEST(IniWrite, AKeyIsWrittenOnlyWhileTheOtherKeysStayAsTheyWere)
{
    const QString text = u"[a]\r\nk=1\r\nname=中文值\r\nother=乙\r\n"_qs;
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : text)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    const QByteArray mark("\xEF\xBB\xBF");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* refusedAs; // nullptr: written
    } cases[] = {
        {"UTF-8 without its mark", text.toUtf8(), "不带签名的 UTF-8"},
        {"UTF-16 with its mark", utf16, "UTF-16"},
        {"UTF-8 with its mark, a broken byte", mark + text.toUtf8() + "x=\xC3\r\n", "含有无效字节的 UTF-8"},
        {"GBK bytes not GB18030 knows", toGb18030(text) + "x=\x81\x20\r\n", "GB18030 以外的编码"},
        {"GBK", toGb18030(text), nullptr},
        {"UTF-8 with its mark", mark + text.toUtf8(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("setting.ini");
        writeBytes(path, c.bytes);
        QString error;
        const bool written = writePrivateProfileString("a", "k", "2", path, &error);
        EXPECT_EQ(written, c.refusedAs == nullptr) << error.toStdString();
        if (c.refusedAs) {
            EXPECT_EQ(readBytes(path), c.bytes);
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusedAs))) << error.toStdString();
        } else {
            QByteArray expected = c.bytes;
            expected.replace("k=1", "k=2");
            EXPECT_EQ(readBytes(path), expected);
        }
    }
}

namespace {

QStringList g_reported;
void collectReport(const QString& message)
{
    g_reported << message;
}

} // namespace

// Whatever others plant at a file's name in the shared program folder, a
// read gives nothing (a value its default) and a write writes nothing and
// nowhere else; every call comes back at once, and the file is named.
TEST(SharedFolder, OnlyRegularFilesAreReadOrReplaced)
{
    using testsupport::Planted;
    QTemporaryDir dir;
    setFileFaultReporter(&collectReport);
    const QByteArray elsewhere = "[a]\r\nk=elsewhere\r\n";
    for (const Planted kind : {Planted::Fifo, Planted::LinkToFile, Planted::LinkToDevice, Planted::Folder,
                               Planted::Oversized}) {
        SCOPED_TRACE(testsupport::plantedName(kind));
        const QString sub = dir.filePath(QString::number(int(kind)));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString path = sub + "/x.ini", target = sub + "/target.ini";
        ASSERT_TRUE(testsupport::plant(kind, path, target, elsewhere, kMaxTextFileBytes + 1));
        const QFileDevice::Permissions targetMode = QFile::permissions(target);
        g_reported.clear();
        QString value, ansi, iniError, saveError, privateError, backupWhy;
        bool iniWritten = true, ansiRead = true, replaced = true, appended = true, saved = true,
             savedPrivate = true;
        const bool returned = testsupport::returnsByItself(path, [&] {
            value = getPrivateProfileString("a", "k", "default", path);
            ansiRead = readAnsiFile(path, &ansi);
            backupWhy = FileBackup(path).why();
            iniWritten = writePrivateProfileString("a", "k", "mine", path, &iniError);
            if (kind == Planted::Oversized) return; // a regular file: replacing it whole is no fault
            replaced = writeAnsiFile(path, "mine");
            appended = writeAnsiFile(path, "mine", WriteMode::Append);
            saved = saveWholeFile(path, "mine", &saveError);
            savedPrivate = saveWholeFile(path, "mine", &privateError, true);
        });
        EXPECT_TRUE(returned);
        EXPECT_EQ(value, "default");
        EXPECT_FALSE(ansiRead);
        EXPECT_FALSE(iniWritten);
        const QString named = QDir::toNativeSeparators(path);
        for (const QString& why : {backupWhy, iniError})
            EXPECT_TRUE(why.contains(named)) << why.toStdString();
        if (kind != Planted::Oversized) {
            EXPECT_FALSE(replaced);
            EXPECT_FALSE(appended);
            EXPECT_FALSE(saved);
            EXPECT_FALSE(savedPrivate);
            EXPECT_TRUE(saveError.contains(named)) << saveError.toStdString();
            EXPECT_TRUE(privateError.contains(named)) << privateError.toStdString();
        }
        // What a link points at stays as it was, its rights too.
        if (kind == Planted::LinkToFile) {
            EXPECT_EQ(readBytes(target), elsewhere);
            EXPECT_EQ(QFile::permissions(target), targetMode);
            EXPECT_TRUE(QFileInfo(path).isSymLink());
        }
        // The program hears of it, each fault once, the file named.
        EXPECT_FALSE(g_reported.isEmpty());
        for (const QString& m : g_reported)
            EXPECT_TRUE(m.contains(named)) << m.toStdString();
        EXPECT_EQ(g_reported.size(), QSet<QString>(g_reported.begin(), g_reported.end()).size());
    }
    setFileFaultReporter(nullptr);
}

// A lock file's place that holds no lock file is no other program's lock:
// the lock says what the file is, at once, and the save is not made.
TEST(SharedFolder, ALockFileThatIsNoFileIsItsOwnFault)
{
    using testsupport::Planted;
    QTemporaryDir dir;
    const struct {
        Planted kind;
        const char* said;
    } cases[] = {
        {Planted::Fifo, "不是普通文件"},      {Planted::LinkToFile, "是一个链接"},
        {Planted::Folder, "不是普通文件"},    {Planted::Oversized, "超过了"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::plantedName(c.kind));
        const QString sub = dir.filePath(QString::number(int(c.kind)));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString ini = sub + "/x.ini", lockPath = lockFileFor(ini);
        ASSERT_TRUE(testsupport::plant(c.kind, lockPath, sub + "/elsewhere", "4242\nother\nhost\n", 1 << 20));
        bool locked = true, busy = true, written = true;
        QString failure, error;
        const bool returned = testsupport::returnsByItself(lockPath, [&] {
            const FileLock lock(lockPath, 300);
            locked = lock.locked();
            busy = lock.busy();
            failure = lock.failure();
            written = writePrivateProfileString("a", "k", "v", ini, &error);
        });
        EXPECT_TRUE(returned);
        EXPECT_FALSE(locked);
        EXPECT_FALSE(busy);
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.said))) << failure.toStdString();
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(lockPath))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ini));
    }
}

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath("cfg");
        qputenv("CONSIGN_SETTINGS_DIR", folder_.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("CONSIGN_SETTINGS_DIR"); }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(SettingsStore, SavesAndReadsBackPerApplication)
{
    EXPECT_EQ(settingsFolder(), folder_);
    EXPECT_EQ(getSetting(u"流通委托"_qs, "Settings", "FontName", u"宋体"_qs), u"宋体"_qs);

    ASSERT_TRUE(saveSetting(u"流通委托"_qs, "Settings", "FineLend", "1"));
    ASSERT_TRUE(saveSetting("LT", "BarReadRule", "Type", "True"));
    ASSERT_TRUE(saveSetting(u"流通委托"_qs, "EmailOption", "LT4_strUser", u"张三"_qs));
    ASSERT_TRUE(saveSetting(u"流通委托"_qs, "settings", "fINELEND", "0"));

    EXPECT_EQ(getSetting(u"流通委托"_qs, "SETTINGS", "FineLend", "9"), u"0"_qs);
    EXPECT_EQ(getSetting("lt", "barreadrule", "type"), u"True"_qs);
    EXPECT_EQ(getSetting(u"流通委托"_qs, "BarReadRule", "Type", "x"), u"x"_qs);

    const QString file = settingsFile(u"流通委托"_qs);
    EXPECT_EQ(QFileInfo(file).path(), folder_);
    EXPECT_EQ(readBytes(file), ("[Settings]\r\nFineLend=0\r\n\r\n[EmailOption]\r\nLT4_strUser="
                                + u"张三"_qs.toUtf8() + "\r\n"));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(file.toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder_.toStdString()).permissions(), fs::perms::owner_all);
}

TEST_F(SettingsStore, GivesBackExactlyWhatWasSaved)
{
    for (const QString& v : {u" pass word "_qs, u"\"quoted\""_qs, u"'x'"_qs, QString(), u"a=b;c"_qs}) {
        ASSERT_TRUE(saveSetting("App", "S", "K", v));
        EXPECT_EQ(getSetting("App", "S", "K", "default"), v);
    }
}

TEST_F(SettingsStore, ARefusedSaveSaysWhyAndLeavesTheFileAsItWas)
{
    ASSERT_TRUE(saveSetting("App", "S", "K", "old"));
    const QString file = settingsFile("App");
    const QByteArray before = readBytes(file);
    QString error;

    // A full file system: the new content does not fit, the old file stays
    // whole (a plain text file likewise).
    const QString plain = dir_.filePath("plain.ini");
    ASSERT_TRUE(writeAnsiFile(plain, "1,2\n"));
    // A whole file (the registry, an exported report) likewise.
    const QString whole = dir_.filePath("whole.json");
    ASSERT_TRUE(saveWholeFile(whole, "{}"));
    bool saved = true, written = true, replaced = true;
    QString wholeError;
    {
        const testsupport::FileSizeLimit full(1024);
        saved = saveSettings("App", "S", {{"K", "new"}, {"Long", QString(2000, u'x')}}, &error);
        written = writeAnsiFile(plain, QString(2000, u'9'));
        replaced = saveWholeFile(whole, QByteArray(2000, 'x'), &wholeError);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(written);
    EXPECT_FALSE(replaced);
    // Said full, naming the file.
    EXPECT_EQ(error,
              "文件 " + QDir::toNativeSeparators(file) + u" 不能写入：磁盘已满（文件超过了允许的大小）"_qs);
    EXPECT_EQ(wholeError,
              "文件 " + QDir::toNativeSeparators(whole) + u" 不能写入：磁盘已满（文件超过了允许的大小）"_qs);
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(readBytes(plain), "1,2\r\n");
    EXPECT_EQ(readBytes(whole), "{}");
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{"app.ini"}); // no temporary file left

    // The settings file's place holds a folder; the settings folder's place a file.
    ASSERT_TRUE(QDir().mkpath(settingsFile("Other")));
    EXPECT_FALSE(saveSetting("Other", "S", "K", "v", &error));
    EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(settingsFile("Other"))
                         + u" 不是普通文件（是文件夹、管道或设备），没有写入"_qs);
    // A settings file some editor left with a broken byte: writing one key
    // would change another.
    const QByteArray broken = "[S]\r\nK=old\r\nX=\xE4\xB8\r\n";
    writeBytes(settingsFile("Broken"), broken);
    EXPECT_FALSE(saveSetting("Broken", "S", "K", "new", &error));
    EXPECT_TRUE(error.contains(u"含有无效字节的 UTF-8"_qs)) << error.toStdString();
    EXPECT_EQ(readBytes(settingsFile("Broken")), broken);
    const QString plainFile = dir_.filePath("notAFolder");
    writeBytes(plainFile, "x");
    qputenv("CONSIGN_SETTINGS_DIR", plainFile.toLocal8Bit());
    EXPECT_FALSE(saveSetting("App", "S", "K", "v", &error));
    EXPECT_EQ(error, u"无法建立文件夹 "_qs + QDir::toNativeSeparators(plainFile));
    EXPECT_EQ(readBytes(plainFile), "x");
}

namespace {

// Two writers (threads, as two programs would) change keys of their own in
// one file at once: every key written is there at the end.
template <class Write, class Read>
void expectNoWriteLost(Write write, Read read)
{
    constexpr int kKeys = 40;
    std::atomic<int> failed{0};
    auto writer = [&](const QString& prefix) {
        for (int i = 0; i < kKeys; ++i) {
            if (!write(prefix + QString::number(i), QString::number(i)))
                ++failed;
        }
    };
    std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    QStringList lost;
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kKeys; ++i) {
            const QString key = prefix + QString::number(i);
            if (read(key) != QString::number(i))
                lost << key;
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
}

} // namespace

TEST(IniTwoWriters, NeitherLosesTheOthersKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LT_desk.ini");
    expectNoWriteLost(
        [&](const QString& key, const QString& v) { return writePrivateProfileString("Desk", key, v, path); },
        [&](const QString& key) { return getPrivateProfileString("Desk", key, "", path); });
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));

    qputenv("CONSIGN_SETTINGS_DIR", dir.filePath("cfg").toLocal8Bit());
    expectNoWriteLost([](const QString& key, const QString& v) { return saveSetting("LT", "Rule", key, v); },
                      [](const QString& key) { return getSetting("LT", "Rule", key); });
    // Several keys in one write: all of them, or none when a name is refused.
    ASSERT_TRUE(saveSettings("LT", "Two", {{"Type", "True"}, {"Used", "1"}}));
    EXPECT_EQ(getSetting("LT", "Two", "Type") + getSetting("LT", "Two", "Used"), "True1");
    EXPECT_FALSE(saveSettings("LT", "Two", {{"Type", "False"}, {"Us=ed", "0"}}));
    EXPECT_EQ(getSetting("LT", "Two", "Type"), "True");
    qunsetenv("CONSIGN_SETTINGS_DIR");
}

// Two threads of one program: a lock file another thread of it is letting go
// of (its lines still at the name, no longer locked) is waited for, never
// taken over as one its holder left behind, which a third thread's save would
// then find lost; once let go, it is taken.
TEST(IniTwoWriters, ALockAnotherThreadLetsGoOfIsWaitedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LT_desk.ini.lock");
    std::mutex m;
    std::condition_variable cv;
    bool inRelease = false, goOn = false;
    text::faults::setBeforeFileStep([&](text::faults::FileStep step) {
        if (step != text::faults::FileStep::Release) return 0;
        std::unique_lock<std::mutex> lock(m);
        if (inRelease) return 0;
        inRelease = true;
        cv.notify_all();
        cv.wait(lock, [&] { return goOn; });
        return 0;
    });
    std::thread holder([&] { EXPECT_TRUE(text::FileLock(path).locked()); });
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(testsupport::kEventWaitMs), [&] { return inRelease; }));
    }
    {
        const text::FileLock taker(path, 300);
        EXPECT_FALSE(taker.locked());
        EXPECT_TRUE(taker.busy()) << taker.failure().toStdString();
    }
    {
        const std::lock_guard<std::mutex> lock(m);
        goOn = true;
    }
    cv.notify_all();
    holder.join();
    text::faults::setBeforeFileStep(nullptr);
    EXPECT_TRUE(text::FileLock(path, testsupport::kEventWaitMs).locked());
}

TEST(FileSizeLimit, ASaveBeyondItFailsAndSaysSoWhileTheProgramGoesOn)
{
    // A process of its own, as the program starts: the signal as the system
    // sets it, then what main() does, then a save beyond `ulimit -f`.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.ini");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        sys::ignoreFileSizeSignal();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool saved = saveWholeFile(path, QByteArray(4096, 'x'), &error);
        _exit(!saved && !error.isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0); // the save failed and said why
    EXPECT_FALSE(QFileInfo::exists(path));
}
