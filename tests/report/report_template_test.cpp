// Print templates saved by two programs at once while a third reads them:
// no save fails for the other's sake, and every reading is one program's
// whole template.

#include "report/ReportTemplate.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Meanwhile.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TreeSnapshot.h"

#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace report;

namespace {

// A template whose three files all carry `marker`; writers differ in their
// row counts too, so that a mix may not even read.
void templateOf(int marker, int rows, GridLook* look, SetupGrid* setup) {
    *look = GridLook();
    look->gridLineWidth = marker;
    *setup = SetupGrid();
    setup->pageText = QStringLiteral("1;9;%1;680;1440;1440").arg(marker);
    for (int r = 0; r < rows; ++r) {
        SetupRow row;
        row.definition = QStringLiteral("题名");
        row.title = QString::number(marker);
        row.width = marker;
        setup->rows << row;
    }
    for (int i = 0; i < 7; ++i)
        setup->labels << LabelStyle{QStringLiteral("信息%1").arg(marker), QFont(), Qt::black};
}

// The marker all three files agree on, or -1 for a mix.
int markerOf(const GridLook& look, const SetupGrid& setup) {
    const int m = look.gridLineWidth;
    if (setup.pageText != QStringLiteral("1;9;%1;680;1440;1440").arg(m)) return -1;
    for (const SetupRow& r : setup.rows)
        if (r.title != QString::number(m) || r.width != m) return -1;
    if (setup.labels.isEmpty() || setup.labels[0].text != QStringLiteral("信息%1").arg(m)) return -1;
    return m;
}

TEST(ReportTemplateTwoPrograms, SavesNeverFailOrMixAndAReaderSeesOneWholeTemplate) {
    QTemporaryDir cfg;
    const QString title = QStringLiteral("委托验收清单(未验收)");
    {
        GridLook look;
        SetupGrid setup;
        templateOf(1, 1, &look, &setup);
        QString error;
        ASSERT_TRUE(TemplateStore(cfg.path()).save(title, look, setup, &error)) << error.toStdString();
    }
    constexpr int kSaves = 60;
    std::atomic<int> failedSaves{0}, reads{0};
    std::atomic<int> begun[2] = {0, 0}; // saves each writer began
    std::atomic<bool> ended[2] = {false, false};
    QStringList errors;
    std::mutex errorsMutex;
    // Each writer saves sixty times at least, and on until the reader has
    // read as often while it saved; its run, and the marker it saved last.
    // No one takes the lock again at once after letting it go: a writer
    // saves again once the other has begun a save since (or ended), the
    // reader reads again once a save has begun since its last read. Those
    // waiting for the lock ask it only now and then: one that took it again
    // at once could keep it from them past their time-out.
    std::pair<testsupport::Meanwhile, int> runs[2];
    auto writer = [&](int me, int base, int rows) {
        const int other = 1 - me;
        const TemplateStore store(cfg.path()); // an object of its own, as another program has
        runs[me].first = testsupport::tryMeanwhile(
            {.tries = kSaves, .before = 1, .during = kSaves}, [&] { return long(reads); },
            [&](int i) {
                const long othersBefore = begun[other];
                ++begun[me];
                GridLook look;
                SetupGrid setup;
                templateOf(base + i, rows, &look, &setup);
                QString error;
                if (!store.save(title, look, setup, &error)) {
                    ++failedSaves;
                    const std::lock_guard<std::mutex> g(errorsMutex);
                    errors << error;
                }
                runs[me].second = base + i;
                testsupport::waitForCount(
                    [&] { return ended[other] ? othersBefore + 1 : long(begun[other]); }, othersBefore + 1);
            });
        ended[me] = true;
    };
    int unreadable = 0, mixed = 0;
    std::thread a(writer, 0, 1000, 1), b(writer, 1, 2000, 8);
    const TemplateStore reader(cfg.path());
    const auto saves = [&] { return long(begun[0] + begun[1]); };
    while (!ended[0] || !ended[1]) {
        const long savesBefore = saves();
        GridLook look;
        SetupGrid setup;
        for (int r = 0; r < 8; ++r)
            setup.rows << SetupRow(); // replaced by what the files hold
        if (!reader.load(title, &look, &setup))
            ++unreadable;
        else if (markerOf(look, setup) < 0)
            ++mixed;
        ++reads;
        testsupport::waitForCount(
            [&] { return ended[0] && ended[1] ? savesBefore + 1 : saves(); }, savesBefore + 1);
    }
    a.join();
    b.join();
    for (const auto& run : runs)
        EXPECT_TRUE(run.first.met) << run.first.said();
    EXPECT_EQ(failedSaves.load(), 0) << errors.join(u'\n').toStdString();
    EXPECT_EQ(unreadable, 0) << "of " << reads;
    EXPECT_EQ(mixed, 0) << "of " << reads;
    // The last save stands whole, and nothing is left beside the files.
    GridLook look;
    SetupGrid setup;
    ASSERT_TRUE(reader.load(title, &look, &setup));
    EXPECT_TRUE(markerOf(look, setup) == runs[0].second || markerOf(look, setup) == runs[1].second)
        << markerOf(look, setup);
    for (const char* folder : {"打印配置1", "打印配置2"})
        EXPECT_EQ(QDir(cfg.filePath(QString::fromUtf8(folder))).entryList(QDir::Files).size(),
                  folder[strlen(folder) - 1] == '1' ? 1 : 2);
    EXPECT_FALSE(QFileInfo::exists(cfg.filePath(QStringLiteral("打印配置.lock"))));
}

TEST(ReportTemplateTwoPrograms, ASaveThatCannotPutOneFileInPlaceKeepsTheOldTrio) {
    QTemporaryDir cfg;
    const TemplateStore store(cfg.path());
    GridLook look;
    SetupGrid setup;
    templateOf(7, 1, &look, &setup);
    QString error;
    ASSERT_TRUE(store.save(QStringLiteral("A"), look, setup, &error));
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    const QByteArray oldLook = bytes(store.lookPath("A")), oldSetup = bytes(store.setupPath("A"));
    // The text file cannot be replaced: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(store.textPath("A")));
    ASSERT_TRUE(QDir().mkdir(store.textPath("A")));
    templateOf(8, 1, &look, &setup);
    EXPECT_FALSE(store.save(QStringLiteral("A"), look, setup, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法写入文件"))) << error.toStdString();
    EXPECT_TRUE(bytes(store.lookPath("A")) == oldLook);
    EXPECT_TRUE(bytes(store.setupPath("A")) == oldSetup);
    EXPECT_EQ(QDir(cfg.filePath(QStringLiteral("打印配置2"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("A"), QStringLiteral("A.txt")}));
}

// Templates lie in the shared program folder: a FIFO planted for one of the
// files is not waited on (the template does not load), and a save does not
// write through a link planted for one.
TEST(ReportTemplateTwoPrograms, OnlyRegularTemplateFilesAreReadOrReplaced) {
    QTemporaryDir cfg;
    const TemplateStore store(cfg.path());
    GridLook look;
    SetupGrid setup;
    QString error;
    for (const int marker : {7, 8}) {
        templateOf(marker, 1, &look, &setup);
        ASSERT_TRUE(store.save(QStringLiteral("A"), look, setup, &error));
    }

    ASSERT_TRUE(QFile::remove(store.textPath("A")));
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::Fifo, store.textPath("A")));
    bool loaded = true;
    EXPECT_TRUE(
        testsupport::returnsByItself(store.textPath("A"), [&] { loaded = store.load("A", &look, &setup); }));
    EXPECT_FALSE(loaded);

    ASSERT_TRUE(QFile::remove(store.textPath("A")));
    const QString elsewhere = cfg.filePath(QStringLiteral("elsewhere.txt"));
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::LinkToFile, store.textPath("A"), elsewhere, "mine"));
    templateOf(9, 1, &look, &setup);
    EXPECT_FALSE(store.save(QStringLiteral("A"), look, setup, &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(store.textPath("A")) + QStringLiteral(" 是一个链接")))
        << error.toStdString();
    QFile f(elsewhere);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
}

