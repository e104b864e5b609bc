// What an endless channel reply costs in memory: a loopback server streams
// a reply without end, as fast as the program takes it, to the download
// queue of the news check, once as a one-call item (held whole, as the check
// fetches with a time-out set) or as a transfer into a file, one kind a run
// (the peak of a process only grows). It ends at the reply's byte bound
// (16 MB); the process's peak memory (VmHWM) is printed before and after.
//
//   cmake --build <build dir> --target channel_reply
//   <build dir>/bench/channel_reply [call|file]

#include "infocenter/cHttpDownload.h"
#include "tests/infocenter/LoopbackHttp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testhttp::LoopbackHttp server;
    testhttp::Route endless;
    endless.mode = testhttp::Route::Endless;
    endless.body = "<items>" + QByteArray(64 * 1024, 'x');
    server.route("/endless", endless);
    QTemporaryDir dir;
    const bool oneCall = argc < 2 || QByteArray(argv[1]) != "file";
    {
        cHttpDownload q;
        q.AddHttpDownload(QStringLiteral("a"), server.base() + QStringLiteral("/endless"), dir.filePath("a"), 80,
                          oneCall, 30);
        const long before = peakKb();
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QObject::connect(&q, &cHttpDownload::StateChanged, &loop, [&](const QString&, int state, int, int) {
            if (state == 8) loop.quit();
        });
        q.StartDownload();
        loop.exec();
        std::printf("%s: %s after %lld ms; peak %ld kB before, %ld kB after (bound %lld kB)\n",
                    oneCall ? "one call" : "transfer", qPrintable(q.item(1).Failure), t.elapsed(), before, peakKb(),
                    cHttpDownload::kMaxBytes / 1024);
    }
    return 0;
}
