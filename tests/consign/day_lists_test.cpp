// The lists over a range of days are read a page at a time: whatever the
// page's size, a list gives the rows of one reading in the same order; a row
// the list leaves out at a page's end moves the next page on; a stop between
// two pages leaves the list as it was; every page costs one round trip, a
// line's latency or bandwidth does not make the pages smaller, a thin line's
// first page is small, and the pages after the first send their statement's
// text once. A connection lost under a reading, or a pooler between that the
// connection string does not name, leaves the list as it was and is said.

#include "ConsignFixture.h"
#include "common/basEnv.h"
#include "consign/DayLists.h"
#include "platform/oradb/FaultHook.h"
#include "tests/support/LostConnection.h"
#include "tests/support/RoundTrips.h"
#include "tests/support/WireRelay.h"

namespace {

// The rows of the driving table in a page, for a test; the usual size after it.
class PageRows {
public:
    explicit PageRows(int rows) : before_(consign::g_dayListPageRows) { consign::g_dayListPageRows = rows; }
    ~PageRows() { consign::g_dayListPageRows = before_; }
    PageRows(const PageRows&) = delete;
    PageRows& operator=(const PageRows&) = delete;

private:
    int before_;
};

// The line's rate the pages are sized by, for a test; the connection's own after it.
class LineRate {
public:
    explicit LineRate(qint64 bytesPerSecond) : before_(consign::g_dayListLineBytes) {
        consign::g_dayListLineBytes = bytesPerSecond;
    }
    ~LineRate() { consign::g_dayListLineBytes = before_; }
    LineRate(const LineRate&) = delete;
    LineRate& operator=(const LineRate&) = delete;

private:
    qint64 before_;
};

} // namespace

class DayListsTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(find.subInitTeam(), 0);
        ASSERT_EQ(home.subInitTeam(), 0);
        find.cmbApplyTeam.index = find.cmbFindTeam.index = find.cmbFindTeamII.index = 2; // every group
        ASSERT_EQ(find.cmbApplyTeamII_Click(2), 0);
        home.dtpBegin = home.dtpEnd.addDays(-10);
        find.dtpApplyBegin = find.dtpFindBegin = find.dtpApplyEnd.addDays(-10);
        home.dtpCheckBegin = home.dtpReturnBegin = home.dtpCheckEnd.addDays(-10);
        home.cmbCheckTeam.index = home.cmbCheckTeam.count() - 1;
        home.cmbCheckLocation.index = home.cmbCheckLocation.count() - 1;
        home.cmbReturnLocation.index = home.cmbReturnLocation.count() - 1;
        db().exec("insert into reader (cert_id, name, redr_flag) select 'PZ' || lpad(n::text, 2, '0'), "
                  "'页读者' || n, '1' from generate_series(1, 9) n");
        // Copies of the main library's stacks: PQ01.. of the first title.
        db().exec(
            "insert into item (prop_no, bar_code, call_no, marc_rec_no, location, book_stat_code, "
            "book_lend_flag, price, in_date) select 'PQ' || lpad(n::text, 2, '0'), 'BQ' || lpad(n::text, 2, "
            "'0'), call_no, marc_rec_no, location, '41', '0', price, in_date from item, "
            "generate_series(1, 20) n where prop_no = 'P500001'");
        // Queues of several readers for three titles at A1 and B1, placed
        // over the last days; PZ99 has no reader row: the list leaves it out.
        for (const char* callNo : {"TP311.12/W23", "G250/L78"}) {
            int no = 10;
            for (const char* cert : {"PZ01", "PZ02", "PZ99", "PZ03", "PZ04"}) {
                ++no;
                request(cert, callNo, "A1", no, no % 4);
            }
        }
        request("PZ05", "TP393/S91", "B1", 11, 2);
        request("PZ06", "TP393/S91", "A1", 11, 3);
        // Found copies, several of one title, one of a reader without a row
        // and one without a call number (listed last).
        const char* found[][2] = {{"PZ01", "TP311.12/W23"},
                                  {"PZ02", "TP311.12/W23"},
                                  {"PZ99", "TP311.12/W23"},
                                  {"PZ03", "TP311.12/W23"},
                                  {"PZ04", "TP393/S91"},
                                  {"PZ05", "G250/L78"},
                                  {"PZ06", ""}};
        int k = 0;
        for (const auto& f : found) {
            ++k;
            db().exec(QString("insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
                              "relegate_keep_days, relegate_keep_end_date, relegate_location, "
                              "relegate_find_location, relegate_end_flag, resp_wkr) select '%1', 'PQ0%2', "
                              "nullif('%3', ''), to_char(desk_now()::date - %4, 'YYYY-MM-DD'), 7, "
                              "to_char(desk_now()::date + 3, 'YYYY-MM-DD'), 'D2', 'A1', '%5', '0001'")
                          .arg(f[0])
                          .arg(k)
                          .arg(f[1])
                          .arg(k % 3)
                          .arg(k % 2 ? '1' : '2'));
        }
        // Copies coming home, returned at both groups' desks on several
        // days; one accepted.
        for (k = 11; k <= 16; ++k)
            returnedHome(QStringLiteral("PZ0%1").arg(k - 10), QStringLiteral("PQ%1").arg(k),
                         k % 2 ? "D1" : "D2", dayPlus(-(k % 3)));
        db().exec("update relegate_arri_lst set relegate_end_flag = '5' where prop_no = 'PQ12'");
    }

    // `copies` more copies coming home, accepted over the last nine days.
    void accepted(int copies) {
        db().exec(QStringLiteral(
                      "insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
                      "relegate_lend_date, relegate_ret_date, relegate_ret_location, relegate_end_flag, resp_wkr) "
                      "select 'PZ0' || (n % 9 + 1), 'PQ' || lpad((n * 7 % 20 + 1)::text, 2, '0'), item.call_no, d, "
                      "d, d, 'D1', '5', '0001' from generate_series(1, %1) n, "
                      "lateral (select to_char(desk_now()::date - n % 9, 'YYYY-MM-DD') d) t, item "
                      "where item.prop_no = 'P500001'")
                      .arg(copies));
    }
    // The acceptance list read: its round trips and its copies.
    std::pair<long, QStringList> readAccepted() {
        QStringList rows;
        const long trips = testsupport::roundTripsOf([&] { EXPECT_EQ(home.cmdCheckSearch(), 0); });
        for (const consign::HomeRow& r : home.spdCheckList())
            rows << r.propNo;
        return std::make_pair(trips, rows);
    }

    // Every list's rows as the desk keeps them, one line each.
    QStringList lists() {
        QStringList out;
        EXPECT_EQ(find.cmdApplySearch(), 0);
        for (const consign::ApplyRow& r : find.spdApplyList())
            out << QStringList{"pick",
                               r.callNo,
                               r.location,
                               r.certId,
                               r.name,
                               r.title,
                               r.pickUp,
                               QString::number(r.lendable),
                               QString::number(r.inLibrary)}
                       .join('|');
        for (int option : {0, 1, 2}) {
            find.optType = option;
            EXPECT_EQ(find.cmdFindSearch(), 0);
            for (const consign::FoundRow& r : find.spdFindList())
                out << ("found" + QString::number(option) + "|" + r.cells().join('|') + "|" + r.marcRecNo);
        }
        for (int option : {0, 1, 2}) {
            home.optType = option;
            EXPECT_EQ(home.cmdCheckSearch(), 0);
            for (const consign::HomeRow& r : home.spdCheckList())
                out << QStringList{"check" + QString::number(option), r.callNo, r.propNo, r.title, r.location}
                           .join('|');
        }
        EXPECT_EQ(home.cmdReturnSearch(), 0);
        for (const consign::HomeRow& r : home.spdReturnList())
            out << QStringList{"return", r.callNo, r.propNo, r.title, r.location}.join('|');
        return out;
    }
};

TEST_F(DayListsTest, ListsReadInPagesGiveTheRowsOfOneReading) {
    QStringList whole;
    {
        const PageRows one(1000);
        whole = lists();
    }
    // The pick list by title, holding location and queue place, without the
    // request whose reader is gone; the found list by title, the copy
    // without a call number last; the copies coming home by return date.
    const QStringList picks = whole.filter(QRegularExpression("^pick\\|.*\\|PZ"));
    ASSERT_EQ(picks.size(), 10);
    EXPECT_TRUE(picks.first().startsWith("pick|G250/L78|总馆书库|PZ01|页读者1|"))
        << picks.first().toStdString();
    EXPECT_TRUE(picks.last().startsWith("pick|TP393/S91|分馆书库|PZ05|")) << picks.last().toStdString();
    EXPECT_FALSE(whole.join('\n').contains("PZ99"));
    const QStringList found = whole.filter(QRegularExpression("^found0\\|"));
    EXPECT_EQ(found.filter("|PQ0").size(), 6);
    EXPECT_TRUE(found.last().startsWith("found0||总馆书库|PQ07|")) << found.last().toStdString();
    EXPECT_EQ(whole.filter(QRegularExpression("^check0\\|.*\\|PQ1")).size(), 6);
    EXPECT_EQ(whole.filter(QRegularExpression("^check1\\|.*\\|PQ1")).size(), 1);
    EXPECT_EQ(whole.filter(QRegularExpression("^return\\|.*\\|PQ1")).size(), 3);
    for (const int rows : {1, 2, 3}) {
        const PageRows page(rows);
        EXPECT_EQ(lists(), whole) << rows << " rows a page";
    }
}

