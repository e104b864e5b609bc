// File, folder, dialog and program-start utilities.
#include "common/basEnv.h"
#include "common/basFile.h"

#include "platform/text/FileServer.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DialogService.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(FileUtil, PathTexts)
{
    const struct {
        QString in, folder;
    } folders[] = {
        {"/a/b.txt", "/a/"}, {"b.txt", ""}, {"C:\\a\\b.txt", "C:\\a\\"}, {"addins/x\\y", "addins/x\\"},
        {"", ""},
    };
    for (const auto& c : folders)
        EXPECT_EQ(strFolderOfPath(c.in), c.folder) << c.in.toStdString();

    const struct {
        QString in;
        bool add;
        QString out;
    } fixes[] = {
        {"/a", true, "/a/"},   {"/a/", true, "/a/"},   {"C:\\a\\", true, "C:\\a\\"},
        {"/a//", false, "/a/"}, {"/a", false, "/a"},   {"", true, ""},
        {"", false, ""},       {"x\\", false, "x"},
    };
    for (const auto& c : fixes)
        EXPECT_EQ(strFixBackslash(c.in, c.add), c.out) << c.in.toStdString() << c.add;

    EXPECT_FALSE(blnIsFullPath("addins/x"));
    EXPECT_FALSE(blnIsFullPath("addins\\x"));
    EXPECT_TRUE(blnIsFullPath("/x"));
    EXPECT_FALSE(blnIsFullPath(""));

    const QString deep = QString(40000, u'a') + u"/b"_qs; // no position limit
    EXPECT_EQ(strFolderOfPath(deep).size(), 40001);
}

TEST(FileUtil, MakePathCreatesEveryFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_EQ(intMakePath(root + "/x/y/z"), 0);
    EXPECT_TRUE(QFileInfo(root + "/x/y/z").isDir());
    EXPECT_EQ(intMakePath(root + "/x/y/z/"), 0); // existing: still 0

    // Relative paths lie below the program folder, either separator.
    const QString saved = g_strPath[0];
    g_strPath[0] = root + "/prog/";
    EXPECT_EQ(intMakePath("temp\\a"), 0);
    EXPECT_TRUE(QFileInfo(root + "/prog/temp/a").isDir());
    EXPECT_EQ(intMakePath("\\temp\\b"), 0);
    EXPECT_TRUE(QFileInfo(root + "/prog/temp/b").isDir());
    g_strPath[0] = "relative/prog/";
    EXPECT_EQ(intMakePath("temp"), -1);
    g_strPath[0] = saved;

    // A file in the way: -1, nothing created below it.
    touch(root + "/file");
    EXPECT_EQ(intMakePath(root + "/file/sub"), -1);
    EXPECT_FALSE(QFileInfo::exists(root + "/file/sub"));
}

TEST(FileUtil, ResolvePathMatchesEachPartWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Lt/Sub"));
    touch(dir.filePath("Lt/Sub/Rule.ini"));
    const QString root = dir.path();
    EXPECT_EQ(strResolvePath(root, "LT\\sub\\RULE.INI"), root + "/Lt/Sub/Rule.ini");
    EXPECT_EQ(strResolvePath(root + "/", "lt/Sub/Rule.ini"), root + "/Lt/Sub/Rule.ini");
    // A missing part stays as spelt; the parts before it are still matched.
    EXPECT_EQ(strResolvePath(root, "LT/none/x.ini"), root + "/Lt/none/x.ini");
}

namespace {

// Counts the folders listed while it lives (each listing on a branch's share
// costs several round trips).
class ListingsCounted {
public:
    ListingsCounted()
    {
        text::faults::setBeforeFileStep([this](text::faults::FileStep step) {
            if (step == text::faults::FileStep::List)
                ++count;
            return 0;
        });
    }
    ~ListingsCounted() { text::faults::setBeforeFileStep(nullptr); }
    ListingsCounted(const ListingsCounted&) = delete;
    ListingsCounted& operator=(const ListingsCounted&) = delete;
    std::atomic<int> count{0};
};

// The folder's times set `seconds` from now.
void setTimes(const QString& folder, time_t seconds)
{
    const struct timespec at[2] = {{::time(nullptr) + seconds, 0}, {::time(nullptr) + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), at, 0), 0);
}

