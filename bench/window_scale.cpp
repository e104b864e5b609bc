// How long four windows do not answer as the library grows, each at 1x and
// 10x the size named (the report with --big also at 100x):
//   - the report window (report): 10,000, 100,000 (1,000,000) rows of ten
//     columns: the opening until the grid shows, a scroll to the last row,
//     the switch into the preview, 打印(&P) to a PDF file (stopped by its
//     progress window's 取消 after one second of printing), the five exports
//     (text, HTML, XML, workbook, database file) and the closing, with the
//     memory the process took on and what it still held after the closing;
//   - the notice run (notices): 5,000 and 50,000 notices of titles without
//     records: how long the notice window did not answer until the first
//     notice went out (the run is then stopped by 取消);
//   - the daily log (log): the records of 5,000 and 50,000 titles without
//     records read as a list, twice: what each reading added to the log;
//   - the row jump of the title searches (jump): a quick search and a
//     combined search finding 100,000 and 1,000,000 titles, then the last row
//     and then the middle row typed into the row box: how long the look-up
//     window did not answer and the memory it took on.
// A zero-interval timer of the event loop notes every turn; the longest gap
// between two turns is the longest time the window did not answer. The
// report runs each size in a process of its own (so that no size finds the
// heap another left); the database parts share one clone of the test
// template grown with desk_large_library.sql and window_scale.sql.
//
//   cmake --build <build dir> --target window_scale
//   <build dir>/bench/window_scale report [--big]
//   scripts/testdb setup /tmp/benchdb
//   TESTDB_ENV=/tmp/benchdb/testdb.env <build dir>/bench/window_scale db [log|notices|jump]
//   scripts/testdb stop /tmp/benchdb

#include "bench/BenchStats.h"
#include "bench/LoopWatch.h"
#include "bench/ReportFill.h"
#include "biblio/frmBookInfo.h"
#include "biblio/frmMarcNoSeek.h"
#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "common/frmShowRate.h"
#include "consign/frmEmail.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/NumberBox.h"
#include "report/frmExp2Table.h"
#include "report/frmFlexPrint.h"
#include "report/ReportGridView.h"
#include "report/ReportPreview.h"
#include "shell/basLT4Add.h"
#include "tests/consign_manage/SmtpServer.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>

#include <cstdio>
#include <malloc.h>

using loopwatch::Freeze;
using loopwatch::statusMb;
using loopwatch::watchLoop;

namespace {

// Enter typed into a box.
void pressEnter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void row(const char* what, int size, const Freeze& f, const QString& note = {}) {
    std::printf("| %s | %d | %.0f | %.0f | %s |\n", what, size, f.totalMs, f.longestMs, qPrintable(note));
    std::fflush(stdout);
}

// A visible progress window (任务进度) titled `title`.
frmShowRate* progressWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmShowRate*>(w); p && p->isVisible() && p->windowTitle() == title) return p;
    return nullptr;
}

// Presses 取消 of the progress window titled `title` once it has shown for
// `afterMs` and `ready` holds of it; notes when it was first seen (the
// window looks at it every 5 ms while its event loop turns).
class Canceller {
public:
    Canceller(const QString& title, int afterMs, std::function<bool(frmShowRate*)> ready)
        : title_(title), afterMs_(afterMs), ready_(std::move(ready)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            frmShowRate* p = progressWindow(title_);
            if (!p) return;
            if (!seen_.isValid()) {
                seen_.start();
                shownAtMs_ = clock_.nsecsElapsed() / 1e6;
            }
            if (seen_.elapsed() >= afterMs_ && ready_(p) && !pressed_) {
                pressed_ = true;
                p->cmdCancel->click();
            }
        });
        clock_.start();
        poll_.start(5);
    }
    double shownAtMs() const { return shownAtMs_; }
    bool pressed() const { return pressed_; }

