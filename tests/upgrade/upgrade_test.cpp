// A library of the previous schema version (the fixtures: the project's own
// db/ of that version, with its demo library) is upgraded in place by
// scripts/upgrade-db: every row is kept, the schema is then the one a fresh
// build from db/ makes (so a change of db/ without its upgrade step fails
// here), and the day of the README plays on it through the desk logic, as
// the desks' role, with tests/invariants.sql clean.

#include "tests/consign/ConsignFixture.h"

#include "common/basDBVersion.h"
#include "reader/clsFineSettle.h"
#include "shell/basLogin.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

QString source(const QString& path) { return qEnvironmentVariable("CONSIGN_SOURCE_DIR") + QLatin1Char('/') + path; }

QString fileText(const QString& path) {
    QFile f(source(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const QString k81b7445 = QStringLiteral("tests/upgrade/fixtures/v1_81b7445.sql");
const QString kDc9c087 = QStringLiteral("tests/upgrade/fixtures/v1_dc9c087.sql");
const QString k3a4655b = QStringLiteral("tests/upgrade/fixtures/v4_3a4655b.sql");

// The lines of `a` missing from `b`, for a readable difference.
QStringList missingFrom(const QStringList& a, const QStringList& b) {
    const QSet<QString> in(b.cbegin(), b.cend());
    QStringList out;
    for (const QString& line : a)
        if (!in.contains(line)) out << line;
    return out;
}

} // namespace

class UpgradeTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        freshShape = shape();
        freshSeed = rowsOf(seedTables(), columnsNow());
    }
    void TearDown() override {
        ConsignTest::TearDown();
        LIB_DB_Disconnect(); // the next test connects as the fixture does
        db().recreate();
    }
    // The first lines of the boxes shown: what failed, without the start's
    // lines of the file read and what to check.
    QStringList shownHeads() const {
        QStringList heads;
        for (const QString& text : shownTexts()) heads << text.section('\n', 0, 0);
        return heads;
    }

    // The schema's shape (tests/upgrade/schema_shape.sql).
    QStringList shape() { return db().column(fileText("tests/upgrade/schema_shape.sql")); }

    // Every table with its columns, in order.
    QMap<QString, QString> columnsNow() {
        QMap<QString, QString> m;
        for (const QString& line : db().column(
                 "select c.relname || '|' || string_agg(quote_ident(a.attname), ',' order by a.attnum) "
                 "from pg_class c join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
                 "where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p') group by c.relname"))
            m[line.section('|', 0, 0)] = line.section('|', 1);
        return m;
    }
    // Per table, its rows over the given columns: their count and a digest of
    // their text, in one statement.
    QMap<QString, QString> rowsOf(const QStringList& tables, const QMap<QString, QString>& columns) {
        QStringList parts;
        for (const QString& t : tables)
            parts << QStringLiteral("select '%1' || '|' || count(*) || ' ' || "
                                    "md5(coalesce(string_agg(r::text, E'\\n' order by r::text), '')) "
                                    "from (select %2 from %1) r")
                         .arg(t, columns.value(t));
        QMap<QString, QString> m;
        for (const QString& line : db().column(parts.join(QStringLiteral(" union all "))))
            m[line.section('|', 0, 0)] = line.section('|', 1);
        return m;
    }
    // The tables the demo library fills are the library's own; every other
    // table holds what db/ puts in (the seed, the version, ...), which an
    // upgrade must bring as a fresh build does. The clock's zone is the
    // library's setting.
    QStringList seedTables() {
        QSet<QString> library{QStringLiteral("sys_clock")};
        static const QRegularExpression written(QStringLiteral("(?:insert\\s+into|update)\\s+([a-z_0-9]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        for (const QString& name : QDir(source("db/demo")).entryList({"*.sql"})) {
            auto it = written.globalMatch(fileText("db/demo/" + name));
            while (it.hasNext()) library << it.next().captured(1).toLower();
        }
        QStringList out;
        for (const QString& t : columnsNow().keys())
            if (!library.contains(t)) out << t;
        return out;
    }

    struct Run {
        int status = -1;
        QString output;
    };
    Run upgradeDb() {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithTest(p);
        p.start(QStringLiteral("bash"), {source("scripts/upgrade-db"), db().conninfo()});
        Run run;
        if (testsupport::waitForExit(p, programs) && p.exitStatus() == QProcess::NormalExit) run.status = p.exitCode();
        run.output = QString::fromUtf8(p.readAll());
        return run;
    }

    // The schema and the seed of the upgraded library are a fresh build's.
    void expectFreshShape() {
        const QStringList now = shape();
        EXPECT_EQ(missingFrom(freshShape, now), QStringList()) << "in a fresh build only";
        EXPECT_EQ(missingFrom(now, freshShape), QStringList()) << "in the upgraded library only";
        EXPECT_EQ(rowsOf(seedTables(), columnsNow()), freshSeed);
    }

    QStringList freshShape;
    QMap<QString, QString> freshSeed;
    const QDeadlineTimer programs{testsupport::kProgramsWaitMs}; // the loads and upgrades of a test
};

// The previous version's program is refused by the desks of this one, the
// upgrade keeps every row and makes the fresh build's schema, a second run
// changes nothing, and the README's day at two desks goes through on it.
TEST_F(UpgradeTest, ThePreviousLibraryIsUpgradedWithEveryRowAndWorksADay) {
    db().rebuildFrom({source(k81b7445)}, programs);
    // The program does not work on it, nor write to it.
    ASSERT_EQ(db().connectCommon(), 0);
    EXPECT_EQ(intCheckSchemaVersion(), -1);
    EXPECT_EQ(shownHeads(), QStringList{strSchemaVersionMessage(1)});
    EXPECT_TRUE(strSchemaVersionMessage(1).contains("scripts/upgrade-db"));
    LIB_DB_Disconnect();

    const QMap<QString, QString> before = columnsNow();
    const QMap<QString, QString> rows = rowsOf(before.keys(), before);
    const Run run = upgradeDb();
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(rowsOf(before.keys(), before), rows);
    EXPECT_EQ(db().scalar("select version from schema_version"), QString::number(kSchemaVersion));
    expectFreshShape();

    const QStringList upgraded = shape();
    const Run again = upgradeDb();
    EXPECT_EQ(again.status, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains("nothing to do")) << again.output.toStdString();
    EXPECT_EQ(shape(), upgraded);
    EXPECT_EQ(rowsOf(before.keys(), before), rows);

    // The day, as the desks' role, with the program's start-up check passed.
    ASSERT_EQ(db().connectCommon(QStringLiteral("consign_desk")), 0) << g_strErrText.toStdString();
    dialogs.clear();
    ASSERT_EQ(intCheckSchemaVersion(), 0) << shown();
    ASSERT_EQ(intInitBaseData(), 0);
    ASSERT_EQ(intLoadBaseCode(), 0);
    ASSERT_EQ(intLoadDeskLocation(3), 0);
    db().pinClock(day + " 10:00:00");
    subAllowComputerFromEnvironment(true);
    qputenv("CONSIGN_COMPUTER", "DESK01");
    ASSERT_EQ(int(intLoginAction("0001", "ABC", false)), int(LoginOutcome::Passed)) << shown();
    desk.askKeepDays = [](const QString&, int maxDays) -> std::optional<int> { return maxDays; };

    // 1. DESK01 looks at A1's queue of TP311.12/W23 and its found copy.
    atDesk("D1", "01");
    consign::ApplyManage queues;
    ASSERT_NO_FATAL_FAILURE(showQueue(queues, "A1", "TP311.12/W23"));
    ASSERT_EQ(queues.queue.size(), 2);
    EXPECT_EQ(queues.queue[0].certId, "DR09");
    EXPECT_EQ(queues.queue[1].certId, "DR15");
    consign::FindManage found;
    EXPECT_GE(foundRowAt(found, "A1", "P500003"), 0);

    // 2. The find desk: B500001 passes DR09 over (fines) and goes to DR15;
    // the hand-over and its list.
    ASSERT_EQ(find.subFindBook("B500001"), 0) << shown();
    EXPECT_EQ(loanOf("P500001").section('|', 0, 0), "DR15");
    ASSERT_EQ(find.subConnectFind(), 0) << shown();
    EXPECT_EQ(foundRows("P500001"), QStringList({"DR15:2"}));
    ASSERT_EQ(find.subPrintFind(), 0);
    EXPECT_EQ(printed, "书刊划到清单");

    // 3. DESK02: DC13 collects B500003 and returns it with its attachment
    // confirmed; nobody fit waits, so it goes home.
    atDesk("D2", "05");
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC13"), 0) << shown();
    ASSERT_EQ(desk.arrived().size(), 1);
    EXPECT_EQ(desk.arrived()[0].propNo, "P500003");
    ASSERT_EQ(lending.subLendReleBook("B500003"), 0) << shown();
    EXPECT_EQ(foundRows("P500003"), QStringList({"DR13:3"}));
    desk.mode = desk::ModeReturn;
    dialogs.answers << ui::BoxAnswer::Ok;
    ASSERT_EQ(lending.subReturnBook("B500003"), 0) << shown();
    EXPECT_EQ(loanOf("P500003"), "");
    EXPECT_EQ(foundRows("P500003"), QStringList({"DR13:4"}));

    // 4. DC15 collects B500001 and returns it: home too.
    desk.mode = desk::ModeLend;
    ASSERT_EQ(desk.intLoadRedr("DC15"), 0) << shown();
    ASSERT_EQ(desk.arrived().size(), 1);
    EXPECT_EQ(desk.arrived()[0].propNo, "P500001");
    ASSERT_EQ(lending.subLendReleBook("B500001"), 0) << shown();
    desk.mode = desk::ModeReturn;
    ASSERT_EQ(lending.subReturnBook("B500001"), 0) << shown();
    EXPECT_EQ(foundRows("P500001"), QStringList({"DR15:4"}));

    // 5. DESK01 accepts both copies home.
    atDesk("D1", "01");
    ASSERT_EQ(home.subInitTeam(), 0);
    ASSERT_EQ(home.subCheckBook("B500003"), 0) << shown();
    ASSERT_EQ(home.subCheckBook("B500001"), 0) << shown();
    EXPECT_EQ(foundRows("P500003"), QStringList({"DR13:5"}));
    EXPECT_EQ(foundRows("P500001"), QStringList({"DR15:5"}));

    // 6. DESK01 lends B500002 to DC02, takes DC10's overdue B500012 back with
    // a fine, and the fine is paid.
    desk.mode = desk::ModeLend;
    dialogs.clear();
    ASSERT_EQ(desk.intLoadRedr("DC02"), 0) << shown();
    ASSERT_EQ(lending.subLendBook("B500002"), 0) << shownTexts().join('|').toStdString();
    EXPECT_EQ(loanOf("P500002").section('|', 0, 0), "DR02");
    desk.mode = desk::ModeReturn;
    lending.fineReturn = 1;
    ASSERT_EQ(lending.subReturnBook("B500012"), 0) << shown();
    EXPECT_EQ(fineWindows, 1);
    clsFineSettle settle;
    ASSERT_EQ(int(settle.loadReady("DR10")), int(clsFineSettle::LoadResult::Ready)) << shown();
    const std::optional<Cents> owed = settle.optProposal();
    ASSERT_TRUE(owed.has_value());
    dialogs.answers << ui::BoxAnswer::Ok << ui::BoxAnswer::Ok;
    clsFineSettle::PayInput pay;
    pay.amountText = QString::number(*owed / 100.0, 'f', 2);
    pay.billNo = "B-UPGRADED";
    ASSERT_TRUE(settle.pay(pay).done) << shown();
    EXPECT_EQ(db().scalar("select count(*) from exceed_fine_lst where cert_id = 'DR10' and debt_deal_flag = '0'"),
              "0");

    EXPECT_EQ(db().invariantViolations(), QStringList());
}

// The library of the other previous build (the same version, a few of its
// changes already in) is brought to the same schema by the same step.
TEST_F(UpgradeTest, TheOtherBuildOfThePreviousVersionIsUpgradedToo) {
    db().rebuildFrom({source(k81b7445), source(kDc9c087)}, programs);
    const QMap<QString, QString> before = columnsNow();
    const QMap<QString, QString> rows = rowsOf(before.keys(), before);
    const Run run = upgradeDb();
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(rowsOf(before.keys(), before), rows);
    expectFreshShape();
}

// A library built at version 4 (with the desks' role as that version set it
// up, free to rewrite every column of the tables it writes) is brought to the
// fresh build's schema with every row kept; its role then changes only the
// columns the desks change.
TEST_F(UpgradeTest, ALibraryBuiltAtVersion4IsUpgradedAndItsRoleNarrowed) {
    db().rebuildFrom({source(k3a4655b)}, programs);
    ASSERT_EQ(db().connectCommon(), 0);
    EXPECT_EQ(intCheckSchemaVersion(), -1);
    EXPECT_EQ(shownHeads(), QStringList{strSchemaVersionMessage(4)});
    LIB_DB_Disconnect();
    const auto mayUpdate = [this] {
        return db().column("select c.t || '.' || c.col || ' ' || has_column_privilege('consign_desk', c.t, c.col, "
                           "'UPDATE')::text from (values ('lend_lst', 'cert_id'), ('item', 'price'), "
                           "('exceed_fine_lst', 'fine_amt'), ('reader', 'deposit'), ('lend_lst', 'norm_ret_date'), "
                           "('exceed_fine_lst', 'real_fine_amt')) c(t, col)");
    };
    EXPECT_EQ(mayUpdate(), QStringList({"lend_lst.cert_id true", "item.price true", "exceed_fine_lst.fine_amt true",
                                        "reader.deposit true", "lend_lst.norm_ret_date true",
                                        "exceed_fine_lst.real_fine_amt true"}));

    // Every row but the version's.
    QMap<QString, QString> before = columnsNow();
    before.remove(QStringLiteral("schema_version"));
    const QMap<QString, QString> rows = rowsOf(before.keys(), before);
    const Run run = upgradeDb();
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("version 4 to 5")) << run.output.toStdString();
    EXPECT_EQ(rowsOf(before.keys(), before), rows);
    expectFreshShape();
    EXPECT_EQ(mayUpdate(), QStringList({"lend_lst.cert_id false", "item.price false", "exceed_fine_lst.fine_amt false",
                                        "reader.deposit false", "lend_lst.norm_ret_date true",
                                        "exceed_fine_lst.real_fine_amt true"}));
}

