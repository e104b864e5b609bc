#include "platform/ui/CommandEnd.h"

#include <QThread>
#include <QVector>
#include <utility>

namespace ui {

namespace {

// How deep event handling is nested now (an event handled inside the
// handling of another is one deeper).
int s_depth = 0;
// The depths at which the modal windows' loops were entered, innermost last.
QVector<int> s_commandLoops;
std::function<bool()> s_work;
bool s_running = false;

// The event handled at `depth` was taken by a loop whose events are
// commands: the main loop (depth 1, once it runs), or a modal window's.
bool commandEvent(int depth) {
    if (s_commandLoops.isEmpty()) return depth == 1 && QThread::currentThread()->loopLevel() >= 1;
    return depth == s_commandLoops.last() + 1;
}

void runWork() {
    if (!s_work || s_running) return;
    s_running = true;
    std::function<bool()> work = std::exchange(s_work, {});
    const bool done = work();
    if (!done && !s_work) s_work = std::move(work);
    s_running = false;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    struct Depth {
        Depth() { ++s_depth; }
        ~Depth() { --s_depth; }
    } depth;
    const bool handled = QApplication::notify(receiver, event);
    if (s_work && commandEvent(s_depth)) runWork();
    return handled;
}

void runAtCommandEnd(std::function<bool()> work) { s_work = std::move(work); }

void dropCommandEndWork() { s_work = {}; }

CommandLoop::CommandLoop() { s_commandLoops << s_depth; }

CommandLoop::~CommandLoop() { s_commandLoops.removeLast(); }

} // namespace ui
