// Another account that may write the shared folder swaps names while the
// program reads, locks and writes there: each save and each INI write gives
// the file as it was or a refusal naming the file, never waits on a pipe and
// never writes through a link, whatever moment the swap meets.
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NameSwapper.h"
#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Runs `tries` calls of `attempt` on a thread of its own, and more (up to
// fifty times as many) until `enough` says so, and waits for them. A call
// that makes no progress for a generous while waits on a pipe: it is counted
// as a hang and released by opening the pipes at `pipes` from the other side.
int hangsOver(int tries, const std::function<void(int)>& attempt, const QStringList& pipes,
              const std::function<bool()>& enough) {
    std::mutex m;
    std::condition_variable progressed;
    int done = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < 50 * tries && (i < tries || !enough()); ++i) {
            attempt(i);
            const std::lock_guard<std::mutex> lock(m);
            ++done;
            progressed.notify_one();
        }
        const std::lock_guard<std::mutex> lock(m);
        finished = true;
        progressed.notify_one();
    });
    int hangs = 0;
    std::unique_lock<std::mutex> lock(m);
    while (!finished) {
        const int before = done;
        if (progressed.wait_for(lock, std::chrono::seconds(60), [&] { return done != before || finished; }))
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

    constexpr int kTries = 400;
    QStringList refusals;
    int saved = 0;
    const int hangs = hangsOver(
        kTries,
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
        {pipe, lock},
        // On until the swapping has met hundreds of tries and a save went through.
        [&] { return files.swaps() >= kTries && locks.swaps() >= kTries && saved > 0; });
    files.stop();
    locks.stop();

    EXPECT_EQ(hangs, 0);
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
    // The swapping met the program at work, and the program still wrote.
    EXPECT_GT(files.swaps(), 0);
    EXPECT_GT(saved, 0);
    RecordProperty("refused", int(refusals.size()));
}
