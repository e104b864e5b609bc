#include "platform/oradb/FaultHook.h"

#include <libpq-fe.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace oradb::faults {

namespace {

std::atomic<int> s_count{0};
std::atomic<int> s_target{0};
std::atomic<int> s_firstCommit{0};
std::atomic<int> s_lastCommit{0};
std::atomic<bool> s_loseCommit{false};
std::atomic<int> s_trips{0};
std::atomic<int> s_tripTarget{0};
std::atomic<int> s_firstCommitTrip{0};
std::atomic<int> s_lastCommitTrip{0};
std::atomic<bool> s_partArmed{false};
// The answers of the round trip holding the part are lost, not the session before it.
std::atomic<bool> s_losePartArmed{false};
std::mutex s_partMutex;
std::string s_part;

// Whether the server process `pid` sleeps, when it runs on this machine. The
// statistics view still says it waits for the client while what was written
// to it lies unread and it waits to be scheduled (on a busy machine, for
// longer than the polls below); the kernel marks it runnable the moment the
// bytes arrive, so a sleeping process has read them all.
bool asleep(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true; // a server elsewhere: the view alone decides
    const auto end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] == 'S';
}

// Ends the server process of `conn` through a connection of its own to the same
// server and waits until it is gone; the client side learns of it only when it
// next sends something.
void endSession(pg_conn* conn) {
    if (!conn || PQstatus(conn) != CONNECTION_OK) return;
    const std::string pid = std::to_string(PQbackendPID(conn));
    std::vector<const char*> keys, values;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (o->val && *o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
        }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* killer = PQconnectdbParams(keys.data(), values.data(), 0);
    PQconninfoFree(options);
    if (PQstatus(killer) == CONNECTION_OK) {
        const char* param[] = {pid.c_str()};
        // What the session has sent so far reaches the server first, as on a
        // network that drops afterwards: the server has read it all when it
        // waits for the client again.
        // Each wait ends with its event; the ceiling only stops one for an
        // event that never comes, and leaves room for a busy machine.
        const auto ceiling = [start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > std::chrono::minutes(2);
        };
        while (!ceiling()) {
            PGresult* r = PQexecParams(killer,
                                       "SELECT 1 FROM pg_stat_activity WHERE pid = $1::int AND wait_event = "
                                       "'ClientRead'",
                                       1, nullptr, param, nullptr, nullptr, 0);
            const bool waiting = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
            PQclear(r);
            if (waiting && asleep(pid)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PQclear(PQexecParams(killer, "SELECT pg_terminate_backend($1::int)", 1, nullptr, param, nullptr,
                             nullptr, 0));
        while (!ceiling()) {
            PGresult* r = PQexecParams(killer, "SELECT 1 FROM pg_stat_activity WHERE pid = $1::int", 1,
                                       nullptr, param, nullptr, nullptr, 0);
            const bool alive = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
            PQclear(r);
            if (!alive) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    PQfinish(killer);
}

} // namespace

void endSessionBeforeStatement(int k) {
    s_count = 0;
    s_firstCommit = 0;
    s_lastCommit = 0;
    s_trips = 0;
    s_firstCommitTrip = 0;
    s_lastCommitTrip = 0;
    s_target = k;
}

void loseAnswersOfRoundTrip(int k) {
    endSessionBeforeStatement(0);
    s_tripTarget = k;
}

void endSessionBeforeStatementHolding(const char* part) {
    endSessionBeforeStatement(0);
    const std::lock_guard<std::mutex> lock(s_partMutex);
    s_part = part;
    s_partArmed = true;
}

void loseAnswersOfRoundTripHolding(const char* part) {
    endSessionBeforeStatement(0);
    const std::lock_guard<std::mutex> lock(s_partMutex);
    s_part = part;
    s_losePartArmed = true;
}

void loseNextCommitAnswer() {
    s_loseCommit = true;
}

void clear() {
    s_target = 0;
    s_tripTarget = 0;
    s_partArmed = false;
    s_losePartArmed = false;
    s_loseCommit = false;
}

int statementCount() {
    return s_count;
}

int firstCommitStatement() {
    return s_firstCommit;
}

int lastCommitStatement() {
    return s_lastCommit;
}

int roundTripCount() {
    return s_trips;
}

int firstCommitRoundTrip() {
    return s_firstCommitTrip;
}

int lastCommitRoundTrip() {
    return s_lastCommitTrip;
}

bool nextRoundTrip() {
    const int n = ++s_trips;
    if (s_tripTarget <= 0 || n != s_tripTarget) return false;
    s_tripTarget = 0;
    return true;
}

void answersLost(pg_conn* conn) {
    const int socket = PQsocket(conn);
    endSession(conn);
    if (socket < 0) return;
    // The server is gone: what it wrote lies in this side's buffer, followed
    // by the end of the connection. Read and dropped up to that end.
    const auto start = std::chrono::steady_clock::now();
    char buf[1 << 14];
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(2)) {
        const ssize_t n = ::recv(socket, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        if (n < 0) {
            pollfd p{socket, POLLIN, 0};
            ::poll(&p, 1, 100);
        }
    }
}

void beforeStatement(pg_conn* conn, const char* sql) {
    const int n = ++s_count;
    if (s_target > 0 && n == s_target) {
        s_target = 0;
        endSession(conn);
    }
    if ((s_partArmed || s_losePartArmed) && sql) {
        const std::lock_guard<std::mutex> lock(s_partMutex);
        if (std::strstr(sql, s_part.c_str())) {
            if (s_losePartArmed)
                s_tripTarget = s_trips + 1; // the round trip being made
            else if (s_partArmed)
                endSession(conn);
            s_partArmed = s_losePartArmed = false;
        }
    }
}

void beforeCommit(pg_conn* conn) {
    beforeStatement(conn);
    s_lastCommit = s_count.load();
    int none = 0;
    s_firstCommit.compare_exchange_strong(none, s_lastCommit.load());
    // It goes in the round trip being made.
    s_lastCommitTrip = s_trips + 1;
    none = 0;
    s_firstCommitTrip.compare_exchange_strong(none, s_lastCommitTrip.load());
}

bool commitAnswerLost(pg_conn* conn) {
    if (!s_loseCommit.exchange(false)) return false;
    endSession(conn);
    // The client finds the connection gone, as when the answer never came.
    PQclear(PQexec(conn, "SELECT 1"));
    return true;
}

} // namespace oradb::faults
