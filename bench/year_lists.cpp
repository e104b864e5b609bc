// The lists over a range of days at a busy central library, at 1x and 10x a
// year's traffic on top of the large library (year_lists.sql; 100x with a
// first argument of 100), each size in a process and a database of its own:
//   - the find desk (委托划到): the found list and the pick list over 30 and
//     365 days, every group and location, then the window's closing;
//   - the return management (委托回库): the acceptance list (验收清单, all
//     states) over 30 and 365 days, then the window's closing;
//   - the report window closed after a day's lists at both windows and a
//     print of the found list over a year;
//   - the fine settlement of 10,000, 20,000 and 50,000 ticked fines: paid,
//     then (the fines open again) waived, without a window; and in the fine
//     window of a reader with 10,000 and one with 50,000 open fines: the
//     window opened, a click on a row, 结算 and 免罚, with the window
//     thread's own CPU time and the progress window's count;
//   - Esc in the progress window two seconds into the acceptance list over
//     365 days: how long until the reading stopped;
//   - the first page of the found, pick and acceptance lists over 30 days:
//     how long until its rows were in hand (the reading stops there), and
//     whether the worker was asked whether to wait on meanwhile.
// Each window action runs from the event loop as list_windows runs its own:
// a zero-interval timer notes every turn of the loop, and the longest gap
// between two turns is the longest time the window's thread did not answer.
// The program's own wait hook is installed as the program installs it: while
// an answer is awaited it repaints the windows but holds the worker's input,
// so the longest gap between two turns that take input (how long Esc could
// wait) and the longest wait on one answer are noted beside it.
// Every statement the lists sent is planned with EXPLAIN on the grown
// library: a plan that reads a large table whole is listed.
//
//   cmake --build <build dir> --target year_lists
//   scripts/testdb setup /tmp/benchdb
//   TESTDB_ENV=/tmp/benchdb/testdb.env nice <build dir>/bench/year_lists [largest] [runs]
//   scripts/testdb stop /tmp/benchdb
//
// One size alone, its actions filtered by a regular expression:
//   <build dir>/bench/year_lists size <factor> <runs> [filter] [noplans]
// (noplans: no traced run and no plans, for a run under a load made for it).
// With an argument "+<n>ms" anywhere after the size the desk reaches the
// server through a relay adding n ms to each round trip (bench/DelayProxy.h),
// as a branch over a line would:
//   <build dir>/bench/year_lists size 1 3 'found list|pick list' noplans +20ms
// and with an argument "<n>kbit" the relay is a line of n kbit/s each way
// (bench/DelayProxy.h), as a branch's line limited by its bandwidth:
//   <build dir>/bench/year_lists size 1 1 'found list|pick list' noplans +30ms 1000kbit
// The lists' rows note the round trips each reading took and, through a
// relay, the bytes each way and the time the answers' bytes take at the
// line's rate (their transfer time).

#include "bench/BenchStats.h"
#include "bench/DelayProxy.h"
#include "bench/DeskLine.h"
#include "bench/LoopWatch.h"
#include "bench/ProgramWait.h"
#include "bench/WireLog.h"
#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "common/frmShowRate.h"
#include "consign/DayLists.h"
#include "consign/frmFind.h"
#include "consign/frmReturnManage.h"
#include "platform/oradb/Database.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ListGrid.h"
#include "reader/basFineMoney.h"
#include "reader/clsFineSettle.h"
#include "reader/frmLendFine.h"
#include "report/ReportArray.h"
#include "report/frmFlexPrint.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace {

using loopwatch::Freeze;
using loopwatch::watchLoop;

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

loopwatch::ProgramWait* g_wait = nullptr;

// Runs `work`, then what the windows left for later, watching the loop.
Freeze watch(const std::function<void()>& work) {
    g_wait->takeLongestMs();
    g_wait->takeHookCpuMs();
    Freeze f = watchLoop([&] {
        work();
        QCoreApplication::processEvents();
    });
    f.answerMs = g_wait->takeLongestMs();
    f.hookCpuMs = g_wait->takeHookCpuMs();
    return f;
}

