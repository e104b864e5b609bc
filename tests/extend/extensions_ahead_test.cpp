// The add-ins' and themes' files a loading reads, judged and read side by
// side ahead of it and taken, each once, by the step that reads it.

#include "tests/extend/AddinFixture.h"
#include "tests/support/OpeningsCounted.h"

#include "extend/ExtensionsAhead.h"
#include "extend/cAddinsCollection.h"
#include "extend/cThemesCollection.h"
#include "platform/text/FileServer.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace extend;

namespace {

// Holds the readings of files (their Read step) on threads other than the
// test's in waves: each reading of a wave waits until `sizes[k]` of them are
// held at once, then `between(k)` runs and they all go on. A wave that does
// not fill (readings one after another) is let go after a minute, and its
// count tells so.
class ReadingWaves {
public:
    ReadingWaves(std::vector<int> sizes, std::function<void(int)> between)
        : sizes_(std::move(sizes)), between_(std::move(between)) {
        text::faults::setBeforeFileStep(
            [this, test = std::this_thread::get_id()](text::faults::FileStep step) {
                if (step != text::faults::FileStep::Read || std::this_thread::get_id() == test) return 0;
                std::unique_lock<std::mutex> lock(m_);
                if (wave_ >= sizes_.size()) return 0;
                const std::size_t mine = wave_;
                if (++held_ == sizes_[mine]) {
                    between_(int(mine));
                    next();
                } else if (!cv_.wait_for(lock, std::chrono::minutes(1), [&] { return wave_ != mine; })) {
                    next();
                }
                return 0;
            });
    }
    ~ReadingWaves() { text::faults::setBeforeFileStep(nullptr); }
    ReadingWaves(const ReadingWaves&) = delete;
    ReadingWaves& operator=(const ReadingWaves&) = delete;
    // How many readings each wave held at once when it went on.
    std::vector<int> filled() {
        const std::lock_guard<std::mutex> lock(m_);
        return filled_;
    }

private:
    void next() {
        filled_.push_back(held_);
        held_ = 0;
        ++wave_;
        cv_.notify_all();
    }
    const std::vector<int> sizes_;
    const std::function<void(int)> between_;
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t wave_ = 0;
    int held_ = 0;
    std::vector<int> filled_;
};

// What a loading of the add-ins and themes gave, in words to compare.
struct Loaded {
    QStringList addins, refused, refusals, themes;
    bool operator==(const Loaded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Loaded& l) {
    return os << (QStringList{l.addins.join(u','), l.refused.join(u','), l.refusals.join(u','),
                              l.themes.join(u',')}
                      .join(u'|')
                      .toStdString());
}

class ExtensionsAheadTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        themes = g_strPath[0] + QStringLiteral("themes");
        QDir(themes).removeRecursively();
        QDir().mkpath(themes);
    }

    static void put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Another file put at `path` (as a save does: written beside, renamed over).
    static void replace(const QString& path, const QByteArray& bytes) {
        put(path + QStringLiteral(".new"), bytes);
        ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                           QFile::encodeName(path).constData()),
                  0);
    }
    static void picture(const QString& path) {
        ASSERT_TRUE(QImage(QSize(8, 8), QImage::Format_RGB32).save(path));
    }
    QString makeTheme(const QString& name, const QString& root) {
        const QString folder = themes + u'/' + name;
        QDir().mkpath(folder);
        put(folder + QStringLiteral("/theme.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme %1/>\n").arg(root).toUtf8());
        return folder;
    }

    Loaded load() const {
        Loaded out;
        cAddinsCollection addinsCol;
        addinsCol.setConfigFile(QStringLiteral("addin.xml"));
        addinsCol.LoadAddins(addins);
        for (int i = 0; i < addinsCol.count(); ++i) {
            const cAddin* a = addinsCol.cAddinAt(i);
            out.addins << QStringLiteral("%1 icon:%2 assemblies:%3")
                              .arg(a->ID)
                              .arg(!a->DemoIcon.isNull())
                              .arg(a->assemblyCount());
            out.refusals << a->Refusals;
        }
        for (const auto& r : addinsCol.refused())
            out.refused << r.folder + u':' + r.reason;
        cThemesCollection themesCol;
        themesCol.setModule(6);
        themesCol.setConfigFile(QStringLiteral("theme.xml"));
        themesCol.LoadThemes(themes);
        for (int i = 0; i < themesCol.count(); ++i)
            out.themes << QStringLiteral("%1 icon:%2")
                              .arg(themesCol.cThemeAt(i)->ID())
                              .arg(!themesCol.cThemeAt(i)->DemoIcon.isNull());
        return out;
    }

    QString themes;
};