TEST_F(DayListsTest, EveryPageCostsOneRoundTrip) {
    const int rows = db().scalar(QStringLiteral("select count(*) from relegate_lst where relegate_flag = '0' "
                                                "and relegate_date >= '%1' and relegate_end_date >= '%2'")
                                     .arg(dayPlus(-10), day))
                         .toInt();
    ASSERT_GT(rows, 10);
    // Rows of the driving table in pages of three, the last one short (or
    // empty, read to learn there is no more).
    const PageRows page(3);
    EXPECT_EQ(testsupport::roundTripsOf([&] { ASSERT_EQ(find.cmdApplySearch(), 0); }), rows / 3 + 1);
    EXPECT_EQ(find.spdApplyList().size(), rows - 2); // the requests of PZ99 left out
    // The copies coming home, read in their index's order in a transaction
    // of each page's own: still one round trip a page.
    const int home = db().scalar(QStringLiteral("select count(*) from relegate_arri_lst where relegate_end_flag "
                                                "between '4' and '5' and relegate_ret_date >= '%1'")
                                     .arg(dayPlus(-10)))
                         .toInt();
    ASSERT_GT(home, 3);
    EXPECT_EQ(testsupport::roundTripsOf([&] { ASSERT_EQ(this->home.cmdCheckSearch(), 0); }), home / 3 + 1);
}

// A list longer than the chunks that hold its rows, read in pages of any
// size, gives the rows in the order of its keys; the reading leaves the
// session's settings as they were and a transaction the desk has open open.
TEST_F(DayListsTest, LongListKeepsItsOrderAndTheSessionAsItWas) {
    accepted(5000);
    const QStringList expected = db().column(
        QStringLiteral("select relegate_arri_lst.prop_no from relegate_arri_lst join item using (prop_no) "
                       "where relegate_end_flag between '4' and '5' and relegate_ret_date >= '%1' "
                       "and item.location in (select location from location_lst where location_property = '%2') "
                       "order by relegate_ret_date, relegate_arri_lst.id")
            .arg(dayPlus(-10), consign::strDeskGroup()));
    ASSERT_GT(expected.size(), 5000);
    auto setting = [](const QString& name) {
        DBResultSet rs;
        EXPECT_EQ(LIB_DB_Select("show " + name, rs), 0);
        return rs.rowCount() > 0 ? rs.text(0, 0) : QString();
    };
    const QString sort = setting("enable_sort"), jit = setting("jit"), plans = setting("plan_cache_mode");
    const struct {
        int pageRows;
        bool inTransaction;
    } cases[] = {{1000, false}, {333, false}, {700, true}};
    for (const auto& c : cases) {
        const PageRows page(c.pageRows);
        if (c.inTransaction) {
            ASSERT_EQ(LIB_DB_BeginTrans(), 0);
        }
        ASSERT_EQ(home.cmdCheckSearch(), 0) << c.pageRows;
        QStringList read;
        for (const consign::HomeRow& r : home.spdCheckList())
            read << r.propNo;
        EXPECT_EQ(read, expected) << c.pageRows << " rows a page";
        EXPECT_EQ(home.spdCheckList().at(read.size() - 1).propNo, expected.last());
        EXPECT_EQ(setting("enable_sort"), sort);
        EXPECT_EQ(setting("jit"), jit);
        EXPECT_EQ(setting("plan_cache_mode"), plans);
        EXPECT_EQ(LIB_DB_InTrans(), c.inTransaction);
        if (c.inTransaction) {
            EXPECT_EQ(LIB_DB_Rollback(), 0);
        }
    }
}