// CFG/打印配置1 exchanged for a link to a folder of the desk's own account
// holding the same template file, planted once or swapped back and forth by
// another account while templates are saved: no save writes there, and a
// refusal names the folder.
TEST(ReportTemplateTwoPrograms, ATemplateFolderExchangedForALinkGetsNoSaveOutside) {
    QTemporaryDir root, home;
    ASSERT_TRUE(root.isValid() && home.isValid());
    const auto restore = qScopeGuard([savedRoot = text::programFolder()] { text::setProgramFolder(savedRoot); });
    text::setProgramFolder(root.path());
    const TemplateStore store(root.filePath(QStringLiteral("CFG")));
    const QString title = QStringLiteral("委托验收清单");
    GridLook look;
    SetupGrid setup;
    QString error;
    templateOf(1, 1, &look, &setup);
    ASSERT_TRUE(store.save(title, look, setup, &error)) << error.toStdString();
    const QString folder = QFileInfo(store.lookPath(title)).path(), real = folder + QStringLiteral(".real");
    const QString away = home.filePath(QStringLiteral("look"));
    ASSERT_TRUE(QDir().mkpath(away));
    ASSERT_TRUE(QFile::copy(store.lookPath(title), away + u'/' + QFileInfo(store.lookPath(title)).fileName()));
    ASSERT_TRUE(QFile::rename(folder, real));
    ASSERT_TRUE(QFile::link(away, folder));
    const auto before = testsupport::snapshot(home.path());

    templateOf(2, 1, &look, &setup);
    EXPECT_FALSE(store.save(title, look, setup, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("文件夹 %1 是一个链接").arg(QDir::toNativeSeparators(folder))))
        << error.toStdString();
    EXPECT_EQ(testsupport::snapshot(home.path()), before);

    testsupport::NameSwapper swapper(folder, real);
    if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
    int saved = 0;
    // Tries while the other account swaps, and until one met the real folder.
    const testsupport::Meanwhile run = swapper.tryMeanwhile(
        200,
        [&](int i) {
            templateOf(3 + i, 1 + i % 2, &look, &setup);
            saved += store.save(title, look, setup, &error) ? 1 : 0;
        },
        [&] { return saved > 0; });
    swapper.stop();
    EXPECT_TRUE(run.met) << run.said() << ", " << saved << " saved";
    EXPECT_EQ(testsupport::snapshot(home.path()), before);
}

