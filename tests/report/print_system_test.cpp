// A print the print system does not take is said: the report window's and
// the slip window's 打印 to printer queues of a print server of the test's
// own (a private cupsd: a queue that refuses jobs, one that takes them, one
// that is stopped, and the server gone or silent after the print dialog was
// answered, or silent as the job is handed over). The program hands a job
// to a queue itself, as a PDF with the job's settings. A print server that
// takes connections and never answers holds no window: the windows open
// without asking it, and 打印 ends within the program's bound saying so, or
// sooner when the worker gives the wait up. Over a slow line the toolkit's
// own calls run under a note painted before them.

#include "common/PrintDialogNote.h"
#include "common/basPrint.h"
#include "common/frmShowRate.h"
#include "platform/print/DocumentPrinter.h"
#include "platform/print/PrintJob.h"
#include "platform/print/PrintServer.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/PrintProgress.h"
#include "report/ReportArray.h"
#include "report/SlipText.h"
#include "report/frmFlexPrint.h"
#include "report/frmPrtABF.h"
#include "tests/report/OneFineSlip.h"
#include "tests/report/PrintFixture.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/LocalPrintServer.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SilentPrintServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace report;

namespace {

// The words of what became of a job, and what the windows say and log of them.
TEST(PrintOutcome, RefusedAndWaitingJobsAreSaidAndLogged) {
    using K = print::JobOutcome::Kind;
    const QString gaveUp = QStringLiteral("您在等了 2 秒后取消了打印");
    const QString silent = QStringLiteral("打印服务器没有回答（s，等了 7 秒）");
    const struct {
        print::JobOutcome outcome;
        QString text;
    } cases[] = {
        {{K::Refused, 0, "Destination \"q\" is not accepting jobs."},
         "打印机“q”没有接受打印任务：Destination \"q\" is not accepting jobs."},
        {{K::Refused, 0, ""}, "打印机“q”没有接受打印任务：原因不明"},
        {{K::Refused, 17, "打印任务已被打印系统中止"},
         "打印机“q”的打印任务 17 没有打印：打印任务已被打印系统中止"},
        {{K::Waiting, 18, "打印机已停止"}, "打印任务 18 在打印机“q”上等待：打印机已停止"},
        {{K::Unsure, 0, "打印服务器没有回答（s，等了 6 秒）"},
         "打印服务器没有回答（s，等了 6 "
         "秒），不能确定文档是否已经交给打印机“q”的打印队列，请在打印队列中查看"},
        {{K::Unsure, 21, gaveUp + "，打印服务器（s）没有回答", true},
         gaveUp + "，打印服务器（s）没有回答，不能确定文档是否已经交给打印机“q”的打印队列，"
                  "请在打印队列中查看打印任务 21"},
        // Given up: what the worker asked for, or why not.
        {{K::Cancelled, 20, gaveUp, true}, gaveUp + "，打印已取消：打印机“q”的打印任务 20 不会打印"},
        {{K::Cancelled, 0, gaveUp, true}, gaveUp + "，打印已取消：文档没有交给打印机“q”"},
        {{K::Stopped, 22, gaveUp, true},
         gaveUp + "，打印机“q”的打印任务 22 已经开始打印，已取消，可能已经打出一部分"},
        {{K::Printed, 23, gaveUp, true}, gaveUp + "，打印机“q”的打印任务 23 已经打印完，不能取消"},
        // The server silent on the hand-over, the job ended afterwards.
        {{K::Cancelled, 24, silent}, silent + "，打印机“q”的打印任务 24 已取消，请重新打印"},
        {{K::Cancelled, 0, silent}, silent + "，文档没有交给打印机“q”，请重新打印"},
        {{K::Stopped, 25, silent},
         silent + "，打印机“q”的打印任务 25 已经开始打印，已取消，可能已经打出一部分，请重新打印"},
        {{K::Printed, 26, silent}, silent + "，打印机“q”的打印任务 26 已经打印"},
        {{K::Accepted, 19, ""}, ""},
        {{K::NotAsked, 0, ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print::strOutcomeText(c.outcome, "q"), c.text);
}

// A hand-over that ended short is said as the worker's give-up, the server's
// silence only where the server did not answer; answers keep their words.
TEST(PrintOutcome, AGiveUpIsTheWorkersAndSilenceTheServers) {
    using K = print::JobOutcome::Kind;
    const struct {
        K kind;
        bool gaveUp;
        qint64 seconds;
        QString reason;
        bool saidGaveUp; // the outcome marked as given up by the worker
    } cases[] = {
        {K::Cancelled, true, 3, "您在等了 3 秒后取消了打印", true},
        {K::Stopped, true, 3, "您在等了 3 秒后取消了打印", true},
        {K::Printed, true, 0, "您在等了 1 秒后取消了打印", true},
        {K::Unsure, true, 3, "您在等了 3 秒后取消了打印，打印服务器（s）没有回答", true},
        {K::Unsure, false, 12, "打印服务器没有回答（s，等了 12 秒）", false},
        {K::Cancelled, false, 12, "打印服务器没有回答（s，等了 12 秒）", false},
        {K::Waiting, true, 3, "打印机已停止", false},
        {K::Refused, true, 3, "打印机已停止", false},
    };
    for (const auto& c : cases) {
        print::JobOutcome o{c.kind, 5, QStringLiteral("打印机已停止")};
        print::sayEndedShort(o, "s", c.seconds, c.gaveUp);
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.gaveUp, c.saidGaveUp) << o.reason.toStdString();
    }
}

// Where nothing listens, the print goes on (the toolkit's own calls fail at
// once there, and a PDF file needs no print server).
TEST(PrintServerAnswer, NothingListeningIsNoPrintServer) {
    QTemporaryDir dir;
    const print::ServerAddress nowhere[] = {
        {QFile::encodeName(dir.filePath(QStringLiteral("none.sock"))), 631, 0},
        {"127.0.0.1", 1, 0},
    };
    for (const print::ServerAddress& server : nowhere) {
        SCOPED_TRACE(server.name().toStdString());
        EXPECT_EQ(print::askServer(server).kind, print::ServerAnswer::Kind::Absent);
    }
}

using printfixture::NoteWatch;
using printfixture::PrintSystemTest;
using printfixture::WindowPrintTest;

TEST_F(PrintSystemTest, ReportWindowSaysWhetherTheQueueTookThePrint) {
    const struct {
        const char* queue;
        bool serverGone;
        ui::BoxIcon icon;
        const char* said; // "": nothing said
    } cases[] = {
        {"take", false, ui::BoxIcon::Information, ""},
        {"refuse", false, ui::BoxIcon::Error, "打印失败：打印机“refuse”没有接受打印任务："},
        {"held", false, ui::BoxIcon::Information,
         "在打印机“held”上等待：打印机已停止（停止的原因：纸盒缺纸）"},
        // A server down is named and said not answering, whatever the dialog chose.
        {"take", true, ui::BoxIcon::Error, "打印失败：打印服务器没有回答（"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        frmFlexPrint* f = openReportWindow();
        answerPrintTo(QString::fromLatin1(c.queue), [&] {
            if (c.serverGone) server.stop();
        });
        f->menuPrint_Click();
        if (!*c.said) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
            EXPECT_EQ(dialogs.shown[0].icon, c.icon);
            EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromUtf8(c.said))) << dialogs.shown[0].text;
            if (c.serverGone) {
                EXPECT_TRUE(dialogs.shown[0].text.contains(server.socket() + QStringLiteral("：")))
                    << dialogs.shown[0].text;
            }
            // What was said stands in the day's log.
            const QString said = dialogs.shown[0].text.section(QStringLiteral("打印失败："), -1);
            EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
        }
        // A job held is named by the number the queue gave it.
        if (QLatin1String(c.queue) == QLatin1String("held")) {
            const int id = server.newestJob(QStringLiteral("held")).value("job-id").toInt();
            EXPECT_GT(id, 0);
            EXPECT_TRUE(dialogs.shown.value(0).text.contains(QStringLiteral("打印任务 %1 在打印机").arg(id)))
                << dialogs.lastText();
        }
        f->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PrintSystemTest, SlipWindowSaysARefusedPrint) {
    frmPrtABF* f = openSlipWindow();
    answerPrintTo(QStringLiteral("refuse"));
    f->menuPrint_Click();
    resetSlipSources();
    ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("打印失败：打印机“refuse”没有接受打印任务："))
        << dialogs.shown[0].text;
    EXPECT_TRUE(todaysLog().contains("打印机“refuse”没有接受打印任务")) << todaysLog();
}

