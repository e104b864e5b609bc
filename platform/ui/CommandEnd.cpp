#include "platform/ui/CommandEnd.h"

#include "platform/ui/ScanGate.h"
#include "platform/ui/WindowFit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>
#include <QThread>
#include <QVector>
#include <mutex>
#include <utility>

namespace ui {

namespace {

// What the command's end counts, touched on the window's thread alone: the
// program's other threads (the network's, say) handle events of their own,
// which end no command of the window.
struct WindowCommands {
    // How deep event handling is nested now (an event handled inside the
    // handling of another is one deeper).
    int depth = 0;
    // The depths at which the modal windows' loops were entered, innermost last.
    QVector<int> loops;
    bool running = false;
};
WindowCommands s_window;

// The work left, from whatever thread left it; it runs on the window's thread.
std::mutex s_workLock;
std::function<bool()> s_work;
bool s_haveWork = false; // under s_workLock

bool haveWork() {
    const std::lock_guard<std::mutex> lock(s_workLock);
    return s_haveWork;
}

void setWork(std::function<bool()> work) {
    const std::lock_guard<std::mutex> lock(s_workLock);
    s_work = std::move(work);
    s_haveWork = static_cast<bool>(s_work);
}

std::function<bool()> takeWork() {
    const std::lock_guard<std::mutex> lock(s_workLock);
    s_haveWork = false;
    return std::exchange(s_work, {});
}

// Kept for the next command's end, unless other work was left meanwhile.
void keepWork(std::function<bool()> work) {
    const std::lock_guard<std::mutex> lock(s_workLock);
    if (s_haveWork) return;
    s_work = std::move(work);
    s_haveWork = true;
}

// The event handled at `depth` was taken by a loop whose events are
// commands: the main loop (depth 1, once it runs), or a modal window's.
bool commandEvent(int depth) {
    if (s_window.loops.isEmpty()) return depth == 1 && QThread::currentThread()->loopLevel() >= 1;
    return depth == s_window.loops.last() + 1;
}

void runWork() {
    if (s_window.running) return;
    std::function<bool()> work = takeWork();
    if (!work) return;
    s_window.running = true;
    const bool done = work();
    if (!done) keepWork(std::move(work));
    s_window.running = false;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    struct Depth {
        Depth() { ++s_window.depth; }
        ~Depth() { --s_window.depth; }
    } depth;
    ScanGate& gate = ScanGate::instance();
    // A key the gate takes (a scan's, for a field below a box) is handled there.
    const bool handled = gate.takes(receiver, event) || deliver(receiver, event);
    if (commandEvent(s_window.depth)) {
        if (haveWork()) runWork();
        gate.commandEnded();
    }
    return handled;
}

bool Application::deliver(QObject* receiver, QEvent* event) {
    const ScanGate::Delivery delivery(receiver, event);
    const bool shown = event->type() == QEvent::Show && !event->spontaneous() && receiver->isWidgetType();
    const bool focused = event->type() == QEvent::FocusIn && receiver->isWidgetType();
    const Qt::FocusReason reason = focused ? static_cast<QFocusEvent*>(event)->reason() : Qt::OtherFocusReason;
    const QPointer<QObject> alive = shown || focused ? receiver : nullptr;
    const bool handled = QApplication::notify(receiver, event);
    // Once a window the program shows has handled its showing (a message box
    // sizes itself then), it is fitted to its screen or frame before it
    // reaches it. A window the window system shows again (no longer
    // minimised) stays where it was. A field that took the focus is brought
    // into view.
    if (shown && alive) fitShown(static_cast<QWidget*>(receiver));
    if (focused && alive) fitFocused(static_cast<QWidget*>(receiver), reason);
    return handled;
}

bool onWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runAtCommandEnd(std::function<bool()> work) { setWork(std::move(work)); }

void dropCommandEndWork() { setWork({}); }

bool handlingCommand() { return onWindowThread() && commandEvent(s_window.depth); }

int commandLevel() { return onWindowThread() ? static_cast<int>(s_window.loops.size()) : 0; }

CommandLoop::CommandLoop() : counted_(onWindowThread()) {
    if (counted_) s_window.loops << s_window.depth;
}

CommandLoop::~CommandLoop() {
    if (counted_) s_window.loops.removeLast();
}

} // namespace ui
