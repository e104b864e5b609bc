#include "platform/text/FileServer.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <pthread.h>

namespace text {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_answerMs{FileServerBounds().answerMs};
std::mutex g_boundsMutex;
FileServerBounds g_bounds;

std::atomic<FileWaitHook*> g_hook{nullptr};
std::atomic<std::thread::id> g_hookThread{};
std::atomic<int> g_givenUp{0};

// The call this thread runs as a line, and whether the hook runs now.
thread_local aside::Call* t_call = nullptr;
thread_local bool t_inHook = false;

qint64 msSince(Clock::rep at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                 Clock::time_point(Clock::duration(at)))
        .count();
}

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

// A child made by fork() has none of its parent's lines: it starts its own.
void forgetLinesInChild() {
    g_pool = new Pool;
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

bool runsAside(bool shared) {
    return shared && !t_call;
}

int await(const std::shared_ptr<Call>& call, std::function<void()> job, int boundMs) {
    const qint64 bound = boundMs > 0 ? boundMs : g_answerMs.load();
    call->answeredAt = Clock::now().time_since_epoch().count();
    Line::post([call, job = std::move(job)] {
        t_call = call.get();
        job();
        t_call = nullptr;
        bool givenUp = false;
        {
            const std::lock_guard<std::mutex> lock(call->m);
            givenUp = call->state == Call::GivenUp;
        }
        if (givenUp) --g_givenUp;
    });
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
        const qint64 silent = msSince(call->answeredAt.load());
        if (silent >= bound) {
            given = call->state == Call::Renaming ? EINPROGRESS : ETIMEDOUT;
            call->state = Call::GivenUp;
            ++g_givenUp;
            break;
        }
        qint64 next = bound - silent;
        if (hook)
            next = std::min(next, told ? qint64(50) : std::max<qint64>(1, kFileWaitShownAfterMs - waited()));
        call->cv.wait_for(lock, std::chrono::milliseconds(next));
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

void answered() {
    if (t_call) t_call->answeredAt = Clock::now().time_since_epoch().count();
}

void waitingFor(FileWaitFor what) {
    if (t_call) t_call->what = what;
}

bool givenUp() {
    if (!t_call) return false;
    const std::lock_guard<std::mutex> lock(t_call->m);
    return t_call->state == Call::GivenUp;
}

bool beginRename() {
    if (!t_call) return true;
    const std::lock_guard<std::mutex> lock(t_call->m);
    // Inside renames begun before (a set's, its old files put back), given
    // up or not, the renames go on: they end what was begun.
    if (t_call->renames == 0 && t_call->state == Call::GivenUp) return false;
    if (t_call->renames++ == 0) t_call->state = Call::Renaming;
    return true;
}

void endRename() {
    if (!t_call) return;
    answered();
    const std::lock_guard<std::mutex> lock(t_call->m);
    if (--t_call->renames == 0 && t_call->state == Call::Renaming) t_call->state = Call::Running;
}

void cleanUp(bool shared, std::function<void()> job) {
    if (runsAside(shared) && g_givenUp.load() > 0) {
        Line::post(std::move(job));
        return;
    }
    call<int>(shared, [job = std::move(job)] {
        job();
        return 0;
    });
}

} // namespace aside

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
