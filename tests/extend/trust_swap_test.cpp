// What runs is what was judged: another account that may write a folder
// above an add-in swaps the tree under it while the program judges and
// loads; the library loaded is always the one judged, never the other.

#include "FixturePaths.h"

#include "common/FileTrust.h"
#include "extend/AddinInterface.h"
#include "platform/text/FileSteps.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/TrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Whether the file with this inode is mapped into the process.
bool mapped(ino_t inode) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(4).toULongLong() == quint64(inode)) return true;
    }
    return false;
}

TEST(TrustSwaps, ATreeSwappedUnderAJudgedAddinNeverLoadsTheOther) {
    const testsupport::TrustedFolder trusted;
    if (!trusted.isValid()) GTEST_SKIP() << trusted.why().toStdString();
    // The add-ins folder another account may write; the add-in of this
    // account and one in a folder that account may write.
    const QString addins = trusted.filePath(QStringLiteral("addins"));
    const QString own = addins + QStringLiteral("/own"), other = addins + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(own) && QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(RECORDER_ADDIN), own + QStringLiteral("/addin.so")));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(OTHERVERSION_ADDIN), other + QStringLiteral("/addin.so")));
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0777), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(other + QStringLiteral("/addin.so")).constData(), &st), 0);
    const ino_t otherInode = st.st_ino;

    const QString library = own + QStringLiteral("/addin.so");
    testsupport::NameSwapper swapper(own, other);
    if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
    int loaded = 0;
    QStringList refused, wrong;
    // Hundreds of tries, on until the tree was swapped hundreds of times
    // before them and during them.
    const testsupport::Meanwhile run = swapper.tryMeanwhile(400, [&](int i) {
        QString why;
        void* handle = pLoadTrustedLibrary(library, &why);
        if (!handle) {
            refused << why;
            return;
        }
        ++loaded;
        const auto info = reinterpret_cast<AddinLibraryInfoFunction>(::dlsym(handle, ADDIN_LIBRARY_INFO_SYMBOL));
        if (!info || info()->interface_version != ADDIN_INTERFACE_VERSION) wrong << QString::number(i);
    });
    swapper.stop();
    EXPECT_TRUE(run.met) << run.said();

    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u' ').toStdString();
    EXPECT_FALSE(mapped(otherInode));
    // A refusal names the folder another account may write.
    for (const QString& why : refused)
        EXPECT_TRUE(why.contains(QStringLiteral(" 可被本账户以外的账户写入（权限 0777）"))) << why.toStdString();
    // With the tree at rest, the own add-in loads, wherever it stands now.
    const QString ownNow = QFileInfo(own).permissions() & QFile::WriteOther ? other : own;
    QString why;
    EXPECT_NE(pLoadTrustedLibrary(ownNow + QStringLiteral("/addin.so"), &why), nullptr) << why.toStdString();
    RecordProperty("loaded", loaded);
    RecordProperty("refused", int(refused.size()));
}

} // namespace

namespace {

// A judged file, then what another program does at its name before the
// program starts it: whether the program finds it replaced. On a disk whose
// inodes tell files apart a new file is seen by its inode; on a share that
// numbers its files by name (an SFTP mount) every file at the name has the
// judged one's number, and it is known by what it holds.
TEST(TrustSwaps, AFileReplacedAfterItWasJudgedIsFoundByWhatItHolds) {
    const testsupport::TrustedFolder trusted;
    if (!trusted.isValid()) GTEST_SKIP() << trusted.why().toStdString();
    const QString program = trusted.filePath(QStringLiteral("tool"));
    const auto put = [&](const QByteArray& bytes) {
        // Written beside it and renamed over it, as a save is.
        QFile aside(program + QStringLiteral(".new"));
        ASSERT_TRUE(aside.open(QIODevice::WriteOnly) && aside.write(bytes) == bytes.size());
        aside.close();
        ASSERT_TRUE(::rename(QFile::encodeName(aside.fileName()).constData(),
                             QFile::encodeName(program).constData()) == 0);
    };
    const struct {
        const char* change;
        bool byName;
        QByteArray after; // empty: left as it was
        bool replaced;
    } cases[] = {
        {"left as it was, inodes of the disk", false, {}, false},
        {"left as it was, inodes by name", true, {}, false},
        {"other bytes, inodes of the disk", false, "#!/bin/sh\necho other\n", true},
        {"other bytes, inodes by name", true, "#!/bin/sh\necho other\n", true},
        {"other bytes of the same length, inodes by name", true, "#!/bin/sh\necho judgd\n", true},
        {"the same bytes, inodes by name", true, "#!/bin/sh\necho judged\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        put("#!/bin/sh\necho judged\n");
        text::faults::setInodesByName(c.byName);
        const TrustedFile judged = openTrusted(program);
        ASSERT_TRUE(judged.ok()) << judged.why().toStdString();
        if (!c.after.isEmpty()) put(c.after);
        const QString said = judged.strReplaced();
        text::faults::setInodesByName(false);
        if (c.replaced)
            EXPECT_TRUE(said.contains(u"在检查之后被替换了")) << said.toStdString();
        else
            EXPECT_EQ(said, QString());
    }
}

} // namespace