TEST_F(PrintSystemTest, AServerSilentAfterThePrintDialogGetsNoJob) {
    EXPECT_EQ(print::askServer(print::printServer()).kind, print::ServerAnswer::Kind::Answered);
    testsupport::SilentPrintServer silent;
    ASSERT_TRUE(silent.notListening().isEmpty()) << silent.notListening();
    frmFlexPrint* f = openReportWindow();
    answerPrintTo(QStringLiteral("take"), [&] { silent.takeOver(); });
    f->menuPrint_Click();
    expectSaidNotAnswering(silent, false);
}

// The program hands the job over itself: it arrives with the settings of the
// print dialog and the report's pages as a PDF.
TEST_F(PrintSystemTest, AJobTakenArrivesWithItsSettingsAndPages) {
    frmFlexPrint* f = openReportWindow();
    answerPrintTo(QStringLiteral("take"), [f] {
        QPrinter* printer = f->printer();
        printer->setCopyCount(2);
        printer->setCollateCopies(true);
        printer->printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00),
                                            QStringList{"number-up", "2", "job-priority", "70"});
    });
    f->menuPrint_Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    const QMap<QString, QString> job = server.newestJob(QStringLiteral("take"));
    ASSERT_GT(job.value("job-id").toInt(), 0) << server.log();
    EXPECT_EQ(job.value("copies"), "2");
    EXPECT_EQ(job.value("multiple-document-handling"), "separate-documents-collated-copies");
    EXPECT_EQ(job.value("number-up"), "2");
    EXPECT_EQ(job.value("job-priority"), "70");
    EXPECT_EQ(job.value("document-format-supplied", job.value("document-format")), "application/pdf");
    const QStringList pages = testsupport::pdfPages(server.document(job.value("job-id").toInt()));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages.last().contains(ReportDocument::pageNumberText(pages.size(), pages.size())))
        << pages.last();
}

