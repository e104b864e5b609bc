// Two desks adding tables to one database file of the shared program folder
// at once, on a share where neither desk sees the other's flock: each
// export waits for the other's lock, finds its tables and keeps them, so
// every table reported saved is in the file.
#include "platform/text/FileServer.h"
#include "report/ReportExport.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/TestDatabase.h"

#include <QDir>

#include <gtest/gtest.h>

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
