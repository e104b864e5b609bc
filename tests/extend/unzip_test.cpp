// Packages: cUnzip's listing and the checks that refuse a whole package
// before anything is written.

#include "tests/extend/AddinFixture.h"
#include "tests/extend/ZipMaker.h"
#include "tests/support/FileSizeLimit.h"

#include "extend/RunError.h"
#include "extend/cUnzip.h"

using extend::cUnzip;

namespace {

// Both the package and the unpack target sit one level above the add-ins folder, so nothing a test
// unpacks lands among the fixture's add-ins.
class UnzipTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        package = addins + QStringLiteral("/../package.qpz");
        target = addins + QStringLiteral("/../unpacked");
        // Clearing the target first lets unpacked() show only what this test wrote; leftovers from
        // a run before would break the emptiness checks.
        QDir(target).removeRecursively();
    }
    // Relative paths below the target, folders included as entries of their own, as in "p", "p/q",
    // "p/q/r.txt".
    QStringList unpacked() const { return treeListing(target); }
    QString package;
    QString target;
};

TEST_F(UnzipTest, TheListingShowsFileEntriesWithTheirFolders) {
    const QByteArray xml("<addin id=\"x\"/>");
    // Seven items go in but six are listed, because the "dir/" folder entry is no file. Folder
    // separators come back as backslashes. A leading slash is dropped from "/z.txt" but stays as a
    // backslash before "c" in "/c/d.txt". The GBK-named entry lists with its Chinese names intact.
    ASSERT_TRUE(makeZip(package, {{QStringLiteral("a/b/theme.xml"), xml},
                                  {QStringLiteral("theme.xml"), QByteArray(500, 'x')},
                                  {QStringLiteral("dir/"), {}, ZipItem::Folder},
                                  {QStringLiteral("/z.txt"), "z"},
                                  {QStringLiteral("/c/d.txt"), "d"},
                                  {QStringLiteral("other/ADDIN.XML"), xml},
                                  {QStringLiteral("蓝色/说明.txt"), "gbk", ZipItem::GbkName}}));
    cUnzip u;
    u.setZipFile(package);
    u.Directory();
    ASSERT_EQ(u.FileCount(), 6);
    QStringList listed;
    // Entries are numbered from 1 to FileCount inclusive; index 0 and index 7 throw RunError
    // below.
    for (int i = 1; i <= u.FileCount(); ++i)
        listed << u.FileDirectory(i) + u'|' + u.FileName(i);
    EXPECT_EQ(listed, (QStringList{"a\\b|theme.xml", "|theme.xml", "|z.txt", "\\c|d.txt", "other|ADDIN.XML",
                                   "蓝色|说明.txt"}));
    EXPECT_EQ(u.FileCRC(1), 0x398c18a5u);
    EXPECT_EQ(u.FileDate(1).time().second(), 0);
    EXPECT_TRUE(u.FileDate(1).isValid());
    EXPECT_EQ(u.FileCompressionMethod(2), QStringLiteral("Deflated"));
    // Entry two holds 500 repeated bytes, so it is stored Deflated, smaller than 500 bytes, with a
    // ratio above 50.
    EXPECT_LT(u.FileSize(2), 500);
    EXPECT_GT(u.FileCompressionRatio(2), 50);
    EXPECT_FALSE(u.FileEncrypted(1));
    EXPECT_TRUE(u.FileSelected(1));
    EXPECT_THROW(u.FileName(0), extend::RunError);
    EXPECT_THROW(u.FileName(7), extend::RunError);

    // Names match without regard to case, so "addin.xml" finds "other/ADDIN.XML". A name must
    // match whole, so "addin" finds nothing.
    EXPECT_TRUE(u.IsExistFile(QStringLiteral("addin.xml")));
    EXPECT_FALSE(u.IsExistFile(QStringLiteral("addin")));
    // Gives the folder of every entry whose name matches regardless of case, in listing order:
    // "a\\b" and then "" for the root theme.xml.
    EXPECT_EQ(u.GetFilePath(QStringLiteral("THEME.xml")), (QStringList{"a\\b", ""}));

    // Listing twice lists twice; setting the file again empties the listing.
    u.Directory();
    // Directory appends to the listing instead of replacing it, so 6 becomes 12; setZipFile then
    // clears it to 0.
    EXPECT_EQ(u.FileCount(), 12);
    u.setZipFile(package);
    EXPECT_EQ(u.FileCount(), 0);

    // What is no zip archive lists nothing.
    QFile empty(addins + QStringLiteral("/../empty.qpz"));
    empty.open(QIODevice::WriteOnly);
    empty.close();
    QFile text(addins + QStringLiteral("/../text.qpz"));
    text.open(QIODevice::WriteOnly);
    text.write("not a zip archive at all");
    text.close();
    // makeZip with no items may either succeed or leave no file at all; both outcomes are
    // accepted, and the loop below tries the path either way.
    ASSERT_TRUE(makeZip(addins + QStringLiteral("/../nothing.qpz"), {}) ||
                !QFile::exists(addins + QStringLiteral("/../nothing.qpz")));
    // An empty file, plain text, an archive with no entries and a missing file each list 0
    // entries, and Unzip either fails or writes nothing.
    for (const QString& f : {empty.fileName(), text.fileName(), addins + QStringLiteral("/../nothing.qpz"),
                             addins + QStringLiteral("/../missing.qpz")}) {
        u.setZipFile(f);
        u.Directory();
        EXPECT_EQ(u.FileCount(), 0) << f.toStdString();
        u.setUnzipFolder(target);
        EXPECT_FALSE(u.Unzip() && !unpacked().isEmpty()) << f.toStdString();
    }
    EXPECT_TRUE(unpacked().isEmpty());
}

