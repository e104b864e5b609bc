// Long lists of the reader windows against a large library, each at a small and
// a large size: 全选 in the reader search window (1,111 and 11,111 readers
// listed, the window shown off screen and repainted), and the history page of
// a reader with 5,000 and 20,000 closed loans in the year, whole, its titles'
// summaries alone and its title look-ups alone. Prints median and 95th percentile per action with the round
// trips the database interface counted.
//
//   scripts/testdb setup <dir>
//   TESTDB_ENV=<dir>/testdb.env <build>/bench/reader_lists [runs] [filter]
//   scripts/testdb stop <dir>
//
// A filter (a regular expression) runs only the actions whose names match it.

#include "bench/BenchStats.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcList.h"
#include "common/basMsg.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "reader/basRedrPages.h"
#include "reader/frmRedrSearch.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace {

struct Action : benchstats::Figures {
    using benchstats::Figures::Figures;
    int rows = 0;
};

// Runs `action` `runs` times, each after `prepare` (not timed); the action
// gives the rows it saw.
void measure(
    Action& a, int runs, const std::function<int()>& action, const std::function<void()>& prepare = [] {}) {
    for (int i = 0; i < runs; ++i) {
        prepare();
        const long trips = LIB_DB_RoundTrips();
        QElapsedTimer t;
        t.start();
        a.rows = action();
        a.add(t.nsecsElapsed() / 1e6, 0, LIB_DB_RoundTrips() - trips, {});
    }
}

// The search window listing the readers whose names start with `prefix`, every
// page read as the worker would by scrolling to the end.
frmRedrSearch* listReaders(const QString& prefix) {
    frmRedrSearch::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmRedrSearch* s = frmRedrSearch::form();
    s->idxCbo = 3;
    s->txtCbo = prefix;
    s->Form_Load();
    int listed = -1;
    while (s->spdQueryResult->maxRows() != listed) {
        listed = s->spdQueryResult->maxRows();
        s->subReadResultPage();
    }
    s->show();
    QCoreApplication::processEvents();
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QRegularExpression filter(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    ui::ScriptedDialogService dialogs;

    auto& db = testsupport::TestDatabase::instance();
    QElapsedTimer genTime;
    genTime.start();
    if (!benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                   {"desk_large_library.sql", "reader_long_history.sql"}))
        return 1;
    std::printf("generated in %.1f s: %s readers, %s closed loans\n", genTime.elapsed() / 1000.0,
                qPrintable(db.scalar("select count(*) from reader")),
                qPrintable(db.scalar("select count(*) from lend_hist")));
    if (db.connectCommon() != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }

    QVector<Action> actions;
    auto wanted = [&](const QString& name) { return filter.match(name).hasMatch(); };

    // 全选: the click, the selected count that enables OK, and the repaint.
    for (const char* prefix : {"读者123", "读者12"}) {
        const QString name = QStringLiteral("全选, readers named %1…").arg(QString::fromUtf8(prefix));
        if (!wanted(name)) continue;
        frmRedrSearch* s = listReaders(QString::fromUtf8(prefix));
        Action a(name);
        const int shown = s->spdQueryResult->maxRows();
        measure(
            a, runs,
            [&] {
                s->cmdSelectAll->click();
                QCoreApplication::processEvents();
                return s->spdQueryResult->selectedRowCount();
            },
            [&] {
                s->cmdResultCancel_Click();
                QCoreApplication::processEvents();
            });
        std::printf("%s: %d rows listed of %s found, %d selected\n", qPrintable(name), shown,
                    qPrintable(s->lblQueryResult->text()), a.rows);
        actions << a;
        frmRedrSearch::unload();
    }

    // The history page: its rows, their titles' summaries, each row's title.
    const QDate today = QDate::fromString(varGetSysInfo(1).toString(), QStringLiteral("yyyy-MM-dd"));
    const RedrHistRange year{today.addDays(-365).toString(QStringLiteral("yyyy-MM-dd")),
                             today.toString(QStringLiteral("yyyy-MM-dd")), 0};
    for (const char* reader : {"GR000501", "GR000502"}) {
        const QString name = QStringLiteral("history page of %1").arg(QLatin1String(reader));
        if (!wanted(name)) continue;
        Action page(name);
        RedrPage loaded;
        measure(page, runs, [&] {
            intLoadRedrPage(QStringLiteral("LendHistoryInfo"), QLatin1String(reader), year, &loaded);
            return int(loaded.rows.size());
        });
        actions << page;
        // Its second statement alone: the summaries of the loans' titles.
        Action summaries(name + QStringLiteral(", the titles' summaries alone"));
        measure(summaries, runs, [&] {
            subLoadMarcList(QStringLiteral("SELECT item.marc_rec_no FROM item, lend_hist WHERE "
                                           "lend_hist.cert_id_f = '%1' AND item.prop_no = lend_hist.prop_no_f")
                                .arg(QLatin1String(reader)),
                            0);
            return int(g_arrBookSum.size()) - 1;
        });
        actions << summaries;
        // The page's title look-ups alone, as it makes them after the loans'
        // titles were read (column 16: the record number).
        Action lookUps(name + QStringLiteral(", the rows' title look-ups alone"));
        measure(
            lookUps, runs,
            [&] {
                int found = 0;
                for (const RedrPageRow& row : loaded.rows)
                    found += intFindMarcInList(row.cells[16]) >= 0;
                return found;
            },
            [] { g_arrBookSum.detach(); }); // a list of its own, as after a read
        std::printf("%s: %d rows, %d titles listed\n", qPrintable(name), int(loaded.rows.size()),
                    int(g_arrBookSum.size()) - 1);
        actions << lookUps;
    }

    std::printf("\n| action | runs | rows | median ms | p95 ms | round trips |\n|---|---|---|---|---|---|\n");
    for (const Action& a : actions)
        std::printf("| %s | %d | %d | %.2f | %.2f | %s |\n", qPrintable(a.action), int(a.ms.size()), a.rows,
                    benchstats::percentile(a.ms, 0.5), benchstats::percentile(a.ms, 0.95),
                    qPrintable(benchstats::range(a.tripsMin, a.tripsMax)));
    return 0;
}
