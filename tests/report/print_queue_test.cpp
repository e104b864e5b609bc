// A job the queue took but cannot print is said, and printing again gives
// no second copy unasked: the report window prints to queues of a print
// server of the test's own that take a job and then hold it (a class whose
// printers are all stopped, a printer that fails, one that prints a page
// and fails, one that asks for a user name and password, a stopped queue).
// The job is followed after its hand-over until it waits, and the words say
// why; the next print of the window to that queue asks first. A queue gone
// or rejecting jobs is said in words, and a job whose making reached the
// server after the program stopped looking for it is cancelled at the next
// print.

#include "common/PrintNews.h"
#include "platform/print/JobBook.h"
#include "platform/print/PrintJob.h"
#include "platform/print/PrintStates.h"
#include "report/frmFlexPrint.h"
#include "report/frmPrtABF.h"
#include "tests/report/PrintFixture.h"
#include "tests/support/SilentPrintServer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

namespace {

using printfixture::PrintSystemTest;

using print::JobFacts;
using print::PrinterFacts;

// What the server says of a job, and of its printer "p".
JobFacts jobFacts(int state, QStringList reasons, QString message = {}, int pages = 0) {
    JobFacts j;
    j.answered = j.found = true;
    j.state = state;
    j.reasons = reasons;
    j.printerMessage = message;
    j.pagesDone = pages;
    return j;
}

PrinterFacts printerFacts(int state, QStringList reasons = {}, QString message = {}) {
    PrinterFacts p;
    p.answered = p.found = true;
    p.name = QStringLiteral("p");
    p.state = state;
    p.reasons = reasons;
    p.message = message;
    return p;
}

// Why a job waits, in words, from what the print system says of it and
// of its printer; "" when it goes its way.
TEST(PrintStates, AWaitIsSaidFromTheJobAndItsPrinter) {
    PrinterFacts partly = printerFacts(print::kPrinterIdle);
    partly.isClass = true;
    partly.members = {printerFacts(print::kPrinterStopped), printerFacts(print::kPrinterIdle)};
    const struct {
        const char* what;
        JobFacts job;
        PrinterFacts printer;
        QString said;
    } cases[] = {
        {"queued on a printer at work", jobFacts(print::kJobPending, {"none"}),
         printerFacts(print::kPrinterProcessing), ""},
        {"printing", jobFacts(print::kJobProcessing, {"job-printing"}),
         printerFacts(print::kPrinterProcessing), ""},
        {"a class with a printer at work", jobFacts(print::kJobPending, {}), partly, ""},
        {"held, an unknown reason named",
         jobFacts(print::kJobHeld, {"job-held-for-lunch", "resources-are-not-ready"}, "off"),
         printerFacts(print::kPrinterIdle),
         "打印系统的原因：job-held-for-"
         "lunch，打印机没有准备好，打印任务被保留，稍后重试（打印机的消息：off）"},
        {"a stopped printer, a warning left out", jobFacts(print::kJobPending, {}),
         printerFacts(print::kPrinterStopped, {"paused", "media-jam-error", "toner-low-warning"}, "jam"),
         "打印机已停止，卡纸（停止的原因：jam）"},
        {"new jobs held", jobFacts(print::kJobPending, {}),
         printerFacts(print::kPrinterIdle, {"hold-new-jobs"}), "打印机暂不处理新的打印任务"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print::strJobWaits(c.job, c.printer), c.said) << c.what;
}

// What is said of a job that ended, and of one the print system has not
// printed yet: only what is known. A cancelled job's last message (a stray
// line of its stopped programs) is left out, and no page is said printed
// (the print system counts the pages its programs passed on); a printer
// connecting is no trouble, a jam is.
TEST(PrintStates, AnEndAndAJobNotPrintedAreSaidFromWhatIsKnown) {
    const PrinterFacts working = printerFacts(print::kPrinterProcessing, {"none"}, "Sending data");
    const PrinterFacts connecting = printerFacts(print::kPrinterProcessing, {"connecting-to-device"});
    const PrinterFacts jammed = printerFacts(print::kPrinterProcessing, {"media-jam-error"}, "Jam in tray 2");
    const struct {
        const char* what;
        QString said;
        QString expected;
    } cases[] = {
        {"cancelled, a stray line",
         print::strJobEnded(jobFacts(print::kJobCanceled, {"job-canceled-by-operator"}, "busy: stopped")),
         "打印任务已被管理员取消"},
        {"cancelled, no reason",
         print::strJobEnded(jobFacts(print::kJobCanceled, {}, "stopped by signal 15")), "打印任务已被取消"},
        {"aborted", print::strJobEnded(jobFacts(print::kJobAborted, {"aborted-by-system"}, "filter failed")),
         "打印任务已被打印系统中止（打印机的消息：filter failed）"},
        {"held after 20 pages passed on",
         print::strJobWaits(jobFacts(print::kJobHeld, {"resources-are-not-ready"}, "off", 20), working),
         "打印机没有准备好，打印任务被保留，稍后重试（打印机的消息：off）"},
        {"printing, connecting",
         print::strPrintingTrouble(jobFacts(print::kJobProcessing, {"job-printing"}), connecting), ""},
        {"printing, a jam",
         print::strPrintingTrouble(jobFacts(print::kJobProcessing, {"job-printing"}), jammed),
         "卡纸（打印机的消息：Jam in tray 2）"},
        {"printing, the job's own message",
         print::strJobNotPrinted(
             jobFacts(print::kJobProcessing, {"job-printing"}, "The printer is not responding.", 20),
             working),
         "还没有打印完，打印机正在处理（打印机的消息：The printer is not responding.）"},
        {"printing, a jam asked about", print::strJobNotPrinted(jobFacts(print::kJobProcessing, {}), jammed),
         "还没有打印完，打印机正在处理：卡纸（打印机的消息：Jam in tray 2）"},
        {"its turn to come", print::strJobNotPrinted(jobFacts(print::kJobPending, {}), working),
         "还没有打印，在排队等待"},
        {"no change for long", print::strPrintingStalled(jobFacts(print::kJobProcessing, {}), working, 16),
         "打印机处理了 16 秒，没有进展（打印机的消息：Sending data）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.said, c.expected) << c.what;
}

class PrintQueueTest : public PrintSystemTest {
protected:
    void SetUp() override {
        PrintSystemTest::SetUp();
        print::forgetAllJobs();
    }
};

// Each job is said waiting, why, as soon as the print system tells it: a
// stopped queue or class at once, as the print's outcome; a printer that
// fails, prints half or asks for a password once it began, however long the
// job was processing before (its filters), by the note of print news, the
// window let go meanwhile. The window's next print to that queue asks
// first, naming the job and why it has not printed, a job still processing
// too: 取消 (the default) sends nothing, 确定 a second job, which is said
// too. No page is said printed: the print system counts the pages its
// programs passed on.
TEST_F(PrintQueueTest, AJobTheQueueCannotPrintIsSaidAndNotSentTwiceUnasked) {
    const struct {
        const char* queue;
        bool atOnce; // said as the print's outcome (else once the test lets the printer begin)
        const char* why;
    } cases[] = {
        {"class", true, "打印机组“class”中的打印机都已停止（down1：the toner is empty；down2：缺纸）"},
        {"fails", false,
         "打印机没有准备好，打印任务被保留，稍后重试（打印机的消息：the printer does not answer）"},
        {"half", false, "打印机没有准备好，打印任务被保留，稍后重试（打印机的消息：paper jam on page 2）"},
        {"auth", false, "打印机要求输入用户名和密码，打印任务被保留，等待身份验证"},
        {"held", true, "打印机已停止（停止的原因：纸盒缺纸）"},
    };
    frmFlexPrint* f = openReportWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = QString::fromLatin1(c.queue);
        const QString why = QString::fromUtf8(c.why);
        printTo(f, queue);
        const int id = newestJob(queue);
        ASSERT_GT(id, 0) << server.log();
        const QString said = QStringLiteral("打印任务 %1 在打印机“%2”上等待：%3").arg(QString::number(id), queue, why);
        if (c.atOnce) {
            ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
            EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Information);
            EXPECT_EQ(dialogs.shown[0].text, said);
        } else {
            // The window was let go with the job not printed yet.
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
            EXPECT_TRUE(
                QStringList({"pending", "processing"}).contains(server.newestJob(queue).value("job-state")))
                << server.newestJob(queue).value("job-state");
        }

        const bool again = queue == QLatin1String("held");
        printTo(f, queue, again ? ui::BoxAnswer::Ok : ui::BoxAnswer::Cancel);
        ASSERT_GE(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Question);
        EXPECT_EQ(dialogs.shown[0].defaultAnswer, ui::BoxAnswer::Cancel);
        const QString earlier = c.atOnce ? why : QStringLiteral("还没有打印");
        EXPECT_TRUE(dialogs.shown[0].text.contains(
            QStringLiteral("打印任务 %1：%2").arg(QString::number(id), earlier)))
            << dialogs.shown[0].text;
        if (!c.atOnce) {
            server.letPrint(id);
            ASSERT_TRUE(testsupport::waitUntil([&] { return strPrintNewsShown().contains(said); }))
                << strPrintNewsShown() << server.log();
        }
        EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();
        if (!again) {
            EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.lastText();
            EXPECT_EQ(newestJob(queue), id) << "a second job went unasked";
            continue;
        }
        const int second = newestJob(queue);
        EXPECT_GT(second, id);
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("打印任务 %1 在打印机“held”上等待：").arg(second)))
            << dialogs.shown[1].text;
    }
    EXPECT_FALSE(strPrintNewsShown().contains(QStringLiteral("打出"))) << strPrintNewsShown();
}

