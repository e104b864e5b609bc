// The files of the program folder that the program reads or writes through
// a descriptor of its own (the day's log, the copy of an "Access" export's
// database file, a package unpacked, an add-in's trust walk, here or ahead)
// do so as calls of the file server: a server silent past the bound is given
// up and said with the file, the window's thread told of the wait meanwhile,
// and once the server answers nothing half-made is left.
#include "common/FileTrust.h"
#include "common/TrustedReadAhead.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "extend/AddinInterface.h"
#include "extend/PackageInstaller.h"
#include "extend/basXml.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/SharedFolder.h"
#include "report/ReportExport.h"
#include "tests/extend/ZipMaker.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HeldFileStep.h"
#include "tests/support/TrustedFolder.h"
#include "tests/support/Waits.h"

#include "FixturePaths.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <dlfcn.h>
#include <unistd.h>

using namespace text;

namespace {

struct CountingHook : FileWaitHook {
    int begun = 0;
    void fileWaitBegins(qint64) override { ++begun; }
    void fileWaiting(FileWaitFor) override {}
    void fileWaitEnded() override {}
};

// Every entry below `folder`, hidden ones too, as paths relative to it.
QStringList tree(const QString& folder) {
    QStringList out;
    for (const QString& name : folderEntries(folder, EntryKind::None, true)) {
        out << name;
        for (const QString& below : tree(folder + u'/' + name))
            out << name + u'/' + below;
    }
    out.sort();
    return out;
}

// Why the description `file`, judged and read ahead, did not load ("" when it did).
QString loadedAhead(const QString& file) {
    const TrustedReadAhead ahead({file}, extend::descriptionBounds().maxBytes);
    QDomDocument doc;
    QString why;
    return extend::blnLoadTrustedXml(file, &doc, &why) ? QString() : why;
}

// A program folder of the test's own, the day's log in its LOG/, and the
// desk's own temporary files in a folder of the test's own.
class SilentShare : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid() && temp_.isValid());
        savedFolder_ = programFolder();
        savedPaths_ = {g_strPath[0], g_strPath[4]};
        savedTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        g_strPath[0] = root_.path() + u'/';
        g_strPath[4] = g_strPath[0] + u"LOG/"_qs;
        setProgramFolder(g_strPath[0]);
        setFileServerBounds(testsupport::silentShareBounds());
        installFileWaitHook(&hook_);
    }
    void TearDown() override {
        installFileWaitHook(nullptr);
        faults::setBeforeFileStep(nullptr);
        setFileServerBounds(FileServerBounds());
        EXPECT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
        g_strPath[0] = savedPaths_[0];
        g_strPath[4] = savedPaths_[1];
        setProgramFolder(savedFolder_);
        qputenv("TMPDIR", savedTemp_);
    }
    QString in(const QString& relative) const { return root_.path() + u'/' + relative; }

    QTemporaryDir root_, temp_;
    QString savedFolder_;
    QStringList savedPaths_;
    QByteArray savedTemp_;
    CountingHook hook_;
};

// Each caller meets its server silent at one step: it ends while the step
// is still held, says so naming its file, and once the server answers the
// program folder holds what it held before (the log its earlier line only,
// no lock file, no staging folder) and the desk's temporary folder nothing.
TEST_F(SilentShare, EachCallerIsGivenUpWithItsWordsAndLeavesNothingBehind) {
    const QString log = g_strPath[4] + QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u"_Log.log"_qs;
    ASSERT_EQ(LIB_WriteLogFile("t", "前一行", 0), 0);
    const QByteArray logBefore = testsupport::readBytes(log);
    ASSERT_TRUE(QDir().mkpath(in("DAT")) && QDir().mkpath(in("addins")));
    testsupport::writeBytes(in("DAT/lib.sqlite"), "SQLite format 3");
    const QString package = temp_.filePath("demo.qpz");
    ASSERT_TRUE(makeZip(package, {{"demo/addin.xml", "<Addin/>"}, {"demo/lib.so", QByteArray(1000, 'x')}}));
    const QString description = in("addins/demo/addin.xml");
    ASSERT_TRUE(QDir().mkpath(in("addins/demo")));
    testsupport::writeBytes(description, "<Addin/>");
    const QStringList before = tree(root_.path());

    struct Case {
        const char* caller;
        faults::FileStep held;
        std::function<QString()> act; // what the worker is told ("" when it went through)
        QString named;
    } cases[] = {
        {"a line of the day's log", faults::FileStep::Write,
         [] { return LIB_WriteLogFile("t", "没有写入的一行", 0) == 0 ? QString() : g_strErrText; }, log},
        {"an export's copy of a database file", faults::FileStep::Read,
         [this] {
             report::SqliteFile db;
             QString error;
             return db.open(in("DAT/lib.sqlite"), &error) ? QString() : error;
         },
         in("DAT/lib.sqlite")},
        {"a package unpacked", faults::FileStep::Write,
         [this, package] {
             const extend::PackageKind kind{"addin.xml", "插件", "插件文件无效！"};
             const auto o = extend::installPackage(
                 package, in("addins"), kind, [](const QString&, QString*) { return QString("demo"); },
                 [](const QString&) { return false; });
             return o.ok ? QString() : o.message;
         },
         in("addins/.staging-")},
        {"an add-in's trust walk", faults::FileStep::Walk,
         [description] { return openTrusted(description).why(); }, description},
        // Judged and read on a thread of their own, taken by the step.
        {"an add-in's trust walk ahead", faults::FileStep::Walk,
         [description] { return loadedAhead(description); }, description},
        {"an add-in's description read ahead", faults::FileStep::Read,
         [description] { return loadedAhead(description); }, description},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        hook_.begun = 0;
        QString said;
        {
            testsupport::HeldFileStep silent(c.held);
            said = c.act();
            EXPECT_GE(silent.reached(), 1);
        }
        EXPECT_TRUE(said.contains(u"文件服务器在规定的时间内没有回答"_qs)) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(c.named))) << said.toStdString();
        EXPECT_GE(hook_.begun, 1);
        // A lock let go after a call given up goes once the server answers too.
        EXPECT_TRUE(testsupport::pollUntil([&] {
            return fileCallsGivenUp() == 0 && tree(root_.path()) == before;
        })) << tree(root_.path()).join(u' ').toStdString();
        EXPECT_EQ(testsupport::readBytes(log), logBefore) << "no line given up lands later";
        EXPECT_EQ(tree(temp_.path()), QStringList{"demo.qpz"});
    }
}

