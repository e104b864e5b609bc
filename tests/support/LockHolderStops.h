#pragma once
// A desk that writes an INI key under the file's lock and is stopped at one
// step of it (its program paused, every thread of it, as a suspended laptop
// or a paused virtual machine is; or its file server silent at that step and
// at its lock's beat, as a cut line is), while a desk of another computer
// takes the lock over and writes its own key; then the first desk goes on.
// The holder is a forked child (ForkedChildren.h); the taker is the test's
// own process. Nothing here waits for a time: each side waits for the
// other's event (the holder stopped or its step reached, the holder's work
// and its late steps over, locks let go).
//
//     testsupport::HolderStopped holder(stop, away, setUp, holderIni, saidFile);
//     ASSERT_TRUE(holder.start());
//     ... the taker takes the lock (FileLock) and saves ...
//     const testsupport::HolderStopped::Outcome o = holder.goOn();

#include "platform/text/AnsiFile.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/IniFile.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QString>

#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

// How the holder is stopped: its program paused, or its share cut.
enum class Away { Paused, Cut };

struct HolderStop {
    const char* where;
    text::faults::FileStep step;
    bool saved; // the holder's key was put in place before it stopped
};

// The steps a holder may be stopped at, in the order a save under a lock
// makes them.
inline const HolderStop kHolderStops[] = {
    {"before its write", text::faults::FileStep::Write, false},
    {"between its write and its check", text::faults::FileStep::Sync, false},
    {"between its check and its rename", text::faults::FileStep::Rename, false},
    {"inside its release", text::faults::FileStep::Release, true},
    {"inside its release, its lock file aside", text::faults::FileStep::Aside, true},
};

class HolderStopped {
public:
    struct Outcome {
        bool saved = false; // the holder was told its save was done
        QString said;       // what it was told when it was not
    };

    // `setUp` runs first in the holder (its program folder, its bounds);
    // the holder then writes [S] holder=1 into `ini` (as it names the file).
    HolderStopped(const HolderStop& stop, Away away, const std::function<void()>& setUp, const QString& ini,
                  const QString& saidFile)
        : away_(away), saidFile_(saidFile),
          holder_(1, [stop, away, setUp, ini, saidFile](int, ForkedChildren::Rounds& rounds) -> long {
              if (!rounds.next()) return -1;
              setUp();
              auto cut = std::make_shared<Cut>();
              text::faults::setBeforeFileStep([stop, away, cut, &rounds](text::faults::FileStep step) {
                  std::unique_lock<std::mutex> lock(cut->m);
                  if (step == stop.step && !cut->begun) {
                      cut->begun = cut->now = true;
                      lock.unlock();
                      rounds.done(); // stopped here: the test goes on
                      if (away == Away::Paused) {
                          ::raise(SIGSTOP);
                      } else {
                          rounds.next(); // the share back
                      }
                      lock.lock();
                      cut->now = false;
                      cut->cv.notify_all();
                      return 0;
                  }
                  // While the share is cut, every step waits, the beat's too.
                  cut->cv.wait(lock, [&cut] { return !cut->now; });
                  return 0;
              });
              QString error;
              const bool saved = text::writePrivateProfileString("S", "holder", "1", ini, &error);
              QFile said(saidFile);
              if (said.open(QIODevice::WriteOnly)) said.write(error.toUtf8());
              said.close();
              // Its late steps come back, its locks are let go.
              const bool over = pollUntil([] { return text::fileCallsGivenUp() == 0 && text::locksStanding() == 0; });
              rounds.done();
              return over ? (saved ? 1 : 0) : -2;
          }) {}

    // Lets the holder begin; true once it stopped at its step.
    bool start() { return holder_.round() && (away_ == Away::Cut || holder_.waitStopped(0)); }

    // Lets the holder go on (its program continued, or its share back) and
    // waits until its work and its late steps are over.
    Outcome goOn() {
        if (away_ == Away::Paused) holder_.goOn(0);
        Outcome o;
        const bool over = holder_.round();
        const std::vector<long> r = holder_.results();
        o.saved = over && r == std::vector<long>{1};
        QFile said(saidFile_);
        if (said.open(QIODevice::ReadOnly)) o.said = QString::fromUtf8(said.readAll());
        return o;
    }

private:
    struct Cut {
        std::mutex m;
        std::condition_variable cv;
        bool begun = false;
        bool now = false;
    };
    Away away_;
    QString saidFile_;
    ForkedChildren holder_;
};

// What the taker saw: it took the lock (or why not), the holder's outcome
// once it went on, whether a third desk (of another computer again) got in
// while the taker held the lock, and whether the taker's lock was found lost.
struct TakerSaw {
    bool took = false;
    QString failure;
    HolderStopped::Outcome holder;
    bool thirdGotIn = true;
    QString lost;
};

// The taker's side, in the test's process named as another computer: takes
// the lock of `ini` (as it names the file) over from the stopped holder,
// saves [S] taker=1 into what it reads, lets the holder go on and, while it
// still holds the lock, lets a third desk try to take it.
inline TakerSaw takeOverFrom(HolderStopped& holder, const QString& ini) {
    TakerSaw saw;
    const text::FileLock taken(text::lockFileFor(ini), kEventWaitMs);
    saw.took = taken.locked();
    saw.failure = taken.failure();
    if (!saw.took) return saw;
    text::IniDocument doc;
    text::loadIniFile(ini, &doc);
    doc.setValue("S", "taker", "1");
    if (!text::saveWholeFile(ini, text::toCrlf(doc.text()).toUtf8(), &saw.failure)) return saw;
    saw.holder = holder.goOn();
    ForkedChildren third(1, [&ini](int) -> long {
        text::faults::setComputerName("desk-c");
        return text::FileLock(text::lockFileFor(ini), 300).locked() ? 1 : 0;
    });
    saw.thirdGotIn = third.results() != std::vector<long>{0};
    saw.lost = taken.lost();
    return saw;
}

} // namespace testsupport