int g_factor = 1;
int g_latencyMs = -1; // added to each round trip by a relay (-1: none)
qint64 g_rate = 0;     // the relay's bytes a second each way (0: not limited)
benchstats::DelayProxy* g_line = nullptr;
int g_runs = 3;
bool g_plans = true; // a traced run of each list, its statements planned
QRegularExpression g_filter; // the actions run
benchstats::WireLog* g_wire = nullptr;
QMap<QString, benchstats::Figures> g_sent;

double most(const QVector<double>& v) {
    return v.isEmpty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

void row(const QString& action, int rows, const QVector<Freeze>& runs, const QString& note = {}) {
    QVector<double> whole, longest, held, answer;
    for (const Freeze& f : runs) {
        whole << f.totalMs;
        longest << f.longestMs;
        held << f.heldMs;
        answer << f.answerMs;
    }
    std::printf("| %s | %dx | %d | %d | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %s |\n", qPrintable(action),
                g_factor, rows, int(runs.size()), benchstats::percentile(whole, 0.5),
                benchstats::percentile(longest, 0.5), most(longest), benchstats::percentile(held, 0.5), most(held),
                most(answer), qPrintable(note));
    std::fflush(stdout);
}

// Runs `once` (which gives the rows it listed) g_runs times, timed, then
// once more with the statements traced for the plans.
void measure(const QString& action, const std::function<int(Freeze&)>& once) {
    if (!g_filter.match(action).hasMatch()) return;
    QVector<Freeze> runs;
    QVector<double> trips, transfer;
    int rows = 0;
    for (int i = 0; i < g_runs; ++i) {
        Freeze f;
        LIB_DB_ResetTraffic();
        if (g_line) g_line->resetBytes();
        rows = once(f);
        trips << LIB_DB_RoundTrips();
        runs << f;
        std::printf("  %s: %.0f ms, freeze %.0f, input held %.0f, longest answer %.0f, %.0f round trips\n",
                    qPrintable(action), f.totalMs, f.longestMs, f.heldMs, f.answerMs, trips.last());
        if (g_line) {
            const double down = double(g_line->bytesDown()), up = double(g_line->bytesUp());
            transfer << (g_rate > 0 ? down * 1000 / g_rate : 0);
            std::printf("    %.0f KB down, %.0f KB up; the answers' transfer time %.0f ms\n", down / 1024,
                        up / 1024, transfer.last());
        }
    }
    QString note = QStringLiteral("%1 round trips (median)").arg(benchstats::percentile(trips, 0.5), 0, 'f', 0);
    if (g_rate > 0)
        note += QStringLiteral("; answers' transfer %1 ms (median)").arg(benchstats::percentile(transfer, 0.5), 0,
                                                                          'f', 0);
    row(action, rows, runs, note);
    if (!g_plans) return;
    Freeze untimed;
    g_wire->start();
    g_wire->mark();
    once(untimed);
    auto it = g_sent.find(action);
    if (it == g_sent.end()) it = g_sent.insert(action, benchstats::Figures(action));
    it->add(0, 0, 0, g_wire->sent(true));
    g_wire->stop();
}

// The find desk window with every group and location chosen, its lists from
// `days` days back to today.
frmFind* findDesk(int days) {
    auto* w = new frmFind;
    w->resize(1000, 700);
    w->show();
    settle();
    consign::FindDesk& d = w->logic();
    for (consign::Chooser* c : {&d.cmbApplyTeam, &d.cmbFindTeam, &d.cmbFindTeamII})
        c->index = c->count() - 1;
    d.cmbApplyTeamII_Click(d.cmbApplyTeamII.count() - 1);
    const QDate today = datServerToday();
    for (ui::DatePicker* p : {w->dtpApplyBegin, w->dtpFindBegin})
        p->setDate(today.addDays(-(days - 1)));
    return w;
}

frmReturnManage* returnManage(int days) {
    auto* w = new frmReturnManage;
    w->resize(1000, 700);
    w->show();
    settle();
    consign::ReturnManage& m = w->logic();
    m.cmbCheckTeam.index = m.cmbCheckTeam.count() - 1;
    m.cmbCheckLocation.index = m.cmbCheckLocation.count() - 1;
    const QDate today = datServerToday();
    for (ui::DatePicker* p : {w->dtpCheckBegin, w->dtpReturnBegin, w->dtpBegin})
        p->setDate(today.addDays(-(days - 1)));
    w->optType[0]->setChecked(true);
    return w;
}

// A list of a window over `days` days: the search, then the window's closing.
void listAndClose(const QString& name, int days, const std::function<QWidget*(int)>& open,
                  const std::function<int(QWidget*)>& search) {
    QVector<Freeze> closings;
    int rows = 0;
    measure(QStringLiteral("%1 over %2 days").arg(name).arg(days), [&](Freeze& f) {
        QWidget* w = open(days);
        f = watch([&] { rows = search(w); });
        const Freeze closed = watch([&] {
            delete w;
            settle();
        });
        closings << closed;
        return rows;
    });
    if (closings.isEmpty()) return; // not run
    if (g_plans) closings.removeLast(); // the traced run
    row(QStringLiteral("%1 over %2 days: closing the window").arg(name).arg(days), rows, closings);
}

void lists() {
    for (int days : {30, 365}) {
        listAndClose(QStringLiteral("find desk: found list"), days, [](int d) { return findDesk(d); },
                     [](QWidget* w) {
                         auto* f = static_cast<frmFind*>(w);
                         f->cmdFindSearch_Click();
                         f->spdFindList->repaint();
                         return f->spdFindList->maxRows();
                     });
        listAndClose(QStringLiteral("find desk: pick list"), days, [](int d) { return findDesk(d); },
                     [](QWidget* w) {
                         auto* f = static_cast<frmFind*>(w);
                         f->cmdApplySearch_Click();
                         f->spdApplyList->repaint();
                         return f->spdApplyList->maxRows();
                     });
        listAndClose(QStringLiteral("return management: acceptance list"), days,
                     [](int d) { return returnManage(d); },
                     [](QWidget* w) {
                         auto* f = static_cast<frmReturnManage*>(w);
                         f->cmdCheckSearch_Click();
                         f->spdCheckList->repaint();
                         return f->spdCheckList->maxRows();
                     });
    }
}

// The first page of each list over 30 days, read through the desk's logic
// with the program's wait hook installed: from the search's start until the
// first page's rows are in hand (the reading stops there), its rows, the
// longest answer, and how often the worker was asked whether to wait on.
// Over a thin line this is how long the worker waits, input held, before the
// progress window counts and Esc is taken.
void firstPages() {
    using Search = std::function<void(const std::function<bool(int)>&)>;
    // Opens the list's window; gives the search of its logic, with the
    // progress callback it sets, and the window to close after it.
    const struct {
        QString name;
        std::function<QWidget*(Search*)> open;
    } lists[] = {
        {QStringLiteral("find desk: found list"),
         [](Search* search) {
             frmFind* w = findDesk(30);
             *search = [w](const std::function<bool(int)>& progress) {
                 w->logic().dtpFindBegin = w->dtpFindBegin->date(); // as the window's search takes them
                 w->logic().dtpFindEnd = w->dtpFindEnd->date();
                 w->logic().listProgress = progress;
                 w->logic().cmdFindSearch();
             };
             return static_cast<QWidget*>(w);
         }},
        {QStringLiteral("find desk: pick list"),
         [](Search* search) {
             frmFind* w = findDesk(30);
             *search = [w](const std::function<bool(int)>& progress) {
                 w->logic().dtpApplyBegin = w->dtpApplyBegin->date();
                 w->logic().dtpApplyEnd = w->dtpApplyEnd->date();
                 w->logic().listProgress = progress;
                 w->logic().cmdApplySearch();
             };
             return static_cast<QWidget*>(w);
         }},
        {QStringLiteral("return management: acceptance list"),
         [](Search* search) {
             frmReturnManage* w = returnManage(30);
             *search = [w](const std::function<bool(int)>& progress) {
                 w->logic().dtpCheckBegin = w->dtpCheckBegin->date();
                 w->logic().dtpCheckEnd = w->dtpCheckEnd->date();
                 w->logic().listProgress = progress;
                 w->logic().cmdCheckSearch();
             };
             return static_cast<QWidget*>(w);
         }},
    };
    for (const auto& list : lists) {
        const QString action = list.name + QStringLiteral(" over 30 days: its first page");
        if (!g_filter.match(action).hasMatch()) continue;
        QVector<Freeze> runs;
        int rows = 0, asked = 0;
        for (int i = 0; i < g_runs; ++i) {
            Search search;
            QWidget* w = list.open(&search);
            QElapsedTimer took;
            double firstMs = -1;
            g_wait->takeAsked();
            Freeze f = watch([&] {
                took.start();
                search([&](int read) {
                    firstMs = took.nsecsElapsed() / 1e6;
                    rows = read;
                    return false;
                });
            });
            const int askedNow = g_wait->takeAsked();
            asked += askedNow;
            f.totalMs = firstMs;
            runs << f;
            std::printf("  %s: %d rows in %.0f ms, longest answer %.0f ms, asked to wait on %d times\n",
                        qPrintable(action), rows, firstMs, f.answerMs, askedNow);
            delete w;
            settle();
        }
        row(action + QStringLiteral(" (whole: until its rows were in hand)"), rows, runs,
            QStringLiteral("asked to wait on %1 times").arg(asked));
    }
}

// Esc pressed in the progress window (读取清单) two seconds into the
// acceptance list over 365 days, as the worker's key comes: held by the wait
// hook while an answer is awaited, delivered after it. The time from the key
// to the end of the reading.
void escapeStops() {
    const QString action = QStringLiteral("return management: Esc two seconds into the acceptance list over 365 days");
    if (!g_filter.match(action).hasMatch()) return;
    QVector<Freeze> stops;
    for (int i = 0; i < g_runs; ++i) {
        frmReturnManage* w = returnManage(365);
        QElapsedTimer sinceKey;
        QString counted;
        QTimer key;
        key.setSingleShot(true);
        QObject::connect(&key, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* rate = qobject_cast<frmShowRate*>(top); rate && rate->isVisible()) {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    counted = rate->lblCount->text();
                    sinceKey.start();
                    QCoreApplication::sendEvent(rate->cmdCancel, &esc);
                    return;
                }
            key.start(20); // not up yet
        });
        key.start(2000);
        Freeze f = watch([&] { w->cmdCheckSearch_Click(); });
        f.totalMs = sinceKey.isValid() ? sinceKey.nsecsElapsed() / 1e6 : -1;
        std::printf("  %s: stopped %.0f ms after the key (%s), %d rows listed, freeze %.0f, input held %.0f\n",
                    qPrintable(action), f.totalMs, qPrintable(counted), int(w->spdCheckList->maxRows()),
                    f.longestMs, f.heldMs);
        stops << f;
        delete w;
        settle();
    }
    row(action + QStringLiteral(" (whole: from the key to the stop)"), 0, stops);
}

