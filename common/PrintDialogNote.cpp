#include "common/PrintDialogNote.h"

#include "platform/print/PrintServer.h"
#include "platform/ui/DialogService.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>

PrintDialogNote::PrintDialogNote() : note_(QStringLiteral("lblPrintDialogWait")) {
    since_.start();
    cursor_.emplace();
    // Built without the print system's client library the program does not
    // know the server the toolkit asks.
    const print::ServerAddress address = print::printServer();
    const QString server = address.host.isEmpty() ? QString() : address.name();
    note_.say(noteText(server), server);
    note_.paintNow();
}

PrintDialogNote::~PrintDialogNote() = default;

QString PrintDialogNote::noteText(const QString& server) {
    if (server.isEmpty()) return QStringLiteral("正在读取打印机……");
    // A long name (a socket's path) shortened in its middle, whole in the tool tip.
    const QString shown =
        server.size() > 48 ? server.left(20) + QStringLiteral("…") + server.right(27) : server;
    return QStringLiteral("正在从打印服务器“%1”读取打印机……").arg(shown);
}

QString PrintDialogNote::tookText(qint64 ms) {
    return QStringLiteral("（读取打印机用了 %1 秒）").arg(double(ms) / 1000, 0, 'f', 1);
}

void PrintDialogNote::sayTime(QDialog& dialog) {
    if (since_.elapsed() >= kLongMs) dialog.setWindowTitle(title_ + tookText(since_.elapsed()));
}

int PrintDialogNote::exec(QDialog& dialog) {
    title_ = dialog.windowTitle();
    sayTime(dialog);
    dialog.installEventFilter(this);
    const int answer = ui::DialogService::current().execDialog(&dialog);
    dialog.removeEventFilter(this);
    note_.hide();
    cursor_.reset();
    return answer;
}

// The dialog's own calls as it shows are done: the note and the wait cursor go.
bool PrintDialogNote::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && cursor_) {
        auto* dialog = static_cast<QDialog*>(watched);
        sayTime(*dialog);
        note_.hide();
        cursor_.reset();
    }
    return false;
}
