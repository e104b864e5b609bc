#pragma once
// A program a test starts (a server of its own, a second desk, a worker)
// ends with the test's process, whatever ends that: a failed assertion, the
// CTest time-out's kill, Ctrl+C. The system kills the child (SIGKILL) when
// the thread that started it ends, so start it from the test's own thread.
// (A server that makes itself a daemon, as pg_ctl's does, leaves its
// starter: scripts/testdb stops those, see ownServersFolder().)
//
//   QProcess server;
//   testsupport::endWithTest(server);
//   server.start(...);

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

inline void endWithTest(QProcess& child) {
    const pid_t test = ::getpid();
    child.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test ended before the line above took hold.
        if (::getppid() != test) ::_exit(1);
    });
}

} // namespace testsupport