// The report window closed after a day's lists at both windows and a print
// of the year's found list (the report window shown as the lists show it,
// closed by its own reject).
void reportClosing() {
    if (!g_filter.match(QStringLiteral("report window")).hasMatch()) return;
    QVector<Freeze> closings;
    int rows = 0;
    frmFlexPrint* shown = nullptr;
    const auto before = consign::g_showReport;
    consign::g_showReport = [&](const QString& title, const QStringList& info) {
        shown = frmFlexPrint::form();
        shown->m_iSimplePrint = 0;
        shown->m_strApp = title;
        for (int i = 0; i < 7; ++i)
            shown->lblInfo(i)->setText(info.value(i));
        shown->resize(1000, 700);
        shown->show();
        settle();
    };
    for (int i = 0; i < g_runs; ++i) {
        frmFind* find = findDesk(1);
        frmReturnManage* home = returnManage(1);
        find->cmdApplySearch_Click();
        find->cmdFindSearch_Click();
        home->cmdReturnSearch_Click();
        home->cmdCheckSearch_Click();
        find->dtpFindBegin->setDate(datServerToday().addDays(-364));
        find->cmdFindSearch_Click();
        find->cmdFindPrint->click();
        rows = g_lngPrtRows;
        if (!shown) break;
        closings << watch([&] {
            shown->reject();
            settle();
        });
        shown = nullptr;
        delete find;
        delete home;
        settle();
    }
    consign::g_showReport = before;
    row(QStringLiteral("report window of the year's found list, closed after a day's lists at both windows"), rows,
        closings);
}

