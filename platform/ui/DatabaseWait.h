#pragma once
// The program's answer to a statement that keeps it waiting (see
// platform/oradb/WaitHook.h): the wait cursor from the first call until the
// answer comes, and the windows repainted meanwhile. Keyboard and mouse input,
// and requests to close a window, wait until the answer is there (they are
// delivered then), so no second action starts on the same connection. A wait
// of more than a second says in a small note over the active window what the
// program waits for and how long it has; past the bound on an answer the
// worker is asked whether to wait on or give up (the question's box takes
// input, the rest stays held).
//
//   static ui::DatabaseWait wait(title);
//   oradb::installWaitHook(&wait);

#include "platform/oradb/WaitHook.h"
#include "platform/ui/WaitNote.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QWidget;

namespace ui {

class BusyCursor;

class DatabaseWait : public QObject, public oradb::WaitHook {
public:
    // `title`: the title of its question's box (the program's; "" for the
    // application's name).
    explicit DatabaseWait(const QString& title = QString());
    ~DatabaseWait() override;

    void waitingFor(oradb::WaitFor what, qint64 waitedMs) override;
    void waiting() override;
    void answered() override;
    bool keepWaiting(qint64 waitedMs) override;

    // The note shown while waiting (nullptr when none shows), for tests.
    QWidget* note() const;
    // Its text for a wait of `seconds`.
    static QString noteText(oradb::WaitFor what, qint64 seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    QString title_;
    std::unique_ptr<BusyCursor> cursor_;
    oradb::WaitFor what_ = oradb::WaitFor::Answer;
    QElapsedTimer since_;
    qint64 before_ = 0; // waited before the hook was first told
    WaitNote note_;
    std::vector<Held> held_;
    QList<QPointer<QWidget>> closing_;
};

} // namespace ui
