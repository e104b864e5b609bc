// The find desk and the arrival notices at a busy library's sizes, each at a
// small and a large size:
//   - a scan at the find desk with 10 and with 2,000 found copies shown: the
//     grid work of one scan (the row put on top, the columns fitted, the
//     window repainted);
//   - the hand-over of a found list of 2,000 and of 20,000 copies that are no
//     longer waiting to be handed over: how long the desk does not answer
//     until the result box stands, and whether the box fits on the screen;
//   - the requester check's grouping of a scan's rows by reader, for a queue
//     of 10 and of 500 requesters (5 loans and a violation each): the rows
//     filtered once per requester, as before, and grouped once;
//   - the notices of one day (300) and of two weeks (5,000) sent to a
//     loopback SMTP sink through the notice window: the whole run and the
//     longest time the window did not answer, also against a slow sink.
// A zero-interval timer of the event loop notes every turn; the longest gap
// between two turns is the longest freeze.
//
//   cmake --build <build dir> --target consign_scale
//   scripts/testdb setup /tmp/benchdb
//   TESTDB_ENV=/tmp/benchdb/testdb.env <build dir>/bench/consign_scale [scans] [slow ms]
//   scripts/testdb stop /tmp/benchdb

#include "bench/BenchStats.h"
#include "bench/LoopWatch.h"
#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "consign/FindDesk.h"
#include "consign/ManageUi.h"
#include "consign/frmEmail.h"
#include "desk/ConsignDesk.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Grid.h"
#include "shell/basLT4Add.h"
#include "tests/consign_manage/SmtpServer.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

using benchstats::percentile;

using loopwatch::Freeze;
using loopwatch::watchLoop;

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QStringList foundCells(int n) {
    return {QStringLiteral("TP311.13/G%1").arg(n),
            QStringLiteral("总馆书库"),
            QStringLiteral("GP%1").arg(600000 + n, 7, 10, QLatin1Char('0')),
            QStringLiteral("数据库系统原理与应用（第%1版）").arg(n % 9 + 1),
            QStringLiteral("东区分馆借还台"),
            QStringLiteral("GR%1").arg(120000 + n, 6, 10, QLatin1Char('0')),
            QStringLiteral("读者%1").arg(120000 + n),
            QStringLiteral("2026-12-12"),
            QStringLiteral("2026-12-19"),
            QStringLiteral("GM%1").arg(n, 6, 10, QLatin1Char('0'))};
}

// ---- a scan's grid work -------------------------------------------------------------

void scanGrid(int shown, int scans) {
    QWidget page;
    page.resize(1100, 700);
    auto* grid =
        consign::makeGrid(&page, QStringLiteral("spdFind"), consign::foundTitles() << QStringLiteral("marc"));
    grid->setColHidden(10, true);
    auto* box = new QVBoxLayout(&page);
    box->addWidget(grid);
    page.show();
    QVector<QStringList> rows;
    for (int i = 0; i < shown; ++i)
        rows << foundCells(shown - i);
    consign::subFillGrid(grid, rows);
    settle();
    QVector<double> ms;
    double longest = 0;
    for (int k = 1; k <= scans; ++k) {
        const Freeze f = watchLoop([&] {
            consign::subAddOnTop(grid, foundCells(shown + k));
            settle(); // the grid's deferred work and its repaint
        });
        ms << f.totalMs;
        longest = std::max(longest, f.totalMs);
    }
    std::printf("| scan with %d rows shown | %d | %.2f | %.2f | %.2f |\n", shown, scans, percentile(ms, 0.5),
                percentile(ms, 0.95), longest);
}

// ---- the requester check's grouping ----------------------------------------------------

