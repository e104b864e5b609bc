// Windows with long lists against the large library, each list at three
// sizes (1x, 10x, 100x):
//   - the fine window of a reader with 500, 5,000 and 50,000 open fines:
//     opening it (the fines read, the grid filled and drawn), then a click
//     that unticks a row and one that ticks it again;
//   - queue management (委托申请管理): choosing a location where 5,000,
//     50,000 and 500,000 titles wait, then going to the end of the list;
//   - the book window's holdings tab of a title with 1,000, 10,000 and
//     100,000 copies;
//   - the reader window's history tab of a reader with 1,000, 10,000 and
//     100,000 closed loans in the year;
//   - the window list of the theme machinery while 1,000, 10,000 and 100,000
//     windows are opened and closed, and the next one after them.
// Each action runs from the event loop, the window drawn at its end; a
// zero-interval timer notes every turn of the loop, and the longest gap
// between two turns is the longest time the window's thread did not answer.
// The program's own wait hook is installed as the program installs it: while
// an answer is awaited it repaints the windows but holds the worker's input,
// so the longest gap between two turns that take input is noted beside it.
//
//   cmake --build <build dir> --target list_windows
//   scripts/testdb setup /tmp/benchdb
//   TESTDB_ENV=/tmp/benchdb/testdb.env <build dir>/bench/list_windows [runs] [filter] [largest] [cap s]
//   scripts/testdb stop /tmp/benchdb
//
// runs: per action and size (default 3; one at 100x); filter: a regular
// expression, only the actions whose names match run; largest: 10 leaves the
// 100x sizes out (and the half-minute generation of the 500,000-title queue);
// cap: the longest run wanted, in seconds (default 120): an action whose run
// took a tenth of it is not run at a larger size.

#include "bench/BenchStats.h"
#include "bench/LoopWatch.h"
#include "bench/ProgramWait.h"
#include "bench/WireLog.h"
#include "biblio/frmBookInfo.h"
#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "consign/frmApplyManage.h"
#include "platform/oradb/Database.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"
#include "reader/ReaderContext.h"
#include "reader/frmLendFine.h"
#include "reader/frmRedrDetail.h"
#include "reader/frmRedrInfo.h"
#include "shell/basForms.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchstats::percentile;

// The whole time of an action and the longest time its thread did not answer.
using Turns = loopwatch::Freeze;

