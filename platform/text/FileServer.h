#pragma once
// The program folder is shared by the desks and lies, in a library, on a
// file server (an NFS, SMB or SFTP share): a call there waits as long as the
// server is silent. So every call this floor makes below the program folder
// runs on a thread of its own (a "line"), and the thread that asked waits for
// it within a bound of the server's silence (FileServerBounds::answerMs).
// Past the bound the call is given up: the caller gets ETIMEDOUT (said
// "文件服务器在规定的时间内没有回答", diskErrorText), and what the call made
// meanwhile (a temporary file, a lock) is taken away once the server answers;
// a save given up before its rename never renames later. A call given up
// while its rename was already on its way gives EINPROGRESS: that rename may
// still land (the file is then whole, with the new content).
//
// The window's thread installs a hook (ui::DatabaseWait) that keeps the
// windows painted while such a call waits, holds the worker's input and says
// after a second what the program waits for. A call made while the hook runs
// waits without it. Calls outside the program folder (the per-user settings,
// a file the worker chose elsewhere) run where they are asked, as before.
//
// A call made on a line (a save's steps inside the save) runs there: one
// operation is one call, given up or answered as a whole.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace text {

struct FileServerBounds {
    // A call of the program folder whose server has given no answer for
    // this long is given up.
    int answerMs = 20000;
    // A lock file whose holder this computer cannot judge by its process
    // (another computer's, or one of an older program) is taken over once it
    // stood unchanged this long while this program waited for it; a holder
    // renews its lock file every lockBeatMs. lockStaleMs exceeds answerMs
    // and a beat: a holder that could not renew it has given up by then.
    int lockStaleMs = 30000;
    int lockBeatMs = 5000;
};
FileServerBounds fileServerBounds();
void setFileServerBounds(const FileServerBounds& bounds);

// A wait shorter than this goes by without the hook.
inline constexpr qint64 kFileWaitShownAfterMs = 200;

// What a call waits for: its server's answer, or a lock file another
// program holds (FileLock).
enum class FileWaitFor { Answer, Lock };

class FileWaitHook {
public:
    virtual ~FileWaitHook() = default;
    // A wait begins, having lasted `waitedMs` so far (told before its first
    // fileWaiting()).
    virtual void fileWaitBegins(qint64 waitedMs) = 0;
    // The call has not ended yet; called every few tens of milliseconds.
    virtual void fileWaiting(FileWaitFor what) = 0;
    // The wait ended: answered, or given up.
    virtual void fileWaitEnded() = 0;
};

// Installed by the window's thread, for its own calls (nullptr removes it);
// returns the one installed before.
FileWaitHook* installFileWaitHook(FileWaitHook* hook);

// Calls given up whose server has not answered yet (what they made is taken
// away once it does).
int fileCallsGivenUp();

// How the calls run; used by SharedFolder, FileSet and FileLock.
namespace aside {

// One call, shared by the thread that waits and the line that runs it.
struct Call {
    enum State { Running, Renaming, Done, GivenUp };
    std::mutex m;
    std::condition_variable cv;
    State state = Running;
    int renames = 0; // renames begun and not ended
    std::atomic<FileWaitFor> what{FileWaitFor::Answer};
    // When the server last answered a step of the call.
    std::atomic<std::chrono::steady_clock::rep> answeredAt{
        std::chrono::steady_clock::now().time_since_epoch().count()};
};

// Whether a call made on this thread for a folder (`shared`: below the
// program folder) runs on a line: not when it is made on a line already.
bool runsAside(bool shared);
// Runs `job` on a line and waits until the call is Done, or gives it up
// (ETIMEDOUT; EINPROGRESS while a rename was on its way) when its server
// gave no answer for `boundMs` (0: FileServerBounds::answerMs). 0 when done.
int await(const std::shared_ptr<Call>& call, std::function<void()> job, int boundMs = 0);

// On a line, inside a call (nothing outside one): the server answered a
// step; what the call waits for from now on; whether the caller gave the
// call up; a rename may go out (false: given up, it must not; inside a
// rename begun before it always may) and has come back.
void answered();
void waitingFor(FileWaitFor what);
bool givenUp();
bool beginRename();
void endRename();

// What a call gives: its value, or `givenUp` (an errno) and a value
// made by default.
template <typename T> struct Outcome {
    T value{};
    int givenUp = 0;
};

// Runs `work` (a function of no arguments giving a T) as one call: on a
// line when runsAside(shared), else here. When it was given up, `drop` gets
// its value on the line once it ends. `work` and `drop` hold only copies:
// the caller may be gone by then.
template <typename T, typename Work, typename Drop>
Outcome<T> call(bool shared, Work work, Drop drop, int boundMs = 0) {
    if (!runsAside(shared)) return {work(), 0};
    auto state = std::make_shared<Call>();
    auto result = std::make_shared<T>();
    const int given = await(
        state,
        [state, result, work = std::move(work), drop = std::move(drop)]() mutable {
            T value = work();
            std::unique_lock<std::mutex> lock(state->m);
            if (state->state == Call::GivenUp) {
                lock.unlock();
                drop(value);
                return;
            }
            *result = std::move(value);
            state->state = Call::Done;
            state->cv.notify_all();
        },
        boundMs);
    if (given) return {T{}, given};
    return {std::move(*result), 0};
}

template <typename T, typename Work> Outcome<T> call(bool shared, Work work, int boundMs = 0) {
    return call<T>(
        shared, std::move(work), [](T&) {}, boundMs);
}

// Work left after a call (a lock released, a temporary file removed): while
// calls given up still wait for their server it goes on a line without
// being waited for (it would wait the same); otherwise it is one call.
void cleanUp(bool shared, std::function<void()> job);

} // namespace aside

// Test-only faults of the file server; the program never sets them.
namespace faults {

// The steps a test can hold or fail.
enum class FileStep { Walk, Open, Read, Write, Sync, Rename, Remove, List, Lock, Root };
// Called on the thread a step runs on, just before it: it may hold the step
// there (a silent server) and gives 0 to let it run, or an errno to fail it
// with (a share gone). nullptr removes it.
using BeforeFileStep = std::function<int(FileStep)>;
void setBeforeFileStep(BeforeFileStep hook);
int beforeFileStep(FileStep step);
// While set, a lock file's flock taken through another descriptor is not
// seen, as across two mounts of one share whose locks stay in each mount.
void setFlocksApart(bool apart);
bool flocksApart();

} // namespace faults

} // namespace text