// A rich-text box printed to a queue is handed over the same way.
TEST_F(PrintSystemTest, ARichTextBoxGoesToTheQueueAsAPdf) {
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("Line one of the box"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QStringLiteral("take"));
    ASSERT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString(), &printer), 0)
        << dialogs.lastText();
    const QMap<QString, QString> job = server.newestJob(QStringLiteral("take"));
    ASSERT_GT(job.value("job-id").toInt(), 0) << server.log();
    const QStringList pages = testsupport::pdfPages(server.document(job.value("job-id").toInt()));
    ASSERT_EQ(pages.size(), 1);
    for (const char* shown : {"Head", "Line one of the box"})
        EXPECT_TRUE(pages[0].contains(QLatin1String(shown))) << pages[0];
}

// A print server that answers the program's question and then goes silent
// as the job is handed over, and on the connection where the program then
// looks for the job: 打印 ends within the program's bound, the windows
// painted meanwhile, and says that it cannot tell whether the queue got the
// job. Esc on the note gives the print up: the job, its document never
// sent, is said as cancelled, as the worker's doing.
TEST_F(PrintSystemTest, AServerSilentAsTheJobIsHandedOverLeavesItUnsure) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc on the note" : "the bound");
        testsupport::SilentPrintServer relay;
        ASSERT_TRUE(relay.notListening().isEmpty()) << relay.notListening();
        frmFlexPrint* f = openReportWindow();
        // The question before the pages are painted is answered (its two
        // connections pass); the job's connection is held silent.
        answerPrintTo(QStringLiteral("take"), [&] {
            relay.takeOver();
            relay.passOn(server.socket(), 2);
        });
        {
            const NoteWatch watch(f, QStringLiteral("正在把文档交给打印服务器“"), escape);
            f->menuPrint_Click();
            EXPECT_TRUE(watch.note().startsWith(QStringLiteral("打印|正在把文档交给打印服务器“")))
                << watch.note();
            EXPECT_TRUE(watch.note().endsWith(u'|' + relay.path())) << watch.note();
            EXPECT_TRUE(watch.repainted());
        }
        ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
        EXPECT_EQ(dialogs.shown[0].icon, escape ? ui::BoxIcon::Information : ui::BoxIcon::Error);
        const QString said = dialogs.shown[0].text;
        EXPECT_TRUE(said.startsWith(escape
                                        ? QStringLiteral("您在等了 ")
                                        : QStringLiteral("打印服务器没有回答（%1，等了 ").arg(relay.path())))
            << said;
        EXPECT_EQ(said.contains(QStringLiteral("打印服务器没有回答")), !escape) << said;
        EXPECT_TRUE(said.endsWith(
            escape
                ? QStringLiteral(" 秒后取消了打印，打印已取消：文档没有交给打印机“take”")
                : QStringLiteral("），不能确定文档是否已经交给打印机“take”的打印队列，请在打印队列中查看")))
            << said;
        EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
        EXPECT_TRUE(relay.asked());
        f->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A print server silent once the document is on its way: a relay in front of