TEST_F(UnzipTest, AnUnsafeEntryRefusesTheWholePackage) {
    const ZipItem good{QStringLiteral("good/addin.xml"), "<addin/>"};
    // Each case adds one entry beside good/addin.xml; refused says whether that single entry must
    // make Unzip fail.
    const struct {
        ZipItem bad;
        bool refused;
    } cases[] = {
        {{QStringLiteral("good/lib.so"), "x"}, false},
        {{QStringLiteral("good/./sub/x.txt"), "x"}, false},
        {{QStringLiteral("../evil"), "x"}, true},
        {{QStringLiteral("/abs/evil"), "x"}, true},
        {{QStringLiteral("a/../../evil"), "x"}, true},
        {{QStringLiteral("a/../evil"), "x"}, true},
        {{QStringLiteral("..\\evil"), "x"}, true},
        {{QStringLiteral("a\\..\\..\\evil"), "x"}, true},
        {{QStringLiteral("C:/evil"), "x"}, true},
        {{QStringLiteral("./"), {}, ZipItem::Folder}, true},
        {{QStringLiteral("good/link"), "/etc/passwd", ZipItem::Link}, true},
        {{QStringLiteral("good/secret.txt"), "x", ZipItem::Encrypted}, true},
    };
    for (const auto& c : cases) {
        // The target is cleared and the package rebuilt on every pass, so what lands in the target
        // comes from this case alone.
        QDir(target).removeRecursively();
        ASSERT_TRUE(makeZip(package, {good, c.bad})) << c.bad.name.toStdString();
        cUnzip u;
        u.setZipFile(package);
        u.Directory();
        u.setUnzipFolder(target);
        // Folder names are kept so that the good entry can be found as "good/addin.xml".
        u.UseFolderNames = true;
        EXPECT_EQ(u.Unzip(), !c.refused) << c.bad.name.toStdString();
        if (c.refused) {
            // A refusal writes nothing at all, not even the good entry, and leaves an error text
            // behind.
            EXPECT_TRUE(unpacked().isEmpty()) << c.bad.name.toStdString();
            EXPECT_FALSE(u.strUnzipError().isEmpty());
        } else {
            EXPECT_TRUE(unpacked().contains(QStringLiteral("good/addin.xml"))) << c.bad.name.toStdString();
        }
    }
    // "../evil" relative to the target would resolve to exactly this path, two levels above the
    // add-ins folder.
    EXPECT_FALSE(QFileInfo::exists(addins + QStringLiteral("/../../evil")));
}

