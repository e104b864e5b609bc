// A job the queue took is followed after the window that printed it was let
// go, and what becomes of it is said as it comes (the note of print news and
// the day's log): a network printer switched off (the print system's own
// printer program retrying a port nothing listens on) and a printer that
// never ends, by the printer's message once nothing changed for a while; a
// job an operator cancels, without the stray line its stopped printer said.
// The window's next print asks while its earlier job has not printed. A
// print server that is down is named and said not answering, at every print.
// The print tests' server starts however long the temporary folder's path.

#include "common/PrintNews.h"
#include "common/basPrint.h"
#include "platform/print/PrintJob.h"
#include "platform/print/PrintServer.h"
#include "report/SlipText.h"
#include "report/frmFlexPrint.h"
#include "report/frmPrtABF.h"
#include "tests/report/PrintFixture.h"
#include "tests/support/LocalPrintServer.h"
#include "tests/support/SilentPrintServer.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

#include <sys/un.h>

namespace {

using printfixture::PrintSystemTest;

// The line of the print news that begins with `start` ("" when none).
QString newsLine(const QString& start) {
    for (const QString& line : strPrintNewsShown().split(u'\n'))
        if (line.startsWith(start)) return line;
    return QString();
}

// The report window prints to the printer that is off, the slip window to
// the one that never ends: each is let go at once, nothing said, the job
// processing. Once nothing changed for a while each job is said not printed,
// with its printer's message; the report window's next print asks, naming
// the job, and 取消 sends nothing. The job that never ends, cancelled by an
// operator, is said not printed, its stopped printer's stray line left out.
TEST_F(PrintSystemTest, APrinterOffOrNeverEndingIsSaidAndTheNextPrintAsks) {
    frmFlexPrint* report = openReportWindow();
    printTo(report, QStringLiteral("off"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    const int off = newestJob(QStringLiteral("off"));
    ASSERT_GT(off, 0) << server.log();
    frmPrtABF* slip = openSlipWindow();
    answerPrintTo(QStringLiteral("busy"));
    slip->menuPrint_Click();
    report::resetSlipSources();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    const int busy = newestJob(QStringLiteral("busy"));
    ASSERT_GT(busy, 0) << server.log();
    for (const char* queue : {"off", "busy"})
        EXPECT_NE(server.newestJob(QString::fromLatin1(queue)).value("job-state"), "completed") << queue;

    const QString offSaid = QStringLiteral("打印任务 %1 在打印机“off”上还没有打印：打印机处理了 ").arg(off);
    const QString busySaid =
        QStringLiteral("打印任务 %1 在打印机“busy”上还没有打印：打印机处理了 ").arg(busy);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !newsLine(offSaid).isEmpty() && !newsLine(busySaid).isEmpty();
    })) << strPrintNewsShown()
        << server.log();
    // The off printer's program says why in its message, and only there.
    const QString message = server.newestJob(QStringLiteral("off")).value("job-printer-state-message");
    ASSERT_FALSE(message.isEmpty()) << server.log();
    EXPECT_TRUE(newsLine(offSaid).endsWith(QStringLiteral("秒，没有进展（打印机的消息：%1）").arg(message)))
        << newsLine(offSaid);
    EXPECT_TRUE(newsLine(busySaid).endsWith(QStringLiteral("秒，没有进展"))) << newsLine(busySaid);
    for (const QString& said : {newsLine(offSaid), newsLine(busySaid)})
        EXPECT_TRUE(todaysLog().contains(said)) << todaysLog();

