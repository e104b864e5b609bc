#pragma once
// The end of a window's command. A click, a key or a menu item runs its
// command inside the handling of one event; what must wait until that
// command has wholly ended (its boxes closed, nothing of it left on the
// stack) is left here and run by the application object then:
//
//   ui::Application app(argc, argv);      // the program's application object
//   ...
//   ui::runAtCommandEnd([] { return askSomething(); });   // from inside a command
//
// A command has ended when the event that ran it has been handled by the
// loop that took it: the program's main loop, or the loop of a modal window
// (DialogService::execDialog). Events handled inside the command (a box it
// shows, a modal question, the windows painted while it waits) are part of
// it and end nothing.
//
// Commands are the window's: only the events of the thread the application
// object lives on are counted, and the work runs there only. Another thread
// handling events of its own (the network's) ends no command and runs no work.
//
// Every event of the window's thread passes the scanner's gate first
// (platform/ui/ScanGate.h): the keys of a scan never answer a box they were
// not typed for.

#include <QApplication>
#include <functional>

namespace ui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool deliver(QObject* receiver, QEvent* event);
};

// Leaves `work` for the end of the command under way (one piece of work at a
// time: a later one replaces it). The work answers whether it is done: false
// keeps it for the end of the next command. It runs on the window's thread,
// whichever thread left it. Without an ui::Application nothing runs it by
// itself: code that runs without windows (tests, tools) calls what it needs
// after its actions.
void runAtCommandEnd(std::function<bool()> work);
// Drops the work left, if any.
void dropCommandEndWork();

// Whether the caller runs on the window's thread (the application object's).
bool onWindowThread();
// Whether the event being handled now is a command's own: taken by a loop of
// commands, not handled inside another event's handling.
bool handlingCommand();
// How many modal windows' loops of commands are running now: 0 for a command
// of the main window, 1 for one of a modal window opened by such a command,
// and so on (0 off the window's thread). The command under way is one of the
// innermost loop's.
int commandLevel();

// While it lives, the events of the modal window being run are commands of
// their own (WidgetDialogService::execDialog makes one around exec()).
class CommandLoop {
public:
    CommandLoop();
    ~CommandLoop();
    CommandLoop(const CommandLoop&) = delete;
    CommandLoop& operator=(const CommandLoop&) = delete;

private:
    bool counted_;
};

} // namespace ui
