#pragma once
// The client side of the second desk program (tests/support/seconddesk): a
// test starts it as another workstation and sends it one action at a time.

#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace testsupport {

// The second desk program, one action at a time.
class SecondDesk {
public:
    struct Reply {
        int result = -99;
        QStringList texts;
    };

    explicit SecondDesk(const QString& computer) {
        proc_.setProgram(QCoreApplication::applicationDirPath() + "/../support/seconddesk/second_desk");
        proc_.setArguments({testsupport::TestDatabase::instance().conninfo(), computer});
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTest(proc_);
        proc_.start();
        ready_ = nextLineOf(proc_) == "READY";
    }
    ~SecondDesk() {
        proc_.write("quit\n");
        if (!proc_.waitForFinished(5000)) proc_.kill();
    }
    bool ready() const { return ready_; }
    // Written through at once: without an event loop the line would wait in
    // the buffer until the reply is read, and the desks would not race.
    void send(const QString& action) {
        proc_.write((action + "\n").toUtf8());
        proc_.waitForBytesWritten(kEventWaitMs);
    }
    // Whether the reply of the action sent last has come (or the program
    // ended), without waiting and without taking it.
    bool replied() {
        if (!proc_.canReadLine()) proc_.waitForReadyRead(0);
        return proc_.canReadLine() || proc_.state() == QProcess::NotRunning;
    }
    // The reply of the action sent last; result -99 when none came.
    Reply reply() {
        Reply r;
        const QString line = nextLineOf(proc_);
        if (!line.startsWith("DONE ")) return r;
        r.result = line.mid(5).section('\t', 0, 0).toInt();
        const QString texts = line.section('\t', 1);
        if (!texts.isEmpty()) r.texts = texts.split('|');
        return r;
    }
    Reply run(const QString& action) {
        send(action);
        return reply();
    }

private:
    QProcess proc_;
    bool ready_ = false;
};

} // namespace testsupport