    printTo(report, QStringLiteral("off"));
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.lastText();
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Question);
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QStringLiteral("打印任务 %1：还没有打印完，打印机正在处理（打印机的消息：%2）")
            .arg(off)
            .arg(message)))
        << dialogs.shown[0].text;
    EXPECT_EQ(newestJob(QStringLiteral("off")), off) << "a second job went unasked";

    ASSERT_TRUE(server.cancel(busy));
    const QString ended = QStringLiteral("打印机“busy”的打印任务 %1 没有打印：打印任务已被").arg(busy);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !newsLine(ended).isEmpty(); })) << strPrintNewsShown();
    EXPECT_TRUE(server.newestJob(QStringLiteral("busy"))
                    .value("job-printer-state-message")
                    .contains(QStringLiteral("stopped by signal")))
        << server.log();
    EXPECT_FALSE(newsLine(ended).contains(QStringLiteral("打印机的消息"))) << newsLine(ended);
    EXPECT_TRUE(newsLine(busySaid).isEmpty()) << "a job's news are said once, the latest";
    EXPECT_TRUE(todaysLog().contains(newsLine(ended))) << todaysLog();
}

// A print server that is down (stopped after the windows opened): every
// print says so, naming it, whatever the print dialog chose (no printer is
// listed then), never that no printer is set up; the day's log too.
TEST_F(PrintSystemTest, APrintServerDownIsNamedAtEveryPrint) {
    frmFlexPrint* report = openReportWindow();
    frmPrtABF* slip = openSlipWindow();
    server.stop();
    const struct {
        const char* what;
        std::function<void()> print;
    } cases[] = {
        {"report window", [&] { report->menuPrint_Click(); }},
        {"slip window",
         [&] {
             slip->menuPrint_Click();
             report::resetSlipSources();
         }},
        {"rich text, the default printer",
         [] {
             QTextEdit edit;
             edit.setPlainText(QStringLiteral("正文"));
             EXPECT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString()), -1);
         }},
        {"rich text, a queue chosen before",
         [] {
             QTextEdit edit;
             edit.setPlainText(QStringLiteral("正文"));
             QPrinter printer(QPrinter::HighResolution);
             printer.setPrinterName(QStringLiteral("take"));
             EXPECT_EQ(subPrintRichText(&edit, 1440, 1440, 1440, 1440, "Head", QString(), &printer), -1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        dialogs.dialogHandler = [](QDialog*) { return 1; };
        c.print();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        const QString said = dialogs.shown[0].text;
        EXPECT_TRUE(
            said.startsWith(QStringLiteral("打印失败：打印服务器没有回答（%1：").arg(server.socket())))
            << said;
        EXPECT_TRUE(said.contains(QStringLiteral("打印服务器可能没有运行"))) << said;
        EXPECT_TRUE(todaysLog().contains(said.mid(5))) << todaysLog();
    }
}

// The print tests' own servers start where the temporary folder's path is
// too long for a socket (a long $TMPDIR, a long test program's name): their
// sockets are made under /tmp then, and they answer.
TEST(PrintTestServers, StartWhereverTheTemporaryFolderIs) {
    if (testsupport::LocalPrintServer::builtWithout())
        GTEST_SKIP() << "built without the print system's client library";
    const QByteArray before = qgetenv("TMPDIR");
    QString deep = QDir::tempPath();
    while (deep.size() < 120)
        deep += QStringLiteral("/a-long-temporary-folder");
    ASSERT_TRUE(QDir().mkpath(deep));
    qputenv("TMPDIR", QFile::encodeName(deep));
    {
        testsupport::LocalPrintServer server;
        testsupport::SilentPrintServer silent;
        qputenv("TMPDIR", before);
        ASSERT_TRUE(server.notRunning().isEmpty()) << server.notRunning().toStdString();
        ASSERT_TRUE(silent.notListening().isEmpty()) << silent.notListening().toStdString();
        for (const QString& socket : {server.socket(), silent.path()})
            EXPECT_LT(QFile::encodeName(socket).size(), qsizetype(sizeof(sockaddr_un::sun_path)))
                << socket.toStdString();
        print::ServerAddress own;
        own.host = QFile::encodeName(server.socket());
        EXPECT_EQ(print::askServer(own).kind, print::ServerAnswer::Kind::Answered);
    }
    qputenv("TMPDIR", before);
}

} // namespace
