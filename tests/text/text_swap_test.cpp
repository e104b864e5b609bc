// Another account that may write the shared folder swaps names while the
// program reads, locks and writes there: each save and each INI write gives
// the file as it was or a refusal naming the file, never waits on a pipe and
// never writes through a link, whatever moment the swap meets.
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Meanwhile.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Runs the calls of `attempt` that `run` makes on a thread of its own, and
// waits for them. A call that makes no progress within the ceiling of an
// event's wait waits on a pipe: it is counted as a hang and released by
// opening the pipes at `pipes` from the other side.
int hangsOver(const std::function<void(const std::function<void(int)>&)>& run,
              const std::function<void(int)>& attempt, const QStringList& pipes) {
    std::mutex m;
    std::condition_variable progressed;
    int done = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        run([&](int i) {
            attempt(i);
            const std::lock_guard<std::mutex> lock(m);
            ++done;
            progressed.notify_one();
        });
        const std::lock_guard<std::mutex> lock(m);
        finished = true;
        progressed.notify_one();
    });
    int hangs = 0;
    std::unique_lock<std::mutex> lock(m);
    while (!finished) {
        const int before = done;
        if (progressed.wait_for(lock, std::chrono::milliseconds(testsupport::kEventWaitMs),
                                [&] { return done != before || finished; }))
            continue;
        ++hangs;
        for (const QString& pipe : pipes) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    lock.unlock();
    worker.join();
    return hangs;
}

} // namespace

TEST(SharedFolderSwaps, ASaveOrAnIniWriteNeverWaitsOnAPipeNorWritesThroughALink)
{
    const auto dir = testsupport::cheapFolder(QStringLiteral("swap"));
    QTemporaryDir home; // a file of the desk's own account, outside the folder
    ASSERT_TRUE(dir->isValid() && home.isValid());
    const QString ini = dir->filePath("x.ini"), planted = dir->filePath("planted.ini");
    const QString lock = lockFileFor(ini), pipe = dir->filePath("planted.lock");
    const QString profile = home.filePath(".profile");
    const QByteArray own = "export PATH=/usr/bin\n";
    writeBytes(profile, own);
    ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0644), 0);
    writeBytes(ini, "[a]\r\nk=old\r\n");
    ASSERT_TRUE(QFile::link(profile, planted));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // The link is planted anew when a save has replaced it.
    testsupport::NameSwapper files(ini, planted, [&] {
        if (!QFileInfo(ini).isSymLink() && !QFileInfo(planted).isSymLink()) {
            QFile::remove(planted);
            QFile::link(profile, planted);
        }
    });
    testsupport::NameSwapper locks(lock, pipe);
    if (!files.supported()) GTEST_SKIP() << files.why().toStdString();

    QStringList refusals;
    int saved = 0;
    // Hundreds of tries, on until both swappers swapped hundreds of times
    // before them and during them and a save went through.
    testsupport::Meanwhile swapped;
    const int hangs = hangsOver(
        [&](const std::function<void(int)>& attempt) {
            swapped = testsupport::tryMeanwhile(
                {.tries = 400, .before = 400, .during = 400},
                [&] { return long(std::min(files.swaps(), locks.swaps())); }, attempt,
                [&] { return saved > 0; });
        },
        [&](int i) {
            QString error;
            const QString value = QString::number(i);
            const bool ok = i % 2 ? writePrivateProfileString("a", "k", value, ini, &error)
                                  : saveWholeFile(ini, "[a]\r\nk=" + value.toLatin1() + "\r\n", &error);
            if (ok)
                ++saved;
            else
                refusals << error;
        },
        {pipe, lock});
    files.stop();
    locks.stop();

    EXPECT_EQ(hangs, 0);
    EXPECT_TRUE(swapped.met) << swapped.said() << ", " << saved << " saved";
    // Nothing was written through the link: the account's own file is as it was.
    EXPECT_EQ(readBytes(profile), own);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(profile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".profile"});
    // A refusal names the file (or its lock file); no temporary file is left.
    for (const QString& why : refusals)
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(ini))) << why.toStdString();
    EXPECT_EQ(QDir(dir->path()).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden | QDir::System),
              QStringList());
    RecordProperty("refused", int(refusals.size()));
}
