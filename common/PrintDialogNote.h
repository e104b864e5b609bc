#pragma once
// The toolkit's print calls that ask the print server on the window's thread,
// with no bound of the program's and no turn of the event loop: a printer
// made (the default printer looked up, with its queue's description) and the
// print dialog (every queue of the server, and the chosen one's description,
// fetched as it is made and as it shows). Over a slow line to a server of many
// queues they hold the windows for seconds. They run only once the server
// answered the program's own question (blnPrintServerReady); before them the
// note here is put on the screen under the wait cursor ("正在从打印服务器
// “server”读取打印机……"), and it stays until the dialog shows. When they
// took long the dialog's title says how long ("打印（读取打印机用了 2.4 秒）").
//
//   if (!blnPrintServerReady()) return;
//   PrintDialogNote note;
//   auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
//   QPrintDialog dialog(printer.get(), parent);
//   if (note.exec(dialog) == QDialog::Accepted) ...

#include "platform/ui/BusyCursor.h"
#include "platform/ui/WaitNote.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class QDialog;

class PrintDialogNote : public QObject {
public:
    // A wait at least this long is said in the dialog's title.
    static constexpr qint64 kLongMs = 1000;

    // The note is up and painted when this returns.
    PrintDialogNote();
    ~PrintDialogNote() override;

    // Runs `dialog` (made under the note) through the dialog service; the
    // note goes as the dialog shows, or when it ends.
    int exec(QDialog& dialog);

    // The note's text for `server` (the name as messages give it; "": not
    // known), and what the title adds for a wait of `ms`.
    static QString noteText(const QString& server);
    static QString tookText(qint64 ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog's title, with the time when it was long.
    void sayTime(QDialog& dialog);
    std::optional<ui::BusyCursor> cursor_;
    ui::WaitNote note_;
    QElapsedTimer since_;
    QString title_; // the dialog's own
};
