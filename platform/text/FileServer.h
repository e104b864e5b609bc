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
// The silence is counted on the boot clock, which runs on while the machine
// is suspended, from the server's last answer to a step of the call: a
// pause between two steps (the program stopped, the machine suspended)
// counts as silence too. The steps ask for it themselves before each step
// that makes a write seen (aside::givenUp, aside::beginRename): a call past
// its bound when its line goes on is given up there, whoever looks first.
//
// Calls given up keep their line, and the descriptors they were handed,
// until the server answers. So while a call given up waits and the server
// has answered nothing since, a later call is given up at once (it is sent
// as it is, and tells when the server answers again), and while
// kMaxCallsGivenUp of them wait, a later call is not sent at all: it fails
// at once with the same words, never for want of threads or descriptors.
//
// The window's thread installs a hook (ui::DatabaseWait) that keeps the
// windows painted while such a call waits, holds the worker's input and says
// after a second what the program waits for. A call made while the hook runs
// waits without it. Calls outside the program folder (the per-user settings,
// a file the worker chose elsewhere) run where they are asked, as before.
//
// Every call goes through one door, onServer (a folder's calls through
// Folder::onServer, SharedFolder.h). A call made on a line (a save's steps
// inside the save) runs there: one operation is one call, given up or
// answered as a whole.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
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
    // A file kept open from one call to the next (the day's log) on a share
    // that numbers its files by name, where this computer cannot see it
    // removed or replaced by another, is opened again after this long.
    int keptOpenMs = 5000;
    // A lock file on a file server reached over a line is kept this long
    // after its last use, so that the next save of a burst (a window's
    // settings, key after key) skips its making and its letting go (about
    // twenty round trips); kept so at most four times as long since it was
    // made, then let go at once, so that another desk gets its turn. 0: let
    // go at once. A local disk lets go at once.
    int lockLeaseMs = 500;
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

// At most this many calls given up wait for their server at once; a call
// made while they do fails at once, not sent (see above).
inline constexpr int kMaxCallsGivenUp = 4;

// Descriptors handed to a call: closed once the call is over, whether it
// ended, was given up (when its line ends) or was never sent. A call's work
// holds them (a copy of the object) instead of closing them itself.
class Handed {
public:
    Handed() = default;
    // Takes `fds` over (-1 stands for none).
    Handed(std::initializer_list<int> fds);
    int operator[](std::size_t i) const;

private:
    struct Held;
    std::shared_ptr<const Held> held_;
};

namespace aside {
struct Call;
}

// What a call gives: its value, or `givenUp` (an errno) and a value made by
// default; `sent` is false when the call never went out (nothing of it ran).
// A call given up is `call`, whose renames may still come back
// (aside::renameCameBack).
template <typename T> struct CallOutcome {
    T value{};
    int givenUp = 0;
    bool sent = true;
    std::shared_ptr<aside::Call> call = nullptr;
};

