#include "platform/ui/WindowFit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ui {

namespace {

// Marks a window fitted once: later showings keep where it stands.
constexpr char kFitted[] = "ui_windowFitted";

// A title bar and a border as window managers draw them, in the program's
// pixels: generous, so that a window sized by it keeps its lower edge on the
// screen when the real frame comes.
constexpr int kTitleBar = 36;
constexpr int kBorder = 4;

bool framed(const QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    return !(flags & Qt::FramelessWindowHint) && !(flags & Qt::X11BypassWindowManagerHint);
}

// Windows that Qt itself places next to what opened them, or that stand for
// no window of ours.
bool placedByQt(const QWidget* window) {
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::ForeignWindow:
        return true;
    default:
        return false;
    }
}

// The frame the window system drew, or the one it will draw.
QMargins frameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    const QMargins drawn = handle ? handle->frameMargins() : QMargins();
    return drawn.isNull() ? expectedFrame(window) : drawn;
}

// The least size the window's contents take.
QSize leastSize(QWidget* window) {
    if (QLayout* layout = window->layout()) layout->activate();
    QSize least = window->minimumSize();
    if (!window->layout()) return least;
    return least.expandedTo(window->minimumSizeHint());
}

// The window that owns `window`, over which it opens the first time.
const QWidget* ownerOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) return parent->window();
    const QWidget* active = QApplication::activeWindow();
    return active && active != window && active->isVisible() ? active : nullptr;
}

const QScreen* screenOf(const QWidget* window, const QWidget* owner, bool placed) {
    if (placed)
        if (const QScreen* at = QGuiApplication::screenAt(window->frameGeometry().center())) return at;
    if (owner && owner->screen()) return owner->screen();
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The scroll area asks for as much of its contents as fits in `room` (and
// room for the scroll bar that shows when they do not).
void askForRoom(QScrollArea* scroll, const QSize& contents, const QSize& room) {
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    QSize least = contents;
    if (contents.height() > room.height()) least.rwidth() += bar;
    if (contents.width() > room.width()) least.rheight() += bar;
    scroll->setMinimumSize(least.boundedTo(room));
}

// Puts what the window's layout holds (a main window's central widget) into
// a scroll area that takes its place, so the window fits in `room` however
// large its contents. False when the window has nothing to put there.
bool scrollContents(QWidget* window, const QSize& room) {
    const QSize before = leastSize(window);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("windowFitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    QWidget* contents = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* central = main->centralWidget();
        if (central && !qobject_cast<QAbstractScrollArea*>(central)) contents = main->takeCentralWidget();
    } else if (QLayout* layout = window->layout()) {
        contents = new QWidget;
        contents->setObjectName(QStringLiteral("windowFitContents"));
        // Takes the layout from the window, and with it the widgets it holds;
        // those the window showed are shown again in their new place.
        QList<QWidget*> shown;
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->isHidden()) shown << child;
        contents->setLayout(layout);
        for (QWidget* child : shown)
            if (child->parentWidget() == contents) child->show();
    }
    if (!contents) {
        delete scroll;
        return false;
    }
    const QSize need = contents->minimumSizeHint().expandedTo(contents->minimumSize());
    // What the window holds besides (a main window's bars) keeps its room.
    const QSize besides = (before - need).expandedTo(QSize(0, 0));
    scroll->setWidget(contents);
    askForRoom(scroll, need, (room - besides).expandedTo(QSize(0, 0)));
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        main->setCentralWidget(scroll);
    } else {
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
    }
    if (window->layout()) window->layout()->activate();
    return true;
}

bool exceeds(const QSize& size, const QSize& room) {
    return size.width() > room.width() || size.height() > room.height();
}

} // namespace

QRect fittedGeometry(const QRect& area, const QMargins& frame, const QRect& geometry, const QSize& minimum,
                     const QPoint& centre) {
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = geometry.size().boundedTo(room).expandedTo(minimum);
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(centre);
    // The right and lower edges in first, the left edge and the title bar
    // last: a window larger than the area still shows its title bar.
    if (outer.right() > area.right()) outer.moveRight(area.right());
    if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
    if (outer.left() < area.left()) outer.moveLeft(area.left());
    if (outer.top() < area.top()) outer.moveTop(area.top());
    return outer.marginsRemoved(frame);
}

QMargins expectedFrame(const QWidget* window) {
    if (!window || !framed(window)) return {};
    return {kBorder, kTitleBar, kBorder, kBorder};
}

void fitWindow(QWidget* window, bool first) {
    if (!window || !window->isWindow() || placedByQt(window)) return;
    const QWidget* owner = ownerOf(window);
    const bool placed = !first || window->testAttribute(Qt::WA_Moved);
    const QScreen* screen = screenOf(window, owner, placed);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    if (exceeds(leastSize(window), room) && scrollContents(window, room)) {
        // The scroll area's layout settles once the events already waiting
        // have run: the window is fitted again then.
        QPointer<QWidget> later = window;
        QMetaObject::invokeMethod(
            window, [later] { if (later && later->isVisible()) fitWindow(later, false); }, Qt::QueuedConnection);
    }
    // Maximised and full-screen windows are the window system's to size.
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QRect now = window->geometry();
    const QPoint centre = placed ? now.marginsAdded(frame).center()
                                 : (owner ? owner->frameGeometry() : area).center();
    const QRect fitted = fittedGeometry(area, frame, now, leastSize(window), centre);
    if (fitted.size() != now.size()) window->resize(fitted.size());
    // A window's position is that of its frame as far as Qt knows it: until
    // the window system has drawn the frame, none, and the frame then comes
    // around the window where it stands.
    const QPoint corner = fitted.topLeft() - (window->geometry().topLeft() - window->pos());
    if (corner != window->pos()) window->move(corner);
}

void fitSubWindow(QMdiSubWindow* sub) {
    QMdiArea* frame = sub ? sub->mdiArea() : nullptr;
    if (!frame || sub->isMaximized() || sub->isMinimized()) return;
    // What does not fit is scrolled to.
    if (frame->horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (frame->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        frame->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QRect area = frame->viewport()->rect();
    if (area.isEmpty()) return;
    const QRect now = sub->geometry();
    const QRect fitted = fittedGeometry(area, {}, now, sub->minimumSizeHint().expandedTo(sub->minimumSize()),
                                        now.center());
    if (fitted != now) sub->setGeometry(fitted);
}

void fitShown(QWidget* widget) {
    if (!widget->isWindow()) {
        if (widget->windowType() == Qt::SubWindow)
            if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) fitSubWindow(sub);
        return;
    }
    if (placedByQt(widget)) return;
    const bool first = !widget->property(kFitted).toBool();
    widget->setProperty(kFitted, true);
    fitWindow(widget, first);
}

} // namespace ui