// One result like a scan's loans read: `perReader` rows for each of `readers`
// readers, the reader's number in column 0, the readers' rows interleaved.
DBResultSet requesterRows(int readers, int perReader) {
    DBResultSet rs(readers * perReader, 4);
    const char* names[] = {"cert_id", "prop_no", "lend_date", "norm_ret_date"};
    for (int c = 0; c < 4; ++c) {
        rs.setCell(c, 0, QString::fromLatin1(names[c]));
        rs.setCell(c, 1, 1);
    }
    int row = 0;
    for (int k = 0; k < perReader; ++k)
        for (int r = 0; r < readers; ++r, ++row) {
            rs.setValue(row, 0, QStringLiteral("GR%1").arg(120000 + r));
            rs.setValue(row, 1, QStringLiteral("GP%1").arg(row, 7, 10, QLatin1Char('0')));
            rs.setValue(row, 2, QStringLiteral("2026-12-01"));
            rs.setValue(row, 3, QStringLiteral("2027-01-01"));
        }
    return rs;
}

void requesterGrouping(int readers, int runs) {
    const DBResultSet loans = requesterRows(readers, 5), violations = requesterRows(readers, 1);
    QVector<double> perRequester, grouped;
    qint64 sink = 0;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < readers; ++r) {
            const QString id = QStringLiteral("GR%1").arg(120000 + r);
            sink += desk::rowsOf(loans, 0, id).rowCount() + desk::rowsOf(violations, 0, id).rowCount();
        }
        perRequester << t.nsecsElapsed() / 1e6;
        t.restart();
        const desk::RowsByKey byLoans(loans, 0), byViolations(violations, 0);
        for (int r = 0; r < readers; ++r) {
            const QString id = QStringLiteral("GR%1").arg(120000 + r);
            sink += byLoans.rowsOf(id).rowCount() + byViolations.rowsOf(id).rowCount();
        }
        grouped << t.nsecsElapsed() / 1e6;
    }
    std::printf("| %d requesters, %d rows | %.3f / %.3f | %.3f / %.3f |\n", readers,
                loans.rowCount() + violations.rowCount(), percentile(perRequester, 0.5),
                percentile(perRequester, 0.95), percentile(grouped, 0.5), percentile(grouped, 0.95));
    if (sink != qint64(runs) * 2 * 6 * readers) std::printf("wrong row count\n");
}

// ---- the hand-over's result box ------------------------------------------------------

// Shows each box as the program would, notes when it stood and its size,
// and closes it.
class ShownBoxes : public ui::DialogService {
public:
    QElapsedTimer* clock = nullptr;
    double shownAtMs = 0;
    int height = 0, longestLine = 0;
    bool okOnScreen = false;

    ui::BoxAnswer showBox(const ui::BoxRequest& request) override {
        QMessageBox box;
        ui::subPrepareBox(box, request);
        box.show();
        settle();
        shownAtMs = clock ? clock->nsecsElapsed() / 1e6 : 0;
        const QRect screen = box.screen()->availableGeometry();
        height = box.frameGeometry().height();
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        okOnScreen = ok && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        longestLine = 0;
        for (const QString& line : request.text.split(QLatin1Char('\n')))
            longestLine = std::max(longestLine, int(line.size()));
        box.close();
        return ui::BoxAnswer::Ok;
    }
    int execDialog(QDialog*) override { return 0; }
    void beep() override {}
};

void handOver(testsupport::TestDatabase& db, int days, int expected) {
    consign::FindDesk find;
    const QDate yesterday = QDate::fromString(db.scalar("select to_char(desk_now()::date - 1, 'YYYY-MM-DD')"),
                                              QStringLiteral("yyyy-MM-dd"));
    find.dtpFindBegin = yesterday.addDays(1 - days);
    find.dtpFindEnd = yesterday;
    find.optType = 1; // handed over already: none of them is waiting any more
    ui::ScriptedDialogService quiet;
    if (find.cmdFindSearch() != 0 || find.spdFindList().size() < expected) {
        std::printf("found list: %d rows, %d wanted\n", int(find.spdFindList().size()), expected);
        return;
    }
    ShownBoxes boxes;
    QElapsedTimer clock;
    boxes.clock = &clock;
    ui::DialogService::install(&boxes);
    const Freeze f = watchLoop([&] {
        clock.start();
        find.subConnectFindList();
    });
    ui::DialogService::install(&quiet);
    std::printf("| hand-over of %d copies not waiting | %.0f | %d px | %s | %d |\n",
                int(find.spdFindList().size()), boxes.shownAtMs, boxes.height,
                boxes.okOnScreen ? "yes" : "no", boxes.longestLine);
    (void)f;
}

