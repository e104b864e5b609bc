#pragma once
// (Builds with the print system's client library only.) A connection of the
// program's own to the print server, every wait on it bounded: a print
// server that does not answer holds whoever asks no longer than that.

#include "platform/print/PrintServer.h"

#include <cups/cups.h>

namespace print {

class CupsConnection {
public:
    // Connects within kConnectMs (to the addresses in `addresses` when
    // given: the client library's list for the server's name); each answer
    // is then awaited kAnswerSeconds at most.
    explicit CupsConnection(const ServerAddress& server, http_addrlist_t* addresses = nullptr);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // nullptr when no connection was made.
    http_t* http() const { return http_; }

private:
    http_t* http_ = nullptr;
};

} // namespace print