// Over a line that adds 60 ms to every round trip (more than a page is
// meant to take) a long list comes in pages as large as over the local
// socket: the line's latency is not taken for the server's work. Counted in
// round trips: one more (a round trip timed once), and room for a busier
// moment of the machine, whose pages are smaller.
TEST_F(DayListsTest, ALineWithLatencyGetsPagesAsLargeAsTheLocalSocket) {
    accepted(5000);
    const auto local = readAccepted();
    ASSERT_GT(local.second.size(), 5000);
    testsupport::WireRelay relay;
    relay.addLatency(60);
    g_strDBName = relay.conninfo();
    ASSERT_EQ(LIB_DB_Connect(), 0);
    const auto remote = readAccepted();
    ASSERT_EQ(db().connectCommon(), 0);
    EXPECT_EQ(remote.second, local.second);
    // Sized by the round trip's whole time, the pages would shrink to 50
    // rows: a hundred round trips.
    EXPECT_LE(remote.first, 2 * local.first + 1) << local.first << " round trips on the local socket";
}

// Over a line limited by its bandwidth (and 30 ms away) a long list comes in
// pages as large as over the local socket: the time its rows' bytes take to
// arrive is not taken for the server's work. Counted in round trips, as
// above; the line carries the list in about a second.
TEST_F(DayListsTest, ALineLimitedByItsBandwidthGetsPagesAsLargeAsTheLocalSocket) {
    accepted(2000);
    const auto local = readAccepted();
    ASSERT_GT(local.second.size(), 2000);
    testsupport::WireRelay relay;
    g_strDBName = relay.conninfo();
    ASSERT_EQ(LIB_DB_Connect(), 0);
    relay.reset();
    EXPECT_EQ(readAccepted().second, local.second);
    const qint64 listBytes = relay.bytesDown();
    relay.addLatency(30);
    relay.limitRate(int(listBytes));
    const auto remote = readAccepted();
    ASSERT_EQ(db().connectCommon(), 0);
    EXPECT_EQ(remote.second, local.second);
    // Sized by the time the rows took to arrive, the pages would shrink to
    // those that arrive in their 50 ms: twenty round trips and more.
    EXPECT_LE(remote.first, 2 * local.first + 1) << local.first << " round trips on the local socket";
}

// The pages are sized by the line's rate (given here; the connection's own
// otherwise): the first so that as many of the largest rows a list has as
// arrive in about a second, the later ones at most twice the rows before (or
// the fewest of a page sized by its work) and their own rows arriving in
// about a second. Beside the server (no line) the first is as large as a
// page may be, so that a day's list comes in one round trip.
TEST_F(DayListsTest, PagesAreSizedByTheLinesRate) {
    accepted(2000);
    const QStringList local = readAccepted().second;
    ASSERT_GT(local.size(), 2000);
    const struct {
        qint64 rate;
        int first;
        bool thin; // no page a full one
    } cases[] = {
        {0, 1000, false},        // the local socket
        {50000000, 1000, false}, // 400 Mbit/s
        {125000, 125, false},    // 1 Mbit/s
        {32000, 32, true},       // 256 kbit/s
        {3000, 10, true},        // thinner still: the fewest
    };
    const QRegularExpression limit(QStringLiteral("LIMIT '(\\d+)'::integer"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const LineRate line(c.rate);
        QStringList statements;
        LIB_DB_WatchStatements(&statements);
        const QStringList read = readAccepted().second;
        LIB_DB_WatchStatements(nullptr);
        EXPECT_EQ(read, local);
        QList<int> pages;
        for (const QString& statement : std::as_const(statements))
            if (statement.contains(QLatin1String("day_rows")))
                pages << limit.match(statement).captured(1).toInt();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages.first(), c.first);
        for (qsizetype i = 1; i < pages.size(); ++i)
            EXPECT_LE(pages.at(i), qMax(2 * pages.at(i - 1), 50)) << i;
        if (c.thin) {
            EXPECT_LT(*std::max_element(pages.cbegin(), pages.cend()), 1000);
        }
    }
}