// A package installed while the share is silent (the package in the
// program folder, or only the folder it goes to there) is refused within one
// bound: the line the refusal writes to the day's log on the same silent
// share is given up at once, not waited for again.
TEST_F(SilentShare, AnInstallOnASilentShareIsSaidWithinOneBound) {
    const QString log = g_strPath[4] + QDate::currentDate().toString(u"yyyy-MM-dd"_qs) + u"_Log.log"_qs;
    ASSERT_EQ(LIB_WriteLogFile("t", "前一行", 0), 0);
    ASSERT_TRUE(QDir().mkpath(in("packages")) && QDir().mkpath(in("addins")));
    const QList<ZipItem> files{{"demo/addin.xml", "<Addin/>"}, {"demo/lib.so", "x"}};
    ASSERT_TRUE(makeZip(in("packages/demo.qpz"), files) && makeZip(temp_.filePath("demo.qpz"), files));
    const QStringList before = tree(root_.path());
    for (const QString& package : {in("packages/demo.qpz"), temp_.filePath("demo.qpz")}) {
        SCOPED_TRACE(package.toStdString());
        hook_.begun = 0;
        extend::InstallOutcome o;
        {
            testsupport::HeldFileStep silent{testsupport::EveryFileStep()};
            o = extend::installPackage(
                package, in("addins"), {"addin.xml", "插件", "插件文件无效！"},
                [](const QString&, QString*) { return QString("demo"); },
                [](const QString&) { return false; });
        }
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.message.contains(u"文件服务器在规定的时间内没有回答"_qs)) << o.message.toStdString();
        EXPECT_EQ(hook_.begun, 1) << "one wait, not one more for the log's line";
        EXPECT_TRUE(testsupport::pollUntil([&] { return fileCallsGivenUp() == 0; }));
        EXPECT_EQ(tree(root_.path()), before);
    }
}

// An add-in's library is read through the bounded call and loaded from a
// private copy of those bytes, never from the share: a library loaded before
// the share went silent works on, one loaded while it is silent is refused
// with the server's silence, and the next library loads meanwhile.
TEST(AddinLibraryOnAShare, TheLoaderNeverWaitsOnTheShare) {
    const testsupport::TrustedFolder trusted;
    if (!trusted.isValid()) GTEST_SKIP() << trusted.why().toStdString();
    const QString program = trusted.filePath("program"), elsewhere = trusted.filePath("elsewhere");
    const QString loaded = program + "/addins/a/addin.so", silent = program + "/addins/b/addin.so",
                  next = elsewhere + "/addin.so";
    ASSERT_TRUE(QDir().mkpath(program + "/addins/a") && QDir().mkpath(program + "/addins/b") &&
                QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::copy(RECORDER_ADDIN, loaded) && QFile::copy(OTHERVERSION_ADDIN, silent) &&
                QFile::copy(NOINFO_ADDIN, next));
    const QString savedFolder = programFolder(), savedPath = g_strPath[0];
    g_strPath[0] = program + u'/';
    setProgramFolder(program);
    setFileServerBounds(testsupport::silentShareBounds());

    QString why;
    void* handle = pLoadTrustedLibrary(loaded, &why);
    ASSERT_NE(handle, nullptr) << why.toStdString();
    // What the loader read: a memory file of the program's own.
    void* info = ::dlsym(handle, ADDIN_LIBRARY_INFO_SYMBOL);
    Dl_info where{};
    ASSERT_TRUE(info && ::dladdr(info, &where) && where.dli_fname);
    EXPECT_TRUE(QFile::symLinkTarget(QString::fromLocal8Bit(where.dli_fname)).startsWith("/memfd:"))
        << where.dli_fname;
    {
        testsupport::HeldFileStep share{testsupport::EveryFileStep()};
        EXPECT_EQ(pLoadTrustedLibrary(silent, &why), nullptr);
        EXPECT_TRUE(why.contains(u"文件服务器在规定的时间内没有回答"_qs)) << why.toStdString();
        EXPECT_NE(pLoadTrustedLibrary(next, &why), nullptr) << why.toStdString();
        EXPECT_EQ(::dlsym(handle, ADDIN_LIBRARY_INFO_SYMBOL), info);
    }
    EXPECT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
    setFileServerBounds(FileServerBounds());
    EXPECT_NE(pLoadTrustedLibrary(silent, &why), nullptr) << why.toStdString();
    g_strPath[0] = savedPath;
    setProgramFolder(savedFolder);
}

} // namespace
