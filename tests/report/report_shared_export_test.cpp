// Two desks adding tables to one database file of the shared program folder
// at once, on a share where neither desk sees the other's flock: each
// export waits for the other's lock, finds its tables and keeps them, so
// every table reported saved is in the file; an export whose desk was
// stopped past the takeover puts nothing back.
#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"
#include "report/ReportExport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace report;

class SharedExport : public testsupport::DatabaseTest {};

TEST_F(SharedExport, TwoDesksWhoseFlocksDoNotMeetLoseNoTable) {
    const QString tmp = db().programFolder() + "TMP/";
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString path = tmp + "shared.sqlite";
    ASSERT_TRUE(blnInProgramFolder(path));
    const QList<ExportColumn> cols = {{"TITLE", 1, 0, {}, {}}};
    constexpr int kExports = 30;
    testsupport::ForkedChildren desks(2, [&](int desk) -> long {
        text::faults::setFlocksApart(true);
        long failed = 0;
        for (int i = 0; i < kExports; ++i) {
            SqliteFile f;
            QString error;
            if (!f.open(path, &error) || !f.createTable(QString("D%1_%2").arg(desk).arg(i), cols, &error) ||
                !f.save(&error))
                ++failed;
        }
        return failed;
    });
    ASSERT_EQ(desks.started(), 2);
    for (const long failed : desks.results())
        EXPECT_EQ(failed, 0);
    SqliteFile f;
    QString error;
    ASSERT_TRUE(f.open(path, &error, SqliteFile::Use::Read)) << error.toStdString();
    EXPECT_EQ(f.tables().size(), 2 * kExports) << f.tables().join(' ').toStdString();
}

// A desk stopped (a paused machine) past the takeover while its export adds
// its rows: the desk of another computer takes the file's lock over and adds
// its table, which stays; the stopped desk, going on, puts nothing back and
// says why.
TEST_F(SharedExport, AnExportStoppedPastTheTakeoverPutsNothingBack) {
    struct Restored {
        ~Restored() {
            text::faults::setComputerName(QByteArray());
            text::faults::setFlocksApart(false);
            text::setFileServerBounds(text::FileServerBounds());
        }
    } restored;
    text::FileServerBounds b;
    b.lockStaleMs = 300;
    b.lockBeatMs = 50;
    text::setFileServerBounds(b);
    text::faults::setFlocksApart(true);
    const QString tmp = db().programFolder() + "TMP/";
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString path = tmp + "taken.sqlite";
    QTemporaryDir own;
    const QString said = own.filePath("said");
    const QList<ExportColumn> cols = {{"TITLE", 1, 0, {}, {}}};
    ReportGrid rows;
    rows.setCols(2);
    rows.setRows(4);
    rows.setTextMatrix(0, 1, "TITLE");
    rows.setTextMatrix(2, 1, "a");
    rows.setTextMatrix(3, 1, "b");
    testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
        bool stopped = false;
        const auto stopOnce = [&](int, int) {
            if (!stopped) {
                stopped = true;
                rounds.done();
                ::raise(SIGSTOP);
            }
            return true;
        };
        SqliteFile f;
        QString error;
        const bool saved = f.open(path, &error) &&
                           f.insertRows("HOLDER", cols, rows, 2, true, stopOnce, &error) && f.save(&error);
        testsupport::writeBytes(said, error.toUtf8());
        return saved ? 1 : 0;
    });
    ASSERT_TRUE(holder.round());
    ASSERT_TRUE(holder.waitStopped(0));
    text::faults::setComputerName("desk-b");
    {
        SqliteFile f;
        QString error;
        EXPECT_TRUE(f.open(path, &error) && f.createTable("OTHER", cols, &error) && f.save(&error))
            << error.toStdString();
    }
    holder.goOn(0);
    EXPECT_EQ(holder.results(), std::vector<long>{0}) << "the stopped export put back";
    EXPECT_EQ(QString::fromUtf8(testsupport::readBytes(said)),
              "文件 " + QDir::toNativeSeparators(path) +
                  u" 不能写入：锁已经被另一个工作站接管，本次保存没有做"_qs);
    SqliteFile f;
    QString error;
    ASSERT_TRUE(f.open(path, &error, SqliteFile::Use::Read)) << error.toStdString();
    EXPECT_EQ(f.tables(), QStringList{"OTHER"});
    EXPECT_EQ(QDir(tmp).entryList({"*taken*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{"taken.sqlite"});
}