// Every description is judged and read at once, then what they name (the
// pictures, the library not loaded yet); each file is opened once, and the
// loading takes what was judged and read: a file replaced meanwhile is not
// seen, a description or library another account could have written is
// refused with the same words, and the add-ins and themes are those a
// reading in turn gives.
TEST_F(ExtensionsAheadTest, FilesAreReadInTwoWavesAndTakenOnceWithTheSameOutcome) {
    const QByteArray addinXml = description(QStringLiteral("id=\"A\" icon=\"icon.png\""), import()).toUtf8();
    const QString a = makeAddin(QStringLiteral("a"), QString::fromUtf8(addinXml));
    picture(a + QStringLiteral("/icon.png"));
    // An add-in folder another account may write, and an add-in whose
    // library another account may write.
    const QString planted = makeAddin(QStringLiteral("p"), description(QStringLiteral("id=\"P\""), import()));
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
    const QString writable =
        makeAddin(QStringLiteral("w"), description(QStringLiteral("id=\"W\""), import()));
    ASSERT_EQ(::chmod(QFile::encodeName(writable + u'/' + recorder()).constData(), 0666), 0);
    const QString own =
        makeTheme(QStringLiteral("qnui.qorlan.lt4.own.1"), QStringLiteral("id=\"Own\" icon=\"icon.png\""));
    picture(own + QStringLiteral("/icon.png"));
    const QString other =
        makeTheme(QStringLiteral("qnui.qorlan.lt4.other.1"), QStringLiteral("id=\"Other\""));
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0777), 0);

    const QStringList files{a + QStringLiteral("/addin.xml"),
                            a + QStringLiteral("/icon.png"),
                            a + u'/' + recorder(),
                            own + QStringLiteral("/theme.xml"),
                            own + QStringLiteral("/icon.png"),
                            writable + QStringLiteral("/addin.xml")};
    Loaded ahead;
    {
        testsupport::OpeningsCounted opened(files);
        ASSERT_TRUE(opened.watched());
        // The three trusted descriptions, then the two pictures and the one
        // library not loaded yet; files replaced while they are read.
        ReadingWaves waves({3, 3}, [&](int wave) {
            if (wave == 0)
                replace(a + QStringLiteral("/addin.xml"),
                        description(QStringLiteral("id=\"Other\""), {}).toUtf8());
            if (wave == 1) replace(a + QStringLiteral("/icon.png"), "not a picture");
        });
        {
            ExtensionsAhead reading(addins, QStringLiteral("addin.xml"), themes, 6,
                                    QStringLiteral("theme.xml"));
            reading.readNamed();
            ahead = load();
        }
        EXPECT_EQ(waves.filled(), (std::vector<int>{3, 3}));
        for (const auto& [file, count] : opened.counts())
            EXPECT_EQ(count, 1) << file.toStdString();
        EXPECT_EQ(opened.counts().size(), std::size_t(files.size()));
    }
    EXPECT_EQ(ahead.addins.join(u',').toStdString(), "A icon:1 assemblies:1,W icon:0 assemblies:0");
    EXPECT_EQ(ahead.themes.join(u',').toStdString(), "Own icon:1");

    // The same files read in turn, as before.
    put(a + QStringLiteral("/addin.xml"), addinXml);
    picture(a + QStringLiteral("/icon.png"));
    const QString logBefore = dailyLog();
    EXPECT_EQ(load(), ahead);
    const QString logged = dailyLog().mid(logBefore.size());
    EXPECT_EQ(logBefore.count(QStringLiteral("权限 0777")), logged.count(QStringLiteral("权限 0777")));
    EXPECT_EQ(logBefore.count(QStringLiteral("权限 0666")), logged.count(QStringLiteral("权限 0666")));
    EXPECT_TRUE(logged.contains(QStringLiteral("%1 可被本账户以外的账户写入（权限 0777）").arg(other)))
        << logged.toStdString();
}

} // namespace
