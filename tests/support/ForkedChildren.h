#pragma once
// Programs of the test's own that run at once as other desks would: each is a
// child of the test's process made by fork(), runs one function and reports
// one number, and all of them start together; the test may also let them go
// round by round, all at once each time, or hold one stopped. A child that has not reported when
// the object ends (or the wait's ceiling passes) is killed; each is waited
// for. The function runs in a copy of the test's process with its one
// thread: it uses files only (no database connection, no window), and the
// child ends with _exit(), running no destructor of the test's.
//
//     testsupport::ForkedChildren children(2, [&](int i) { return writeKeys(i); });
//     const std::vector<long> reported = children.results(); // -1: none came
//
//     testsupport::ForkedChildren desks(2, [&](int i, testsupport::ForkedChildren::Rounds& rounds) {
//         while (rounds.next()) { ...; rounds.done(); }
//         return 0L;
//     });
//     for (...) { prepare(); ASSERT_TRUE(desks.round()); }

#include "tests/support/Waits.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class ForkedChildren {
public:
    // A child's side of the rounds.
    class Rounds {
    public:
        // Waits until the test lets it go once more; false when it lets it go no more.
        bool next() {
            char go = 0;
            ssize_t n;
            while ((n = ::read(go_, &go, 1)) < 0 && errno == EINTR) {
            }
            return n == 1;
        }
        // Tells the test this round's work is done.
        void done() {
            const char d = 'd';
            (void)!::write(report_, &d, 1);
        }

    private:
        friend class ForkedChildren;
        int go_ = -1;
        int report_ = -1;
    };

    ForkedChildren(int count, const std::function<long(int, Rounds&)>& work) {
        for (int i = 0; i < count; ++i) {
            int go[2], report[2];
            if (::pipe(go) != 0) break;
            if (::pipe(report) != 0) {
                ::close(go[0]);
                ::close(go[1]);
                break;
            }
            const pid_t parent = ::getpid();
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Ends with the test's process, whatever ends that.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(1);
                ::close(go[1]);
                ::close(report[0]);
                for (const Child& c : children_) {
                    ::close(c.go);
                    ::close(c.report);
                }
                Rounds rounds;
                rounds.go_ = go[0];
                rounds.report_ = report[1];
                rounds.next(); // all start together
                const long result = work(i, rounds);
                (void)!::write(report[1], &result, sizeof result);
                ::_exit(0);
            }
            ::close(go[0]);
            ::close(report[1]);
            if (pid < 0) {
                ::close(go[1]);
                ::close(report[0]);
                break;
            }
            children_.push_back({pid, go[1], report[0]});
        }
        letGo();
    }
    ForkedChildren(int count, const std::function<long(int)>& work)
        : ForkedChildren(count, [work](int i, Rounds&) { return work(i); }) {}
    ~ForkedChildren() {
        for (Child& c : children_) {
            if (c.pid > 0) {
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
            }
            closeIfOpen(c.go);
            closeIfOpen(c.report);
        }
    }
    ForkedChildren(const ForkedChildren&) = delete;
    ForkedChildren& operator=(const ForkedChildren&) = delete;

    int started() const { return int(children_.size()); }

    // A child that stops itself (raise(SIGSTOP): a machine paused, a laptop
    // suspended), every thread of it: waits until child `i` has stopped;
    // false when it did not within the wait's ceiling.
    bool waitStopped(int i) {
        const pid_t pid = children_.at(size_t(i)).pid;
        return pollUntil([pid] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        });
    }
    // Lets a stopped child go on where it stopped (SIGCONT).
    void goOn(int i) { ::kill(children_.at(size_t(i)).pid, SIGCONT); }
    // Ends child `i` at once (SIGKILL: a desk killed where it stands) and
    // waits until it has ended; its locks (flock) go with it.
    void kill(int i) {
        Child& c = children_.at(size_t(i));
        if (c.pid <= 0) return;
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, nullptr, 0);
        c.pid = 0;
    }

    // Lets every child go for one round at once and waits until each has
    // said it is done; false when one did not.
    bool round() {
        letGo();
        const QDeadlineTimer deadline(kEventWaitMs);
        bool all = true;
        for (Child& c : children_) {
            char d = 0;
            all = all && readWithin(c.report, &d, 1, deadline) && d == 'd';
        }
        return all;
    }

    // Each child's number, in the order they were made, once all reported
    // (or the ceiling passed: -1 for those that did not). The rounds end.
    std::vector<long> results() {
        for (Child& c : children_)
            closeIfOpen(c.go);
        std::vector<long> out;
        const QDeadlineTimer deadline(kEventWaitMs);
        for (Child& c : children_) {
            long result = -1;
            if (!readWithin(c.report, &result, sizeof result, deadline)) result = -1;
            out.push_back(result);
            if (result != -1 && ::waitpid(c.pid, nullptr, 0) == c.pid) c.pid = 0;
        }
        return out;
    }

private:
    struct Child {
        pid_t pid;
        int go;
        int report;
    };
    static void closeIfOpen(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // A child whose work is over may have ended before its word to go on
    // came (it reads no more): the write fails for it, with no SIGPIPE left
    // to end the test.
    void letGo() {
        sigset_t pipe, before;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
        for (const Child& c : children_) {
            const char go = 'g';
            (void)!::write(c.go, &go, 1);
        }
        const timespec none{};
        while (::sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    static bool readWithin(int fd, void* into, size_t size, const QDeadlineTimer& deadline) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) == 1 &&
               ::read(fd, into, size) == ssize_t(size);
    }
    std::vector<Child> children_;
};

} // namespace testsupport