// it passes every request on until the job's document, and swallows that
// connection's data from the document's first byte, or from its 490th, or
// holds the server's answer to the document's end for good. The server
// says on a connection of its own whether it still waits for the document:
// a job whose document never came whole is ended there once the document
// could have come over the slowest line, cancelled and said so ("请重新打
// 印", the error icon; the rich-text print fails); one the server has whole
// is taken though its answer never came (it printed: nothing said). Never
// said sent or held, and no job of it is left on the queue.
TEST_F(PrintSystemTest, AHandOverTheServerWentSilentOnEndsItsJob) {
    enum class Site { Report, Slip, RichText };
    using Catch = testsupport::SilentPrintServer::Catch;
    const struct {
        const char* what;
        Site site;
        qint64 bytes;
        Catch how;
        bool printed;
    } cases[] = {
        {"report window, from the first byte", Site::Report, 0, Catch::Swallow, false},
        {"slip window, after 490 bytes", Site::Slip, 490, Catch::Swallow, false},
        {"rich text, from the first byte", Site::RichText, 0, Catch::Swallow, false},
        {"rich text, after 490 bytes", Site::RichText, 490, Catch::Swallow, false},
        {"report window, the document's end unanswered", Site::Report, 0, Catch::HoldAnswer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = server.newestJob(QStringLiteral("take")).value("job-id").toInt();
        testsupport::SilentPrintServer relay;
        ASSERT_TRUE(relay.notListening().isEmpty()) << relay.notListening();
        const auto swallow = [&] {
            relay.takeOver();
            relay.passOn(server.socket(), testsupport::kSendDocument, c.bytes, c.how);
        };
        dialogs.clear();
        if (c.site == Site::RichText) {
            QTextEdit edit;
            edit.setPlainText(QStringLiteral("正文"));
            QPrinter printer(QPrinter::HighResolution);
            printer.setPrinterName(QStringLiteral("take"));
            swallow();
            EXPECT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString(), &printer), -1);
        } else {
            QDialog* w =
                c.site == Site::Report ? static_cast<QDialog*>(openReportWindow()) : openSlipWindow();
            answerPrintTo(QStringLiteral("take"), swallow);
            if (c.site == Site::Report)
                static_cast<frmFlexPrint*>(w)->menuPrint_Click();
            else
                static_cast<frmPrtABF*>(w)->menuPrint_Click();
            resetSlipSources();
            w->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(relay.caught());
        const QMap<QString, QString> job = server.newestJob(QStringLiteral("take"));
        const int id = job.value("job-id").toInt();
        ASSERT_GT(id, before) << server.log();
        EXPECT_EQ(job.value("job-state"), c.printed ? "completed" : "canceled");
        if (c.printed) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        const QString said = dialogs.shown[0].text;
        EXPECT_TRUE(said.startsWith(QStringLiteral("打印服务器没有回答（%1，等了 ").arg(relay.path())))
            << said;
        EXPECT_TRUE(said.endsWith(QStringLiteral("），打印机“take”的打印任务 %1 已取消，请重新打印").arg(id)))
            << said;
        for (const char* never : {"已送到", "上等待", "保留", "正在等待", "不能确定"})
            EXPECT_FALSE(said.contains(QString::fromUtf8(never))) << said;
        EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
    }
}

