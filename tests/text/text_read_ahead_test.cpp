// Files a step is about to read, read side by side ahead of it.

#include "platform/text/FileServer.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray read(const QString& path, qint64 limit = text::kMaxTextFileBytes) {
    QByteArray bytes;
    const text::FileFault fault = text::readRegularFile(path, limit, &bytes);
    return fault.ok() ? bytes : QByteArray("<") + QByteArray::number(int(fault.kind)) + ">";
}

// Holds the readings of every thread but the test's own until let go.
class HeldElsewhere {
public:
    HeldElsewhere() {
        text::faults::setBeforeFileStep([this, test = std::this_thread::get_id()](text::faults::FileStep step) {
            if (step != text::faults::FileStep::Read || std::this_thread::get_id() == test) return 0;
            std::unique_lock<std::mutex> lock(m_);
            ++reached_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
            return 0;
        });
    }
    ~HeldElsewhere() {
        release();
        text::faults::setBeforeFileStep(nullptr);
    }
    void waitUntilReached(int n) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return reached_ >= n; });
    }
    void release() {
        const std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int reached_ = 0;
    bool released_ = false;
};

void waitUntilEnded(const text::ReadAhead& ahead, const QStringList& paths) {
    for (const QString& path : paths)
        while (!ahead.ended(path))
            QThread::yieldCurrentThread();
}

// The files are read at once, side by side; the step's first reading of each
// takes what was read, once, waiting for a reading still under way; other
// threads, another bound and the readings after the object read the file as
// it stands.
TEST(ReadAhead, FilesAreReadSideBySideAndTakenOnceByTheStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.ini"), b = dir.filePath("b.ini"), c = dir.filePath("c.ini"),
                  missing = dir.filePath("none.ini");
    put(a, "a1");
    put(b, "b1");
    put(c, "c1");
    {
        HeldElsewhere held;
        const text::ReadAhead ahead({a, b, c, missing}, text::kMaxTextFileBytes);
        held.waitUntilReached(3); // the three files' readings under way together, each file open
        // Another program's save of `a` meanwhile; the step takes what the
        // reading under way read, whether it ended before the step came.
        put(a + ".new", "a2");
        ASSERT_TRUE(QFile::remove(a) && QFile::rename(a + ".new", a));
        std::thread letGo([&held] { held.release(); });
        EXPECT_EQ(read(a), "a1");
        letGo.join();
        waitUntilEnded(ahead, {b, c, missing});
        put(b, "b2");
        put(c, "c2");
        put(missing, "now");
        EXPECT_EQ(read(b), "b1"); // as read ahead
        EXPECT_EQ(read(b), "b2"); // taken once
        EXPECT_EQ(std::async(std::launch::async, [&] { return read(c); }).get(), "c2");
        EXPECT_EQ(read(c, 16), "c2"); // another bound
        EXPECT_EQ(read(c), "c1");
        EXPECT_EQ(read(missing), "<" + QByteArray::number(int(text::FileFault::Missing)) + ">");
    }
    {
        const text::ReadAhead outer({a}, text::kMaxTextFileBytes);
        waitUntilEnded(outer, {a});
        {
            const text::ReadAhead inner({b}, text::kMaxTextFileBytes);
            waitUntilEnded(inner, {b});
        }
        put(a, "a3");
        EXPECT_EQ(read(a), "a2"); // the outer one in force again once the inner ended
        EXPECT_EQ(read(b), "b2");
    }
    {
        const text::ReadAhead ended({a}, text::kMaxTextFileBytes);
        waitUntilEnded(ended, {a});
    }
    put(a, "a4");
    EXPECT_EQ(read(a), "a4");
}

} // namespace
