#pragma once
// Keys as the window system brings them, for the tests of windows worked with
// a bar-code scanner. Keys typed wait in a queue with their times (the window
// system's clock) and reach the window that has the focus when the program
// takes input again: not while a database wait holds the input or a box
// waits for its focus, not while the window's thread is busy (an answer
// awaited in the client library), one at a time, through the shortcuts first,
// to the modal window up where there is one (a window manager keeps the focus
// there). A scanner types a code
// 0-5 ms a key and ends it with Enter; a worker's key comes after a second of
// reading and is held as a finger holds it. The gate's clock
// (ui::ScanGate::setClock) is the keyboard's: the worker's second passes on it
// too, so a box's first moment ends by the keys, not by the machine's speed.
//
//   testsupport::ScanKeys keys;
//   keys.scan("DC02");                           // typed now, ended by Enter
//   keys.scan("B500002", 5, 300);                // 5 ms a key, 300 ms after the last key
//   relay.whenClientSends("B599999", [&] { keys.scan("B500002"); });   // while the server answers
//   keys.press(Qt::Key_Tab, Qt::ShiftModifier);  // the worker's Shift+Tab
//
//   testsupport::Steps steps;                    // the program's main loop, step by step
//   steps.when("the box", [] { return testsupport::boxText() == "..."; }, [&] { keys.press(Qt::Key_Return);
//   }); ASSERT_TRUE(steps.run()) << steps.stuck();

#include "platform/ui/DatabaseWait.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ScanGate.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace testsupport {

class ScanKeys : public QObject {
public:
    ScanKeys() {
        ui::ScanGate::setClock([this] { return qint64(gateMs_.load()); });
    }
    ~ScanKeys() override {
        ui::ScanGate::setClock(nullptr);
        ui::ScanGate::instance().forget();
    }
    ScanKeys(const ScanKeys&) = delete;
    ScanKeys& operator=(const ScanKeys&) = delete;

    // A scanner's code, `perKeyMs` a key, its first key `afterMs` after the
    // last key typed; ended by `end` (Qt::Key_unknown: by nothing). Any thread.
    void scan(const QString& code, int perKeyMs = 2, int afterMs = 150, Qt::Key end = Qt::Key_Return) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            at_ += afterMs;
            for (const QChar c : code) {
                const Qt::Key key = keyOf(c);
                // The same key again at the release's time is a repeat to the
                // toolkit, the release before it too (as the window system's are).
                Typed* released = typed_.empty() ? nullptr : &typed_.back();
                const bool repeat = released && released->type == QEvent::KeyRelease &&
                                    released->key == key && released->at == at_;
                if (repeat) released->repeat = true;
                typed_.push_back({QEvent::KeyPress, key, Qt::NoModifier, QString(c), at_, repeat});
                typed_.push_back({QEvent::KeyRelease, key, Qt::NoModifier, QString(c), at_ + perKeyMs / 2});
                at_ += perKeyMs;
            }
            if (end != Qt::Key_unknown) {
                const QString text = textOf(end);
                typed_.push_back({QEvent::KeyPress, end, Qt::NoModifier, text, at_});
                typed_.push_back({QEvent::KeyRelease, end, Qt::NoModifier, text, at_ + perKeyMs / 2});
                at_ += perKeyMs;
            }
        }
        wake();
    }
    // A worker's key: after a second of reading (on the gate's clock too),
    // pressed, and let go 80 ms later. Shift, Alt or Ctrl are pressed first.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            at_ += 1000;
            gateMs_ += 1000;
            const Qt::Key shift = modifiers & Qt::AltModifier       ? Qt::Key_Alt
                                  : modifiers & Qt::ControlModifier ? Qt::Key_Control
                                                                    : Qt::Key_Shift;
            const bool held = modifiers != Qt::NoModifier;
            if (held) typed_.push_back({QEvent::KeyPress, shift, Qt::NoModifier, {}, at_ - 60});
            const QString t = text.isEmpty() ? textOf(key) : text;
            typed_.push_back({QEvent::KeyPress, key, modifiers, t, at_});
            typed_.push_back({QEvent::KeyRelease, key, modifiers, t, at_ + 80});
            if (held) typed_.push_back({QEvent::KeyRelease, shift, Qt::NoModifier, {}, at_ + 120});
            at_ += 120;
        }
        wake();
    }
    // A worker typing a text by hand, 150 ms a key.
    void type(const QString& text) {
        for (const QChar c : text)
            press(keyOf(c), Qt::NoModifier, QString(c));
    }
    // The worker reads the screen `ms` long (on the gate's clock) before the
    // next keys.
    void pause(int ms) {
        const std::lock_guard<std::mutex> lock(lock_);
        at_ += ms;
        gateMs_ += ms;
    }
    // Whether every key typed has reached the program (or was dropped).
    bool delivered() const {
        const std::lock_guard<std::mutex> lock(lock_);
        return typed_.empty();
    }
    // Keys the window system dropped: with no window to take them.
    int dropped() const { return dropped_; }

