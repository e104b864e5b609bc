// Work left for the end of a window's command runs once the event that ran
// the command has been handled by a loop of commands (the main loop, a modal
// window's), never inside the command: not in a box it shows, not while it
// keeps the windows painted.
#include "platform/ui/CommandEnd.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs `command` as the one event of a loop of commands, as the main loop
// runs a click's.
void runAsCommand(const std::function<void()>& command) {
    QEventLoop main;
    QTimer::singleShot(0, &main, [&] {
        command();
        main.quit();
    });
    main.exec();
}

// A nested loop that handles one event and ends: `inside` runs as that event.
void nestedLoop(const std::function<void()>& inside) {
    QEventLoop nested;
    QTimer::singleShot(0, &nested, [&] {
        if (inside) inside();
        nested.quit();
    });
    nested.exec();
}

} // namespace

// Outside the unnamed namespace: the test classes derived from it are not in
// it (a batched build warns of such a base).
class CommandEnd : public ::testing::Test {
protected:
    void TearDown() override { ui::dropCommandEndWork(); }
    void leave(bool doneFirst = true) {
        ui::runAtCommandEnd([this, doneFirst] {
            ++ran;
            return doneFirst || ran > 1;
        });
    }
    int ran = 0;
};

TEST_F(CommandEnd, RunsOnceTheCommandHasEndedNotInsideIt) {
    // What a command does after leaving the work: a box (a nested loop), the
    // windows painted while it waits (events handled inside it), both.
    const struct {
        const char* name;
        std::function<void()> inside;
    } cases[] = {
        {"a box", [] { nestedLoop({}); }},
        {"the windows painted", [] {
             QTimer::singleShot(0, [] {});
             QCoreApplication::processEvents();
         }},
        {"a box while painting", [] {
             QTimer::singleShot(0, [] { nestedLoop({}); });
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran = 0;
        int ranInside = -1;
        runAsCommand([&] {
            leave();
            c.inside();
            ranInside = ran;
        });
        EXPECT_EQ(ranInside, 0);
        EXPECT_EQ(ran, 1);
        // Done: the next command has nothing left to run.
        runAsCommand([] {});
        EXPECT_EQ(ran, 1);
    }
}

TEST_F(CommandEnd, AModalWindowsCommandEndsWithinTheWindow) {
    int ranInWindow = -1;
    runAsCommand([&] {
        const ui::CommandLoop window;
        nestedLoop([&] { leave(); });
        ranInWindow = ran;
    });
    EXPECT_EQ(ranInWindow, 1);
    EXPECT_EQ(ran, 1);
}

TEST_F(CommandEnd, WorkNotDoneWaitsForTheNextCommandAndNothingRunsItOutsideCommands) {
    leave(false);
    // No loop of commands runs: handling events ends no command.
    QTimer::singleShot(0, [] {});
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    runAsCommand([] {});
    EXPECT_EQ(ran, 1);
    runAsCommand([] {});
    EXPECT_EQ(ran, 2);
    runAsCommand([] {});
    EXPECT_EQ(ran, 2);
}
