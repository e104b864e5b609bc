#include "platform/text/FileServer.h"

#include "platform/text/FileSteps.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace text {

namespace {

using Clock = std::chrono::steady_clock;

// A waiting thread looks at the boot clock at least this often: its timed
// waits go by the monotonic clock, which stands still while the machine is
// suspended.
constexpr qint64 kLookEveryMs = 250;

std::atomic<int> g_answerMs{FileServerBounds().answerMs};
std::mutex g_boundsMutex;
FileServerBounds g_bounds;

std::atomic<FileWaitHook*> g_hook{nullptr};
std::atomic<std::thread::id> g_hookThread{};
std::atomic<int> g_givenUp{0};
// The last give-up and the last answer of the server, in the order they
// came: while a give-up is the later one, the server is silent.
std::atomic<quint64> g_events{0};
std::atomic<quint64> g_lastGiveUp{0};
std::atomic<quint64> g_lastAnswer{0};

void noteAnswer() {
    g_lastAnswer = ++g_events;
}

// A call given up still waits for its server, which has answered nothing
// since.
bool serverSilent() {
    return g_givenUp.load() > 0 && g_lastGiveUp.load() > g_lastAnswer.load();
}

// The call this thread runs as a line, and whether the hook runs now.
thread_local aside::Call* t_call = nullptr;
thread_local bool t_inHook = false;
thread_local bool t_evenIfSilent = false;

// A thread that runs calls one after another; idle ones wait for the next.
// Lines and their pool are never destroyed: a line given up may still wait
// for its server when the program ends.
class Line {
public:
    static void post(std::function<void()> job);

private:
    void run();
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
};

struct Pool {
    std::mutex m;
    std::vector<Line*> idle;
};
constexpr size_t kIdleLinesKept = 8;

Pool* g_pool = new Pool;

// The one line that does work left after calls (aside::cleanUp) while
// calls given up wait: the work in turn, the thread gone once none is left.
struct Cleaner {
    std::mutex m;
    std::deque<std::function<void()>> jobs;
    bool running = false;
};
Cleaner* g_cleaner = new Cleaner;

// A child made by fork() has none of its parent's lines: it starts its own.
void forgetLinesInChild() {
    g_pool = new Pool;
    g_cleaner = new Cleaner;
    g_givenUp = 0;
}
const int g_forkHandler = ::pthread_atfork(nullptr, nullptr, &forgetLinesInChild);

void Line::post(std::function<void()> job) {
    Line* line = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_pool->m);
        if (!g_pool->idle.empty()) {
            line = g_pool->idle.back();
            g_pool->idle.pop_back();
        }
    }
    if (line) {
        const std::lock_guard<std::mutex> lock(line->m_);
        line->job_ = std::move(job);
        line->cv_.notify_one();
        return;
    }
    line = new Line;
    line->job_ = std::move(job);
    std::thread([line] { line->run(); }).detach();
}

void Line::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [this] { return bool(job_); });
            job = std::move(job_);
            job_ = nullptr;
        }
        job();
        job = nullptr;
        Pool* pool = g_pool;
        const std::lock_guard<std::mutex> lock(pool->m);
        if (pool->idle.size() >= kIdleLinesKept) break;
        pool->idle.push_back(this);
    }
    delete this;
}

void cleanLater(std::function<void()> job) {
    Cleaner* cleaner = g_cleaner;
    {
        const std::lock_guard<std::mutex> lock(cleaner->m);
        cleaner->jobs.push_back(std::move(job));
        if (cleaner->running) return;
        cleaner->running = true;
    }
    std::thread([cleaner] {
        for (;;) {
            std::function<void()> next;
            {
                const std::lock_guard<std::mutex> lock(cleaner->m);
                if (cleaner->jobs.empty()) {
                    cleaner->running = false;
                    return;
                }
                next = std::move(cleaner->jobs.front());
                cleaner->jobs.pop_front();
            }
            next();
        }
    }).detach();
}

// Gives the call up (under its mutex): ETIMEDOUT, or EINPROGRESS while its
// rename is on its way. Whoever comes first, the waiting thread or a step.
void giveUpLocked(aside::Call& call) {
    if (call.state == aside::Call::Done || call.state == aside::Call::GivenUp) return;
    call.given = call.state == aside::Call::Renaming ? EINPROGRESS : ETIMEDOUT;
    call.state = aside::Call::GivenUp;
    ++g_givenUp;
    g_lastGiveUp = ++g_events;
    call.cv.notify_all();
}

