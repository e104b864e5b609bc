// Saving the card-reading rule: all or nothing, and never read half-saved by
// another program.

#include "common/basLTFunc.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "reader/basBarRuleEdit.h"
#include "tests/reader/RedrInfoFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Meanwhile.h"
#include "tests/support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

class BarRuleSaveTest : public RedrInfoTest {
protected:
    void SetUp() override {
        RedrInfoTest::SetUp();
        ASSERT_TRUE(settings_.isValid());
        qputenv("CONSIGN_SETTINGS_DIR", settings_.path().toUtf8());
        QFile::remove(strBarReadRuleFile());
    }
    void TearDown() override {
        QFile::remove(strBarReadRuleFile());
        qunsetenv("CONSIGN_SETTINGS_DIR");
        RedrInfoTest::TearDown();
    }
    static QStringList segments(std::initializer_list<std::pair<const char*, const char*>> list) {
        QStringList lines;
        QString message;
        for (const auto& [start, length] : list)
            intAddBarRuleLine(&lines, start, length, &message);
        return lines;
    }
    QTemporaryDir settings_;
};

TEST_F(BarRuleSaveTest, ASettingsWriteThatFailsPutsTheSegmentFileBack) {
    const QStringList first = segments({{"3", "8"}, {"12", "4"}});
    QString message;
    ASSERT_EQ(intSaveBarRuleOverNow(true, true, first, &message), 0);
    const QByteArray stored = testsupport::readBytes(strBarReadRuleFile());
    ASSERT_EQ(stored, QByteArray("3,8\r\n12,4\r\n"));

    // The settings file cannot be written: a folder stands in its place.
    const QString settingsFile = text::settingsFile("LT");
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QDir().mkpath(settingsFile));
    for (const bool hadFile : {true, false}) {
        SCOPED_TRACE(hadFile ? "a segment file before" : "no segment file before");
        if (!hadFile) {
            ASSERT_TRUE(QFile::remove(strBarReadRuleFile()));
        }
        message.clear();
        EXPECT_EQ(intSaveBarRuleOverNow(false, false, segments({{"1", "2"}}), &message), -1);
        EXPECT_EQ(message, QStringLiteral("E无法保存条码读取规则的设置!\n设置保存失败：") + settingsFile +
                               QStringLiteral("\n文件 ") + settingsFile +
                               QStringLiteral(" 不是普通文件（是文件夹、管道或设备），没有写入"));
        if (hadFile) {
            EXPECT_EQ(testsupport::readBytes(strBarReadRuleFile()), stored);
        } else {
            EXPECT_FALSE(QFile::exists(strBarReadRuleFile()));
        }
        // The rule in memory is the one stored before, its segments as the
        // segment file holds them (reading it for the save took them in).
        EXPECT_TRUE(g_blnBarRuleByPos);
        EXPECT_EQ(g_intBarRuleUsed, 1);
        EXPECT_EQ(arrBarRuleLines(), hadFile ? first : QStringList());
    }
    QDir(settingsFile).removeRecursively();
}

