// Reader information actions against a large library: the four quick look-ups
// with the reader summary, the loans page of a reader with ten loans, the
// history page of a reader with 100 closed loans, and the reader search by a
// name prefix and without criteria. Prints median and 95th percentile time per
// action, the statements each sends (counted on the wire), and every
// statement whose plan scans a large table without an index.
//
//   scripts/testdb setup <dir>
//   TESTDB_ENV=<dir>/testdb.env <build>/bench/reader_info_actions [runs]
//   scripts/testdb stop <dir>

#include "bench/BenchStats.h"
#include "bench/WireLog.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "platform/oradb/Database.h"
#include "platform/ui/DialogService.h"
#include "reader/basLTMore.h"
#include "reader/basRedrPages.h"
#include "reader/basRedrSearch.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <functional>
#include <random>

namespace {

// Adds a flag to the shared figures. It is false unless given, and searches that read every reader
// set it, so the index check at the end skips them.
struct Figures : benchstats::Figures {
    explicit Figures(const QString& a, bool scans = false) : benchstats::Figures(a), listsEveryone(scans) {}
    bool listsEveryone; // reads every reader by design: exempt from the index check
};

// The wire log is marked before the clock starts, so `sent` holds only the statements this action
// put on the connection. Round trips are passed as 0 because only statements are counted here, and
// the sent texts become the samples for the index check.
void measure(Figures& f, benchstats::WireLog& wire, const std::function<void()>& action) {
    wire.mark();
    QElapsedTimer t;
    t.start();
    action();
    const double ms = t.nsecsElapsed() / 1e6;
    const QStringList sent = wire.sent();
    f.add(ms, int(sent.size()), 0, sent);
}

// marc_data is not among them: the generated titles have no record text.
const QStringList kLargeTables = {"reader",   "reader_cert", "item",         "marc",
                                  "lend_lst", "lend_hist",   "lend_hist_bak"};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Runs default to 200 and have no upper cap. A non-numeric argument reads as 0 and makes every
    // loop run zero times.
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    ui::ScriptedDialogService dialogs;

