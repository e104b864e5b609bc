#pragma once
// A fault of the client side while a batch's answers are read: while a
// WaitRefused lives, the process may hold no more file descriptors, so the
// client library's wait for an answer that has not come yet fails at once
// ("poll() failed") while the connection still reports itself up, as a
// network fault in the middle of the answers can leave it. Send a statement
// that keeps the server busy for a moment (pg_sleep) so that the wait comes.

#include <sys/resource.h>

namespace testsupport {

class WaitRefused {
public:
    WaitRefused() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~WaitRefused() { setrlimit(RLIMIT_NOFILE, &saved_); }
    WaitRefused(const WaitRefused&) = delete;
    WaitRefused& operator=(const WaitRefused&) = delete;

private:
    rlimit saved_{};
};

} // namespace testsupport
