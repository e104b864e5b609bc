// The day's log of a program folder shared by desks of two accounts (both in
// the desks' group the folder is given to, setgid), on a local disk and on an
// SFTP mount per account: the first desk makes LOG and the day's log with its
// usual umask, the group's rights given all the same, and every account's
// lines are written. Only root can run a desk as another account: any other
// account skips, saying so.
#include "common/basEnv.h"
#include "common/basFile.h"
#include "tests/support/DeskAccounts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/SftpShare.h"
#include "tests/support/TempFolders.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

// Desk `desk` writes a line of its own into the day's log of the program
// folder `folder`, as that desk's account: 0 when it was written.
long writeLineAs(const testsupport::DeskAccounts& accounts, int desk, const QString& folder) {
    testsupport::ForkedChildren child(1, [&](int) -> long {
        if (!accounts.become(desk)) return -1;
        LIB_SetProgramFolder(folder);
        if (intInitEnvironment() != 0) return -2;
        return LIB_WriteLogFile(QString(), QStringLiteral("desk %1 line").arg(desk)) == 0 ? 0 : -3;
    });
    return child.results().at(0);
}

} // namespace

TEST(DayLogOfTwoAccounts, EveryAccountsLinesAreWritten) {
    const testsupport::DeskAccounts accounts;
    if (!accounts.available()) GTEST_SKIP() << accounts.why().toStdString();
    const mode_t umask = ::umask(022);
    const auto local = testsupport::cheapFolder(QStringLiteral("daylog"));
    ASSERT_TRUE(local->isValid() && accounts.share(local->path()));
    testsupport::SftpShare share(2, QString(), &accounts);
    const bool onShare = share.why().isEmpty() && share.accounts().available();
    if (!onShare) RecordProperty("SFTP", (share.why() + share.accounts().why()).toStdString());
    const struct {
        const char* place;
        QString server;  // the program folder as the files lie
        QString desk[2]; // as each desk names it
    } places[] = {
        {"a local disk", local->path(), {local->path(), local->path()}},
        {"an SFTP mount per account", share.server(), {share.mountOf(0), share.mountOf(1)}},
    };
    const QString name =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_Log.log");
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        if (p.server == share.server() && !onShare) continue;
        for (const int desk : {0, 1})
            EXPECT_EQ(writeLineAs(accounts, desk, p.desk[desk]), 0) << "desk " << desk;
        const QString log = p.server + QStringLiteral("/LOG/") + name;
        const QByteArray lines = testsupport::readBytes(log);
        EXPECT_TRUE(lines.contains("desk 0 line\r\n") && lines.contains("desk 1 line\r\n"))
            << lines.constData();
        EXPECT_EQ(testsupport::modeOf(p.server + QStringLiteral("/LOG")) & 02070, 02070u);
        EXPECT_EQ(testsupport::modeOf(log) & 0060, 0060u);
    }
    ::umask(umask);
}
