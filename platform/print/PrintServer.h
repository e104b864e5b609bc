#pragma once
// The print server and the program's own bounded question to it.
//
// The toolkit's print calls (the default printer a QPrinter looks up when it
// is made, the printers the print dialog lists) ask the print server with no
// bound of ours: a server that takes the connection and never answers holds
// them for minutes. Before them the program asks the server itself, on a
// thread of its own and within kQuestionBoundMs, and lets them run only when
// it answered, or when nothing listens there at all (no print server: the
// toolkit's calls fail at once then, and a PDF file is still printed). A job
// for a queue the program hands over itself (PrintJob.h).
//
//   print::ServerQuestion question(print::printServer());
//   while (!question.wait(50)) { ... paint the windows, or give up ... }
//   if (question.answer().kind == print::ServerAnswer::Kind::Silent) ...

#include "platform/print/ThreadAnswer.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace print {

// The program's own connections to the print server (the question here and
// a job's submission): opening one, and each wait for an answer on it.
constexpr int kConnectMs = 5000;
constexpr double kAnswerSeconds = 5.0;
// The longest the window's thread waits for a question's answer: the
// connection's bound, one answer's (the client library first waits a
// second of its own), and room for a busy machine.
constexpr int kQuestionBoundMs = kConnectMs + int(kAnswerSeconds * 1000) + 3000;

struct ServerAddress {
    QByteArray host; // a host's name or address, or a local socket's path
    int port = 631;
    int encryption = 0; // the client library's setting, passed on as it is
    // As messages name it: the socket's path, or host:port.
    QString name() const;
};

// The print server as the print system of this thread asks it (the
// program's setting, CUPS_SERVER, the client configuration, else the local
// server). Read on the window's thread: the toolkit asks from there.
ServerAddress printServer();

struct ServerAnswer {
    enum class Kind {
        Answered, // the server answered a request
        Absent,   // nothing listens there (refused, no such socket or host), or no print system
        Silent    // no answer within the bound: connected and silent, or the connection not made in time
    };
    Kind kind = Kind::Absent;
    QString why; // Absent: why nobody answered, in words ("连接被拒绝", ...)
};

// Asks `server` for its default printer, every wait bounded; blocks the
// calling thread (any thread: it touches nothing but the client library).
// The answer is kept as the server's last (lastAnswer).
ServerAnswer askServer(const ServerAddress& server);
// The last answer of the server named `name` (ServerAddress::name), or
// Answered when it was never asked.
ServerAnswer lastAnswer(const QString& name);

// The words of a server nobody answers at: down, or not there at all.
QString strServerAbsent(const QString& server, const QString& why);

// askServer on a thread of its own, started at once. The thread is not
// waited for when the object goes: the question ends within its bounds by
// itself, and what it answers then is dropped.
class ServerQuestion {
public:
    explicit ServerQuestion(const ServerAddress& server);
    ~ServerQuestion();
    ServerQuestion(const ServerQuestion&) = delete;
    ServerQuestion& operator=(const ServerQuestion&) = delete;

    // Waits at most `ms` for the answer; true once it is there.
    bool wait(int ms) { return answer_->wait(ms); }
    // The answer (once wait returned true).
    ServerAnswer answer() const { return answer_->value(); }

private:
    std::shared_ptr<ThreadAnswer<ServerAnswer>> answer_;
};

} // namespace print