// The request that makes the job reaches the server only after the program
// gave up on its answer (the relay holds it until the program closed that
// connection): the program finds the job by its mark on the queue, where
// the server answers on a fresh connection, and cancels it. No job of the
// print is left held on the queue with nothing in it, and the words say so.
TEST_F(PrintSystemTest, AJobMadeAfterTheProgramGaveUpOnItIsFoundAndCancelled) {
    const int before = server.newestJob(QStringLiteral("take")).value("job-id").toInt();
    testsupport::SilentPrintServer relay;
    ASSERT_TRUE(relay.notListening().isEmpty()) << relay.notListening();
    frmPrtABF* f = openSlipWindow();
    answerPrintTo(QStringLiteral("take"), [&] {
        relay.takeOver();
        relay.passOn(server.socket(), testsupport::kCreateJob, 0,
                     testsupport::SilentPrintServer::Catch::HoldTillClosed);
    });
    f->menuPrint_Click();
    resetSlipSources();
    EXPECT_TRUE(relay.caught());
    QList<QMap<QString, QString>> made;
    for (const QMap<QString, QString>& job : server.jobs(QStringLiteral("take")))
        if (job.value("job-id").toInt() > before) made << job;
    ASSERT_EQ(made.size(), 1) << server.log();
    EXPECT_EQ(made[0].value("job-state"), "canceled");
    EXPECT_EQ(made[0].value("job-name"), f->windowTitle());
    ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    const QString said = dialogs.shown[0].text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("打印服务器没有回答（%1，等了 ").arg(relay.path()))) << said;
    EXPECT_TRUE(said.endsWith(
        QStringLiteral("），打印机“take”的打印任务 %1 已取消，请重新打印").arg(made[0].value("job-id"))))
        << said;
    EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
}

// The jobs of `queue` after job `after` that print, or are to print: with
// their document whole, pending, printing or printed.
int jobsThatPrint(const testsupport::LocalPrintServer& server, const QString& queue, int after) {
    int printing = 0;
    for (const QMap<QString, QString>& job : server.jobs(queue))
        if (job.value("job-id").toInt() > after &&
            QStringList{"pending", "processing", "processing-stopped", "completed"}.contains(
                job.value("job-state")))
            ++printing;
    return printing;
}

// Esc on the note of a job's hand-over once the relay caught its request
// (and `ready` says so: the job where the test wants it), and the relay let
// go once the wait was given up.
class GiveUpWhenCaught {
public:
    GiveUpWhenCaught(testsupport::SilentPrintServer& relay, std::function<bool()> ready)
        : relay_(relay), ready_(std::move(ready)) {
        QObject::connect(&beat_, &QTimer::timeout, [this] { look(); });
        beat_.start(20);
    }
    // A print stopped at once may end before the beat saw its note go.
    ~GiveUpWhenCaught() { relay_.release(); }
    bool gaveUp() const { return escaped_; }

private:
    void look() {
        frmShowRate* note = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<frmShowRate*>(w);
                r && r->isVisible() &&
                r->lblCount->text().startsWith(QStringLiteral("正在把文档交给打印服务器")))
                note = r;
        if (!escaped_ && note && relay_.caught() && ready_()) {
            QTest::keyClick(note->cmdCancel, Qt::Key_Escape);
            escaped_ = true;
        } else if (escaped_ && !note && !released_) {
            relay_.release();
            released_ = true;
        }
    }
    testsupport::SilentPrintServer& relay_;
    std::function<bool()> ready_;
    QTimer beat_;
    bool escaped_ = false, released_ = false;
};