// A step that fails is undone whole: the library stays as it was, and once
// what stood in the way is mended the upgrade goes through. A library newer
// than the scripts is refused and left alone.
TEST_F(UpgradeTest, AFailedStepLeavesTheLibraryAsItWasAndANewerOneIsRefused) {
    db().rebuildFrom({source(k81b7445)}, programs);
    // A loan without its due date, which the previous version let through.
    db().exec("update lend_lst set norm_ret_date = null where prop_no = 'P500005'");
    const QStringList shapeBefore = shape();
    const QMap<QString, QString> before = columnsNow();
    const QMap<QString, QString> rows = rowsOf(before.keys(), before);
    const Run failed = upgradeDb();
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.output.contains("open loans without a due date: copy P500005 lent to DR01"))
        << failed.output.toStdString();
    EXPECT_TRUE(failed.output.contains("the database stays at version 1")) << failed.output.toStdString();
    EXPECT_EQ(shape(), shapeBefore);
    EXPECT_EQ(rowsOf(before.keys(), before), rows);

    db().exec("update lend_lst set norm_ret_date = left(lend_date, 10) where prop_no = 'P500005'");
    const Run mended = upgradeDb();
    ASSERT_EQ(mended.status, 0) << mended.output.toStdString();
    expectFreshShape();

    db().exec(QStringLiteral("update schema_version set version = %1").arg(kSchemaVersion + 1));
    const QStringList newer = shape();
    const Run refused = upgradeDb();
    EXPECT_EQ(refused.status, 3);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("the database is at version %1, newer than these scripts")
                                            .arg(kSchemaVersion + 1)))
        << refused.output.toStdString();
    EXPECT_EQ(shape(), newer);
    EXPECT_EQ(db().scalar("select version from schema_version"), QString::number(kSchemaVersion + 1));
}

// The version is one number kept in three places: the program, the last
// upgrade step and a fresh build.
TEST_F(UpgradeTest, TheProgramTheStepsAndAFreshBuildNameOneVersion) {
    EXPECT_EQ(db().scalar("select version from schema_version"), QString::number(kSchemaVersion));
    const QStringList steps = QDir(source("db/upgrade")).entryList({"[0-9][0-9][0-9]_*.sql"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last().left(3).toInt(), kSchemaVersion) << steps.join(' ').toStdString();
}