// ---- the fine settlement ------------------------------------------------------------

// A row of the fines' table: the whole click, the window thread's own CPU
// (all of it, and what it spent outside the wait hook: the desk's own work),
// the longest gap between two turns of the loop, input held, the longest
// answer, and the last count the progress window showed.
void fineRow(const QString& action, int fines, const Freeze& f, const QString& progress, const QString& note = {}) {
    std::printf("| %s | %dx | %d | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %s | %s |\n", qPrintable(action), g_factor,
                fines, f.totalMs, f.cpuMs, f.cpuMs - f.hookCpuMs, f.longestMs, f.heldMs, f.answerMs,
                qPrintable(progress), qPrintable(note));
    std::fflush(stdout);
}

// The last count the progress window showed while it was watched ("none"
// when it never showed), noted at the turns of the loop the click gives.
class ProgressSeen {
public:
    ProgressSeen() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* rate = qobject_cast<frmShowRate*>(top); rate && rate->isVisible())
                    count_ = rate->lblCount->text();
        });
        timer_.start(20);
    }
    QString count() const { return count_.isEmpty() ? QStringLiteral("none") : count_; }

private:
    QTimer timer_;
    QString count_;
};

// The fines of `certId` open again after a click settled them, with the
// unpaid total `debt`.
void reopenFines(const QString& certId, const QString& debt) {
    testsupport::TestDatabase::instance().exec(
        QStringLiteral("update exceed_fine_lst set debt_deal_flag = '0' where cert_id = '%1'; "
                       "update reader set debt_flag = %2 where cert_id = '%1'; "
                       "delete from deposit_account_lst where cert_id = '%1'")
            .arg(certId, debt));
}

