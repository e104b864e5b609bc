/*
 * Answers the database and file-server wait hooks with a stack of waits: begin pushes one, waiting
 * and fileWaiting beat on the innermost, and end pops the innermost of its kind. The first beat
 * creates the busy cursor and installs an application-wide filter that clones held-back input and
 * records close requests. Once the stack empties, end drops the cursor and filter, reposts the
 * held events and queues the refused closes again.
 */
#include "platform/ui/DatabaseWait.h"

#include "platform/ui/BusyCursor.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <iterator>

namespace ui {

namespace {

// A wait shorter than this goes by under the wait cursor alone.
constexpr qint64 kNoteAfterMs = 1000;

// How many waits hold the input now (on the window's thread).
int s_holding = 0;

// The input event types the filter keeps back; paint, timer and all other events pass to their
// receivers.
bool heldBack(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

DatabaseWait::DatabaseWait(const QString& title) : title_(title), note_(QStringLiteral("lblDatabaseWait")) {}

// A wait still under way is dropped whole, so end releases the cursor, the filter and the held
// events.
DatabaseWait::~DatabaseWait() {
    if (cursor_) {
        waits_.clear();
        end(false);
    }
}

void DatabaseWait::begin(bool files, qint64 waitedMs) {
    Wait w;
    w.files = files;
    w.before = waitedMs;
    w.since.start();
    waits_.push_back(w);
}

void DatabaseWait::waitingFor(oradb::WaitFor what, qint64 waitedMs) {
    begin(false, waitedMs);
    waits_.back().database = what;
}

void DatabaseWait::fileWaitBegins(qint64 waitedMs) {
    begin(true, waitedMs);
}

QString DatabaseWait::noteText(oradb::WaitFor what, qint64 seconds) {
    return what == oradb::WaitFor::Connect
               ? QStringLiteral("正在连接数据库服务器……（%1 秒）").arg(seconds)
               : QStringLiteral("正在等待数据库服务器的回答……（%1 秒）").arg(seconds);
}

QString DatabaseWait::noteText(text::FileWaitFor what, qint64 seconds) {
    return what == text::FileWaitFor::Lock
               ? QStringLiteral("正在等待另一程序写完文件……（%1 秒）").arg(seconds)
               : QStringLiteral("正在等待文件服务器的回答……（%1 秒）").arg(seconds);
}

QWidget* DatabaseWait::note() const {
    return note_.shown();
}

// The note of the innermost wait, brought up to date.
void DatabaseWait::showNote() {
    const Wait& w = waits_.back();
    // For example, 800 ms waited before the hook was told plus 2 700 ms elapsed gives 3 seconds,
    // by integer division.
    const qint64 seconds = (w.before + w.since.elapsed()) / 1000;
    note_.say(w.files ? noteText(w.file, seconds) : noteText(w.database, seconds));
}

bool DatabaseWait::holdsInput() { return s_holding > 0; }

void DatabaseWait::holdInput(bool on) {
    // Returning early on no change keeps s_holding moving by one per instance, so holdsInput stays
    // true while any instance holds.
    if (on == holding_) return;
    holding_ = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
        ++s_holding;
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
        --s_holding;
    }
}

void DatabaseWait::beat() {
    if (!cursor_) {
        cursor_ = std::make_unique<BusyCursor>();
        holdInput(true);
    }
    const Wait& w = waits_.back();
    // The note appears only past 1000 ms, counting the time waited before the hook was told.
    if (w.before + w.since.elapsed() >= kNoteAfterMs) showNote();
    // Input from the window system stays queued; what was posted in the
    // program is held here until the answer comes.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DatabaseWait::waiting() {
    // A hook called without waitingFor() first times the wait from here.
    if (waits_.empty() || waits_.back().files) begin(false, 0);
    beat();
}

void DatabaseWait::fileWaiting(text::FileWaitFor what) {
    // A file beat over a database wait pushes a new file wait, so the note names the newer one.
    if (waits_.empty() || !waits_.back().files) begin(true, 0);
    waits_.back().file = what;
    beat();
}

void DatabaseWait::answered() {
    end(false);
}

void DatabaseWait::fileWaitEnded() {
    end(true);
}

// The innermost wait of its kind ended; with the last one the held input
// goes to its windows.
void DatabaseWait::end(bool files) {
    for (auto it = waits_.rbegin(); it != waits_.rend(); ++it) {
        if (it->files != files) continue;
        // std::next(it).base() is the forward iterator to the element it points at; an end with no
        // wait of its kind erases nothing.
        waits_.erase(std::next(it).base());
        break;
    }
    note_.hide();
    // Returns while waits remain, and also when no beat ran, as nothing was held then.
    if (!waits_.empty() || !cursor_) return;
    holdInput(false);
    cursor_.reset();
    // QPointer skips receivers deleted meanwhile; posting hands the clone to the event queue.
    for (Held& h : held_)
        if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    held_.clear();
    for (const QPointer<QWidget>& w : closing_)
        if (w) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    closing_.clear();
}

QString DatabaseWait::questionText(qint64 waitedMs, qint64 silentMs) {
    const QString said =
        silentMs >= waitedMs
            ? QStringLiteral("数据库服务器已经 %1 秒没有回答。").arg(waitedMs / 1000)
            : QStringLiteral("数据库服务器的回答已经等了 %1 秒还没有收完，最后一次收到它的数据是在 %2 秒前。")
                  .arg(waitedMs / 1000)
                  .arg(silentMs / 1000);
    return said + QStringLiteral("\n按“确定”继续等待；按“取消”放弃这次操作（之后可以重新连接数据库）。");
}

bool DatabaseWait::keepWaiting(qint64 waitedMs, qint64 silentMs) {
    // The question's box takes the worker's input; the held input stays held.
    const bool holding = holding_;
    // The box needs input, so the filter goes; it comes back only if it was on and a wait still
    // owns the cursor.
    holdInput(false);
    ui::BoxRequest box;
    box.icon = BoxIcon::Question;
    box.buttons = BoxButtons::OkCancel;
    box.defaultAnswer = BoxAnswer::Ok;
    box.beep = true;
    box.title = title_.isEmpty() ? QApplication::applicationDisplayName() : title_;
    box.text = questionText(waitedMs, silentMs);
    const bool wait = DialogService::current().showBox(box) == BoxAnswer::Ok;
    if (holding && cursor_) holdInput(true);
    return wait;
}

bool DatabaseWait::eventFilter(QObject* watched, QEvent* event) {
    if (!cursor_ || !watched->isWidgetType()) return false;
    if (event->type() == QEvent::Close) {
        // Refused for now (the window stays), asked again after the answer.
        event->ignore();
        auto* w = static_cast<QWidget*>(watched);
        if (!closing_.contains(w)) closing_.append(w);
        return true;
    }
    if (!heldBack(event->type())) return false;
    // The event is cloned because the original stays with its sender; returning true keeps the
    // original from its receiver.
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

} // namespace ui
