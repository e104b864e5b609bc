// Requests and time per call of the program folder on an SFTP mount, and on a
// local folder for comparison. The mount (sshfs, passive) talks to the SFTP
// server program (OpenSSH's sftp-server) through a relay of this program's
// own, which counts the requests the mount sends and holds each answer for a
// given delay (a branch's line: +20 ms per round trip by default), so the
// time of a call at that delay tells its round trips: (time on the mount -
// time locally) / delay.
//
//     build-bench/bench/share_round_trips [delay-ms] [rounds]
//
// Needs sshfs, fusermount3 and /usr/lib/openssh/sftp-server (openssh-server),
// and /dev/fuse; says what is missing otherwise.
#include "bench/SftpRelay.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

using sftprelay::Relay;

struct Measured {
    double ms = 0;
    double requests = 0;
};

// Lets go the locks kept a moment after a save, and waits until they are.
void letLocksGo() {
    text::letKeptLocksGo();
    while (text::locksStanding() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `call` run `rounds` times on the program folder `folder`: the mean time and
// requests of one. `alone`: each call made with no lock kept from the one
// before (the time and requests of letting it go not counted).
Measured measure(const QString& folder, const Relay* relay, int rounds, bool alone,
                 const std::function<void(int)>& call) {
    text::setProgramFolder(folder);
    call(-1); // once first: the folders walked, the files there
    qint64 ns = 0;
    long requests = 0;
    for (int i = 0; i < rounds; ++i) {
        if (alone) letLocksGo();
        const long before = relay ? relay->requests() : 0;
        QElapsedTimer t;
        t.start();
        call(i);
        ns += t.nsecsElapsed();
        requests += relay ? relay->requests() - before : 0;
    }
    letLocksGo();
    Measured m;
    m.ms = double(ns) / 1e6 / rounds;
    m.requests = double(requests) / rounds;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int delayMs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QTemporaryDir dir;
    const QString shared = dir.filePath("share"), mount = dir.filePath("mount"), local = dir.filePath("local");
    for (const QString& f : {shared, local})
        QDir().mkpath(f);
    const std::unique_ptr<sftprelay::Share> share =
        sftprelay::Share::mountOrSay(shared, mount, std::chrono::milliseconds(delayMs));
    if (!share) return 1;
    Relay& relay = share->relay();
    // A failed write would be measured as a fast one: the bench says so and
    // stops after that call (the mount and the relay still taken down).
    const char* failed = nullptr;
    const auto saved = [&failed](bool done, const char* what) {
        if (!done && !failed) failed = what;
    };
    const auto iniWrite = [&saved](const QString& f, int i) {
        saved(text::writePrivateProfileString("S", "K", QString::number(i), f + "/CFG/LT.ini"), "LT.ini");
    };
    const auto bigSave = [&saved](const QString& f, int) {
        const text::FileLock lock(text::lockFileFor(f + "/CFG/big.cfg"));
        saved(lock.locked() && text::saveWholeFile(f + "/CFG/big.cfg", QByteArray(10240, 'x')), "big.cfg");
    };
    const struct {
        const char* what;
        std::function<void(const QString&, int)> call;
        bool alone = false;
    } calls[] = {
        {"INI read (a key)",
         [](const QString& f, int) { text::getPrivateProfileString("S", "K", "", f + "/CFG/LT.ini"); }},
        {"INI write (a key under its lock), keys one after another", iniWrite},
        {"INI write (a key under its lock), the first of a while", iniWrite, true},
        {"10 KB saved under a lock, one after another", bigSave},
        {"10 KB saved under a lock, the first of a while", bigSave, true},
        {"a line of the day's log",
         [&saved](const QString& f, int i) {
             g_strPath[4] = f + "/LOG/";
             saved(LIB_WriteLogFile(QStringLiteral("测试"), QStringLiteral("第 %1 行").arg(i)) >= 0, "the day's log");
         }},
    };
    std::printf("| call | local ms | share ms (+%d ms a round trip) | requests | round trips |\n|---|---|---|---|---|\n",
                delayMs);
    const bool trace = qEnvironmentVariableIsSet("SHARE_TRACE");
    for (const auto& c : calls) {
        if (trace) std::fprintf(stderr, "%s, its last round:\n", c.what);
        for (const QString& f : {local, mount})
            QDir().mkpath(f + "/CFG");
        const Measured l = measure(local, nullptr, rounds, c.alone, [&](int i) { c.call(local, i); });
        const Measured s = measure(mount, &relay, rounds, c.alone, [&](int i) {
            relay.setTracing(trace && i == rounds - 1);
            c.call(mount, i);
            relay.setTracing(false);
        });
        for (const sftprelay::Request& r : relay.takeTrace())
            std::fprintf(stderr, "  %s %s%s\n", qPrintable(r.kind), qPrintable(r.path),
                         qPrintable(r.other.isEmpty() ? QString() : u' ' + r.other));
        if (failed) {
            std::fprintf(stderr, "%s: not measured, %s was not written\n", c.what, failed);
            break;
        }
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", c.what, l.ms, s.ms, s.requests, (s.ms - l.ms) / delayMs);
        if (qEnvironmentVariableIsSet("SHARE_KINDS")) std::fprintf(stderr, "%s: %s\n", c.what, qPrintable(relay.kinds()));
    }
    // The day's log is kept open from one line to the next: a line written
    // elsewhere lets the share's go, so that the mount can be taken down.
    g_strPath[4] = local + "/LOG/";
    LIB_WriteLogFile(QStringLiteral("测试"), QStringLiteral("完"));
    text::setProgramFolder(QString());
    return failed ? 1 : 0;
}