// A queue removed while the print dialog was open, and one rejecting jobs:
// said in words, the administrator's reason after them.
TEST_F(PrintQueueTest, ARefusedJobIsSaidInWords) {
    const struct {
        const char* queue;
        bool removed;
        const char* why;
    } cases[] = {
        {"busy", true, "打印服务器上已经没有这台打印机（可能已被删除），请重新选择打印机"},
        {"refuse", false, "打印机设为拒绝接受打印任务（原因：正在维修）"},
    };
    frmFlexPrint* f = openReportWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = QString::fromLatin1(c.queue);
        answerPrintTo(queue, [&] {
            if (c.removed) {
                EXPECT_TRUE(server.removeQueue(queue));
            }
        });
        f->menuPrint_Click();
        ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("打印失败：打印机“%1”没有接受打印任务：%2").arg(queue, QString::fromUtf8(c.why)));
    }
}

// The request that makes the job reaches the server only after the program
// stopped looking for it (the relay holds it until the print was said):
// the job stays there without its document, and the next print through the
// same server cancels it before its own job goes.
TEST_F(PrintQueueTest, AJobMadeAfterTheProgramStoppedLookingIsCancelledAtTheNextPrint) {
    testsupport::SilentPrintServer relay;
    ASSERT_TRUE(relay.notListening().isEmpty()) << relay.notListening().toStdString();
    frmPrtABF* f = openSlipWindow();
    const int before = newestJob(QStringLiteral("take"));
    answerPrintTo(QStringLiteral("take"), [&] {
        relay.takeOver();
        relay.passOn(server.socket(), testsupport::kCreateJob, 0, testsupport::SilentPrintServer::Catch::HoldRequest);
    });
    f->menuPrint_Click();
    ASSERT_EQ(dialogs.shown.size(), 1) << server.log();
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("，文档没有交给打印机“take”，请重新打印")))
        << dialogs.shown[0].text;
    relay.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return newestJob(QStringLiteral("take")) > before; }))
        << server.log();
    const int late = newestJob(QStringLiteral("take"));
    EXPECT_EQ(server.newestJob(QStringLiteral("take")).value("job-k-octets"), "0");

    answerPrintTo(QStringLiteral("take"));
    f->menuPrint_Click();
    report::resetSlipSources();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    QMap<QString, QString> lateJob;
    for (const QMap<QString, QString>& job : server.jobs(QStringLiteral("take")))
        if (job.value("job-id").toInt() == late) lateJob = job;
    EXPECT_EQ(lateJob.value("job-state"), "canceled");
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("打印机“take”上没有交完的打印任务 %1 已取消").arg(late)))
        << todaysLog();
    EXPECT_GT(newestJob(QStringLiteral("take")), late);
    EXPECT_EQ(server.newestJob(QStringLiteral("take")).value("job-state"), "completed");
}

} // namespace
