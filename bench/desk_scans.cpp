// A pile of 100 copies scanned back to back at the desk window: returned in
// returns mode (F3), and lent to one reader in lending mode (F2). The keys
// come as the window system brings them (tests/support/ScanKeys.h), 2 ms a
// key, all typed before the desk answered the first: the time from the first
// key to the hundredth copy listed is the desk's own, a scan after another.
// Each run has copies of its own; the runs' times per scan are printed, with
// their median.
//
//   scripts/testdb setup <dir>
//   TESTDB_ENV=<dir>/testdb.env QT_QPA_PLATFORM=offscreen <build>/bench/desk_scans [runs] [added round-trip
//   µs] scripts/testdb stop <dir>
//
// With an added round-trip time the desk reaches the server through a
// delaying relay (bench/DelayProxy.h). No wait hook is installed: each of
// these answers comes within the moment before the program's wait shows.

#include "bench/BenchStats.h"
#include "bench/DeskLine.h"
#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "desk/frmConsign.h"
#include "platform/ui/CodeBox.h"
#include "platform/ui/CommandEnd.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "shell/basMainSettings.h"
#include "tests/support/ScanKeys.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPile = 100;

// The run's copies on the branch's shelf (B1), each of a title of its own.
// Every pile has a reader of its own: the returns' list and the loans' list
// start empty (the lists of one reader grow through a day, and each of the
// desk's fills reads the whole list).
void shelveCopies(testsupport::TestDatabase& db, const QString& run) {
    db.exec(QStringLiteral("insert into call_no_lst (call_no, marc_rec_no, circ_type_code, lend_grd) "
                           "select 'BENCH/%1' || lpad(n::text, 3, '0'), '0000000004', '01', '1' "
                           "from generate_series(1, %2) as n")
                .arg(run)
                .arg(kPile));
    db.exec(QStringLiteral(
                "insert into item (prop_no, bar_code, call_no, marc_rec_no, location, book_stat_code, "
                "book_lend_flag, price, in_date) select 'PB%1' || lpad(n::text, 3, '0'), 'BB%1' || "
                "lpad(n::text, 3, '0'), 'BENCH/%1' || lpad(n::text, 3, '0'), '0000000004', 'B1', '41', "
                "'0', '20.00', '2025-10-01' from generate_series(1, %2) as n")
                .arg(run)
                .arg(kPile));
}

// A reader of the run's own in good standing (reader `BD<run>`, card `BC<run>`).
void admitReader(testsupport::TestDatabase& db, const QString& run) {
    db.exec(QStringLiteral(
                "insert into reader (cert_id, redr_type_code, lend_grd, r_dep_id, name, sex, dept, "
                "id_card, volt_flag, debt_flag, redr_reg_day, redr_flag, total_lend_qty, year_lend_qty) "
                "values ('BD%1', 'T1', '1', 'D01', '读者%1', 'F', '计算机学院', '1101019999%1', 0, 0, "
                "'2024-09-01', '1', 0, 0)")
                .arg(run));
    db.exec(QStringLiteral(
                "insert into reader_cert (redr_cert_id, cert_id, cert_flag, oper_date, bgn_date, end_date, "
                "resp_wkr) select 'BC%1', 'BD%1', '1', '2024-09-01', to_char(desk_now()::date - 400, "
                "'YYYY-MM-DD'), to_char(desk_now()::date + 700, 'YYYY-MM-DD'), '0001'")
                .arg(run));
}

// The same copies lent to the run's reader three days ago.
void lendCopies(testsupport::TestDatabase& db, const QString& run) {
    db.exec(QStringLiteral("update item set book_lend_flag = '1' where prop_no like 'PB%1%%'").arg(run));
    db.exec(QStringLiteral("insert into lend_lst (cert_id, prop_no, lend_date, norm_ret_date, renew_times, "
                           "asback_times, rule_no_f, location_f, resp_wkr) select 'BD%1', prop_no, "
                           "to_char(desk_now()::date - 3, 'YYYY-MM-DD') || ' 09:00:00', "
                           "to_char(desk_now()::date + 11, 'YYYY-MM-DD'), 0, 0, 'R3', 'B1', '0001' "
                           "from item where prop_no like 'PB%1%%'")
                .arg(run));
}

