// The folders of the shared program folder, which any desk account of the
// group may rename or exchange for a link: below the program folder every
// folder is walked to from the program folder's descriptor, never through a
// link; a link or anything but a folder at any level refuses the step,
// naming the folder, and is said once. Nothing is made, changed or deleted
// outside, whatever moment a swap meets.
#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;
using testsupport::snapshot;
using testsupport::writeBytes;

namespace {

QMutex g_saidMutex;
QStringList g_said;

void collectSaid(const QString& message) {
    const QMutexLocker lock(&g_saidMutex);
    g_said << message;
}

QStringList said() {
    const QMutexLocker lock(&g_saidMutex);
    return g_said;
}

} // namespace

// A program folder of the test's own, where the walk starts, and a folder
// of the desk's own account outside it, on the same file system. Outside the
// unnamed namespace: the test classes derived from it are not in it (a
// batched build warns of such a base).
class ProgramFolderWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root->isValid() && home->isValid());
        saved_ = programFolder();
        setProgramFolder(root->path());
        setFileFaultReporter(&collectSaid);
        const QMutexLocker lock(&g_saidMutex);
        g_said.clear();
    }
    void TearDown() override {
        setFileFaultReporter(nullptr);
        setProgramFolder(saved_);
    }
    QString in(const QString& relative) const { return root->path() + u'/' + relative; }
    QString out(const QString& relative) const { return home->path() + u'/' + relative; }

    std::unique_ptr<testsupport::HeldTemporaryDir> root = testsupport::cheapFolder(QStringLiteral("program"));
    std::unique_ptr<testsupport::HeldTemporaryDir> home = testsupport::cheapFolder(QStringLiteral("home"));
    QString saved_;
};

namespace {

// Makes base/A/B/C with f.txt and x.ini in it.
void makeTree(const QString& base, const QByteArray& content) {
    ASSERT_TRUE(QDir().mkpath(base + "/A/B/C"));
    writeBytes(base + "/A/B/C/f.txt", content);
    writeBytes(base + "/A/B/C/x.ini", "[a]\r\nk=" + content + "\r\n");
}

} // namespace

// Each level of CFG-like folders replaced by a link to the same names in a
// folder of the desk's own account, by a file, by a FIFO: every step that
// would pass it is refused, names that level, waits on nothing, touches
// nothing outside; the daily log hears of the level once.
TEST_F(ProgramFolderWalk, AFolderThatIsALinkOrNoFolderAtAnyLevelIsRefusedAndNamedOnce) {
    using testsupport::Planted;
    int n = 0;
    for (const QString& level : {QStringLiteral("A"), QStringLiteral("A/B"), QStringLiteral("A/B/C")}) {
        const struct {
            Planted kind; // LinkToFile: a link to the same names outside
            const char* name;
        } plants[] = {{Planted::LinkToFile, "a link to a folder outside"},
                      {Planted::Fifo, "a FIFO"},
                      {Planted::Oversized, "a file"}};
        for (const auto& [kind, name] : plants) {
            const bool link = kind == Planted::LinkToFile;
            SCOPED_TRACE(level.toStdString() + ": " + name);
            const QString base = in(QStringLiteral("c%1").arg(++n));
            const QString mirror = out(QStringLiteral("m%1").arg(n));
            makeTree(base, "inside");
            makeTree(mirror, "outside");
            const QString at = base + u'/' + level;
            ASSERT_TRUE(QDir(at).removeRecursively());
            if (link)
                ASSERT_TRUE(QFile::link(mirror + u'/' + level, at));
            else
                ASSERT_TRUE(testsupport::plant(kind, at, QString(), QByteArray(), 10));
            const auto before = snapshot(home->path());
            {
                const QMutexLocker lock(&g_saidMutex);
                g_said.clear();
            }
            const QString folder = base + "/A/B/C", file = folder + "/f.txt", ini = folder + "/x.ini";
            const QString named = QDir::toNativeSeparators(at);
            const auto names = [&](const QString& why) {
                return why.contains(QStringLiteral("文件夹 ") + named + u' ');
            };
            EXPECT_TRUE(testsupport::returnsByItself(at, [&] {
                QByteArray bytes = "untouched";
                const FileFault read = readRegularFile(file, kMaxTextFileBytes, &bytes);
                EXPECT_EQ(read.kind, FileFault::FolderRefused);
                EXPECT_EQ(read.folder, at);
                EXPECT_EQ(read.error, link ? ELOOP : ENOTDIR);
                EXPECT_TRUE(bytes.isEmpty());

                QString error;
                EXPECT_FALSE(saveWholeFile(file, "new", &error));
                EXPECT_TRUE(names(error) && error.contains(QDir::toNativeSeparators(file))) << error.toStdString();
                EXPECT_FALSE(writePrivateProfileString("a", "k", "new", ini, &error));
                EXPECT_TRUE(names(error)) << error.toStdString();
                EXPECT_FALSE(writeAnsiFile(file, "new", WriteMode::Append));
                EXPECT_FALSE(makeFolders(folder + "/D", &error));
                EXPECT_TRUE(names(error)) << error.toStdString();
                const FileLock lock(lockFileFor(file), 100);
                EXPECT_FALSE(lock.locked() || lock.busy());
                EXPECT_TRUE(names(lock.failure())) << lock.failure().toStdString();

                const Folder opened = Folder::open(folder);
                EXPECT_FALSE(opened.ok());
                EXPECT_TRUE(names(opened.why())) << opened.why().toStdString();
                EXPECT_EQ(entryKind(file), EntryKind::None);
                EXPECT_TRUE(folderEntries(folder, EntryKind::File).isEmpty());
                EXPECT_FALSE(removeFile(file));
                EXPECT_FALSE(removeTree(folder, true));
            }));
            EXPECT_EQ(snapshot(home->path()), before);
            const QString why = link ? QStringLiteral("是一个链接") : QStringLiteral("不是文件夹（是文件、管道或设备）");
            EXPECT_EQ(said(), QStringList{QStringLiteral("文件夹 %1 %2，没有在其中读写").arg(named, why)});
        }
    }
}