// Runs `work` from the event loop, then what the window left for later
// (layouts, paints), watching the turns of the loop.
Turns watch(const std::function<void()>& work) {
    return loopwatch::watchLoop([&] {
        work();
        QCoreApplication::processEvents();
    });
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Result {
    QString action;
    QString size;
    int rows = 0;
    QVector<double> whole, longest, held;
    QString note;
};

QVector<Result> g_results;
QRegularExpression g_filter;
int g_runs = 3;
double g_capMs = 120000;
// The statements each action sent at each size (one text per shape), checked
// with EXPLAIN at the end: the server plans some differently as the rows grow.
benchstats::WireLog* g_wire = nullptr;
QMap<QString, benchstats::Figures> g_sent;
bool g_untimed = false; // the run for the statements

void noteSent(const QString& action, const QString& size) {
    const QString key = action + QStringLiteral(", ") + size;
    auto it = g_sent.find(key);
    if (it == g_sent.end()) it = g_sent.insert(key, benchstats::Figures(key));
    it->add(0, 0, 0, g_wire->sent(true));
}

// Runs `once` (which gives the rows it saw and the turns of what it timed)
// `runs` times as the action named, unless a smaller size was over the cap.
void measure(const QString& action, const QString& size, int runs, const std::function<int(Turns&)>& once) {
    static QHash<QString, bool> capped;
    if (!g_filter.match(action).hasMatch()) return;
    Result r{action, size, 0, {}, {}, {}, {}};
    if (capped.value(action)) {
        r.note = QStringLiteral("not run: the size before took over %1 s").arg(g_capMs / 10000);
        g_results << r;
        return;
    }
    for (int i = 0; i < runs; ++i) {
        Turns t;
        r.rows = once(t);
        r.whole << t.totalMs;
        r.longest << t.longestMs;
        r.held << t.heldMs;
        std::printf("  %s, %s: %.1f ms, longest freeze %.1f ms, input held %.1f ms, %d rows\n", qPrintable(action),
                    qPrintable(size), t.totalMs, t.longestMs, t.heldMs, r.rows);
        std::fflush(stdout);
        if (t.totalMs > g_capMs / 10) { // ten times the rows take ten times as long at least
            capped[action] = true;
            break;
        }
    }
    g_results << r;
    // Once more, untimed, for the statements sent.
    Turns untimed;
    g_untimed = true;
    g_wire->start();
    g_wire->mark();
    once(untimed);
    noteSent(action, size);
    g_wire->stop();
    g_untimed = false;
}

// ---- the fine window ---------------------------------------------------------------------

void fineWindow(const QString& certId, const QString& size, int runs) {
    const double total = testsupport::TestDatabase::instance()
                             .scalar(QStringLiteral("select debt_flag from reader where cert_id = '%1'").arg(certId))
                             .toDouble();
    // The click of a row in the window's grid (multi selection: it toggles the row).
    auto click = [](frmLendFine* f, int row) {
        ui::SpreadList* g = f->spdFine;
        g->selectionModel()->select(g->model()->index(row - 1, 0),
                                    QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        f->repaint();
    };
    QVector<double> clicks, clickFreeze, clickHeld;
    int fines = 0;
    measure(QStringLiteral("fine window: open"), size, runs, [&](Turns& t) {
        g_strCertID = certId;
        g_dblExceedFine = total;
        frmLendFine* f = nullptr;
        t = watch([&] {
            f = frmLendFine::form();
            f->resize(900, 500);
            f->intShowReady();
            f->show();
            f->repaint();
        });
        const int rows = f->spdFine->maxRows();
        // The clicks in the open window: untick the middle row, tick it again.
        for (bool tick : {false, true}) {
            (void)tick;
            const Turns c = watch([&] { click(f, rows / 2 + 1); });
            if (g_untimed) continue;
            clicks << c.totalMs;
            clickFreeze << c.longestMs;
            clickHeld << c.heldMs;
            if (c.totalMs > g_capMs / 10) break;
        }
        std::printf("  ticked after the clicks: %s of %d\n", qPrintable(f->txtAllowFine->text()), rows);
        frmLendFine::unload();
        settle();
        fines = rows;
        return rows;
    });
    if (!clicks.isEmpty())
        g_results << Result{QStringLiteral("fine window: a click that unticks or ticks a row"), size,
                            fines, clicks, clickFreeze, clickHeld, {}};
}

// ---- queue management --------------------------------------------------------------------

void queueWindow(const QString& location, const QString& size, int runs) {
    measure(QStringLiteral("queue management: choose the location"), size, runs, [&](Turns& t) {
        auto* w = new frmApplyManage;
        w->resize(820, 560);
        w->show();
        settle();
        const int index = int(w->logic.locations.codes.indexOf(location));
        t = watch([&] {
            w->cmbLocation->setCurrentIndex(index);
            w->cmbLocation_Click(index);
            w->repaint();
        });
        const int rows = int(w->logic.titles.size());
        const Turns end = watch([&] {
            w->spdBook->scrollToBottom();
            w->repaint();
        });
        std::printf("  to the end of the list: %.1f ms, longest freeze %.1f ms\n", end.totalMs, end.longestMs);
        delete w;
        settle();
        return rows;
    });
}

// The tab of a tab strip whose data is `key` (-1: none).
int tabOf(const QTabBar* tabs, const char* key) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabData(i).toString() == QLatin1String(key)) return i;
    return -1;
}

// ---- the book window ---------------------------------------------------------------------

void bookWindow(const QString& marcNo, const QString& size, int runs) {
    measure(QStringLiteral("book window: holdings tab"), size, runs, [&](Turns& t) {
        frmBookInfo* f = frmBookInfo::form();
        f->m_strMarcNo = marcNo;
        f->pInitialize();
        f->show();
        settle();
        const int holdings = tabOf(f->tbsBookInfo, "CallNoInfo");
        t = watch([&] {
            f->tbsBookInfo->setCurrentIndex(holdings);
            f->optInfo_Click(1); // the copies
            f->repaint();
        });
        std::printf("  tab %s, %d groups\n", qPrintable(f->strSelectedTabKey()), f->vsInfo->rows() - 1);
        const int rows = f->vsItemInfo->rows() - 1;
        frmBookInfo::unload();
        settle();
        return rows;
    });
}

// ---- the reader window -------------------------------------------------------------------

void readerWindow(const QString& certId, const QString& size, int runs) {
    measure(QStringLiteral("reader window: history tab"), size, runs, [&](Turns& t) {
        g_strRedrID = certId;
        g_strRedrBarcode.clear();
        frmRedrInfo* w = frmRedrInfo::form();
        w->pInitialize();
        w->resize(1000, 700);
        w->show();
        settle();
        const int history = tabOf(w->tbsRedrInfo, "LendHistoryInfo");
        t = watch([&] {
            w->tbsRedrInfo->setCurrentIndex(history);
            w->repaint();
        });
        const int rows = w->vsInfo->rows() - 1;
        frmRedrInfo::unload();
        settle();
        return rows;
    });
}