// A connection lost under a reading (inside its first page, before a later
// page that goes with its transaction's BEGIN and COMMIT, or with the answers
// of such a page) leaves the list as it was; after the reconnect the worker
// is told that the list was not read whole, never whether a page's
// transaction went through: a reading writes nothing.
TEST_F(DayListsTest, AListCutByALostConnectionIsToBeReadAgain) {
    const PageRows page(2);
    ASSERT_EQ(find.cmdApplySearch(), 0);
    QStringList before;
    for (const consign::ApplyRow& r : find.spdApplyList())
        before << r.certId + r.callNo;
    ASSERT_GT(before.size(), 4);
    const struct {
        const char* name;
        bool betweenPages;
        std::function<void()> cut;
    } cases[] = {
        {"inside the first page", false, [] { oradb::faults::endSessionBeforeStatement(1); }},
        {"before the second page", true, [] { oradb::faults::endSessionBeforeStatement(1); }},
        {"the answers of the second page", true, [] { oradb::faults::loseAnswersOfRoundTrip(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::answerOk(dialogs);
        if (!c.betweenPages) c.cut();
        find.listProgress = [&](int) {
            if (c.betweenPages) c.cut();
            return true;
        };
        EXPECT_EQ(LIB_DB_RunCommand([&] { return find.cmdApplySearch(); }), -1);
        oradb::faults::clear();
        find.listProgress = nullptr;
        EXPECT_EQ(shownTexts(), QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                                             "网络中断时清单还没有读完，请重新读取清单。"}));
        QStringList shown;
        for (const consign::ApplyRow& r : find.spdApplyList())
            shown << r.certId + r.callNo;
        EXPECT_EQ(shown, before);
    }
    ASSERT_EQ(find.cmdApplySearch(), 0);
    EXPECT_EQ(find.spdApplyList().size(), before.size());
}

// Behind a transaction pooler that the connection string does not name, a
// reading meets its statements in another server session than the one they
// were prepared in (the pooler lends another while that one is held): the
// list is not shown (no titles blanked for it), the worker is told once,
// naming the setting, and the daily log has it; the desk then keeps nothing
// by name, and the list reads whole, with its titles.
TEST_F(DayListsTest, APoolerTheConnectionStringDoesNotNameIsSaidOnceAndBlanksNoTitle) {
    const QString pooler = testsupport::TestDatabase::instance().poolerConninfo();
    if (pooler.isEmpty()) GTEST_SKIP() << "no connection pooler on this machine (install pgbouncer)";
    bool named = false;
    g_strDBName = oradb::withoutPoolerSetting(pooler, &named);
    ASSERT_TRUE(named);
    ASSERT_EQ(LIB_DB_Connect(), 0);
    const PageRows page(2);
    auto other = oradb::Database::open(g_strDBName, QString());
    // After the second page (the first in a transaction of its own, its
    // statements prepared) another desk holds the server session it was read in.
    int pages = 0;
    home.listProgress = [&](int) {
        if (++pages == 2) other->BeginTrans();
        return true;
    };
    const QString logBefore = todaysLog();
    dialogs.clear();
    EXPECT_EQ(LIB_DB_RunCommand([&] { return home.cmdCheckSearch(); }), -1);
    other->Rollback();
    home.listProgress = nullptr;
    ASSERT_EQ(shownTexts().size(), 1) << shownTexts().join('\n').toStdString();
    EXPECT_TRUE(shownTexts().first().contains("pooler=transaction")) << shownTexts().first().toStdString();
    EXPECT_TRUE(shownTexts().first().contains("本次操作没有完成")) << shownTexts().first().toStdString();
    EXPECT_TRUE(home.spdCheckList().isEmpty());
    EXPECT_TRUE(todaysLog().mid(logBefore.size()).contains("pooler=transaction"));
    EXPECT_TRUE(LIB_DB_Database()->IsPooled());

    dialogs.clear();
    ASSERT_EQ(home.cmdCheckSearch(), 0);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join('\n').toStdString();
    ASSERT_GT(home.spdCheckList().size(), 2);
    for (const consign::HomeRow& r : home.spdCheckList())
        EXPECT_FALSE(r.title.isEmpty()) << r.propNo.toStdString();
    ASSERT_EQ(db().connectCommon(), 0);
}

// The pages after the first go as one prepared statement: its text goes
// once, each page sends its name and values (counted in the bytes the desk
// sends), and each is planned with its own values. A reading lets go of the
// statements the reading before it left; behind a transaction pooler the
// session keeps none, and the pages carry their text.
TEST_F(DayListsTest, PagesAfterTheFirstSendTheirStatementOnce) {
    accepted(5000);
    const PageRows page(50); // no fewer, no more: a hundred pages
    testsupport::WireRelay relay;
    // A reading: its round trips, the bytes it sent, and its longest statement.
    struct Sent {
        long trips = 0;
        qint64 up = 0, text = 0;
    };
    auto read = [&] {
        QStringList statements;
        LIB_DB_WatchStatements(&statements);
        relay.reset();
        Sent sent;
        sent.trips = readAccepted().first;
        sent.up = relay.bytesUp();
        LIB_DB_WatchStatements(nullptr);
        for (const QString& s : statements)
            sent.text = qMax<qint64>(sent.text, s.toUtf8().size());
        EXPECT_GT(sent.trips, 90);
        EXPECT_GT(sent.text, 1000);
        return sent;
    };
    // The page statements the session holds: how many, the plans made for
    // any values and for their own, their names.
    auto held = [] {
        DBResultSet rs;
        EXPECT_EQ(LIB_DB_Select(QStringLiteral("select count(*), coalesce(sum(generic_plans), 0), "
                                               "coalesce(sum(custom_plans), 0), coalesce(string_agg(name, ','), '') "
                                               "from pg_prepared_statements where statement like '%day_rows%'"),
                                rs),
                  0);
        return QStringList{rs.text(0, 0), rs.text(0, 1), rs.text(0, 2), rs.text(0, 3)};
    };
    g_strDBName = relay.conninfo();
    ASSERT_EQ(LIB_DB_Connect(), 0);
    QString before;
    for (const int daysBack : {10, 9}) {
        home.dtpCheckBegin = home.dtpCheckEnd.addDays(-daysBack);
        const Sent sent = read();
        EXPECT_LT(sent.up / sent.trips, sent.text / 3) << sent.up << " bytes in " << sent.trips << " round trips";
        const QStringList now = held();
        EXPECT_EQ(now.at(0), "1") << now.join(' ');
        EXPECT_EQ(now.at(1), "0") << "a page planned for any values";
        EXPECT_GE(now.at(2).toLong(), sent.trips - 2);
        EXPECT_NE(now.at(3), before);
        before = now.at(3);
    }
    g_strDBName = relay.conninfo() + QStringLiteral(" pooler=transaction");
    ASSERT_EQ(LIB_DB_Connect(), 0);
    const Sent pooled = read();
    EXPECT_GT(pooled.up / pooled.trips, pooled.text);
    EXPECT_EQ(held().at(0), "0");
    ASSERT_EQ(db().connectCommon(), 0);
}

// The rows held in chunks: in order across the chunks' bounds, and fewer of
// them kept as the first ones.
TEST(DayListRowsTest, RowsKeepTheirOrderAcrossChunks) {
    const struct {
        int rows, kept;
    } cases[] = {{0, 0}, {1, 0}, {4096, 4095}, {4097, 4096}, {10000, 5000}, {10000, 10000}};
    for (const auto& c : cases) {
        consign::DayListRows<QString> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back(QString::number(i));
        ASSERT_EQ(rows.size(), c.rows);
        int i = 0;
        for (const QString& r : rows)
            ASSERT_EQ(r, QString::number(i++)) << c.rows;
        EXPECT_EQ(i, c.rows);
        rows.resize(c.kept);
        EXPECT_EQ(rows.size(), c.kept);
        EXPECT_EQ(rows.isEmpty(), c.kept == 0);
        if (c.kept > 0) {
            EXPECT_EQ(rows.at(c.kept - 1), QString::number(c.kept - 1)) << c.rows;
        }
        rows.push_back(QStringLiteral("next"));
        EXPECT_EQ(rows.at(c.kept), QStringLiteral("next")) << c.rows;
    }
}

TEST_F(DayListsTest, ListStoppedBetweenPagesStaysAsItWas) {
    const PageRows page(2);
    find.dtpApplyBegin = find.dtpApplyEnd;
    ASSERT_EQ(find.cmdApplySearch(), 0);
    const int before = int(find.spdApplyList().size());
    ASSERT_GT(before, 0);
    find.dtpApplyBegin = find.dtpApplyEnd.addDays(-10);
    QList<int> told;
    find.listProgress = [&](int read) {
        told << read;
        return told.size() < 2;
    };
    dialogs.shown.clear();
    EXPECT_EQ(find.cmdApplySearch(), 1);
    EXPECT_EQ(told, QList<int>({2, 4}));
    EXPECT_EQ(find.spdApplyList().size(), before);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    home.listProgress = [](int) { return false; };
    EXPECT_EQ(home.cmdCheckSearch(), 1);
    EXPECT_TRUE(home.spdCheckList().isEmpty());
    printed.clear();
    EXPECT_EQ(home.cmdUnCheck_Click(), 1);
    EXPECT_TRUE(printed.isEmpty());
}
