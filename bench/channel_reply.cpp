// What an endless channel reply costs in memory: a server on a thread of its
// own streams rows without end, each row a chunk of its own (as a channel
// that writes its rows as it reads them), as fast as the socket takes them,
// to the download queue of the news check: as a one-call item (held whole,
// as the check fetches with a time-out set) or as a transfer into a file,
// one kind a run (the peak of a process only grows). It ends at the reply's
// byte bound (16 MB) or its time-out (30 s); the process's peak memory
// (VmHWM) is printed before and after.
//
//   cmake --build <build dir> --target channel_reply
//   <build dir>/bench/channel_reply [call|file]

#include "PeakMemory.h"

#include "infocenter/cHttpDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray chunk(const QByteArray& bytes) {
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Answers one request on 127.0.0.1 with an endless chunked reply; the port
// it listens on, or 0.
class RowServer {
public:
    RowServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RowServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
    void serve() {
        const int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        char request[4096];
        (void)::recv(c, request, sizeof request, 0);
        QByteArray block;
        for (int i = 0; i < 2000; ++i)
            block += chunk("<item id=\"" + QByteArray::number(i) + "\" subject=\"row " + QByteArray::number(i) + "\"/>\n");
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                chunk("<items>");
        bool open = ::send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL) > 0;
        while (open)
            open = ::send(c, block.constData(), size_t(block.size()), MSG_NOSIGNAL) > 0;
        ::close(c);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool oneCall = argc < 2 || QByteArray(argv[1]) != "file";
    RowServer server;
    QTemporaryDir dir;
    cHttpDownload q;
    q.AddHttpDownload(QStringLiteral("a"), QStringLiteral("http://127.0.0.1:%1/rows").arg(server.port()),
                      dir.filePath("a"), 80, oneCall, 30);
    const long before = benchmem::peakKb();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    qint64 written = 0;
    QObject::connect(&q, &cHttpDownload::StateChanged, &loop, [&](const QString&, int state, int, int got) {
        if (state == 3) written = got;
        if (state == 8) loop.quit();
    });
    q.StartDownload();
    loop.exec();
    std::printf("%s: %s after %lld ms (%lld kB written); peak %ld kB before, %ld kB after (bound %lld kB)\n",
                oneCall ? "one call" : "transfer", qPrintable(q.item(1).Failure), t.elapsed(), written / 1024, before,
                benchmem::peakKb(), cHttpDownload::kMaxBytes / 1024);
    return 0;
}