private:
    struct Typed {
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        unsigned long at;
        bool repeat = false;
    };
    static Qt::Key keyOf(QChar c) {
        const QChar u = c.toUpper();
        if (u.isDigit() || (u >= QLatin1Char('A') && u <= QLatin1Char('Z'))) return Qt::Key(u.unicode());
        if (c == QLatin1Char(' ')) return Qt::Key_Space;
        return Qt::Key(c.unicode());
    }
    static QString textOf(Qt::Key key) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Tab:
            return QStringLiteral("\t");
        case Qt::Key_Escape:
            return QString(QChar(27));
        case Qt::Key_Space:
            return QStringLiteral(" ");
        default:
            return key >= Qt::Key_0 && key <= Qt::Key_Z ? QString(QChar(key)) : QString();
        }
    }
    void wake() {
        QMetaObject::invokeMethod(
            this, [this] { deliverTyped(); }, Qt::QueuedConnection);
    }
    void deliverTyped() {
        while (!ui::DatabaseWait::holdsInput() && !ui::ScanGate::instance().holdsInput()) {
            Typed k;
            {
                const std::lock_guard<std::mutex> lock(lock_);
                if (typed_.empty()) return;
                k = typed_.front();
                typed_.pop_front();
            }
            deliverOne(k);
        }
        // A wait holds the input (the database's, or a box's for its focus):
        // the window system keeps it queued.
        QTimer::singleShot(2, this, [this] { deliverTyped(); });
    }
    void deliverOne(const Typed& k) {
        QWindow* window = QGuiApplication::focusWindow();
        // The window manager keeps the focus on a modal window up.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->windowHandle())
            window = modal->windowHandle();
        if (!window) {
            ++dropped_;
            return;
        }
        QObject* focus = window->focusObject() ? window->focusObject() : window;
        if (k.type == QEvent::KeyPress &&
            qt_sendShortcutOverrideEvent(focus, k.at, k.key, k.modifiers, k.text, k.repeat))
            return;
        QKeyEvent e(k.type, k.key, k.modifiers, k.text, k.repeat);
        e.setTimestamp(k.at);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::sendEvent(window, &e);
    }

    mutable std::mutex lock_;
    std::deque<Typed> typed_;
    unsigned long at_ = 1000000;
    std::atomic<qint64> gateMs_{1000000};
    std::atomic<int> dropped_{0};
};

// The program's own boxes and windows (ui::WidgetDialogService) while it
// lives, every box asked for recorded.
class RealBoxes : public ui::WidgetDialogService {
public:
    RealBoxes() : previous_(&ui::DialogService::current()) { ui::DialogService::install(this); }
    ~RealBoxes() override { ui::DialogService::install(previous_); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    ui::BoxAnswer showBox(const ui::BoxRequest& request) override {
        shown << request.text;
        beeps += request.beep ? 1 : 0;
        return WidgetDialogService::showBox(request);
    }
    QStringList shown;
    int beeps = 0;

private:
    ui::DialogService* previous_;
};

// The text of the message box up now ("" when none).
inline QString boxText() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box->text() : QString();
}

// The object name of the modal window up now ("" when none).
inline QString modalName() {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible() ? w->objectName() : QString();
}

// Steps run in a loop of commands, as the program's main loop runs the
// worker's: each waits for its moment, then acts (types keys; the keys reach
// the program as it takes them). A step checks and acts also while a box or
// window of the program's runs its own loop.
class Steps {
public:
    Steps() { focusTheWindowBelow(); }
    Steps& when(const QString& what, std::function<bool()> ready, std::function<void()> act = {}) {
        steps_.push_back({what, std::move(ready), std::move(act)});
        return *this;
    }
    // True once every step came; false when one did not within the ceiling
    // of an event's wait (stuck() names it).
    bool run(int ms = kEventWaitMs) {
        QEventLoop main;
        QTimer look;
        const QDeadlineTimer deadline(ms);
        bool done = false;
        QObject::connect(&look, &QTimer::timeout, &main, [&] {
            focusTheWindowBelow();
            while (next_ < steps_.size() && steps_[next_].ready()) {
                if (steps_[next_].act) steps_[next_].act();
                ++next_;
            }
            done = next_ >= steps_.size();
            if (done) look.stop();
            if (done || deadline.hasExpired()) main.quit();
        });
        QObject::connect(&look, &QTimer::timeout, &main, [&] {
            // Past the ceiling, the windows up are closed so that every loop ends.
            if (done || !deadline.hasExpired()) return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        });
        look.start(2);
        main.exec();
        return done;
    }
    QString stuck() const { return next_ < steps_.size() ? steps_[next_].what : QString(); }

private:
    // The window manager's part: a window that closes gives the focus back
    // to the window below it, the one active before.
    void focusTheWindowBelow() {
        if (QWidget* active = QApplication::activeWindow()) {
            if (actives_.isEmpty() || actives_.last() != active) actives_.append(active);
            return;
        }
        if (QApplication::activeModalWidget()) return; // it takes the focus as it shows
        while (!actives_.isEmpty() && (!actives_.last() || !actives_.last()->isVisible()))
            actives_.removeLast();
        if (!actives_.isEmpty()) actives_.last()->activateWindow();
    }
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    QList<QPointer<QWidget>> actives_;
};

} // namespace testsupport