// A print the worker gives up (Esc on the note of the hand-over) is stopped
// wherever the program can still stop it: while its job is being made,
// before the next block of its document, at the document's end while the
// queue has not printed it. Then the job's state is asked, and the words
// say what is so, as the worker's doing: cancelled before it printed, or
// while it printed (the server holds the answer to the document's end while
// the queue prints it), or printed already. No job stopped prints.
TEST_F(PrintSystemTest, APrintGivenUpIsStoppedWhereverItStillCanBe) {
    using Catch = testsupport::SilentPrintServer::Catch;
    const struct {
        const char* step;
        int operation;
        qint64 bytes;
        Catch what;
        const char* queue;
        const char* stateAtEsc; // the job's state on the queue as Esc is pressed ("": not made yet)
        const char* fate;       // what is said of job %1
        const char* stateAfter;
    } cases[] = {
        {"the job being made", testsupport::kCreateJob, 0, Catch::HoldRequest, "take", "", "不会打印",
         "canceled"},
        {"a block of the document", testsupport::kSendDocument, 300000, Catch::HoldRequest, "take",
         "pending-held", "不会打印", "canceled"},
        {"the document's end, the queue stopped", testsupport::kSendDocument, 0, Catch::HoldAnswer, "held",
         "pending", "不会打印", "canceled"},
        {"the document's end, while it prints", testsupport::kSendDocument, 0, Catch::HoldAnswer, "busy",
         "processing", "已经开始打印，已取消，可能已经打出一部分", "canceled"},
        {"the document's end, printed", testsupport::kSendDocument, 0, Catch::HoldAnswer, "take", "completed",
         "已经打印完，不能取消", "completed"},
    };
    // A document of some megabytes: many blocks, more than the sockets hold.
    QImage noise(1600, 1600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    QTextEdit edit;
    edit.document()->addResource(QTextDocument::ImageResource, QUrl("noise.png"), noise);
    edit.setHtml("<img src=\"noise.png\" width=\"400\">");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const QString queue = QString::fromLatin1(c.queue);
        const int before = server.newestJob(queue).value("job-id").toInt();
        testsupport::SilentPrintServer relay;
        ASSERT_TRUE(relay.notListening().isEmpty()) << relay.notListening();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        relay.takeOver();
        relay.passOn(server.socket(), c.operation, c.bytes, c.what);
        dialogs.clear();
        const bool printed = QLatin1String(c.stateAfter) == QLatin1String("completed");
        {
            const GiveUpWhenCaught giveUp(relay, [&] {
                const QMap<QString, QString> job = server.newestJob(queue);
                return !*c.stateAtEsc ||
                       (job.value("job-id").toInt() > before && job.value("job-state") == c.stateAtEsc);
            });
            EXPECT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString(), &printer),
                      printed ? 0 : -1);
            EXPECT_TRUE(giveUp.gaveUp());
        }
        const QMap<QString, QString> job = server.newestJob(queue);
        const int id = job.value("job-id").toInt();
        ASSERT_GT(id, before) << server.log();
        EXPECT_EQ(job.value("job-state"), c.stateAfter);
        ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Information);
        const QString said = dialogs.shown[0].text;
        EXPECT_TRUE(said.startsWith(QStringLiteral("您在等了 "))) << said;
        EXPECT_TRUE(said.contains(QStringLiteral(" 秒后取消了打印，"))) << said;
        EXPECT_FALSE(said.contains(QStringLiteral("打印服务器没有回答"))) << said;
        const QString fate = QString::fromUtf8(c.fate);
        EXPECT_TRUE(said.endsWith(
            fate == QStringLiteral("不会打印")
                ? QStringLiteral("打印已取消：打印机“%1”的打印任务 %2 不会打印").arg(queue).arg(id)
                : QStringLiteral("打印机“%1”的打印任务 %2 %3").arg(queue).arg(id).arg(fate)))
            << said;
        EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
        EXPECT_EQ(jobsThatPrint(server, queue, before), printed ? 1 : 0) << server.log();
    }
}

// A submission given up at once, before its job is made or as it is made
// (the server answers nothing until then, however fast the submission is):
// no job of it prints.
TEST_F(PrintSystemTest, ASubmissionGivenUpAtOnceLeavesNoJobThatPrints) {
    const int before = server.newestJob(QStringLiteral("take")).value("job-id").toInt();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QStringLiteral("take"));
    QTextDocument text(QStringLiteral("正文"));
    server.pause();
    const print::DocumentRun run = print::printDocument(
        text, printer, QMargins(1440, 1440, 1440, 1440), {}, [this](print::JobSubmission& job) {
            job.giveUp();
            server.resume();
            return print::waitForJob(job, print::kSubmitBoundMs);
        });
    server.resume();
    EXPECT_EQ(run.pages, 1) << run.error;
    EXPECT_EQ(run.job.kind, print::JobOutcome::Kind::Cancelled);
    EXPECT_EQ(jobsThatPrint(server, QStringLiteral("take"), before), 0);
}

