// Work left for the end of a window's command runs once the event that ran
// the command has been handled by a loop of commands (the main loop, a modal
// window's), never inside the command: not in a box it shows, not while it
// keeps the windows painted.
#include "platform/ui/CommandEnd.h"

#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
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

// Another thread handling events of its own all the while, as the network's
// does: a timer of no interval fires on it again and again.
class BusyThread {
public:
    BusyThread() {
        ticker_.moveToThread(&thread_);
        ticker_.setInterval(0);
        QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { ++handled; }, Qt::DirectConnection);
        QObject::connect(&thread_, &QThread::started, &ticker_, [this] { ticker_.start(); }, Qt::DirectConnection);
        thread_.start();
    }
    ~BusyThread() {
        QMetaObject::invokeMethod(&ticker_, [this] { ticker_.stop(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // Waits until it has handled `more` events from now.
    bool handles(long more) {
        const long until = handled + more;
        return testsupport::waitUntil([&] { return handled >= until; });
    }
    // Runs `f` on that thread and waits for it.
    void run(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&ticker_, f, Qt::BlockingQueuedConnection);
    }
    std::atomic<long> handled{0};

private:
    QThread thread_;
    QTimer ticker_;
};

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

TEST_F(CommandEnd, AnotherThreadsEventsEndNoCommandAndTheWorkRunsOnTheWindowsThread) {
    BusyThread other;
    ASSERT_TRUE(other.handles(100));
    const QThread* window = QThread::currentThread();
    std::atomic<int> runs{0}, elsewhere{0};
    auto work = [&] {
        ++runs;
        if (QThread::currentThread() != window) ++elsewhere;
        return true;
    };
    // Left outside any command: the other thread's events run nothing.
    ui::runAtCommandEnd(work);
    ASSERT_TRUE(other.handles(1000));
    EXPECT_EQ(runs, 0);
    runAsCommand([] {});
    EXPECT_EQ(runs, 1);
    // Every command's end is seen while the other thread's events go on, in
    // a modal window's loop too, and the work always runs here.
    const int commands = 300;
    int seen = 0, seenInWindow = 0;
    for (int i = 0; i < commands; ++i) {
        runAsCommand([&] {
            if (i % 3 != 0) {
                ui::runAtCommandEnd(work);
                return;
            }
            const ui::CommandLoop window;
            nestedLoop([&] { ui::runAtCommandEnd(work); });
            seenInWindow += runs == 2 + i ? 1 : 0;
        });
        seen += runs == 2 + i ? 1 : 0;
    }
    EXPECT_EQ(seenInWindow, commands / 3);
    EXPECT_EQ(seen, commands);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(ui::commandLevel(), 0);
    // Work the other thread leaves runs at the window's next command's end.
    const int before = runs;
    other.run([&] { ui::runAtCommandEnd(work); });
    ASSERT_TRUE(other.handles(1000));
    EXPECT_EQ(runs, before);
    runAsCommand([] {});
    EXPECT_EQ(runs, before + 1);
    EXPECT_EQ(elsewhere, 0);
}