// As a configuration folder left alone: its times an hour back.
void settle(const QString& folder)
{
    setTimes(folder, -3600);
}

} // namespace

// Below the program folder, as the desk resolves "Lt/..." under CFG whose
// folder is spelt "LT": a folder is listed once while it stays as it was,
// and listed anew when a name in it changes, so a folder renamed to another
// case, or a file given a name in another case, is found as a fresh
// resolution finds it.
TEST(FileUtil, ResolvePathListsAFolderAgainOnlyWhenItChanged)
{
    QTemporaryDir dir;
    const auto restore = qScopeGuard([savedRoot = text::programFolder()] { text::setProgramFolder(savedRoot); });
    text::setProgramFolder(dir.path() + "/");
    const QString cfg = dir.filePath("CFG");
    ASSERT_TRUE(QDir().mkpath(cfg + "/LT"));
    touch(cfg + "/LT/Rule.ini");
    settle(cfg + "/LT");
    settle(cfg);

    {
        const ListingsCounted listed;
        EXPECT_EQ(strResolvePath(cfg, "Lt/RULE.INI"), cfg + "/LT/Rule.ini");
        EXPECT_EQ(listed.count, 2) << "CFG for Lt, LT for RULE.INI";
    }
    {
        const ListingsCounted listed;
        const struct {
            const char* relative;
            const char* resolved;
        } cases[] = {
            {"Lt/RULE.INI", "/LT/Rule.ini"},
            {"lt\\rule.ini", "/LT/Rule.ini"},
            {"Lt/Missing.ini", "/LT/Missing.ini"},
            {"LT/Rule.ini", "/LT/Rule.ini"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(strResolvePath(cfg, c.relative), cfg + c.resolved) << c.relative;
        EXPECT_EQ(listed.count, 0) << "both folders answered as listed";
    }

    // A file given in another case the name that was missing.
    touch(cfg + "/LT/MISSING.INI");
    EXPECT_EQ(strResolvePath(cfg, "Lt/Missing.ini"), cfg + "/LT/MISSING.INI");
    // The folder renamed to another case while the program runs.
    ASSERT_TRUE(QDir(cfg).rename("LT", "lT"));
    EXPECT_EQ(strResolvePath(cfg, "Lt/RULE.INI"), cfg + "/lT/Rule.ini");
    // A folder spelt as asked beside the one found: the spelt one, as at a start.
    ASSERT_TRUE(QDir(cfg).mkdir("Lt"));
    touch(cfg + "/Lt/Rule.ini");
    EXPECT_EQ(strResolvePath(cfg, "Lt/RULE.INI"), cfg + "/Lt/Rule.ini");
    ASSERT_TRUE(QFile::remove(cfg + "/Lt/Rule.ini"));
    ASSERT_TRUE(QDir(cfg).rmdir("Lt"));
    // Removed: as spelt.
    ASSERT_TRUE(QDir(cfg + "/lT").removeRecursively());
    EXPECT_EQ(strResolvePath(cfg, "Lt/RULE.INI"), cfg + "/Lt/RULE.INI");

    // A folder changed a moment ago (or by a clock ahead of this one) may
    // change again within the same tick of the file system's clock, unseen
    // in its times: it is listed each time.
    ASSERT_TRUE(QDir().mkpath(cfg + "/BM"));
    touch(cfg + "/BM/Item.ini");
    setTimes(cfg + "/BM", 3600);
    {
        const ListingsCounted listed;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(strResolvePath(cfg, "bm/item.INI"), cfg + "/BM/Item.ini");
        EXPECT_GE(listed.count, 3);
    }
}

// Workers resolve names too: threads resolving in more folders than are
// remembered, each finding what a fresh resolution finds.
TEST(FileUtil, ResolvePathFromManyThreads)
{
    QTemporaryDir dir;
    constexpr int kFolders = 80;
    for (int i = 0; i < kFolders; ++i) {
        const QString folder = dir.filePath(QStringLiteral("F%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        touch(folder + "/Name.ini");
        settle(folder);
    }
    settle(dir.path());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kFolders; ++i) {
                    const int n = (i + t * 20) % kFolders;
                    if (strResolvePath(dir.path(), QStringLiteral("f%1/NAME.INI").arg(n))
                        != dir.filePath(QStringLiteral("F%1/Name.ini").arg(n)))
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(FileUtil, KillFileByPattern)
{
    QTemporaryDir dir;
    for (const char* n : {"a.txt", "b.TXT", "c.log", "d.txt.bak"})
        touch(dir.filePath(n));
    subKillFile(dir.path() + "\\*.txt");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"c.log", "d.txt.bak"}));
    subKillFile(dir.filePath("c.l?g"));
    subKillFile(dir.filePath("missing.txt")); // silent
    subKillFile(dir.filePath("d.txt.bak"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(FileUtil, DeleteFolderWithAndWithoutForce)
{
    QTemporaryDir dir;
    const QString top = dir.filePath("top");
    ASSERT_TRUE(QDir().mkpath(top + "/sub"));
    touch(top + "/sub/a.txt");
    touch(top + "/ro.txt");
    QFile::setPermissions(top + "/ro.txt", QFileDevice::ReadOwner);

    EXPECT_FALSE(blnDeleteFolder(top, false)); // a read-only file stops it
    EXPECT_TRUE(QFileInfo::exists(top + "/ro.txt"));
    EXPECT_TRUE(blnDeleteFolder(top + "/", true));
    EXPECT_FALSE(QFileInfo::exists(top));
    EXPECT_FALSE(blnDeleteFolder(top, true)); // nothing there
}

// Another account that may write the folder swaps a folder being deleted
// for a link to the desk account's own files, over and over: the deletion
// never follows it, and those files stay (the very files: their inodes).
TEST(FileUtil, DeletingAFolderNeverFollowsALinkSwappedIn)
{
    QTemporaryDir dir, home;
    const QString top = dir.filePath("item"), planted = dir.filePath("planted");
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    // Best effort while the names move: a file whose folder was swapped
    // away meanwhile is left out.
    const auto fill = [](const QString& folder) {
        QDir().mkpath(folder + "/sub");
        for (const char* name : {"/a.txt", "/sub/b.txt"})
            QFile(folder + name).open(QIODevice::WriteOnly);
    };
    fill(home.path());
    ASSERT_TRUE(QFileInfo(home.filePath("sub/b.txt")).isFile());
    const QStringList own{"a.txt", "sub", "sub/b.txt"};
    QList<quint64> inodes;
    for (const QString& f : own)
        inodes << inode(home.filePath(f));
    ASSERT_TRUE(QFile::link(home.path(), planted));
    fill(top);
    testsupport::NameSwapper swapper(top, planted);
    if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
    int deleted = 0;
    // Hundreds of tries, on until the names were swapped hundreds of times
    // before them and during them.
    const testsupport::Meanwhile run = swapper.tryMeanwhile(300, [&](int) {
        // The item gets its files back at whichever name is free (this may
        // write through the link now and then: it never removes a file).
        if (!inode(top))
            fill(top);
        else if (!inode(planted))
            fill(planted);
        deleted += blnDeleteFolder(top, true);
    });
    swapper.stop();
    EXPECT_TRUE(run.met) << run.said();
    // At rest, the item is deleted whatever name it stands at, and the link
    // is refused.
    const QString item = QFileInfo(top).isSymLink() ? planted : top;
    const QString link = item == top ? planted : top;
    if (!inode(item))
        fill(item);
    EXPECT_TRUE(blnDeleteFolder(item, true));
    EXPECT_EQ(inode(item), 0u);
    EXPECT_FALSE(blnDeleteFolder(link, true));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    for (int i = 0; i < own.size(); ++i)
        EXPECT_EQ(inode(home.filePath(own.at(i))), inodes.at(i)) << own.at(i).toStdString();
    RecordProperty("deleted", deleted);
}

// Below the program folder a folder on the way that another account made a
// link (to the same names in a folder of the desk's own account) is never
// passed: no folder is made there, no file deleted, no folder emptied.
TEST(FileUtil, BelowTheProgramFolderNoStepPassesALink)
{
    QTemporaryDir dir, home;
    const auto restore = qScopeGuard([saved = g_strPath[0], savedRoot = text::programFolder()] {
        g_strPath[0] = saved;
        text::setProgramFolder(savedRoot);
    });
    g_strPath[0] = dir.path() + "/";
    text::setProgramFolder(g_strPath[0]);
    ASSERT_TRUE(QDir().mkpath(home.filePath("CFG/BM/item")));
    for (const char* name : {"CFG/a.ini", "CFG/BM/b.ini", "CFG/BM/item/news.xml"})
        touch(home.filePath(name));
    ASSERT_TRUE(QFile::link(home.filePath("CFG"), dir.filePath("CFG")));
    const auto before = testsupport::snapshot(home.path());

    EXPECT_EQ(intMakePath("CFG/BM/Template"), -1);
    EXPECT_EQ(intMakePath(dir.filePath("CFG/BM/Z3950")), -1);
    EXPECT_FALSE(blnDeleteFolder(dir.filePath("CFG/BM/item"), true));
    EXPECT_FALSE(blnDeleteFolder(dir.filePath("CFG/BM"), true));
    subKillFile(dir.filePath("CFG/*.ini"));
    subKillFile(dir.filePath("CFG/BM/b.ini"));
    EXPECT_EQ(testsupport::snapshot(home.path()), before);
    // The program's own folders are made and emptied as before.
    EXPECT_EQ(intMakePath("TMP/x/y"), 0);
    touch(dir.filePath("TMP/x/y/z.txt"));
    subKillFile(dir.filePath("TMP/x/y/Z.T?T"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("TMP/x/y/z.txt")));
    EXPECT_TRUE(blnDeleteFolder(dir.filePath("TMP/x"), false));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("TMP/x")));
}

TEST(FileUtil, SetCurrentDirectory)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    EXPECT_TRUE(blnSetCurDir(dir.path()));
    EXPECT_EQ(QDir::currentPath(), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_FALSE(blnSetCurDir(dir.filePath("missing")));
    EXPECT_FALSE(blnSetCurDir(""));
    QDir::setCurrent(saved);
}

TEST(FileUtil, RunWaitStartsWithoutShellAndWaits)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(intRunWait(dir.filePath("no-such-program") + " x", 1, &error), -1);
    EXPECT_FALSE(error.isEmpty());

    // The program ends only after it has written its file: returning means it ended.
    const QString done = dir.filePath("done");
    error.clear();
    EXPECT_EQ(intRunWait("sh", {"-c", "sleep 0.3; touch \"$0\"", done}, &error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(done));

    // Quoted arguments reach the program whole; ";" and "$" mean nothing.
    const QString odd = dir.filePath("a b;$HOME");
    EXPECT_EQ(intRunWait("touch \"" + odd + "\"", 0), 0);
    EXPECT_TRUE(QFileInfo::exists(odd));

    // A program that fails still started and ended.
    EXPECT_EQ(intRunWait("false"), 0);
}

TEST(FileUtil, OpenDialogGoesThroughTheDialogService)
{
    QTemporaryDir dir;
    touch(dir.filePath("LiveUpdate"));
    ui::ScriptedDialogService dialogs;
    QStringList filters;
    QString title;
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        filters = fd->nameFilters();
        title = fd->windowTitle();
        fd->selectFile(dir.filePath("LiveUpdate"));
        return 1;
    };
    const QString filter = QStringLiteral("程序|*|文本文件|*.txt;*.ini||");
    EXPECT_EQ(strShowOpenDialog(nullptr, u"选择升级程序"_qs, filter, dir.path()),
              dir.filePath("LiveUpdate"));
    EXPECT_EQ(filters, (QStringList{u"程序 (*)"_qs, u"文本文件 (*.txt *.ini)"_qs}));
    EXPECT_EQ(title, u"选择升级程序"_qs);

    // A description that shows its pattern already does not show it twice.
    strShowOpenDialog(nullptr, "t", u"插件文件 (*.qpz)|*.qpz|所有文件(*.*)|*.*|文本 (*.txt;*.ini)|*.txt;*.ini||"_qs,
                      dir.path());
    EXPECT_EQ(filters,
              (QStringList{u"插件文件 (*.qpz)"_qs, u"所有文件(*.*)"_qs, u"文本 (*.txt *.ini)"_qs}));

    dialogs.dialogHandler = [](QDialog*) { return 0; };
    EXPECT_EQ(strShowOpenDialog(nullptr, "t", filter, dir.path()), QString());
}
