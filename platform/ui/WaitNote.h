#pragma once
// A small note over the active window (the screen's middle without one) that
// says what the program waits for: a frameless panel that takes no focus and
// no input. The waits that keep the windows painted bring its text up to date
// as they go (ui::DatabaseWait); before a call that holds the window's thread
// without a turn of the event loop, paintNow() puts it on the screen first.

#include <QPointer>
#include <QString>

class QLabel;

namespace ui {

class WaitNote {
public:
    // `name`: the note's object name (tests find it by it).
    explicit WaitNote(const QString& name);
    ~WaitNote();
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

    // Shows `text` (over the active window when it comes up), `tip` as its
    // tool tip; nothing without a widget application.
    void say(const QString& text, const QString& tip = QString());
    // Painted now, for the window system to show while the thread is held:
    // once the window system has put it up (a moment, bounded).
    void paintNow();
    void hide();
    // The note while it shows, else nullptr.
    QLabel* shown() const;

private:
    QPointer<QLabel> label_;
    QString name_;
};

} // namespace ui