// Each job carries its window's title as its name in the queue. The
// orientation chosen in 打印's own dialog stands for that print: the report
// is laid out anew on landscape pages, every row on them.
TEST_F(PrintSystemTest, JobsAreNamedByTheirWindowsAndPrintInTheDialogsOrientation) {
    constexpr int kRows = 120;
    frmFlexPrint* f = openReportWindow(kRows);
    ASSERT_TRUE(f->subBuildDoc());
    const int portraitPages = f->document().pageCount();
    answerPrintTo(QStringLiteral("take"), [f] { f->printer()->setPageOrientation(QPageLayout::Landscape); });
    f->menuPrint_Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    QMap<QString, QString> job = server.newestJob(QStringLiteral("take"));
    ASSERT_GT(job.value("job-id").toInt(), 0) << server.log();
    EXPECT_EQ(job.value("job-name"), f->windowTitle());
    const QString pdf = server.document(job.value("job-id").toInt());
    const QList<QSizeF> sizes = testsupport::pdfPageSizes(pdf);
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_NE(sizes.size(), portraitPages);
    for (const QSizeF& size : sizes)
        EXPECT_GT(size.width(), size.height()) << size.width() << "x" << size.height();
    const QStringList pages = testsupport::pdfPages(pdf);
    ASSERT_EQ(pages.size(), sizes.size());
    EXPECT_TRUE(pages.last().contains(ReportDocument::pageNumberText(pages.size(), pages.size())))
        << pages.last();
    const QString all = pages.join(u'\n');
    for (int row = 1; row <= kRows; ++row)
        EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("索书号%1(?!\\d)").arg(row)))) << row;
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    frmPrtABF* slip = openSlipWindow();
    answerPrintTo(QStringLiteral("take"));
    slip->menuPrint_Click();
    resetSlipSources();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    EXPECT_EQ(server.newestJob(QStringLiteral("take")).value("job-name"), slip->windowTitle());

    QWidget window;
    window.setWindowTitle(QStringLiteral("借阅清单"));
    auto* edit = new QTextEdit(&window);
    edit->setPlainText(QStringLiteral("正文"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QStringLiteral("take"));
    ASSERT_EQ(subPrintRichText(edit, 1440, 1440, 1440, 1440, "Head", QString(), &printer), 0)
        << dialogs.lastText();
    EXPECT_EQ(server.newestJob(QStringLiteral("take")).value("job-name"), QStringLiteral("借阅清单"));
}

// Where the print server has no printer set up, every print says so and
// writes it to the daily log: the report and slip windows' (their print
// dialog answered as it opens) and a rich-text box's on the default printer.
TEST_F(WindowPrintTest, NoPrinterSetUpIsSaidAtEveryPrint) {
    testsupport::LocalPrintServer none(testsupport::LocalPrintServer::Queues::None);
    ASSERT_TRUE(none.notRunning().isEmpty()) << none.notRunning().toStdString();
    const struct {
        const char* what;
        std::function<void()> print;
    } cases[] = {
        {"report window", [] { openReportWindow()->menuPrint_Click(); }},
        {"slip window",
         [] {
             openSlipWindow()->menuPrint_Click();
             resetSlipSources();
         }},
        {"rich text",
         [] {
             QTextEdit edit;
             edit.setPlainText(QStringLiteral("正文"));
             EXPECT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString()), -1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        dialogs.dialogHandler = [](QDialog*) { return 1; };
        const qsizetype logged = todaysLog().count(QStringLiteral("没有设置打印机"));
        c.print();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("打印失败：没有设置打印机。"));
        EXPECT_EQ(todaysLog().count(QStringLiteral("没有设置打印机")), logged + 1) << todaysLog();
        if (frmFlexPrint::exists()) frmFlexPrint::form()->reject();
        if (frmPrtABF::exists()) frmPrtABF::form()->reject();
    }
}

// When a widget named `name` was first painted (none: not yet).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QString& name) : name_(name) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::optional<std::chrono::steady_clock::time_point> at;
    QString text; // what it said then

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !at && watched->objectName() == name_) {
            at = std::chrono::steady_clock::now();
            if (auto* label = qobject_cast<QLabel*>(watched)) text = label->text();
        }
        return false;
    }

private:
    QString name_;
};

