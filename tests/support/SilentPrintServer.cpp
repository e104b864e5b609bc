#include "tests/support/SilentPrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include <cups/cups.h>
#endif

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

SilentPrintServer::SilentPrintServer() {
    path_ = dir_.path() + QStringLiteral("/print.sock");
    const QByteArray name = path_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!dir_.isValid() || size_t(name.size()) >= sizeof address.sun_path) {
        why_ = QStringLiteral("no folder for the print server's socket");
        return;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog far above the connections a test makes: each is taken.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 256) != 0)
        why_ = QStringLiteral("the print server's socket: ") + QString::fromLocal8Bit(std::strerror(errno));
}

SilentPrintServer::~SilentPrintServer() {
#if defined(CONSIGN_WITH_CUPS)
    if (tookOver_) cupsSetServer(before_.constData());
#endif
    if (fd_ >= 0) ::close(fd_);
}

bool SilentPrintServer::takeOver() {
#if defined(CONSIGN_WITH_CUPS)
    if (!tookOver_) {
        before_ = cupsServer();
        if (!before_.startsWith('/')) before_ += ':' + QByteArray::number(ippPort());
    }
    cupsSetServer(path_.toLocal8Bit().constData());
    tookOver_ = true;
    return true;
#else
    return false;
#endif
}

bool SilentPrintServer::asked() const {
    pollfd waiting{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&waiting, 1, 0) > 0;
}

} // namespace testsupport