TEST_F(UnzipTest, FoldersKeptOrDroppedAndCaps) {
    ASSERT_TRUE(makeZip(package, {{QStringLiteral("p/q/r.txt"), "r"}, {QStringLiteral("s.txt"), "s"}}));
    cUnzip u;
    u.setZipFile(package);
    u.Directory();
    u.setUnzipFolder(target);
    // With UseFolderNames left unset, p/q/r.txt lands flat in the target as r.txt.
    ASSERT_TRUE(u.Unzip());
    EXPECT_EQ(unpacked(), (QStringList{"r.txt", "s.txt"}));
    QDir(target).removeRecursively();
    u.UseFolderNames = true;
    // Entry 2 (s.txt) is deselected, so only r.txt unpacks, this time under its folders.
    u.setFileSelected(2, false);
    ASSERT_TRUE(u.Unzip());
    EXPECT_EQ(unpacked(), (QStringList{"p", "p/q", "p/q/r.txt"}));

    // From these cases, refusal takes an entry-count limit and a byte limit on the total unpacked
    // size. {1,1000} fails on two entries, and {10,1} names s.txt, where the running total reaches
    // 2 bytes and passes 1. {2,2} lets both one-byte entries through exactly.
    zipfile::ZipArchive archive;
    ASSERT_TRUE(archive.open(package));
    EXPECT_EQ(archive.refusal({1, 1000}), QStringLiteral("包中的条目超过 1 个"));
    EXPECT_EQ(archive.refusal({10, 1}), QStringLiteral("条目 [s.txt] 过大：解压后共超过 1 字节"));
    EXPECT_TRUE(archive.refusal({2, 2}).isEmpty());
    QDir(target).removeRecursively();
    // extractAll checks the same limits before writing, so nothing appears in the target.
    EXPECT_FALSE(archive.extractAll(target, true, {10, 1}));
    EXPECT_TRUE(unpacked().isEmpty());
}

TEST_F(UnzipTest, ADiskThatTakesLessSaysSoAndKeepsNothing) {
    // The file-size limit stands in for a full disk: the picture is cut short.
    ASSERT_TRUE(makeZip(package, {{QStringLiteral("t/a/theme.xml"), "<theme id=\"x\"/>"},
                                  {QStringLiteral("t/a/pic.png"), QByteArray(8192, 'p')},
                                  {QStringLiteral("t/b.txt"), "b"}}));
    cUnzip u;
    u.setZipFile(package);
    u.Directory();
    u.setUnzipFolder(target + QStringLiteral("/in"));
    u.UseFolderNames = true;
    QDir().mkpath(target);
    bool unzipped = true;
    {
        // The 4096-byte limit lasts only for this block, so the 8192-byte pic.png cannot be
        // written; leaving the block lifts the limit.
        const testsupport::FileSizeLimit full(4096);
        unzipped = u.Unzip();
    }
    EXPECT_FALSE(unzipped);
    // blnDiskFailed tells a failed write apart from a fault in the package.
    EXPECT_TRUE(u.blnDiskFailed());
    // The message names the cleaned full path of the file that failed.
    EXPECT_EQ(u.strUnzipError(),
              QStringLiteral("文件 [%1/in/t/a/pic.png] 不能写入：磁盘已满（文件超过了允许的大小）")
                  .arg(QDir::cleanPath(target)));
    // What it made is gone again; the folder that was there stays.
    EXPECT_TRUE(unpacked().isEmpty()) << unpacked().join(u' ').toStdString();
    // Files and folders that Unzip created are removed again, but the target that already existed
    // stays.
    EXPECT_TRUE(QFileInfo(target).isDir());

    // A package that does not unpack is the package's fault, not the disk's.
    ASSERT_TRUE(u.Unzip());
    // With the limit lifted the same package unpacks; a missing package then fails with
    // blnDiskFailed false.
    u.setZipFile(addins + QStringLiteral("/../none.qpz"));
    EXPECT_FALSE(u.Unzip());
    EXPECT_FALSE(u.blnDiskFailed());
}

} // namespace