// ---- the notices ----------------------------------------------------------------

void notices(testsupport::TestDatabase& db, int days, int delayMs) {
    // The tests' loopback server, found under this source tree.
    qputenv("CONSIGN_SOURCE_DIR", BENCH_SOURCE_DIR);
    SmtpServer sink(delayMs > 0 ? QStringList{QStringLiteral("--delay-ms"), QString::number(delayMs)}
                                : QStringList{});
    if (!sink.ready()) {
        std::printf("the SMTP sink did not start\n");
        return;
    }
    g_strSmtpAddress = sink.address();
    const QDate yesterday = QDate::fromString(db.scalar("select to_char(desk_now()::date - 1, 'YYYY-MM-DD')"),
                                              QStringLiteral("yyyy-MM-dd"));
    ui::ScriptedDialogService boxes;
    frmEmail w;
    w.m_strLocation = QStringLiteral("A2");
    w.dtpBeginDate->setDate(yesterday.addDays(1 - days));
    w.dtpEndDate->setDate(yesterday);
    w.show();
    settle();
    const Freeze f = watchLoop([&] { w.cmdSend->click(); });
    std::printf("| notices of %d day(s), sink answering after %d ms | %.0f | %.0f | %s |\n", days, delayMs,
                f.totalMs, f.longestMs, qPrintable(boxes.lastText()));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scans = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30);
    const int slowMs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;

    std::printf("| grid | scans | median ms | p95 ms | longest ms |\n|---|---|---|---|---|\n");
    for (int shown : {10, 2000})
        scanGrid(shown, scans);

    std::printf(
        "\n| requester check | rows filtered per requester: median / p95 ms | grouped once: median / p95 "
        "ms |\n|---|---|---|\n");
    for (int readers : {10, 500})
        requesterGrouping(readers, scans);

    auto& db = testsupport::TestDatabase::instance();
    if (!benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                   {"desk_large_library.sql"}))
        return 1;
    // The 20,000 found copies (handed over, at A2): 2,000 found yesterday, the
    // rest the day before; notices sent yesterday for 300 of them, for 5,000
    // over the last two weeks; every reader with an address.
    db.exec(QStringLiteral(
        "update relegate_arri_lst set relegate_arri_date = to_char(desk_now()::date - case when id <= "
        "(select min(id) + 1999 from relegate_arri_lst where cert_id between 'GR120001' and 'GR140000') "
        "then 1 else 2 end, 'YYYY-MM-DD') where cert_id between 'GR120001' and 'GR140000';"
        "with r as (select id, row_number() over (order by id) n from relegate_arri_lst where cert_id "
        "between "
        "'GR120001' and 'GR140000') update relegate_arri_lst a set relegate_noti_date = "
        "to_char(desk_now()::date "
        "- case when r.n <= 300 then 1 when r.n <= 5000 then 2 + (r.n % 13)::int else 30 end, 'YYYY-MM-DD') "
        "from r "
        "where a.id = r.id;"
        "update reader set email = lower(cert_id) || '@example.com' where cert_id between 'GR120001' and "
        "'GR140000'; analyze"));
    if (db.connectCommon() != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    g_strWkrNo = QStringLiteral("0001");
    g_strLocation = QStringLiteral("D2");
    QTemporaryDir logs;
    g_strPath[4] = logs.path() + QLatin1Char('/');

    std::printf("\n| hand-over | ms until the box stands | box height | OK button on the screen | longest "
                "line (characters) |\n|---|---|---|---|---|\n");
    handOver(db, 1, 2000);
    handOver(db, 2, 20000);

    g_strEmailAddress = QStringLiteral("desk@library.example");
    g_intSmtpAuth = 0;
    g_intEmailBak = 0;
    g_strEmailBody = QStringLiteral("您好：\r\n您委托的图书已到，请及时取书。");
    g_strEmailSign = QStringLiteral("流通部");
    std::printf("\n| notices | whole run ms | longest freeze ms | count message |\n|---|---|---|---|\n");
    notices(db, 1, 0);
    notices(db, 14, 0);
    if (slowMs > 0) notices(db, 1, slowMs);
    return 0;
}
