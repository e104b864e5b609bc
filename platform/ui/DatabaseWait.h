#pragma once
// The program's answer to a statement that keeps it waiting (see
// platform/oradb/WaitHook.h): the wait cursor from the first call until the
// answer comes, and the windows repainted meanwhile. Keyboard and mouse input,
// and requests to close a window, wait until the answer is there (they are
// delivered then), so no second action starts on the same connection. A wait
// of more than a second says in a small note over the active window what the
// program waits for and how long it has; past the bound on an answer the
// worker is asked whether to wait on or give up (the question's box takes
// input, the rest stays held), told whether the server has said nothing or
// its answer is still on its way.
//
// It is the same for a call of the program folder on its file server
// (platform/text/FileServer.h): the wait cursor, the windows painted, input
// held, a note after a second ("正在等待文件服务器的回答……"); past its bound
// the call is given up by itself and says so. A wait that begins while
// another goes on (a statement run by a timer while a file call waits) is
// the one the note names until it ends.
//
//   static ui::DatabaseWait wait(title);
//   oradb::installWaitHook(&wait);
//   text::installFileWaitHook(&wait);

#include "platform/oradb/WaitHook.h"
#include "platform/text/FileServer.h"
#include "platform/ui/WaitNote.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QWidget;

namespace ui {

class BusyCursor;

class DatabaseWait : public QObject, public oradb::WaitHook, public text::FileWaitHook {
public:
    // `title`: the title of its question's box (the program's; "" for the
    // application's name).
    explicit DatabaseWait(const QString& title = QString());
    ~DatabaseWait() override;

    void waitingFor(oradb::WaitFor what, qint64 waitedMs) override;
    void waiting() override;
    void answered() override;
    bool keepWaiting(qint64 waitedMs, qint64 silentMs) override;

    void fileWaitBegins(qint64 waitedMs) override;
    void fileWaiting(text::FileWaitFor what) override;
    void fileWaitEnded() override;

    // Whether a wait holds the input now (the window system's stays queued
    // meanwhile, and what was posted in the program is held).
    static bool holdsInput();

    // The note shown while waiting (nullptr when none shows), for tests.
    QWidget* note() const;
    // Its text for a wait of `seconds`.
    static QString noteText(oradb::WaitFor what, qint64 seconds);
    static QString noteText(text::FileWaitFor what, qint64 seconds);
    // The question past the bound on an answer awaited `waitedMs`, whose
    // last bytes came `silentMs` ago (`waitedMs`: none came).
    static QString questionText(qint64 waitedMs, qint64 silentMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    // One wait under way: the database's or the file server's.
    struct Wait {
        bool files = false;
        oradb::WaitFor database = oradb::WaitFor::Answer;
        text::FileWaitFor file = text::FileWaitFor::Answer;
        QElapsedTimer since;
        qint64 before = 0; // waited before the hook was first told
    };
    void begin(bool files, qint64 waitedMs);
    void beat();
    void end(bool files);
    void showNote();
    void holdInput(bool on);
    QString title_;
    std::unique_ptr<BusyCursor> cursor_;
    bool holding_ = false;    // its filter installed
    std::vector<Wait> waits_; // the innermost last
    WaitNote note_;
    std::vector<Held> held_;
    QList<QPointer<QWidget>> closing_;
};

} // namespace ui