// The text file as another tool may have saved it (UTF-8, with or without
// its mark): read as it says, and a save writes it in that encoding.
TEST(ReportTemplateTwoPrograms, TheTextFileKeepsTheEncodingItHas) {
    QTemporaryDir cfg;
    const TemplateStore store(cfg.path());
    GridLook look;
    SetupGrid setup;
    QString error;
    templateOf(7, 1, &look, &setup);
    ASSERT_TRUE(store.save(QStringLiteral("A"), look, setup, &error));
    const QString saved = text::decodeTextFile(testsupport::readBytes(store.textPath("A")));
    ASSERT_TRUE(saved.contains(QStringLiteral("信息7")));
    for (const text::FileEncoding encoding :
         {text::FileEncoding::Utf8, text::FileEncoding::Utf8Bom, text::FileEncoding::Gb18030}) {
        SCOPED_TRACE(int(encoding));
        testsupport::writeBytes(store.textPath("A"), text::encodeTextFile(saved, encoding));
        ASSERT_TRUE(store.load(QStringLiteral("A"), &look, &setup));
        EXPECT_EQ(markerOf(look, setup), 7);
        ASSERT_TRUE(store.save(QStringLiteral("A"), look, setup, &error)) << error.toStdString();
        EXPECT_EQ(testsupport::readBytes(store.textPath("A")), text::encodeTextFile(saved, encoding));
    }
}

TEST(ReportTemplateTwoPrograms, ALockFileTheDiskCannotTakeIsNoOtherProgramsSave) {
    QTemporaryDir cfg;
    const TemplateStore store(cfg.path());
    GridLook look;
    SetupGrid setup;
    templateOf(9, 1, &look, &setup);
    QString error;
    bool saved = true;
    {
        // The file-size limit stands in for a full disk: the lock file cannot
        // be written, and no other program holds it.
        const testsupport::FileSizeLimit full(0);
        saved = store.save(QStringLiteral("B"), look, setup, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QStringLiteral("无法建立锁文件 %1：磁盘已满（文件超过了允许的大小）")
                         .arg(cfg.filePath(QStringLiteral("打印配置.lock"))));
    EXPECT_EQ(QDir(cfg.filePath(QStringLiteral("打印配置2"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

} // namespace