// Over a slow line (the print server behind a relay that passes every piece
// of bytes on 50 ms late) the toolkit's print calls hold the window's
// thread for seconds as they make the printer and the print dialog: a note
// naming the server is on the screen before the first of them reaches the
// server (the two connections before theirs are the program's own
// question), it is gone after the dialog, and the dialog's title says how
// long they took.
TEST_F(PrintSystemTest, OverASlowLineTheToolkitsPrintCallsRunUnderANote) {
    const struct {
        const char* what;
        std::function<QDialog*()> open;
        std::function<void(QDialog*)> command;
    } cases[] = {
        {"report window, 打印", [] { return openReportWindow(); },
         [](QDialog* w) { static_cast<frmFlexPrint*>(w)->menuPrint_Click(); }},
        {"slip window, 打印机设置", [] { return openSlipWindow(); },
         [](QDialog* w) { static_cast<frmPrtABF*>(w)->menuSetup_Click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SilentPrintServer line;
        ASSERT_TRUE(line.notListening().isEmpty()) << line.notListening();
        line.takeOver();
        line.passOn(server.socket(), 1000, 50);
        QString title;
        dialogs.clear();
        dialogs.dialogHandler = [&title](QDialog* d) {
            title = d->windowTitle();
            return 0;
        };
        QDialog* w = c.open();
        FirstPaint note(QStringLiteral("lblPrintDialogWait"));
        c.command(w);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
        const auto made = line.connectionsAt();
        ASSERT_GT(made.size(), 2u);
        ASSERT_TRUE(note.at.has_value()) << "no note painted";
        EXPECT_LT(*note.at, made[2]) << "the toolkit asked the server before the note was painted";
        EXPECT_EQ(note.text, PrintDialogNote::noteText(line.path()));
        EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral("（读取打印机用了 \\d+\\.\\d 秒）$"))))
            << title;
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->objectName() == QLatin1String("lblPrintDialogWait") && top->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        resetSlipSources();
        w->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A print server that takes the connection and never answers.
class SilentPrintServerTest : public WindowPrintTest {
protected:
    void SetUp() override {
        WindowPrintTest::SetUp();
        dialogs.dialogHandler = [this](QDialog* d) {
            opened << d->objectName();
            return 0;
        };
    }
    QStringList opened; // the dialogs opened (none is answered)
};

TEST_F(SilentPrintServerTest, WindowsOpenWithoutAskingItAndPrintsEndSayingItDidNotAnswer) {
    const struct {
        const char* what;
        std::function<QDialog*()> open;
        std::function<void(QDialog*)> command;
        std::function<QPrinter*(QDialog*)> printer;
    } cases[] = {
        {"report window, 打印", [] { return openReportWindow(); },
         [](QDialog* w) { static_cast<frmFlexPrint*>(w)->menuPrint_Click(); },
         [](QDialog* w) { return static_cast<frmFlexPrint*>(w)->printer(); }},
        {"report window, 打印机设置", [] { return openReportWindow(); },
         [](QDialog* w) { static_cast<frmFlexPrint*>(w)->menuSetup_Click(); },
         [](QDialog* w) { return static_cast<frmFlexPrint*>(w)->printer(); }},
        {"slip window, 打印", [] { return openSlipWindow(); },
         [](QDialog* w) { static_cast<frmPrtABF*>(w)->menuPrint_Click(); },
         [](QDialog* w) { return static_cast<frmPrtABF*>(w)->printer(); }},
        {"slip window, 打印机设置", [] { return openSlipWindow(); },
         [](QDialog* w) { static_cast<frmPrtABF*>(w)->menuSetup_Click(); },
         [](QDialog* w) { return static_cast<frmPrtABF*>(w)->printer(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SilentPrintServer silent;
        ASSERT_TRUE(silent.notListening().isEmpty()) << silent.notListening();
        silent.takeOver();
        dialogs.clear();
        opened.clear();
        QDialog* w = c.open();
        QCoreApplication::processEvents();
        EXPECT_FALSE(silent.asked()) << "the window asked the print server as it opened";
        c.command(w);
        expectSaidNotAnswering(silent, false);
        // Neither a printer made (its default printer looked up) nor a print dialog.
        EXPECT_EQ(c.printer(w), nullptr);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();
        resetSlipSources();
        w->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Past a second the progress window says what the program waits for; the
// windows are painted meanwhile; Esc there gives the wait up.
TEST_F(SilentPrintServerTest, TheWaitIsShownWhileTheWindowsPaintAndEscGivesItUp) {
    testsupport::SilentPrintServer silent;
    ASSERT_TRUE(silent.notListening().isEmpty()) << silent.notListening();
    silent.takeOver();
    frmFlexPrint* f = openReportWindow();
    {
        const NoteWatch watch(f, QStringLiteral("正在等待打印服务器“"), true);
        f->menuPrint_Click();
        EXPECT_TRUE(watch.note().startsWith(QStringLiteral("打印|正在等待打印服务器“"))) << watch.note();
        EXPECT_TRUE(watch.note().endsWith(u'|' + silent.path())) << watch.note();
        EXPECT_TRUE(watch.repainted());
    }
    expectSaidNotAnswering(silent, true);
    EXPECT_EQ(f->printer(), nullptr);
}

} // namespace