QStringList pileOf(const QString& run) {
    QStringList codes;
    for (int n = 1; n <= kPile; ++n)
        codes << QStringLiteral("BB%1%2").arg(run).arg(n, 3, 10, QLatin1Char('0'));
    return codes;
}

bool focused(QWidget* w) {
    return QApplication::focusWidget() == w;
}

// Milliseconds a scan of one pile: the mode's key first, then (lending) the
// card, then the pile typed at once and timed until its last copy is listed.
double timePile(frmConsign& desk, testsupport::ScanKeys& keys, const QString& run, bool lending) {
    const QStringList pile = pileOf(run);
    ui::SpreadGrid* grid = lending ? desk.spdLendBook : desk.spdReturnBook;
    QLineEdit* field = lending ? desk.txtLendBook : desk.txtReturnBook;
    QElapsedTimer clock;
    testsupport::Steps steps;
    keys.press(lending ? Qt::Key_F2 : Qt::Key_F3);
    if (lending)
        steps.when(
            "lend mode", [&] { return keys.delivered() && focused(desk.txtReader); },
            [&] { keys.scan(QStringLiteral("BC") + run); });
    steps.when(
        "ready", [&] { return keys.delivered() && focused(field); },
        [&] {
            for (const QString& code : pile)
                keys.scan(code, 2, 0);
            clock.start();
        });
    // The last copy on top of the list (a new reader's list starts empty).
    steps.when("listed", [&] { return keys.delivered() && grid->getText(1, 1) == pile.last(); });
    if (!steps.run() || grid->maxRows() != int(pile.size())) {
        std::fprintf(stderr, "the pile did not end: %s (%d listed)\n", qPrintable(steps.stuck()),
                     grid->maxRows());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6 / double(pile.size());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int addedMicros = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    ui::ScriptedDialogService boxes; // none is expected; any shown is counted

    auto& db = testsupport::TestDatabase::instance();
    // Limits that a pile of loans does not reach, read with the rules.
    db.exec(QStringLiteral(
        "update circ_rule set max_lend_qty = 100000, limt_lend_qty = 100000, keep_book_qty = 0"));
    db.exec(QStringLiteral("update reader_type set max_lend_qty = 100000"));
    std::unique_ptr<benchstats::DelayProxy> proxy;
    int connected = benchstats::connectDesk(db, addedMicros, &proxy);
    if (connected != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0 || intInitMarcIdx() != 0 ||
        intLoadDeskLocation(3) != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    g_strWkrNo = QStringLiteral("0001");
    g_strLocation = QStringLiteral("D2");
    g_varLocaProperty = QStringLiteral("05");
    g_intFineLend = 0;
    g_intFineReturn = 0;
    g_intReturnClear = 1;
    if (LIB_DB_Select(QStringLiteral("SELECT modu_code FROM user_auth_lst WHERE wkr_no = '0001'"),
                      g_varAuthList) != 0)
        return 1;

    frmConsign desk;
    desk.show();
    desk.activateWindow();
    if (!QTest::qWaitForWindowActive(&desk)) return 1;
    testsupport::ScanKeys keys;
    QVector<double> returns, lends;
    for (int r = 0; r < runs; ++r) {
        const QString back = QStringLiteral("R%1").arg(r, 2, 10, QLatin1Char('0'));
        const QString out = QStringLiteral("L%1").arg(r, 2, 10, QLatin1Char('0'));
        for (const QString& run : {back, out}) {
            admitReader(db, run);
            shelveCopies(db, run);
        }
        lendCopies(db, back);
        const double returned = timePile(desk, keys, back, false);
        const double lent = timePile(desk, keys, out, true);
        if (returned < 0 || lent < 0) return 1;
        returns << returned;
        lends << lent;
        std::printf("run %d: %.1f ms a return, %.1f ms a lending\n", r + 1, returned, lent);
    }
    const QString left = db.scalar(QStringLiteral("select count(*) from lend_lst where prop_no like 'PBR%'"));
    const QString lentRows =
        db.scalar(QStringLiteral("select count(*) from lend_lst where prop_no like 'PBL%'"));
    std::printf(
        "median of %d piles of %d: %.1f ms a return, %.1f ms a lending; loans left of the returns %s, "
        "loans made %s, boxes shown %d\n",
        runs, kPile, benchstats::percentile(returns, 0.5), benchstats::percentile(lends, 0.5),
        qPrintable(left), qPrintable(lentRows), int(boxes.shown.size()));
    return 0;
}
