// A call of the program folder that waits on its file server keeps the
// windows painted (the window's thread handles its events), holds the
// worker's input until it ends, and after a second shows a note of what it
// waits for; past its bound it is given up by itself, the note gone.
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DatabaseWait.h"

#include "tests/support/HeldFileStep.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

} // namespace

// Outside the unnamed namespace: the test classes derived from it are not in it.
class FileServerWait : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = text::programFolder();
        text::setProgramFolder(dir_.path());
        text::installFileWaitHook(&wait_);
    }
    void TearDown() override {
        text::installFileWaitHook(nullptr);
        text::setFileServerBounds(text::FileServerBounds());
        EXPECT_TRUE(testsupport::pollUntil([] { return text::fileCallsGivenUp() == 0; }));
        text::setProgramFolder(saved_);
    }
    QTemporaryDir dir_;
    QString saved_;
    ui::DatabaseWait wait_;
};

// The save waits at its write until the note has been seen: a timer of the
// window's thread runs meanwhile, a key sent to the window waits for the end.
TEST_F(FileServerWait, TheWindowsArePaintedAndTheNoteShowsWhileASaveWaits) {
    const QString file = dir_.filePath("big.cfg");
    KeyCounter window;
    window.show();
    testsupport::HeldFileStep silent(text::faults::FileStep::Write);
    QString note;
    int keysDuring = -1;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (++ticks == 1)
            QCoreApplication::postEvent(&window,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        auto* label = qobject_cast<QLabel*>(wait_.note());
        if (!label || !note.isEmpty()) return;
        note = label->text();
        keysDuring = window.keys;
        silent.release();
    });
    watch.start(20);
    QString error;
    EXPECT_TRUE(text::saveWholeFile(file, "new", &error)) << error.toStdString();
    watch.stop();
    EXPECT_TRUE(note.startsWith(u"正在等待文件服务器的回答……（"_qs)) << note.toStdString();
    EXPECT_EQ(keysDuring, 0);
    EXPECT_EQ(wait_.note(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return window.keys == 1; }));
}

// Nobody lets the write go: past the bound the save says the server did not
// answer, and the note is gone. The note comes after a second; the bound
// leaves a busy machine two more to show it.
TEST_F(FileServerWait, ASaveGivenUpSaysSoAndTheNoteGoes) {
    text::FileServerBounds b;
    b.answerMs = 3000;
    text::setFileServerBounds(b);
    const QString file = dir_.filePath("big.cfg");
    testsupport::HeldFileStep silent(text::faults::FileStep::Write);
    bool noted = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { noted = noted || wait_.note() != nullptr; });
    watch.start(20);
    QString error;
    EXPECT_FALSE(text::saveWholeFile(file, "new", &error));
    watch.stop();
    EXPECT_TRUE(noted);
    EXPECT_TRUE(error.endsWith(u"文件服务器在规定的时间内没有回答"_qs)) << error.toStdString();
    EXPECT_EQ(wait_.note(), nullptr);
}
