// A long report printed to a print server over a thin line: the report
// window's 20 pages go through a line of 256 kbit/s, 30 ms away, whose
// bottleneck holds 2 s of bytes (a modem's queue), to a print server that
// reads 60 KB/s, and through a relay that takes the whole document at once
// and passes it on at 60 KB/s (a tunnel, a proxy). The program's socket, or
// the relay, takes the document long before the server has it: the program
// waits for the server's answer as long as the bytes keep leaving, and then
// while the server says the job still waits for its document, and the job
// prints whole, nothing said. A server that takes nothing more is silent
// all the same (print_system_test).

#include "platform/print/PrintJob.h"
#include "report/frmFlexPrint.h"
#include "tests/report/PrintFixture.h"
#include "tests/support/PdfText.h"
#include "tests/support/ThinPrintLine.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using printfixture::PrintSystemTest;

TEST_F(PrintSystemTest, ALongReportPrintsWholeOverAThinLine) {
    const struct {
        const char* line;
        testsupport::ThinPrintLine::Shape shape;
    } cases[] = {
        {"256 kbit/s, 30 ms, a queue of 2 s", {32000, 30, 2.0}},
        {"a print server reading 60 KB/s", {60000, 0, 0}},
        {"a relay taking it all, passing 60 KB/s", {60000, 0, 30.0}},
    };
    constexpr int kPages = 20;
    // Rows enough for the pages, each page's rows of their own texts.
    frmFlexPrint* f = openReportWindow(kPages * 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int before = server.newestJob(QStringLiteral("take")).value("job-id").toInt();
        testsupport::ThinPrintLine line(server.socket(), c.shape);
        ASSERT_TRUE(line.notListening().isEmpty()) << line.notListening().toStdString();
        answerPrintTo(QStringLiteral("take"), [&] { line.takeOver(); });
        f->menuPrint_Click();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
        const QMap<QString, QString> job = server.newestJob(QStringLiteral("take"));
        const int id = job.value("job-id").toInt();
        ASSERT_GT(id, before) << server.log();
        EXPECT_EQ(job.value("job-state"), "completed");
        const QString pdf = server.document(id);
        EXPECT_GE(testsupport::pdfPages(pdf).size(), kPages);
        // The document went whole through the line, and it is long enough
        // to keep the line busy for seconds after the program wrote it all.
        const qint64 bytes = QFileInfo(pdf).size();
        EXPECT_GE(line.bytesUp(), bytes);
        EXPECT_GT(bytes, (print::kAnswerSeconds + 1) * c.shape.bytesPerSecond) << bytes;
    }
}

} // namespace