// Whether the call has been silent for its bound by now.
bool pastBound(const aside::Call& call) {
    return aside::bootClockMs() - call.answeredAt.load() >= call.boundMs;
}

struct InsideHook {
    InsideHook() { t_inHook = true; }
    ~InsideHook() { t_inHook = false; }
    InsideHook(const InsideHook&) = delete;
    InsideHook& operator=(const InsideHook&) = delete;
};

// The hook, for the thread that installed it and outside the hook itself.
FileWaitHook* hookHere() {
    if (t_inHook || g_hookThread.load() != std::this_thread::get_id()) return nullptr;
    return g_hook.load();
}

std::mutex g_faultMutex;
faults::BeforeFileStep g_beforeStep;
std::atomic<bool> g_stepArmed{false};
std::atomic<bool> g_flocksApart{false};

} // namespace

FileServerBounds fileServerBounds() {
    const std::lock_guard<std::mutex> lock(g_boundsMutex);
    return g_bounds;
}

void setFileServerBounds(const FileServerBounds& bounds) {
    const std::lock_guard<std::mutex> lock(g_boundsMutex);
    g_bounds = bounds;
    g_answerMs = bounds.answerMs;
}

FileWaitHook* installFileWaitHook(FileWaitHook* hook) {
    g_hookThread = hook ? std::this_thread::get_id() : std::thread::id();
    return g_hook.exchange(hook);
}

int fileCallsGivenUp() {
    return g_givenUp.load();
}

namespace aside {

qint64 bootClockMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool runsAside(bool shared) {
    return shared && !t_call;
}

namespace {

// Runs the call on a line, which takes the work (and the descriptors it was
// handed) away when it ends. A call done counts as an answer of the server;
// one given up only by the steps it saw answered (it may have ended at its
// first look, having asked the server nothing).
void send(const std::shared_ptr<Call>& call, std::function<void()> job) {
    Line::post([call, job = std::move(job)]() mutable {
        t_call = call.get();
        job();
        t_call = nullptr;
        job = nullptr;
        bool givenUp = false;
        {
            const std::lock_guard<std::mutex> lock(call->m);
            givenUp = call->state == Call::GivenUp;
        }
        if (givenUp)
            --g_givenUp;
        else
            noteAnswer();
    });
}

} // namespace

int await(const std::shared_ptr<Call>& call, std::function<void()> job, int boundMs) {
    // The locks this thread holds stand until the call came back on its
    // line, given up or not (steps::Guards).
    if (steps::Guards under = steps::guardsHere(); !under.empty())
        call->holds = std::make_shared<steps::Guards>(std::move(under));
    const qint64 bound = boundMs > 0 ? boundMs : g_answerMs.load();
    call->boundMs = bound;
    call->answeredAt = bootClockMs();
    if (g_givenUp.load() >= kMaxCallsGivenUp) {
        call->sent = false;
        return ETIMEDOUT;
    }
    // While the server is silent the call goes out, and is given up at once.
    const bool silent = !t_evenIfSilent && serverSilent();
    send(call, std::move(job));
    if (silent) {
        const std::lock_guard<std::mutex> lock(call->m);
        giveUpLocked(*call);
        return call->state == Call::Done ? 0 : call->given;
    }
    FileWaitHook* hook = hookHere();
    const Clock::time_point start = Clock::now();
    const auto waited = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    bool told = false;
    int given = 0;
    std::unique_lock<std::mutex> lock(call->m);
    for (;;) {
        if (call->state == Call::Done) break;
        if (call->state != Call::GivenUp && pastBound(*call)) giveUpLocked(*call);
        if (call->state == Call::GivenUp) {
            given = call->given;
            break;
        }
        qint64 next = std::min(bound - (bootClockMs() - call->answeredAt.load()), kLookEveryMs);
        if (hook)
            next = std::min(next, told ? qint64(50) : std::max<qint64>(1, kFileWaitShownAfterMs - waited()));
        call->cv.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(1, next)));
        if (call->state == Call::Done || !hook || waited() < kFileWaitShownAfterMs) continue;
        lock.unlock();
        {
            const InsideHook inside;
            if (!told) hook->fileWaitBegins(waited());
            told = true;
            hook->fileWaiting(call->what.load());
        }
        lock.lock();
    }
    lock.unlock();
    if (told) {
        const InsideHook inside;
        hook->fileWaitEnded();
    }
    return given;
}