private:
    QString title_;
    int afterMs_;
    std::function<bool(frmShowRate*)> ready_;
    QTimer poll_;
    QElapsedTimer clock_, seen_;
    double shownAtMs_ = -1;
    bool pressed_ = false;
};

// ---- the report window ---------------------------------------------------------------

void answerFile(ui::ScriptedDialogService& dialogs, const QString& path) {
    dialogs.dialogHandler = [path](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            fd->selectFile(path);
            return 1;
        }
        if (auto* print = qobject_cast<QPrintDialog*>(d)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(path);
            return 1;
        }
        if (auto* t = qobject_cast<frmExp2Table*>(d)) {
            t->txtTable->setText(QStringLiteral("report"));
            t->cmdOK_Click();
            return t->result();
        }
        return 0;
    };
}

QString sizeOf(const QString& path) {
    return QFileInfo::exists(path) ? QStringLiteral("%1 KB").arg(QFileInfo(path).size() / 1024)
                                   : QStringLiteral("no file");
}

void reportSize(int rows) {
    QTemporaryDir dir;
    ui::ScriptedDialogService dialogs;
    reportfill::fillReport(rows);
    settle();
    const double base = statusMb("VmRSS:");
    loopwatch::resetPeak();
    frmFlexPrint* f = nullptr;
    row("opening until the grid shows", rows, watchLoop([&] {
            f = frmFlexPrint::form();
            f->m_strApp = QStringLiteral("委托申请清单");
            f->lblInfo(0)->setText(f->m_strApp);
            f->lblInfo(5)->setText(QStringLiteral("总计：%1册").arg(rows));
            f->resize(1000, 700);
            f->show();
            settle();
        }));
    row("scroll to the last row", rows, watchLoop([&] {
            f->grdOrder->scrollToBottom();
            settle();
        }));
    const Freeze preview = watchLoop([&] {
        f->menuPreview_Click();
        settle();
    });
    row("into the preview until a page shows", rows, preview, QStringLiteral("%1 pages").arg(f->vpOrder->pageCount()));
    f->menuPreview_Click();
    {
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        answerFile(dialogs, pdf);
        Canceller cancel(QStringLiteral("打印"), 1000, [](frmShowRate* p) { return p->sngValue() >= 1; });
        const Freeze printed = watchLoop([&] { f->menuPrint_Click(); });
        row("打印(&P), stopped after 1 s of printing", rows, printed,
            QStringLiteral("its progress window after %1 ms%2").arg(cancel.shownAtMs(), 0, 'f', 0)
                .arg(cancel.pressed() ? QString() : QStringLiteral(", not stopped")));
    }
    const struct {
        const char* what;
        const char* file;
        void (frmFlexPrint::*click)();
    } exports[] = {{"text export", "r.txt", &frmFlexPrint::menuExp01_Click},
                   {"HTML export", "r.html", &frmFlexPrint::menuExp04_Click},
                   {"XML export", "r.xml", &frmFlexPrint::menuExp05_Click},
                   {"workbook export", "r.xlsx", &frmFlexPrint::menuExp03_Click},
                   {"database file export", "r.sqlite", &frmFlexPrint::menuExp02_Click}};
    for (const auto& e : exports) {
        const QString path = dir.filePath(QString::fromLatin1(e.file));
        answerFile(dialogs, path);
        const Freeze written = watchLoop([&] { (f->*e.click)(); });
        row(e.what, rows, written, sizeOf(path));
    }
    const double peak = statusMb("VmHWM:") - base;
    row("closing", rows, watchLoop([&] {
            f->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
        }));
    const double kept = statusMb("VmRSS:") - base;
    // Where what is kept lies: the caller's report array, and the heap's free
    // memory not yet given back to the system.
    g_varPrtData.clear();
    const double withoutArray = statusMb("VmRSS:") - base;
    malloc_trim(0);
    std::printf("| memory | %d | peak +%.0f MB | kept after closing +%.0f MB; without the report array +%.0f MB; "
                "heap trimmed +%.0f MB | |\n",
                rows, peak, kept, withoutArray, statusMb("VmRSS:") - base);
}

