#include "platform/sys/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {

namespace {

// An argument or environment vector as execve takes it.
class Vector {
public:
    explicit Vector(const QList<QByteArray>& items) : items_(items) {
        for (QByteArray& b : items_)
            pointers_.push_back(b.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    QList<QByteArray> items_;
    std::vector<char*> pointers_;
};

QList<QByteArray> environmentWith(const QStringList& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QList<QByteArray> out;
    for (const QString& entry : env.toStringList())
        out << entry.toLocal8Bit();
    return out;
}

// In the child, between fork and exec: only calls a signal handler may make.
// The kept descriptor stays open across the exec (the path leads through
// it); signals this program ignores or blocks are the program's own again.
// The error number of a failed exec goes to `report`.
[[noreturn]] void execChild(const char* path, int kept, char** argv, char** envp, int report) {
    const int flags = ::fcntl(kept, F_GETFD);
    if (flags >= 0) ::fcntl(kept, F_SETFD, flags & ~FD_CLOEXEC);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (const int sig : {SIGPIPE, SIGXFSZ})
        ::sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the child to end; in the program's window thread the windows are
// painted meanwhile (no input is taken).
int waitForExit(pid_t pid) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return reap(pid);
    QEventLoop loop;
    int code = -1;
    std::thread waiter([&] {
        code = reap(pid);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiter.join();
    return code;
}

} // namespace

RunResult startProgram(const QString& execPath, int kept, const QString& program, const QStringList& arguments,
                       const QStringList& environment, bool wait) {
    RunResult result;
    const QByteArray path = QFile::encodeName(execPath);
    QList<QByteArray> args{QFile::encodeName(program)};
    for (const QString& a : arguments)
        args << a.toLocal8Bit();
    Vector argv(args), envp(environmentWith(environment));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (!wait) {
            // Detached: a grandchild in a session of its own runs the program.
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild < 0) {
                const int error = errno;
                (void)!::write(report[1], &error, sizeof error);
            }
            if (grandchild != 0) ::_exit(0);
        }
        execChild(path.constData(), kept, argv.get(), envp.get(), report[1]);
    }
    const int forkError = pid < 0 ? errno : 0;
    ::close(report[1]);
    int error = forkError;
    if (pid > 0) {
        ssize_t n;
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n != ssize_t(sizeof error)) error = 0;
    }
    ::close(report[0]);
    // The detached program's parent, or a child whose program did not start,
    // has ended or ends at once.
    if (pid > 0 && (!wait || error != 0)) reap(pid);
    if (error != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    result.started = true;
    if (wait) result.exitCode = waitForExit(pid);
    return result;
}

RunResult runAndWait(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    RunResult result;
    if (program.isEmpty()) {
        result.error = QStringLiteral("No program named");
        return result;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        process.waitForFinished(-1);
    }
    result.exitCode = process.exitCode();
    return result;
}

QStringList splitCommandLine(const QString& commandLine)
{
    return QProcess::splitCommand(commandLine);
}

void ignoreFileSizeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace sys