quint64 answersSoFar() {
    return g_lastAnswer.load();
}

void answered() {
    if (!t_call) return;
    noteAnswer();
    const std::lock_guard<std::mutex> lock(t_call->m);
    // An answer after a silence past the bound (the server's, or a pause of
    // the machine) comes too late: the call is given up.
    if (t_call->state == Call::Running && pastBound(*t_call)) {
        giveUpLocked(*t_call);
        return;
    }
    t_call->answeredAt = bootClockMs();
}

void waitingFor(FileWaitFor what) {
    if (t_call) t_call->what = what;
}

qint64 deadline() {
    return t_call ? t_call->answeredAt.load() + t_call->boundMs : 0;
}

bool givenUp() {
    if (!t_call) return false;
    const std::lock_guard<std::mutex> lock(t_call->m);
    if (t_call->state == Call::Running && pastBound(*t_call)) giveUpLocked(*t_call);
    return t_call->state == Call::GivenUp;
}

bool beginRename() {
    if (!t_call) return true;
    const std::lock_guard<std::mutex> lock(t_call->m);
    // Inside renames begun before (a set's, its old files put back), given
    // up or not, the renames go on: they end what was begun.
    if (t_call->renames == 0) {
        if (t_call->state == Call::Running && pastBound(*t_call)) giveUpLocked(*t_call);
        if (t_call->state == Call::GivenUp) return false;
    }
    if (t_call->renames++ == 0) t_call->state = Call::Renaming;
    return true;
}

void endRename(int error) {
    if (!t_call) return;
    answered();
    const std::lock_guard<std::mutex> lock(t_call->m);
    if (--t_call->renames != 0) return;
    if (t_call->state == Call::Renaming) t_call->state = Call::Running;
    t_call->renamedWith = error;
    t_call->cv.notify_all();
}

int renameCameBack(bool shared, const std::shared_ptr<Call>& call) {
    // (Made on a line already, the call was one with it: never given up alone.)
    if (!call || !runsAside(shared)) return EINPROGRESS;
    const EvenIfSilent evenIfSilent;
    const auto back = onServer<int>(shared, [call] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(call->m);
                if (call->cv.wait_for(lock, std::chrono::milliseconds(20),
                                      [&call] { return call->renamedWith.has_value(); }))
                    return *call->renamedWith;
            }
            // Within this call's own bound.
            if (givenUp()) return EINPROGRESS;
        }
    });
    return back.givenUp ? EINPROGRESS : back.value;
}

EvenIfSilent::EvenIfSilent() : before_(std::exchange(t_evenIfSilent, true)) {}

EvenIfSilent::~EvenIfSilent() {
    t_evenIfSilent = before_;
}

void cleanUp(bool shared, std::function<void()> job) {
    if (runsAside(shared) && g_givenUp.load() > 0) {
        cleanLater(std::move(job));
        return;
    }
    // Not sent (calls given up came meanwhile): it waits its turn as above.
    auto left = std::make_shared<std::function<void()>>(std::move(job));
    const auto done = onServer<int>(shared, [left] {
        (*left)();
        *left = nullptr;
        return 0;
    });
    if (!done.sent) cleanLater(std::move(*left));
}

void cleanUpLater(bool shared, std::function<void()> job) {
    cleanLater([shared, job = std::move(job)]() mutable { cleanUp(shared, std::move(job)); });
}

} // namespace aside

struct Handed::Held {
    std::vector<int> fds;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

Handed::Handed(std::initializer_list<int> fds) {
    auto held = std::make_shared<Held>();
    held->fds.assign(fds.begin(), fds.end());
    held_ = std::move(held);
}

int Handed::operator[](std::size_t i) const {
    return held_ && i < held_->fds.size() ? held_->fds[i] : -1;
}

namespace faults {

void setBeforeFileStep(BeforeFileStep hook) {
    const std::lock_guard<std::mutex> lock(g_faultMutex);
    g_beforeStep = std::move(hook);
    g_stepArmed = bool(g_beforeStep);
}

int beforeFileStep(FileStep step) {
    if (!g_stepArmed.load()) return 0;
    BeforeFileStep hook;
    {
        const std::lock_guard<std::mutex> lock(g_faultMutex);
        hook = g_beforeStep;
    }
    return hook ? hook(step) : 0;
}

void setFlocksApart(bool apart) {
    g_flocksApart = apart;
}

bool flocksApart() {
    return g_flocksApart.load();
}

} // namespace faults

} // namespace text