    auto& db = testsupport::TestDatabase::instance();
    QElapsedTimer genTime;
    genTime.start();
    // Both generator scripts must succeed before the counts are printed and the connection is
    // made, and a failure ends with status 1.
    if (!benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                   {"desk_large_library.sql", "reader_large_history.sql"}))
        return 1;
    std::printf("generated in %.1f s: %s readers, %s closed loans, %s open loans\n",
                genTime.elapsed() / 1000.0, qPrintable(db.scalar("select count(*) from reader")),
                qPrintable(db.scalar("select count(*) from lend_hist")),
                qPrintable(db.scalar("select count(*) from lend_lst")));

    // The record index is loaded as well, and the first nonzero status stops the bench with status
    // 1 and the error text.
    if (db.connectCommon() != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0 ||
        intInitMarcIdx() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    // The wire log needs the open connection's handle, so it is made only after the connection
    // succeeds.
    benchstats::WireLog wire(LIB_DB_Database()->handle());
    // A fixed seed makes every run of the bench pick the same readers in the same order.
    std::mt19937 rng(20261210);
    // Both bounds are inclusive, so pick(100000, 199999) can return either end.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Zero-pads to at least six digits and never truncates: num("GC", 123456) gives "GC123456",
    // and num("GR", 500) gives "GR000500".
    auto num = [](const char* prefix, int n) {
        return QString::fromUtf8(prefix) + QString::number(n).rightJustified(6, QLatin1Char('0'));
    };

    // The labels follow the order SeekByBarcode to SeekByName, because lookups[field] below
    // indexes by the field value. That only holds while SeekByBarcode is 0 and the four values are
    // consecutive.
    const char* const kFields[] = {
        "look-up by card barcode, with the summary", "look-up by certificate number, with the summary",
        "look-up by identity-card number, with the summary", "look-up by name, with the summary"};
    QVector<Figures> lookups;
    for (const char* f : kFields)
        lookups.push_back(Figures(QString::fromLatin1(f)));
    Figures loans(QStringLiteral("loans page, 10 loans"));
    Figures history(QStringLiteral("history page, 100 closed loans in the year"));
    Figures byName(QStringLiteral("search by name prefix (111 readers)"));
    Figures everyone(QStringLiteral("search without criteria (every reader listed)"), true);
    Figures firstPage(QStringLiteral("search without criteria, first page with the count (as listed now)"), true);
    Figures nextPage(QStringLiteral("search without criteria, the next page as the worker scrolls"));

    for (int field = SeekByBarcode; field <= SeekByName; ++field) {
        for (int i = 0; i < runs; ++i) {
            // One number drives every field. For n = 123456, the texts are GC123456, GR123456,
            // ID123456 and 读者123456.
            const int n = pick(100000, 199999);
            const QString text = field == SeekByBarcode  ? num("GC", n)
                                 : field == SeekByCertId ? num("GR", n)
                                 : field == SeekByIdCard ? num("ID", n)
                                                         : QStringLiteral("读者%1").arg(n);
            measure(lookups[field], wire, [&] {
                QStringList ids;
                QStringList summary;
                // The summary is loaded only when exactly one reader matches. With no match or
                // several, only the look-up is timed.
                if (intSeekRedr(field, text, &ids) == 0 && ids.size() == 1)
                    intLoadRedrSummary(ids.first(), &summary);
            });
        }
    }
    // Today comes from the system information as yyyy-MM-dd, and the range covers 365 days back to
    // today. The loans and history pages both use this range.
    const QDate today = QDate::fromString(varGetSysInfo(1).toString(), QStringLiteral("yyyy-MM-dd"));
    const RedrHistRange year{today.addDays(-365).toString(QStringLiteral("yyyy-MM-dd")),
                             today.toString(QStringLiteral("yyyy-MM-dd")), 0};
    RedrPage page;
    // The same page object is reused, so the row count printed after the loop is the last run's.
    for (int i = 0; i < runs; ++i)
        measure(loans, wire, [&] { intLoadRedrPage(QStringLiteral("LendInfo"), "GR000500", year, &page); });
    std::printf("loans page: %d rows\n", int(page.rows.size()));
    for (int i = 0; i < runs; ++i)
        measure(history, wire,
                [&] { intLoadRedrPage(QStringLiteral("LendHistoryInfo"), "GR000500", year, &page); });
    std::printf("history page: %d rows\n", int(page.rows.size()));
    int listed = 0;
    QString searched; // the search with its values in place, for the index check
    // Builds the search from the input cells and runs it as a one-statement batch. `listed`
    // changes only when the batch succeeds, and `searched` keeps the statement with its values in
    // place.
    auto search = [&](const RedrSearchInput& in) {
        RedrSearchQuery query;
        QString message;
        intBuildRedrSearch(in, &query, &message);
        LIB_DB_Batch b;
        const LIB_DB_Stmt at = b.select(query.sql, query.params);
        if (b.run() == 0) listed = int(arrFirstCardRows(at.rows()).size());
        searched = at.text();
    };
    RedrSearchInput prefix;
    prefix.cells[3] = QStringLiteral("读者1234");
    for (int i = 0; i < runs; ++i)
        measure(byName, wire, [&] { search(prefix); });
    // Sent with its values apart, the search escapes the wire log's texts.
    byName.samples << searched;
    std::printf("search by name prefix: %d readers\n", listed);
    // The search that lists every reader runs runs / 20 times, but at least 3: 200 runs give 10,
    // and 40 give 3.
    const int everyoneRuns = std::max(3, runs / 20);
    for (int i = 0; i < everyoneRuns; ++i)
        measure(everyone, wire, [&] { search(RedrSearchInput{}); });
    std::printf("search without criteria: %d readers\n", listed);
    // As the search window lists it: the first page with the exact count, and
    // one page more as the worker scrolls.
    int counted = 0;
    for (int i = 0; i < runs; ++i)
        measure(firstPage, wire, [&] {
            RedrSearchQuery query;
            QString message;
            intBuildRedrSearch(RedrSearchInput{}, &query, &message);
            RedrSearchPages pages;
            // `counted` is set only when the first page starts successfully.
            if (pages.start(query) == 0) counted = pages.total();
        });
    std::printf("search without criteria, first page: %d readers counted\n", counted);
    {
        RedrSearchQuery query;
        QString message;
        intBuildRedrSearch(RedrSearchInput{}, &query, &message);
        RedrSearchPages pages;
        pages.start(query);
        // The pages are started once outside the timing, and the object is kept across runs, so
        // each measured next() reads one page further.
        for (int i = 0; i < runs; ++i)
            measure(nextPage, wire, [&] { pages.next(); });
    }

    std::printf("\n| action | runs | median ms | p95 ms | statements |\n|---|---|---|---|---|\n");
    QVector<Figures*> all;
    for (Figures& f : lookups)
        all << &f;
    all << &loans << &history << &byName << &everyone << &firstPage << &nextPage;
    bool allIndexed = true;
    for (Figures* f : all) {
        std::printf("| %s | %d | %.2f | %.2f | %s |\n", qPrintable(f->action), static_cast<int>(f->ms.size()),
                    benchstats::percentile(f->ms, 0.5), benchstats::percentile(f->ms, 0.95),
                    qPrintable(benchstats::range(f->statementsMin, f->statementsMax)));
    }
    for (Figures* f : all) {
        // Searches flagged as listing every reader are left out of the index check and never
        // affect the exit status.
        if (f->listsEveryone) continue;
        const QStringList bad = benchstats::unindexed(db, f->samples, kLargeTables);
        std::printf("%s: %d distinct statements checked with EXPLAIN, %d without an index\n",
                    qPrintable(f->action), static_cast<int>(f->samples.size()), static_cast<int>(bad.size()));
        for (const QString& b : bad)
            std::printf("  %s\n", qPrintable(b));
        allIndexed = allIndexed && bad.isEmpty();
    }
    // Status 2 means at least one checked statement scans a large table without an index.
    return allIndexed ? 0 : 2;
}