// ---- the theme machinery's window list -----------------------------------------------------

void formList(int windows, const QString& size) {
    measure(QStringLiteral("window list: open and close the windows"), size, 1, [&](Turns& t) {
        auto openAndClose = [] {
            {
                QWidget w;
                w.setObjectName(QStringLiteral("frmBench"));
                w.ensurePolished(); // as a window is polished before it first shows
            }
            // What the event loop delivers between two windows (else every
            // window closed would walk the events posted for all before it).
            QCoreApplication::sendPostedEvents();
        };
        t = watch([&] {
            for (int i = 0; i < windows; ++i)
                openAndClose();
        });
        QElapsedTimer one;
        one.start();
        openAndClose();
        std::printf("  one more window: %.1f µs; %d windows listed\n", one.nsecsElapsed() / 1e3,
                    int(shell::loadedForms().size()));
        return windows;
    });
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    g_filter = QRegularExpression(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    const int largest = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 100;
    if (argc > 4) g_capMs = QString::fromLocal8Bit(argv[4]).toDouble() * 1000;
    ui::ScriptedDialogService dialogs;
    for (int i = 0; i < 1000; ++i)
        dialogs.answers << ui::BoxAnswer::Ok;

    auto& db = testsupport::TestDatabase::instance();
    QElapsedTimer genTime;
    genTime.start();
    const bool generated =
        largest >= 100 ? benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                                   {"desk_large_library.sql", "list_windows.sql",
                                                    "list_windows_large.sql"})
                       : benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                                   {"desk_large_library.sql", "list_windows.sql"});
    if (!generated) return 1;
    // Vacuumed as a library's tables are: no autovacuum of the fresh rows runs
    // beside the measurements, and the visibility map is set.
    db.exec(QStringLiteral("vacuum analyze"));
    std::printf("generated and vacuumed in %.1f s\n", genTime.elapsed() / 1000.0);
    if (db.connectCommon() != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0 || intLoadDeskLocation(3) != 0 ||
        intInitMarcIdx() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    g_strWkrNo = QStringLiteral("0001");
    g_strLocation = QStringLiteral("D1");
    benchstats::WireLog wire(LIB_DB_Database()->handle());
    wire.stop();
    g_wire = &wire;
    shell::subRegisterForm(nullptr); // the theme machinery watches the windows from here on
    loopwatch::ProgramWait wait;       // as the program installs it

    struct Size {
        int factor;
        const char* label;
    };
    const Size sizes[] = {{1, "1x"}, {10, "10x"}, {100, "100x"}};
    for (const Size& s : sizes) {
        if (s.factor > largest) continue;
        const int runs = s.factor == 100 ? 1 : g_runs;
        const QString label = QString::fromLatin1(s.label);
        const int i = s.factor == 1 ? 1 : s.factor == 10 ? 2 : 3;
        fineWindow(QStringLiteral("GR00060%1").arg(i), label, runs);
        queueWindow(QString::fromLatin1(i == 1 ? "B1" : i == 2 ? "A1" : "A2"), label, runs);
        bookWindow(QStringLiteral("GM90010%1").arg(i), label, runs);
        readerWindow(QStringLiteral("GR00061%1").arg(i), label, runs);
        formList(1000 * s.factor, label);
    }

    // Every statement an action sent, planned on the largest sizes generated.
    const QStringList large = {"item",      "indi_acct", "call_no_lst", "relegate_lst", "lend_hist", "lend_lst",
                               "marc",      "marc_data", "reader",      "reader_cert",  "exceed_fine_lst"};
    for (const benchstats::Figures& f : g_sent) {
        QStringList planned;
        for (const QString& sql : f.samples)
            if (!sql.contains(QLatin1String("$1"))) planned << sql;
        const QStringList bad = benchstats::unindexed(db, planned, large);
        std::printf("%s: %d statements planned, %d read a large table whole\n", qPrintable(f.action),
                    int(planned.size()), int(bad.size()));
        for (const QString& b : bad)
            std::printf("    %s\n", qPrintable(b.left(300) + QStringLiteral(" … ") + b.right(300)));
    }

    std::printf("\n| action | size | rows | runs | whole median ms | longest freeze median ms | max ms "
                "| input held median ms | max ms | note |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    auto most = [](const QVector<double>& v) { return v.isEmpty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    for (const Result& r : g_results)
        std::printf("| %s | %s | %d | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %s |\n", qPrintable(r.action),
                    qPrintable(r.size), r.rows, int(r.whole.size()), percentile(r.whole, 0.5),
                    percentile(r.longest, 0.5), most(r.longest), percentile(r.held, 0.5), most(r.held),
                    qPrintable(r.note));
    return 0;
}