void reportAll(const QString& program, bool big) {
    std::printf("| step | rows | ms | longest freeze ms | note |\n|---|---|---|---|---|\n");
    std::fflush(stdout);
    QList<int> sizes{10000, 100000};
    if (big) sizes << 1000000;
    for (int rows : sizes) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        run.start(program, {QStringLiteral("report-size"), QString::number(rows)});
        run.waitForFinished(-1);
    }
}

// ---- the notice run ------------------------------------------------------------------

void notices(testsupport::TestDatabase& db, int count, const QDate& begin, const QDate& end) {
    SmtpServer sink;
    if (!sink.ready()) {
        std::printf("the SMTP sink did not start\n");
        return;
    }
    g_strSmtpAddress = sink.address();
    ui::ScriptedDialogService boxes;
    frmEmail w;
    w.m_strLocation = QStringLiteral("A2");
    w.dtpBeginDate->setDate(begin);
    w.dtpEndDate->setDate(end);
    w.show();
    settle();
    // Once the first notice went out.
    Canceller cancel(QStringLiteral("发送委托到书通知邮件"), 0, [](frmShowRate* p) {
        return p->lblCount->text().contains(QStringLiteral("已发送")) && p->sngValue() >= 1;
    });
    const Freeze f = watchLoop([&] { w.cmdSend->click(); });
    row("notice run until the first notice, then stopped", count, f,
        QStringLiteral("progress window seen after %1 ms; %2").arg(cancel.shownAtMs(), 0, 'f', 0)
            .arg(boxes.lastText().replace(u'\n', u' ')));
    Q_UNUSED(db);
}

// ---- the daily log -------------------------------------------------------------------

qint64 logBytes() {
    qint64 n = 0;
    for (const QFileInfo& fi : QDir(g_strPath[4]).entryInfoList(QDir::Files))
        n += fi.size();
    return n;
}

void listReads(int count) {
    QStringList nos;
    for (int n = 0; n < count; ++n)
        nos << QStringLiteral("GM%1").arg(20002 + n, 6, 10, QLatin1Char('0'));
    for (int time = 1; time <= 2; ++time) {
        const qint64 before = logBytes();
        QHash<QString, MarcRecord> records;
        const Freeze f = watchLoop([&] { records = mapReadMarcs(nos); });
        row(time == 1 ? "list read of titles without records, first" : "the same list read again", count, f,
            QStringLiteral("%1 records, log +%2 bytes").arg(records.size()).arg(logBytes() - before));
    }
}

// ---- the row jump --------------------------------------------------------------------

int groupIndex(const QString& code) {
    for (int i = 0; i < g_intIdxGroupCount; ++i)
        if (g_arrIdxGroup[i].code == code) return i;
    return -1;
}

void jump(frmBookInfo* f, const char* what, int hits, const QString& typed) {
    settle();
    const double before = statusMb("VmRSS:");
    f->txtNum->setText(typed);
    const Freeze fr = watchLoop([&] {
        pressEnter(f->txtNum);
        settle();
    });
    row(what, hits, fr,
        QStringLiteral("row %1 current, %2 list rows, +%3 MB")
            .arg(f->vsBookInfo->textMatrix(f->vsBookInfo->row(), 0))
            .arg(f->vsBookInfo->rows() - 1)
            .arg(statusMb("VmRSS:") - before, 0, 'f', 0));
}