TEST_F(BarRuleSaveTest, ASegmentFileThatCannotBePutBackIsSaid) {
    // A rule whose file is larger than a full file system lets a file grow.
    QStringList longRule;
    QString message;
    for (int i = 0; i < 80; ++i)
        intAddBarRuleLine(&longRule, "100000", "100000", &message);
    ASSERT_EQ(intSaveBarRuleOverNow(true, true, longRule, &message), 0);
    ASSERT_GT(testsupport::readBytes(strBarReadRuleFile()).size(), 1024);

    const QString settingsFile = text::settingsFile("LT");
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QDir().mkpath(settingsFile));
    const QStringList shortRule = segments({{"1", "2"}});
    int result = 0;
    {
        const testsupport::FileSizeLimit full(1024);
        result = intSaveBarRuleOverNow(false, false, shortRule, &message);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(message.startsWith(QStringLiteral("E无法保存条码读取规则的设置!\n设置保存失败：")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n条码读取规则文件未能恢复原样：") + strBarReadRuleFile()))
        << message.toStdString();
    EXPECT_EQ(arrBarRuleLines(), longRule); // the rule in memory stays the one stored before
    QDir(settingsFile).removeRecursively();
}

TEST_F(BarRuleSaveTest, AnotherProgramReadsTheSettingsAndSegmentsOfOneSave) {
    // This desk saves two rules in turn; another program (a thread with its
    // own reads) reads the rule under its lock as the program's loading does.
    const QString file = strBarReadRuleFile();
    const QString settingsFile = text::settingsFile("LT");
    const QStringList ruleA = segments({{"3", "8"}}), ruleB = segments({{"5", "5"}, {"1", "1"}});
    QString message;
    ASSERT_EQ(intSaveBarRuleOverNow(true, true, ruleA, &message), 0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, begun{0};
    int mixed = 0;
    // The reader reads again once another save has begun: one that took the
    // lock again at once could keep it from the saves past their time-out.
    std::thread reader([&] {
        for (long savesBefore = -1; !done; savesBefore = begun) {
            testsupport::waitForCount([&] { return done ? savesBefore + 1 : long(begun); }, savesBefore + 1);
            const text::FileLock lock(file + ".lock");
            if (!lock.locked()) continue;
            text::IniDocument doc;
            text::loadIniFile(settingsFile, &doc, text::IniEncoding::Utf8);
            const QString used = doc.value("BarReadRule", "Used").value_or("?");
            const QString type = doc.value("BarReadRule", "Type").value_or("?");
            const QByteArray segs = testsupport::readBytes(file);
            ++reads;
            const bool a = type == "True" && used == "1" && segs == "3,8\r\n";
            const bool b = type == "False" && used == "0" && segs == "5,5\r\n1,1\r\n";
            if (!a && !b) ++mixed;
        }
    });
    // Forty saves at least, on until the other program read as often while
    // they were made; the last one saves rule A.
    bool lastA = false;
    const testsupport::Meanwhile run = testsupport::tryMeanwhile(
        {.tries = 40, .before = 1, .during = 40}, [&] { return long(reads); },
        [&](int i) {
            ++begun;
            lastA = i % 2 == 1;
            EXPECT_EQ(intSaveBarRuleOverNow(lastA, lastA, lastA ? ruleA : ruleB, &message), 0)
                << message.toStdString();
        },
        [&] { return lastA; });
    done = true;
    reader.join();
    EXPECT_TRUE(run.met) << run.said();
    EXPECT_EQ(mixed, 0) << "of " << reads;
    EXPECT_EQ(arrBarRuleLines(), ruleA);
}

// The segment file is the program folder's, shared by every desk on it: a
// save writes over it only while it holds what was read; else nothing is
// stored (file, settings or the rule in memory) and reading it again shows
// the other program's segments, which the next save may write over.
TEST_F(BarRuleSaveTest, AnotherProgramsSegmentsSinceReadingAreNotWrittenOver) {
    const QString file = strBarReadRuleFile();
    const struct {
        const char* name;
        const char* before; // nullptr: no file
        const char* after;  // nullptr: removed
        QStringList shownAfter;
    } cases[] = {
        {"rewritten", "3,8\r\n", "5,5\r\n1,1\r\n", segments({{"5", "5"}, {"1", "1"}})},
        {"removed", "3,8\r\n", nullptr, {}},
        {"made where there was none", nullptr, "7,2\r\n", segments({{"7", "2"}})},
        {"emptied", "3,8\r\n", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_blnBarRuleByPos = false;
        QFile::remove(file);
        QFile::remove(text::settingsFile("LT"));
        if (c.before) testsupport::writeBytes(file, c.before);
        BarRuleFileRead read;
        QString message;
        ASSERT_EQ(intReadBarRuleFile(&read, &message), 0);
        EXPECT_EQ(read.lines, c.before ? segments({{"3", "8"}}) : QStringList());

        QFile::remove(file);
        if (c.after) testsupport::writeBytes(file, c.after);
        EXPECT_EQ(intSaveBarReadRule(true, true, segments({{"2", "9"}}), read, &message), -2);
        EXPECT_EQ(message, "ECM013条码读取规则文件");
        EXPECT_EQ(QFile::exists(file), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(testsupport::readBytes(file), QByteArray(c.after));
        }
        EXPECT_EQ(text::getSetting("LT", "BarReadRule", "Type", "<none>"), "<none>");
        EXPECT_FALSE(g_blnBarRuleByPos);

        ASSERT_EQ(intReadBarRuleFile(&read, &message), 0);
        EXPECT_EQ(read.lines, c.shownAfter);
        EXPECT_EQ(intSaveBarReadRule(true, true, segments({{"2", "9"}}), read, &message), 0)
            << message.toStdString();
        EXPECT_EQ(testsupport::readBytes(file), QByteArray("2,9\r\n"));
    }
}

// A segment file as another tool or a colleague's editor may have saved it
// (UTF-8 without its mark among them; a note after the length): shown as it
// says, and written back in the encoding it was read in, unchanged lines as
// the same bytes.
TEST_F(BarRuleSaveTest, TheSegmentFileIsWrittenBackInTheEncodingItWasReadIn) {
    const QString file = strBarReadRuleFile();
    const QString rule = QStringLiteral("3,8,卡号\r\n12,4\r\n");
    for (const text::FileEncoding encoding :
         {text::FileEncoding::Utf8, text::FileEncoding::Gb18030, text::FileEncoding::Utf8Bom}) {
        SCOPED_TRACE(int(encoding));
        testsupport::writeBytes(file, text::encodeTextFile(rule, encoding));
        BarRuleFileRead read;
        QString message;
        ASSERT_EQ(intReadBarRuleFile(&read, &message), 0);
        const QStringList shown = {strBarRuleLine(1, "3", QStringLiteral("8,卡号")),
                                   strBarRuleLine(2, "12", "4")};
        EXPECT_EQ(read.lines, shown);

        ASSERT_EQ(intSaveBarReadRule(true, true, read.lines, read, &message), 0) << message.toStdString();
        EXPECT_EQ(testsupport::readBytes(file), text::encodeTextFile(rule, encoding));
        subLoadBarReadRule(); // the rule's loading reads it alike
        EXPECT_EQ(arrBarRuleLines(), shown);

        QStringList more = shown;
        ASSERT_EQ(intAddBarRuleLine(&more, "7", "2", &message), 1);
        ASSERT_EQ(intSaveBarRuleOverNow(true, true, more, &message), 0) << message.toStdString();
        EXPECT_EQ(testsupport::readBytes(file), text::encodeTextFile(rule + "7,2\r\n", encoding));
    }
}

// A segment file whose text would not be written back as its bytes is
// named, not taken into memory, and not written over.
TEST_F(BarRuleSaveTest, ASegmentFileThatWouldNotBeWrittenBackAsItsBytesIsNotTaken) {
    const QString file = strBarReadRuleFile();
    const QByteArray bytes("3,8\xFF\r\n");
    QString message;
    ASSERT_EQ(intSaveBarRuleOverNow(true, true, segments({{"1", "4"}}), &message), 0);
    testsupport::writeBytes(file, bytes);
    BarRuleFileRead read;
    EXPECT_EQ(intReadBarRuleFile(&read, &message), -1);
    EXPECT_EQ(message,
              QStringLiteral(
                  "E条码读取规则文件 %1 是GB18030 以外的编码的文本，写回会改变其中的文字，这次不能保存。")
                  .arg(QDir::toNativeSeparators(file)));
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_EQ(arrBarRuleLines(), segments({{"1", "4"}}));
    EXPECT_EQ(intSaveBarReadRule(true, true, segments({{"2", "9"}}), read, &message), -1);
    EXPECT_EQ(testsupport::readBytes(file), bytes);
}

// Another program saved the shared segment file since this desk read the
// rule: the window shows the file, and from then on the desk cuts cards by
// what it shows. A file that cannot be read (a FIFO planted there) is named,
// and the rule stays as it was.
TEST_F(BarRuleSaveTest, TheDeskCutsCardsByTheSegmentsTheWindowShows) {
    testsupport::writeBytes(strBarReadRuleFile(), "1,4\r\n");
    ASSERT_TRUE(text::saveSettings("LT", "BarReadRule", {{"Type", "True"}, {"Used", "1"}}));
    subLoadBarReadRule();
    ASSERT_EQ(strApplyBarReadRule(QStringLiteral("ABCDEFGHIJ")), "ABCD");

    testsupport::writeBytes(strBarReadRuleFile(), "3,6\r\n"); // another program's save
    BarRuleFileRead read;
    QString message;
    ASSERT_EQ(intReadBarRuleFile(&read, &message), 0);
    EXPECT_EQ(read.lines, segments({{"3", "6"}}));
    EXPECT_EQ(strApplyBarReadRule(QStringLiteral("ABCDEFGHIJ")), "CDEFGH");

    ASSERT_TRUE(QFile::remove(strBarReadRuleFile()));
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::Fifo, strBarReadRuleFile()));
    int result = 0;
    EXPECT_TRUE(testsupport::returnsByItself(strBarReadRuleFile(),
                                             [&] { result = intReadBarRuleFile(&read, &message); }));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(strBarReadRuleFile()))) << message.toStdString();
    EXPECT_EQ(strApplyBarReadRule(QStringLiteral("ABCDEFGHIJ")), "CDEFGH");
}

} // namespace
