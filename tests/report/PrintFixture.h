#pragma once
// The report and slip windows printing to a print server of the test's own
// (LocalPrintServer): the fixtures the print tests share, and the note of a
// wait watched while a command runs.

#include "common/frmShowRate.h"
#include "platform/print/JobBook.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "report/frmFlexPrint.h"
#include "report/frmPrtABF.h"
#include "tests/report/OneFineSlip.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/LocalPrintServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SilentPrintServer.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace printfixture {

using namespace report;

// The progress window as the note of a wait (its text starting with
// `start`), watched while a command runs: what it said as it showed
// (title|text|tool tip), whether `window` was painted while it showed, and,
// when `escape`, Esc on it once it was.
class NoteWatch {
public:
    NoteWatch(QWidget* window, const QString& start, bool escape) : window_(window), start_(start) {
        window_->installEventFilter(&counter_);
        QObject::connect(&beat_, &QTimer::timeout, [this, escape] { look(escape); });
        beat_.start(20);
    }
    ~NoteWatch() {
        beat_.stop();
        window_->removeEventFilter(&counter_);
    }
    NoteWatch(const NoteWatch&) = delete;
    NoteWatch& operator=(const NoteWatch&) = delete;

    const QString& note() const { return note_; }
    bool repainted() const { return repainted_; }

private:
    void look(bool escape) {
        frmShowRate* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<frmShowRate*>(w);
                r && r->isVisible() && r->lblCount->text().startsWith(start_))
                shown = r;
        if (!shown) return;
        if (paintsAtNote_ < 0) {
            note_ = shown->windowTitle() + u'|' + shown->lblCount->text() + u'|' + shown->lblCount->toolTip();
            paintsAtNote_ = counter_.paints;
            window_->update();
        } else if (counter_.paints > paintsAtNote_ && !repainted_) {
            repainted_ = true;
            if (escape) QTest::keyClick(shown->cmdCancel, Qt::Key_Escape);
        }
    }
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter_;
    QWidget* window_;
    const QString start_;
    QTimer beat_;
    QString note_;
    int paintsAtNote_ = -1;
    bool repainted_ = false;
};

// The report and slip windows printing in a test, the print system's client
// library at hand.
class WindowPrintTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) return;
        ui::installFontSubstitutions();
#if !defined(CONSIGN_WITH_CUPS)
        GTEST_SKIP() << "built without the print system's client library";
#endif
    }
    void TearDown() override {
        if (frmFlexPrint::exists()) frmFlexPrint::form()->reject();
        if (frmPrtABF::exists()) frmPrtABF::form()->reject();
        // The next test's jobs are numbered from 1 again: the news of these go.
        print::forgetAllJobs();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmPrintNews")) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }
    static frmFlexPrint* openReportWindow(int rows = 3) {
        reportshapes::fill(reportshapes::shapes().at(0), rows);
        frmFlexPrint* f = frmFlexPrint::form();
        f->m_strApp = QStringLiteral("委托申请清单");
        f->lblInfo(0)->setText(f->m_strApp);
        f->resize(1000, 700);
        f->show();
        return f;
    }
    static frmPrtABF* openSlipWindow() {
        frmPrtABF* f = loadOneFineSlip();
        f->show();
        return f;
    }
    // What was said: that the silent `server` did not answer (or that the
    // worker gave the wait up), and the same in the day's log.
    void expectSaidNotAnswering(const testsupport::SilentPrintServer& server, bool gaveUp) {
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.lastText();
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        const QString said = dialogs.shown[0].text;
        EXPECT_TRUE(said.startsWith(QStringLiteral("打印失败：打印服务器没有回答（%1，").arg(server.path())))
            << said;
        EXPECT_TRUE(said.endsWith(gaveUp ? QStringLiteral("秒后放弃了等待）") : QStringLiteral("秒）")))
            << said;
        EXPECT_EQ(said.contains(QStringLiteral("放弃")), gaveUp) << said;
        EXPECT_TRUE(todaysLog().contains(said.section(QStringLiteral("打印失败："), 1))) << todaysLog();
        EXPECT_TRUE(server.asked());
    }
};

class PrintSystemTest : public WindowPrintTest {
protected:
    void SetUp() override {
        WindowPrintTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // A print server that does not start fails the test, saying why.
        ASSERT_TRUE(server.notRunning().isEmpty()) << server.notRunning().toStdString();
    }
    // The print dialog is answered with `queue`; `then` runs after that answer.
    void answerPrintTo(const QString& queue, const std::function<void()>& then = {}) {
        dialogs.clear();
        dialogs.dialogHandler = [queue, then](QDialog* d) {
            auto* dlg = qobject_cast<QPrintDialog*>(d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return 0;
            dlg->printer()->setPrinterName(queue);
            EXPECT_EQ(dlg->printer()->printerName(), queue);
            EXPECT_EQ(dlg->printer()->outputFormat(), QPrinter::NativeFormat);
            if (then) then();
            return 1;
        };
    }
    int newestJob(const QString& queue) const { return server.newestJob(queue).value("job-id").toInt(); }
    // 打印 in the report window to `queue`, the next box answered `answer`.
    void printTo(frmFlexPrint* f, const QString& queue, ui::BoxAnswer answer = ui::BoxAnswer::Cancel) {
        answerPrintTo(queue);
        dialogs.answers = {answer};
        f->menuPrint_Click();
    }
    testsupport::LocalPrintServer server;
};

} // namespace printfixture