void rowJumps(int hits, const QString& prefix) {
    ui::ScriptedDialogService dialogs;
    frmBookInfo* f = frmBookInfo::form();
    f->pInitialize();
    f->resize(1000, 700);
    f->show();
    settle();
    const QString last = QString::number(std::min(hits, 999999));
    f->cboQuickSearch->setCurrentIndex(groupIndex(QStringLiteral("02")));
    f->cboQuickSearch_Click();
    f->txtQuickSearch->setText(prefix);
    pressEnter(f->txtQuickSearch);
    jump(f, "quick search, the last row typed", f->hitPages().total(), last);
    jump(f, "then the middle row typed", f->hitPages().total(), QString::number(hits / 2));

    f->txtQuickSearch->clear();
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* seek = qobject_cast<frmMarcNoSeek*>(d);
        if (!seek) return 0;
        seek->cboIndex[0]->setCurrentIndex(groupIndex(QStringLiteral("02")));
        seek->cboIndex_Click(0);
        seek->txtValue[0]->setText(prefix);
        seek->cmdSearch->click();
        return 1;
    };
    f->cmdBookSeek_Click();
    jump(f, "combined search, the last row typed", f->hitPages().total(), last);
    jump(f, "then the middle row typed", f->hitPages().total(), QString::number(hits / 2));
    frmBookInfo::unload();
    settle();
}

int dbAll(const QString& only) {
    const auto runs = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    auto& db = testsupport::TestDatabase::instance();
    QElapsedTimer gen;
    gen.start();
    if (!benchstats::runGenerators(db, QStringLiteral(BENCH_SOURCE_DIR "/bench/"),
                                   {"desk_large_library.sql", "window_scale.sql"}))
        return 1;
    std::printf("generated in %.0f s\n", gen.elapsed() / 1000.0);
    if (db.connectCommon() != 0 || intInitBaseData() != 0 || intLoadBaseCode() != 0 || intInitMarcIdx() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(g_strErrText));
        return 1;
    }
    g_strWkrNo = QStringLiteral("0001");
    g_strLocation = QStringLiteral("D2");
    QTemporaryDir logs;
    g_strPath[4] = logs.path() + QLatin1Char('/');
    QDir().mkpath(varGetSysInfo(17).toString());
    QFile::copy(QStringLiteral(BENCH_SOURCE_DIR "/resources/CFG/BM/BaseParam/BM_MarcIDX.ini"), strMarcIdxIniFile());
    g_arrIdxGroup = varReadIdxGroups(strMarcIdxIniFile(), 21);
    g_intIdxGroupCount = int(g_arrIdxGroup.size());

    std::printf("| step | size | ms | longest freeze ms | note |\n|---|---|---|---|---|\n");
    if (runs("log")) {
        listReads(5000);
        listReads(50000);
    }

    qputenv("CONSIGN_SOURCE_DIR", BENCH_SOURCE_DIR);
    g_strEmailAddress = QStringLiteral("desk@library.example");
    g_intSmtpAuth = 0;
    g_intEmailBak = 0;
    g_strEmailBody = QStringLiteral("您好：\r\n您委托的图书已到，请及时取书。");
    g_strEmailSign = QStringLiteral("流通部");
    const QDate day = QDate::fromString(db.scalar("select to_char(desk_now()::date - 40, 'YYYY-MM-DD')"),
                                        QStringLiteral("yyyy-MM-dd"));
    if (runs("notices")) {
        notices(db, 5000, day, day);
        notices(db, 50000, day.addDays(-1), day);
    }
    if (runs("jump")) {
        rowJumps(100000, QStringLiteral("WIDE00"));
        rowJumps(1000000, QStringLiteral("WIDE0"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    const QString what = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    const bool big = argc > 2 && qstrcmp(argv[2], "--big") == 0;
    if (what == QLatin1String("report-size") && argc > 2) {
        reportSize(QByteArray(argv[2]).toInt());
        return 0;
    }
    if (what == QLatin1String("report")) {
        reportAll(QCoreApplication::applicationFilePath(), big);
        return 0;
    }
    if (what == QLatin1String("db")) return dbAll(argc > 2 ? QString::fromLatin1(argv[2]) : QString());
    std::fprintf(stderr, "usage: window_scale report [--big] | db [log|notices|jump]\n");
    return 2;
}