// A folder deleted with all it holds: a link in it is removed as a link
// (never followed into a folder or file of the desk's account), a read-only
// folder is emptied with force, and nothing outside changes. A link in the
// folder's own place is never followed.
TEST_F(ProgramFolderWalk, ADeletionNeverLeavesTheFolderItStartedIn) {
    ASSERT_TRUE(QDir().mkpath(out("own/deeper")));
    writeBytes(out("own/deeper/keep.txt"), "mine");
    writeBytes(out("own.txt"), "mine too");
    ASSERT_TRUE(QDir().mkpath(in("TMP/T/sub/deep")));
    writeBytes(in("TMP/T/a.txt"), "a");
    writeBytes(in("TMP/T/sub/deep/c.txt"), "c");
    ASSERT_TRUE(QFile::link(out("own"), in("TMP/T/toFolder")));
    ASSERT_TRUE(QFile::link(out("own.txt"), in("TMP/T/sub/toFile")));
    ASSERT_TRUE(QDir().mkpath(in("TMP/T/readonly")));
    writeBytes(in("TMP/T/readonly/r.txt"), "r");
    ASSERT_EQ(::chmod(QFile::encodeName(in("TMP/T/readonly")).constData(), 0500), 0);
    ASSERT_TRUE(QFile::link(out("own"), in("TMP/L")));
    const auto before = snapshot(home->path());

    EXPECT_FALSE(removeTree(in("TMP/L"), true)); // a link is no folder to empty
    EXPECT_TRUE(QFileInfo(in("TMP/L")).isSymLink());
    EXPECT_TRUE(removeTree(in("TMP/T"), true));
    EXPECT_FALSE(QFileInfo::exists(in("TMP/T")));
    EXPECT_EQ(snapshot(home->path()), before);
}

