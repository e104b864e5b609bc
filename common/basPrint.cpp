#include "common/basPrint.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/clsProgressBar.h"
#include "common/frmShowRate.h"

#include "platform/print/DocumentPrinter.h"
#include "platform/print/PrintJob.h"
#include "platform/print/PrintServer.h"
#include "platform/ui/BusyCursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

namespace {

// A wait shorter than this goes by under the wait cursor alone.
constexpr qint64 kNoteAfterMs = 1000;
// How often the windows are painted, and the note brought up to date, while
// the question is out.
constexpr int kBeatMs = 50;

// The progress window as the note of the wait: the server named (a long
// name shortened in its middle, whole in the tool tip), the bar filling
// towards the bound; its 取消 button and Esc give the wait up.
std::unique_ptr<clsProgressBar> showServerNote(const QString& server)
{
    auto note = std::make_unique<clsProgressBar>();
    note->setTitle(QStringLiteral("打印"));
    note->setMax(print::kQuestionBoundMs / 1000);
    note->stopOnEscape();
    QLabel* text = note->window()->lblCount;
    const QString shown = text->fontMetrics().elidedText(server, Qt::ElideMiddle, note->window()->width() / 3);
    text->setText(QStringLiteral("正在等待打印服务器“%1”的回答……").arg(shown));
    text->setToolTip(server);
    note->window()->lblTitle->setText(QStringLiteral("已等待："));
    note->window()->setWindowModality(Qt::ApplicationModal);
    note->Show();
    note->window()->activateWindow();
    note->window()->cmdCancel->setFocus();
    return note;
}

} // namespace

QString strPrintServerWait()
{
    const print::ServerAddress server = print::printServer();
    print::ServerQuestion question(server);
    const ui::BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<clsProgressBar> note;
    bool gaveUp = false;
    bool answered = false;
    while (!(answered = question.wait(kBeatMs)) && clock.elapsed() < print::kQuestionBoundMs) {
        if (!note && clock.elapsed() >= kNoteAfterMs)
            note = showServerNote(server.name());
        if (!note) {
            // Input waits in the window system's queue meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        const qint64 seconds = clock.elapsed() / 1000;
        note->setValue(double(seconds));
        note->window()->lblRemain->setText(QStringLiteral("%1 秒").arg(seconds));
        QApplication::processEvents();
        if ((gaveUp = note->Interrupt()))
            break;
    }
    if (answered && question.answer().kind != print::ServerAnswer::Kind::Silent)
        return QString();
    const qint64 seconds = qMax<qint64>(1, clock.elapsed() / 1000);
    return (gaveUp ? QStringLiteral("打印服务器没有回答（%1，等了 %2 秒后放弃了等待）")
                   : QStringLiteral("打印服务器没有回答（%1，等了 %2 秒）"))
        .arg(server.name())
        .arg(seconds);
}

bool blnPrintServerReady()
{
    const QString why = strPrintServerWait();
    if (why.isEmpty())
        return true;
    subTellPrintFailure(why);
    return false;
}

int subPrintRichText(QTextEdit* richText, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin, const QString& headerText, const QString& footerText,
                     QPrinter* printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        // The default printer is looked up as the printer is made.
        if (!blnPrintServerReady())
            return -1;
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    } else if (!print::printsToFile(*printer) && !blnPrintServerReady()) {
        return -1;
    }
    const auto decorate = [&](QPainter& painter, int page, const print::PageFrame& f) {
        const QFontMetricsF fm(painter.font(), painter.device());
        painter.setPen(Qt::black);
        // "- n -" with its right end at the text's right edge, a quarter inch
        // below the top of the printable area.
        const QString number = QStringLiteral("- %1 -").arg(page);
        const double top = f.printable.top() + 360 * f.twipsToDevice;
        painter.drawText(QRectF(f.printable.left(), top, f.text.right() - f.printable.left(),
                                fm.height()),
                         Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, number);
        if (!headerText.isEmpty()) {
            const double y = f.printable.top() + (f.text.top() - f.printable.top()) / 2;
            painter.drawText(QRectF(f.printable.left(), y, f.printable.width(), fm.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, headerText);
        }
        if (!footerText.isEmpty()) {
            // Centred in the band between the text and the bottom of the printable area.
            const double band = f.printable.bottom() - f.text.bottom();
            const double y = f.text.bottom() + qMax(0.0, (band - fm.height()) / 2);
            painter.drawText(QRectF(f.printable.left(), y, f.printable.width(), fm.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, footerText);
        }
    };
    print::JobOutcome job;
    QString queue;
    const int pages = print::printDocument(*richText->document(), *printer,
                                           QMargins(leftMargin, topMargin, rightMargin, bottomMargin),
                                           decorate, &job, &queue);
    if (pages < 0)
        return -1;
    return blnTellPrintJob(job, queue) ? 0 : -1;
}

void subTellPrintFailure(const QString& why)
{
    LIB_WriteLogFile(QStringLiteral("打印失败"), why);
    intShowMsg(QStringLiteral("E打印失败：") + why);
}

void subTellPrintWaiting(const QString& why)
{
    LIB_WriteLogFile(QStringLiteral("打印"), why);
    intShowMsg(QStringLiteral("I") + why);
}

bool blnTellPrintJob(const print::JobOutcome& job, const QString& queue)
{
    const QString said = print::strOutcomeText(job, queue);
    if (job.kind == print::JobOutcome::Kind::Refused)
        subTellPrintFailure(said);
    else if (job.kind == print::JobOutcome::Kind::Waiting)
        subTellPrintWaiting(said);
    return job.kind != print::JobOutcome::Kind::Refused;
}
