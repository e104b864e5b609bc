#pragma once
// What becomes of a print after its window was let go (print::JobNews,
// platform/print/JobNews.h: a job that waits, one that ended without
// printing, one that prints nothing for long, and one of those that printed
// after all), said to the worker as it comes and written to the daily log.
//
// It is said in a note of its own, "打印" (frmPrintNews), at the bottom right
// of the screen over the other windows. The note lists each job once with its
// latest news (a job said waiting and later printed shows that it printed),
// the newest last, and stays until the worker closes it; news that come later
// bring it back.
//
// It never takes the focus by itself, nor with a click: a box the worker
// types or scans into keeps the keys and no Enter of a scan answers it. A
// window system that activates it all the same gets the activation back at
// once, and a key that reached it meanwhile goes on to where the focus was.
// The worker reaches it with the keys through the main window's
// 窗口 → 打印消息 (subBringPrintNewsForward): it comes forward with the focus
// on its 关闭, where Esc, Enter or Space closes it and Tab leaves it standing,
// the focus back where it was either way; a key typed there that is no
// command of the note (a scan) leaves it too and goes on to that place.
//
//   subWatchPrintNews();   // at every print to a queue: the news are said from then on
//   subOnPrintNewsShown([](bool shown) { ... });   // the main window's menu item

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

namespace print {
struct JobNews;
}

void subWatchPrintNews();
// What the note says now ("" when it is not shown).
QString strPrintNewsShown();
bool blnPrintNewsShown();
// Brings the note forward with the keyboard focus on its 关闭; nothing when
// it is not shown.
void subBringPrintNewsForward();
// `changed` runs on the window's thread whenever the note shows or goes;
// an empty one removes it.
void subOnPrintNewsShown(std::function<void(bool shown)> changed);

namespace printnews {

// At most so many jobs are listed, the oldest go first.
inline constexpr int kJobsListed = 8;

// The jobs the note lists: each once with its latest news, newest last.
class JobList {
public:
    void add(const print::JobNews& news);
    // The news, a blank line between two jobs.
    QString text() const;

private:
    QStringList jobs_, lines_;
};

// What a key pressed at the note does.
enum class NoteKey {
    Close,  // closes the note, the focus back where it was
    GoBack, // the focus back where it was, the note standing
    PassOn, // as GoBack, and the key goes on to that place
    Own     // the note's own (nothing, or the window system's)
};
// `called`: the worker brought the note forward and it has the focus; a key
// that reaches it otherwise was meant for where the focus was.
NoteKey keyAtNote(bool called, int key, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace printnews