// A second account exchanges CFG/BM with a link to the same names in a
// folder of the desk's own account, as fast as it can, while the program
// saves, writes INI keys, makes item folders and deletes them there: over
// hundreds of tries not one file outside is made, changed or deleted, and
// the program still gets its work done whenever it meets the real folder.
TEST_F(ProgramFolderWalk, AFolderExchangedForALinkMeanwhileSendsNothingOutside) {
    const QString bm = in("CFG/BM"), swapped = in("CFG/BM.swap"), away = out("BM");
    for (const QString& f : {bm, away}) {
        ASSERT_TRUE(QDir().mkpath(f + "/item"));
        writeBytes(f + "/x.ini", "[a]\r\nk=0\r\n");
        writeBytes(f + "/data.txt", "0");
        writeBytes(f + "/item/news.xml", "0");
    }
    ASSERT_TRUE(QFile::link(away, swapped));
    const auto before = snapshot(home->path());

    testsupport::NameSwapper swapper(bm, swapped);
    if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
    int done = 0, refused = 0;
    // Tries while the other account swaps, and until one met the real folder.
    const testsupport::Meanwhile run = swapper.tryMeanwhile(
        400,
        [&](int i) {
            const QByteArray value = QByteArray::number(i);
            bool ok = false;
            switch (i % 4) {
            case 0:
                ok = saveWholeFile(bm + "/data.txt", value);
                break;
            case 1:
                ok = writePrivateProfileString("a", "k", QString::fromLatin1(value), bm + "/x.ini");
                break;
            case 2:
                ok = makeFolders(bm + "/item") && saveWholeFile(bm + "/item/news.xml", value);
                break;
            default:
                ok = removeTree(bm + "/item", true) && removeFile(bm + "/data.txt");
                break;
            }
            ok ? ++done : ++refused;
        },
        [&] { return done > 0; });
    swapper.stop();

    EXPECT_TRUE(run.met) << run.said() << ", " << done << " done";
    EXPECT_EQ(snapshot(home->path()), before);
    RecordProperty("refused", refused);
    // The swapping only ever met folders and links of the program folder.
    for (const QString& line : said())
        EXPECT_TRUE(line.startsWith(QStringLiteral("文件夹 ") + QDir::toNativeSeparators(bm) + u' '))
            << line.toStdString();
}

// A file with another name besides (a hard link planted in a shared folder
// on a system that lets one link another's file) is not written: appending
// to it would change the other file too. Replacing it whole leaves the
// other name as it was.
TEST_F(ProgramFolderWalk, AFileWithAnotherNameIsNotWrittenThrough) {
    writeBytes(out("own.txt"), "mine");
    ASSERT_TRUE(QDir().mkpath(in("LOG")));
    const QString planted = in("LOG/day.log");
    ASSERT_EQ(::link(QFile::encodeName(out("own.txt")).constData(), QFile::encodeName(planted).constData()), 0);

    FileFault fault;
    EXPECT_EQ(openRegularForWrite(planted, O_CREAT | O_APPEND, &fault), -1);
    EXPECT_EQ(fault.kind, FileFault::HardLinked);
    EXPECT_FALSE(writeAnsiFile(planted, "line", WriteMode::Append));
    EXPECT_EQ(readBytes(out("own.txt")), "mine");
    EXPECT_EQ(said(), QStringList{fileFaultMessage(planted, fault) + QStringLiteral("，没有写入")});
    // Read it may be; replaced whole, it is a new file of its own.
    QByteArray bytes;
    EXPECT_TRUE(readRegularFile(planted, 100, &bytes).ok());
    EXPECT_TRUE(saveWholeFile(planted, "new"));
    EXPECT_EQ(readBytes(out("own.txt")), "mine");
    EXPECT_EQ(readBytes(planted), "new");
}

// Outside the program folder a path is opened as the system finds it: a
// folder reached through a link (the worker's own choice) is used.
TEST_F(ProgramFolderWalk, OutsideTheProgramFolderALinkedFolderIsUsedAsBefore) {
    ASSERT_TRUE(QDir().mkpath(out("real")));
    ASSERT_TRUE(QFile::link(out("real"), out("linked")));
    EXPECT_FALSE(inProgramFolder(out("linked/x.txt")));
    EXPECT_TRUE(inProgramFolder(in("CFG/../x.txt")));
    EXPECT_FALSE(inProgramFolder(in("../x.txt")));
    EXPECT_TRUE(saveWholeFile(out("linked/x.txt"), "x"));
    EXPECT_EQ(readBytes(out("real/x.txt")), "x");
    EXPECT_TRUE(makeFolders(out("linked/a/b")));
    EXPECT_TRUE(QFileInfo(out("real/a/b")).isDir());
    EXPECT_TRUE(said().isEmpty());
}
