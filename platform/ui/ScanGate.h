#pragma once
// The gate every key of the window's thread passes (ui::Application::notify).
// A bar-code scanner is a keyboard that types a whole code as a burst of keys
// milliseconds apart, ended by Enter, often while the program is still
// answering the code before. Such keys belong to the scan field they were
// typed for, never to a box or window the last scan's action opened:
//
// - A box or modal window run through the one door (DialogService) is
//   guarded while it shows. In its first moment (kFirstMomentMs) it takes no
//   key: no worker answers what they have not seen yet. After it, a burst (a
//   key within kBurstGapMs of the one before, kScanPresses keys pressed) is
//   not given to it either. A key of the worker's, alone, answers it as before;
//   it waits the moment it takes to tell that it is alone (its own release,
//   or the next key, or kAloneAfterMs).
// - Before a guarded window shows, what was typed for the window below and is
//   still waiting for the program (typed while the server answered) is taken
//   aside; the mouse clicks and close requests meanwhile go, as the window's
//   modality would have dropped them. Then the window is shown and has the
//   focus before any key is handled (the toolkit drops a key the window
//   system sent to the window below before the focus moved).
// - The keys taken aside are given back once no guarded window is up, at the
//   end of the command that opened it: a line (its text and the Enter that
//   ends it) at a time, each a command of its own, to the scan field that has
//   the focus in the window below the box (made the active window again where
//   the window system has not yet), as if typed there now. Keys other than a
//   line's text and Enter (an Esc, an arrow typed at a box that was not up
//   yet) are dropped. Where the focus is in no scan field, every code taken
//   aside is said (a beep, the codes, and to scan them again). Until all are
//   given back, later keys queue behind them.
// - A burst ended by Tab in a scan field (a scanner set to end its codes with
//   Tab) acts on nothing: the field is emptied and the code said, with the
//   scanner's setting to change.
//
// A key the toolkit calls a repeat (a scanner's character typed twice within
// a millisecond) is a key of its own here. A scan field is a widget marked
// with setTakesScans (ui::CodeBox is one).
// Keys without a time (sent by the program itself or a test, never by the
// window system) pass untouched, and so do the keys a database wait holds
// (DatabaseWait gives them back; they are judged then).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QEvent;
class QKeyEvent;
class QWidget;

namespace ui {

// Marks `field` as one that takes scanned codes (the gate gives held codes
// back to it).
void setTakesScans(QWidget* field, bool takes = true);
bool takesScans(const QWidget* widget);

class ScanGate : public QObject {
public:
    static constexpr qint64 kBurstGapMs = 25;
    static constexpr int kScanPresses = 3;
    static constexpr qint64 kFirstMomentMs = 300;
    static constexpr qint64 kAloneAfterMs = 100;
    static constexpr int kFocusWaitMs = 500;

    // The gate of the window's thread.
    static ScanGate& instance();

    // The title of the gate's own boxes (the program's; "" for the
    // application's name).
    void setTitle(const QString& title) { title_ = title; }

    // While a Guard lives, `window` (a box or dialog about to be run modally)
    // is guarded. What was typed before it is taken aside as it is made; then
    // it is shown (modally, as its exec() would) and has the focus before
    // any key is handled: keys typed meanwhile wait in the window system (at
    // most kFocusWaitMs) and reach it, not the window below, whose keys the
    // toolkit drops once it is blocked.
    class Guard {
    public:
        explicit Guard(QDialog* window);
        ~Guard();
        // Whether the window was closed already, while it was given the
        // focus (its result stands; it is not run again).
        bool closed() const;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        QPointer<QWidget> window_;
    };

    // ui::Application's part: whether `event` for `receiver` is taken (held,
    // waiting or dropped) instead of delivered. Keys forwarded inside the
    // delivery of one already judged pass.
    bool takes(QObject* receiver, QEvent* event);
    // Marks a key under delivery to a widget while it lives (its forwarding
    // to another widget is the same key, judged already).
    class Delivery {
    public:
        Delivery(QObject* receiver, QEvent* event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        QEvent* event_ = nullptr;
    };
    // A command of a loop of commands ended: held keys, or codes to say, are
    // given back or said as a command of their own.
    void commandEnded();

    // For tests: the clock the gate reads (milliseconds; nullptr: the steady
    // clock), whether anything is held, waits or is to be said, and the codes
    // held.
    static void setClock(std::function<qint64()> clock);
    bool idle() const;
    // Whether the window system's input waits now (a guarded window is
    // given the focus).
    bool holdsInput() const { return awaitingFocus_ > 0; }
    QStringList heldCodes() const;
    // Forgets what is held, waits or is to be said (a test that failed
    // leaves nothing to the next).
    void forget();

protected:
    bool event(QEvent* event) override;

private:
    ScanGate();
    // A key taken, as it came, with the widget it was for.
    struct Key {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };
    struct Guarded {
        QPointer<QWidget> window;
        qint64 since = 0;
    };
    // What became of the last press of a key (its release follows it).
    enum class Fate { Passed, Held, Waiting, Dropped };
    // The keys of the burst under way, by the window system's times.
    struct Burst {
        unsigned long last = 0;
        bool any = false;
        int presses = 0;
        QString text;
        bool continues(unsigned long at) const;
        void feed(const QKeyEvent& key);
        bool scan() const { return presses >= kScanPresses; }
    };
    qint64 now() const;
    QWidget* topGuarded() const;
    bool inFirstMoment() const;
    bool forBelow(QWidget* widget) const;
    bool quiet() const;
    bool takesOtherInput(QEvent* event) const;
    bool takesOverride(QWidget* widget, QKeyEvent* key);
    bool takesQuietly(QWidget* widget, QKeyEvent* key);
    bool tabEndsScan(QWidget* widget, QKeyEvent* key);
    void work();
    void decide(Key key);
    Fate pressFate(QWidget* widget, QKeyEvent& key);
    void deliver(Key& key);
    void wait(Key key);
    void holdWaiting();
    void letWaitingGo();
    void aloneTimeUp();
    void guardEnded(QWidget* window);
    void awaitFocus(QWidget* window);
    void giveBack();
    void giveBackLine(QWidget* field);
    void say(const QString& text);
    static bool scanFieldReady(QWidget* widget);

    QString title_;
    std::vector<Guarded> guarded_; // the innermost last
    QPointer<QWidget> below_;      // the window active below the first
    int preparing_ = 0;            // a guarded window about to show
    int awaitingFocus_ = 0;        // a guarded window given the focus
    std::deque<Key> inbox_;        // taken, not yet judged
    std::vector<Key> waiting_;     // for the guarded window, until known alone
    std::deque<Key> held_;         // for the window below, to give back
    std::map<int, Fate> fates_;
    Burst burst_;
    qint64 lastWaitingAt_ = 0;
    QTimer alone_;
    QList<QEvent*> delivering_; // keys under delivery (forwarding them passes)
    bool posted_ = false;
    QStringList tabEnded_; // codes a scanner ended with Tab, to say
};

} // namespace ui