QString unpaid(const QString& certId) {
    return testsupport::TestDatabase::instance().scalar(
        QStringLiteral("select debt_flag from reader where cert_id = '%1'").arg(certId));
}

// Pays, then (the fines open again) waives the first `ticked` open fines of
// `certId` (0: all of them), without a window.
void settleFines(const QString& certId, int ticked) {
    if (!g_filter.match(QStringLiteral("fine settlement")).hasMatch()) return;
    const QString debt = unpaid(certId);
    for (bool paying : {true, false}) {
        g_strCertID = certId;
        g_dblExceedFine = debt.toDouble();
        clsFineSettle settle;
        QElapsedTimer t;
        t.start();
        if (settle.load(certId) != clsFineSettle::LoadResult::Ready) return;
        const double loaded = t.nsecsElapsed() / 1e6;
        for (int i = ticked; ticked > 0 && i < settle.rows().size(); ++i)
            settle.blnSetTicked(i, false);
        const int fines = settle.intCount();
        clsFineSettle::PayInput in;
        in.amountText = strFormatMoney(settle.lngAllowed());
        in.billNo = QStringLiteral("BENCH-%1-%2").arg(certId).arg(paying ? 'P' : 'W');
        clsFineSettle::Outcome o;
        ProgressSeen seen;
        const Freeze f = watch([&] { o = paying ? settle.pay(in) : settle.waive(in); });
        fineRow(QStringLiteral("fine settlement without a window: %1 %2 ticked fines").arg(paying ? "pay" : "waive").arg(fines),
                fines, f, seen.count(),
                QStringLiteral("%1; load %2 ms").arg(o.done ? "done" : "NOT DONE").arg(loaded, 0, 'f', 0));
        reopenFines(certId, debt);
    }
}