// How the calls run; the steps of a call ask the functions below.
namespace aside {

// One call, shared by the thread that waits and the line that runs it.
struct Call {
    enum State { Running, Renaming, Done, GivenUp };
    std::mutex m;
    std::condition_variable cv;
    State state = Running;
    int renames = 0; // renames begun and not ended
    int given = 0;   // the errno it was given up with
    bool sent = true;
    qint64 boundMs = 0;
    std::atomic<FileWaitFor> what{FileWaitFor::Answer};
    // When the server last answered a step of the call (bootClockMs).
    std::atomic<qint64> answeredAt{0};
    // What the call holds until its work came back on its line (the locks
    // of the thread that made it), let go before the caller hears of it.
    std::shared_ptr<void> holds;
    // The errno its renames came back with (0: made), once they did.
    std::optional<int> renamedWith;
};

// Milliseconds on the boot clock (CLOCK_BOOTTIME), which runs on while the
// machine is suspended.
qint64 bootClockMs();

// Whether a call made on this thread for a folder (`shared`: below the
// program folder) runs on a line: not when it is made on a line already.
bool runsAside(bool shared);
// Runs `job` on a line and waits until the call is Done, or gives it up
// (ETIMEDOUT; EINPROGRESS while a rename was on its way) when its server
// gave no answer for `boundMs` (0: FileServerBounds::answerMs). 0 when done.
// A call not sent (call->sent false) is given up at once, `job` never run.
int await(const std::shared_ptr<Call>& call, std::function<void()> job, int boundMs = 0);

// On a line, inside a call (nothing outside one): the server answered a
// step; what the call waits for from now on.
void answered();
void waitingFor(FileWaitFor what);
// A count that grows with every answer of the server to any call: a call
// that waits for others' calls tells by it that the server still answers.
quint64 answersSoFar();
// The moment (bootClockMs) past which the call is given up unless the
// server answers a step before; 0 outside a call.
qint64 deadline();
// Whether the call is over for its caller: given up by it, or past its
// deadline (then given up here: a step after a pause past the bound is not
// taken). Asked before each step that makes a write seen.
bool givenUp();
// A rename may go out (false: given up or past its deadline, it must not;
// inside a rename begun before it always may) and has come back, with the
// errno it came back with (0: made), which the call keeps once its
// outermost rename came back.
bool beginRename();
void endRename(int error);

// While an object lives, the calls this thread makes are sent and waited
// for within their bound even while the server seems silent (a call given up
// waits, no answer since): for the one look that tells why a call was given
// up, which after a pause of this program (not of the server) answers.
class EvenIfSilent {
public:
    EvenIfSilent();
    ~EvenIfSilent();
    EvenIfSilent(const EvenIfSilent&) = delete;
    EvenIfSilent& operator=(const EvenIfSilent&) = delete;

private:
    bool before_;
};

// After `call` was given up with its rename on its way (EINPROGRESS): waits
// for that rename to come back, as one more call sent though the server
// seems silent (after a pause of this program, not of the server, it comes
// back at once; a silent server is given up within its bound): the errno
// it came back with (0: made), or EINPROGRESS when it did not come back.
int renameCameBack(bool shared, const std::shared_ptr<Call>& call);

// Work left after a call (a lock released, a temporary file removed): while
// calls given up still wait for their server it goes, without being waited
// for, to one line that does such work in turn (it would wait the same);
// otherwise it is one call.
void cleanUp(bool shared, std::function<void()> job);
// The same work, never waited for by the caller: made by that one line, in
// turn with the rest of its work.
void cleanUpLater(bool shared, std::function<void()> job);

} // namespace aside

// The door of every call of the program folder's file server: runs `work`
// (a function of no arguments giving a T) as one call, on a line when
// aside::runsAside(shared), else here. When it was given up, `drop` gets its
// value on the line once it ends. `work` and `drop` hold only copies (and
// descriptors as Handed): the caller may be gone by then.
template <typename T, typename Work, typename Drop>
CallOutcome<T> onServer(bool shared, Work work, Drop drop, int boundMs = 0) {
    if (!aside::runsAside(shared)) return {work(), 0, true, nullptr};
    auto state = std::make_shared<aside::Call>();
    auto result = std::make_shared<T>();
    const int given = aside::await(
        state,
        [state, result, work = std::optional<Work>(std::move(work)), drop = std::move(drop)]() mutable {
            T value = (*work)();
            // What the work held goes before its caller hears of it.
            work.reset();
            state->holds.reset();
            std::unique_lock<std::mutex> lock(state->m);
            if (state->state == aside::Call::GivenUp) {
                lock.unlock();
                drop(value);
                return;
            }
            *result = std::move(value);
            state->state = aside::Call::Done;
            state->cv.notify_all();
        },
        boundMs);
    if (given) return {T{}, given, state->sent, state};
    return {std::move(*result), 0, true, nullptr};
}

template <typename T, typename Work> CallOutcome<T> onServer(bool shared, Work work, int boundMs = 0) {
    return onServer<T>(
        shared, std::move(work), [](T&) {}, boundMs);
}

// Test-only faults of the file server; the program never sets them.
namespace faults {

// The steps a test can hold or fail: Beat is a held lock's beat (a step of
// no call), BeatWrite its write once its lines were read and found its own,
// Release the letting go of a lock, before its lock file is taken from its
// name, Aside the same once it was taken aside, before it is judged;
// MakingAside the removal of the aside name a lock file on a file server
// was made under, on its way beside the first calls under the lock;
// LetGo the removal of a released lock file from its aside name. Renaming
// is a save's rename over its file itself, after the Rename step: an errno
// given is the share's answer, the rename not made (a test that makes it
// itself, or removes the temporary file first, says what the share did
// meanwhile). Fence is the removal of a holder's temporary file by a desk
// that took its lock over, Room the look at the room a share has left
// after it refused a write (ENOSPC: none).
enum class FileStep {
    Walk,
    Open,
    Read,
    Write,
    Sync,
    Rename,
    Remove,
    List,
    Lock,
    Root,
    Beat,
    BeatWrite,
    Release,
    Aside,
    MakingAside,
    LetGo,
    Renaming,
    Fence,
    Room
};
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
