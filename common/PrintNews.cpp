#include "common/PrintNews.h"

#include "common/basEnv.h"

#include "platform/print/JobNews.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace printnews {

void JobList::add(const print::JobNews& news) {
    const QString job = news.server + u'\n' + QString::number(news.id);
    const qsizetype at = jobs_.indexOf(job);
    if (at >= 0) {
        jobs_.removeAt(at);
        lines_.removeAt(at);
    }
    jobs_ << job;
    lines_ << news.text;
    while (jobs_.size() > kJobsListed) {
        jobs_.removeFirst();
        lines_.removeFirst();
    }
}

QString JobList::text() const {
    return lines_.join(QStringLiteral("\n\n"));
}

NoteKey keyAtNote(bool called, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!called) return NoteKey::PassOn;
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return NoteKey::Close;
        case Qt::Key_Tab:
            return NoteKey::GoBack;
        default:
            break;
        }
    }
    if (key == Qt::Key_Backtab) return NoteKey::GoBack;
    const bool typed = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                       !text.isEmpty() && text.at(0).isPrint();
    return typed ? NoteKey::PassOn : NoteKey::Own;
}

} // namespace printnews

namespace {

std::function<void(bool)> s_changed;

// A place the focus goes back to: no menu, no pop-up.
bool isWorkPlace(const QWidget* w) {
    return w && !qobject_cast<const QMenuBar*>(w) && w->window()->windowType() != Qt::Popup;
}

// The focus back to `back` where it still is, its window active again.
void giveFocusTo(QWidget* back) {
    if (!back || !back->isVisible()) return;
    back->window()->activateWindow();
    back->setFocus(Qt::ActiveWindowFocusReason);
}

class PrintNewsNote : public QWidget {
public:
    PrintNewsNote() {
        setObjectName(QStringLiteral("frmPrintNews"));
        setWindowTitle(QStringLiteral("打印"));
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("lblNews"));
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QStringLiteral("打")) * 30);
        close_ = new QPushButton(QStringLiteral("关闭"), this);
        close_->setObjectName(QStringLiteral("cmdClose"));
        connect(close_, &QPushButton::clicked, this, &QWidget::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addLayout(buttons);
        for (QObject* o :
             {static_cast<QObject*>(this), static_cast<QObject*>(text_), static_cast<QObject*>(close_)})
            o->installEventFilter(this);
        // Where the worker works: the focus outside the note, menus aside.
        if (isWorkPlace(QApplication::focusWidget())) back_ = QApplication::focusWidget();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (isWorkPlace(now) && now->window() != this) back_ = now;
        });
    }

    // The job's latest news, listed last.
    void add(const print::JobNews& news) {
        jobs_.add(news);
        text_->setText(jobs_.text());
    }

    QString text() const { return text_->text(); }

    // Shown at the bottom right of the free area of the screen the worker
    // works on, without taking the focus.
    void showAside() {
        adjustSize();
        if (!isVisible()) {
            const QWidget* over = QApplication::activeWindow();
            const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                move(area.right() - width() - 24, area.bottom() - height() - 48);
            }
        }
        show();
        raise();
    }

    // Called by the worker: forward, the focus on 关闭.
    void bringForward() {
        if (!isVisible()) return;
        called_ = true;
        takeFocus(true);
        raise();
        activateWindow();
        // Reached by the keys: its focus frame shows.
        setAttribute(Qt::WA_KeyboardFocusChange);
        close_->setFocus(Qt::ShortcutFocusReason);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && !called_) {
            // Activated by the window system, not by the worker: the
            // activation goes back at once.
            giveBack();
        } else if (event->type() == QEvent::WindowDeactivate && called_) {
            called_ = false;
            takeFocus(false);
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return QWidget::eventFilter(watched, event);
        const auto& key = *static_cast<QKeyEvent*>(event);
        // The release of a key that went on follows it.
        if (type == QEvent::KeyRelease) return !called_ && passOn(key);
        switch (printnews::keyAtNote(called_, key.key(), key.modifiers(), key.text())) {
        case printnews::NoteKey::Close:
            close();
            return true;
        case printnews::NoteKey::GoBack:
            giveBack();
            return true;
        case printnews::NoteKey::PassOn:
            return passOn(key);
        case printnews::NoteKey::Own:
            break;
        }
        return false;
    }

    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (s_changed) s_changed(true);
    }

    // Closed by a key, 关闭 or the window system while called: the focus
    // goes back once the note is hidden (the hiding leaves no window active).
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (!called_) return;
        QMetaObject::invokeMethod(
            qApp, [back = back_] { giveFocusTo(back); }, Qt::QueuedConnection);
    }

    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (s_changed) s_changed(false);
    }

private:
    // Whether the window system may give the note the focus: only while the
    // worker called it.
    void takeFocus(bool takes) {
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
        if (flags == windowFlags()) return;
        overrideWindowFlags(flags);
        if (QWindow* handle = windowHandle()) handle->setFlags(flags);
    }

    // The note steps back, the focus back where it was.
    void giveBack() {
        const bool active = called_ || isActiveWindow();
        called_ = false;
        takeFocus(false);
        if (active) giveFocusTo(back_);
    }

    // A key meant for where the focus was goes there; false when that place is gone.
    bool passOn(const QKeyEvent& key) {
        QPointer<QWidget> back = back_;
        if (!back) return false;
        const std::unique_ptr<QEvent> copy(key.clone());
        if (key.type() == QEvent::KeyPress) giveBack();
        if (back) QCoreApplication::sendEvent(back, copy.get());
        return true;
    }

    QLabel* text_ = nullptr;
    QPushButton* close_ = nullptr;
    printnews::JobList jobs_;
    // The worker called the note forward and it has (or is getting) the focus.
    bool called_ = false;
    QPointer<QWidget> back_;
};

QPointer<PrintNewsNote> s_note;

// Takes the news on the window's thread as the followers tell them.
class NewsReceiver : public QObject {
public:
    explicit NewsReceiver(QObject* parent) : QObject(parent) {
        print::setJobNewsWaker(
            [this] { QMetaObject::invokeMethod(this, &NewsReceiver::take, Qt::QueuedConnection); });
    }
    ~NewsReceiver() override { print::setJobNewsWaker({}); }

    void take() {
        const std::vector<print::JobNews> news = print::takeJobNews();
        if (news.empty()) return;
        if (!s_note) s_note = new PrintNewsNote;
        for (const print::JobNews& n : news) {
            LIB_WriteLogKeepingError(QStringLiteral("打印"), n.text);
            s_note->add(n);
        }
        s_note->showAside();
    }
};

QPointer<NewsReceiver> s_receiver;

} // namespace

void subWatchPrintNews() {
    QCoreApplication* app = QCoreApplication::instance();
    if (s_receiver || !qobject_cast<QApplication*>(app)) return;
    s_receiver = new NewsReceiver(app);
    // News told before (none in a run: the first print installs it).
    QMetaObject::invokeMethod(s_receiver.data(), &NewsReceiver::take, Qt::QueuedConnection);
}

QString strPrintNewsShown() {
    return blnPrintNewsShown() ? s_note->text() : QString();
}

bool blnPrintNewsShown() {
    return s_note && s_note->isVisible();
}

void subBringPrintNewsForward() {
    if (s_note) s_note->bringForward();
}

void subOnPrintNewsShown(std::function<void(bool shown)> changed) {
    s_changed = std::move(changed);
}