// The fine window of `certId`, every fine ticked: opened (the fines read, the
// grid filled and drawn), a click that unticks the middle row and one that
// ticks it again, then 结算; opened again, 免罚 (the window reads the fines
// again after it).
void fineWindow(const QString& certId) {
    if (!g_filter.match(QStringLiteral("fine window")).hasMatch()) return;
    const QString debt = unpaid(certId);
    for (bool paying : {true, false}) {
        g_strCertID = certId;
        g_dblExceedFine = debt.toDouble();
        frmLendFine* f = nullptr;
        const Freeze opened = watch([&] {
            f = frmLendFine::form();
            f->resize(1000, 700);
            f->intShowReady();
            f->show();
            f->repaint();
        });
        const int rows = f->spdFine->maxRows();
        if (paying) {
            fineRow(QStringLiteral("fine window: open"), rows, opened, QStringLiteral("-"));
            ui::SpreadList* g = f->spdFine;
            for (const char* what : {"untick", "tick"}) {
                const Freeze clicked = watch([&] {
                    g->selectionModel()->select(g->model()->index(rows / 2, 0),
                                                QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                    f->repaint();
                });
                fineRow(QStringLiteral("fine window: a click that %1s the middle row").arg(QLatin1String(what)), rows,
                        clicked, QStringLiteral("-"), f->txtAllowFine->text());
            }
        }
        f->txtBillNo->setText(QStringLiteral("BENCHW-%1-%2").arg(certId).arg(paying ? 'P' : 'W'));
        const int ticked = f->settle().intCount();
        ProgressSeen seen;
        const Freeze settled = watch([&] {
            if (paying)
                f->cmdOk_Click();
            else
                f->cmdCancelExceed_Click();
        });
        const QString left = unpaid(certId);
        frmLendFine::unload();
        settle();
        fineRow(QStringLiteral("fine window: %1 %2 ticked fines").arg(paying ? "结算" : "免罚").arg(ticked), ticked,
                settled, seen.count(), QStringLiteral("unpaid after: %1").arg(left));
        reopenFines(certId, debt);
    }
}

void fines() {
    if (!g_filter.match(QStringLiteral("fine settlement")).hasMatch() &&
        !g_filter.match(QStringLiteral("fine window")).hasMatch())
        return;
    std::printf("\n| action | size | fines | whole ms | window thread CPU ms | of it outside the wait hook ms "
                "| longest freeze ms | input held ms | longest answer ms | progress window's last count | note |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    settleFines(QStringLiteral("GR000621"), 0);
    settleFines(QStringLiteral("GR000622"), 20000);
    settleFines(QStringLiteral("GR000622"), 0);
    fineWindow(QStringLiteral("GR000621"));
    fineWindow(QStringLiteral("GR000622"));
}

void plans() {
    auto& db = testsupport::TestDatabase::instance();
    const QStringList large = {"item",       "call_no_lst", "relegate_lst",     "relegate_arri_lst", "marc",
                               "marc_data",  "reader",      "reader_cert",      "exceed_fine_lst"};
    for (const benchstats::Figures& f : g_sent) {
        const QStringList bad = benchstats::unindexed(db, f.samples, large);
        std::printf("%s (%dx): %d statements planned, %d read a large table whole\n", qPrintable(f.action),
                    g_factor, int(f.samples.size()), int(bad.size()));
        for (const QString& b : bad)
            std::printf("    %s\n", qPrintable(b.left(400) + QStringLiteral(" … ") + b.right(400)));
    }
}

int runSize() {
    auto& db = testsupport::TestDatabase::instance();
    QElapsedTimer gen;
    gen.start();
    // A template that holds the library of this size generated already (a
    // database made once as bench/README.md shows, named by the
    // TESTDB_TEMPLATE of the environment file) is measured as it is.
    const bool made = db.scalar(QStringLiteral("select to_regclass('bench_year_made') is not null")) == QLatin1String("t") &&
                      db.scalar(QStringLiteral("select factor from bench_year_made")) == QString::number(g_factor);
    if (!made) {
        if (!benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                       {"desk_large_library.sql", "year_lists.sql"}))
            return 1;
        db.exec(QStringLiteral("select bench_year(%1)").arg(g_factor));
        db.exec(QStringLiteral("create table bench_year_made as select %1 as factor").arg(g_factor));
        db.exec(QStringLiteral("vacuum analyze"));
    }
    std::printf("%dx: %s in %.1f s; %s requests, %s found copies\n", g_factor,
                made ? "cloned from the generated library" : "generated and vacuumed", gen.elapsed() / 1000.0,
                qPrintable(db.scalar("select count(*) from relegate_lst")),
                qPrintable(db.scalar("select count(*) from relegate_arri_lst")));
    std::unique_ptr<benchstats::DelayProxy> proxy;
    int connected = 0;
    if (g_latencyMs >= 0 || g_rate > 0) {
        proxy = benchstats::connectThroughRelay(db, qMax(0, g_latencyMs) * 1000, g_rate);
        g_line = proxy.get();
        connected = proxy ? 0 : -1;
        std::printf("through a relay adding %d ms per round trip, %s\n", qMax(0, g_latencyMs),
                    g_rate > 0 ? qPrintable(QStringLiteral("%1 kbit/s each way").arg(g_rate * 8 / 1000))
                               : "its rate not limited");
    } else {
        connected = db.connectCommon();
    }
    if (connected != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0 || intLoadDeskLocation(3) != 0 ||
        intInitMarcIdx() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    if (proxy) // what the connection's answers showed of the line so far, as a desk's after its log-in's
        std::printf("the line's rate the connection has shown: %lld bytes a second\n",
                    static_cast<long long>(LIB_DB_Database()->LineBytesPerSecond()));
    g_strWkrNo = QStringLiteral("0001");
    g_strLocation = QStringLiteral("D1");
    g_varLocaProperty = QStringLiteral("01");
    g_varAuthList = DBResultSet(2, 1);
    g_varAuthList.setCell(0, 2, QStringLiteral("4005"));
    g_varAuthList.setCell(0, 3, QStringLiteral("4024"));
    benchstats::WireLog wire(LIB_DB_Database()->handle());
    wire.stop();
    g_wire = &wire;
    loopwatch::ProgramWait wait; // as the program installs it
    g_wait = &wait;
    std::printf("| action | size | rows | runs | whole median ms | longest freeze median ms | max ms "
                "| input held median ms | max ms | longest answer ms | note |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    firstPages();
    lists();
    escapeStops();
    reportClosing();
    fines();
    plans();
    g_wait = nullptr;
    g_line = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("size")) {
        g_factor = args.value(2).toInt();
        g_runs = qMax(1, args.value(3).toInt());
        g_filter = QRegularExpression(args.value(4));
        g_plans = args.value(5) != QLatin1String("noplans");
        const QRegularExpression added(QStringLiteral("^\\+(\\d+)ms$"));
        const QRegularExpression rated(QStringLiteral("^(\\d+)kbit$"));
        for (const QString& a : args.mid(4)) {
            if (const auto m = added.match(a); m.hasMatch()) g_latencyMs = m.captured(1).toInt();
            if (const auto m = rated.match(a); m.hasMatch()) g_rate = m.captured(1).toLongLong() * 1000 / 8;
        }
        ui::ScriptedDialogService dialogs;
        for (int i = 0; i < 100000; ++i)
            dialogs.answers << ui::BoxAnswer::Ok;
        return runSize();
    }
    const int largest = args.size() > 1 ? args.value(1).toInt() : 10;
    const int runs = args.size() > 2 ? args.value(2).toInt() : 3;
    for (int factor : {1, 10, 100}) {
        if (factor > largest) break;
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(app.applicationFilePath(),
                  {QStringLiteral("size"), QString::number(factor), QString::number(factor == 100 ? 1 : runs)});
        run.waitForFinished(-1);
    }
    return 0;
}
