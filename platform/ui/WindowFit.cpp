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
#include <QScrollBar>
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
// The scroll area that takes a window's contents where they do not fit.
constexpr char kScroll[] = "windowFitScroll";

// A title bar and a border as window managers draw them, in the program's
// pixels: generous, so that a window sized by it keeps its lower edge on the
// screen when the real frame comes.
constexpr int kTitleBar = 36;
constexpr int kBorder = 4;
// What shows around a focused field's text cursor where the field is larger
// than the view.
constexpr int kCursorRoom = 16;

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

// The window that owns `window`, over which it opens the first time: its
// parent's window while that shows (one hidden or minimised has no place on
// the screen to open over), else the active window.
const QWidget* ownerOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) {
        const QWidget* owner = parent->window();
        if (owner->isVisible() && !owner->isMinimized()) return owner;
    }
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

// Takes what `window` holds into a widget of its own: a main window's
// central widget; else the window's layout with the widgets it holds, or,
// in a window that places its widgets itself, each of them where it stands.
// Those the window showed show in their new place. Nullptr when the window
// holds nothing to take.
QWidget* takeContents(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* central = main->centralWidget();
        return central && !qobject_cast<QAbstractScrollArea*>(central) ? main->takeCentralWidget() : nullptr;
    }
    QList<QWidget*> children;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) children << child;
    QLayout* layout = window->layout();
    if (!layout && children.isEmpty()) return nullptr;
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("windowFitContents"));
    QList<QWidget*> shown;
    for (QWidget* child : children)
        if (!child->isHidden()) shown << child;
    if (layout) {
        contents->setLayout(layout);
    } else {
        for (QWidget* child : children)
            child->setParent(contents);
    }
    for (QWidget* child : shown)
        if (child->parentWidget() == contents) child->show();
    return contents;
}

// The scroll area the fitting put into `window` before, if any.
QScrollArea* fitScrollOf(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        auto* scroll = qobject_cast<QScrollArea*>(main->centralWidget());
        return scroll && scroll->objectName() == QLatin1String(kScroll) ? scroll : nullptr;
    }
    return window->findChild<QScrollArea*>(QLatin1String(kScroll), Qt::FindDirectChildrenOnly);
}

// Puts what the window holds (a main window's central widget) into a scroll
// area that takes its place, so the window fits in `room` however large its
// contents; a window that scrolls already asks for less. The least size the
// program gave the window goes with its contents. False when the window has
// nothing to put there.
bool scrollContents(QWidget* window, const QSize& room) {
    if (QLayout* layout = window->layout()) layout->activate();
    // What the window's layout needs, apart from a least size of the program's.
    const QSize laidOut = window->minimumSizeHint().expandedTo(QSize(0, 0));
    const QSize asked = window->minimumSize();
    QScrollArea* scroll = fitScrollOf(window);
    QWidget* contents = scroll ? scroll->widget() : takeContents(window);
    if (!contents) return false;
    const QSize own = contents->minimumSizeHint().expandedTo(contents->minimumSize()).expandedTo(QSize(0, 0));
    // What the window holds besides (a main window's bars) keeps its room.
    const QSize besides = (laidOut - (scroll ? scroll->minimumSize() : own)).expandedTo(QSize(0, 0));
    if (!scroll) {
        const QSize left = asked - besides;
        contents->setMinimumSize(left.width() > own.width() ? left.width() : contents->minimumWidth(),
                                 left.height() > own.height() ? left.height() : contents->minimumHeight());
        window->setMinimumSize(0, 0);
        scroll = new QScrollArea;
        scroll->setObjectName(QLatin1String(kScroll));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(contents);
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            main->setCentralWidget(scroll);
        } else {
            auto* outer = new QVBoxLayout(window);
            outer->setContentsMargins(0, 0, 0, 0);
            outer->addWidget(scroll);
        }
        // Shown with the window, whether or not it shows yet.
        scroll->show();
    }
    const QSize need = contents->minimumSizeHint().expandedTo(contents->minimumSize());
    askForRoom(scroll, need, (room - besides).expandedTo(QSize(0, 0)));
    if (window->layout()) window->layout()->activate();
    // A window of a fixed size may grow by the scroll bars.
    window->setMaximumSize(window->maximumSize().expandedTo(leastSize(window)));
    return true;
}

bool exceeds(const QSize& size, const QSize& room) {
    return size.width() > room.width() || size.height() > room.height();
}

// The part of `field` to show in `view`: the whole field where the view
// holds it; along a side where it does not, the stretch around its text
// cursor (a grid's current cell), or its start. In the view's coordinates,
// cut to what the widgets between them show.
QRect focusPart(QWidget* field, QWidget* view) {
    QRect own = field->rect();
    if (exceeds(own.size(), view->size())) {
        const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect plain = field->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Room around the cursor for it to move a little (a line edit's
        // settles as the field takes the focus).
        const QRect around = cursor != plain && !cursor.isEmpty()
                                 ? cursor.adjusted(-kCursorRoom, -kCursorRoom, kCursorRoom, kCursorRoom) & own
                                 : QRect(QPoint(0, 0), own.size().boundedTo(view->size()));
        if (own.width() > view->width()) own.setLeft(around.left()), own.setWidth(around.width());
        if (own.height() > view->height()) own.setTop(around.top()), own.setHeight(around.height());
    }
    QRect part(field->mapTo(view, own.topLeft()), own.size());
    for (QWidget* w = field->parentWidget(); w && w != view; w = w->parentWidget())
        part &= QRect(w->mapTo(view, QPoint(0, 0)), w->size());
    return part;
}

// How far to scroll so that [low, high) shows in [0, length): its start
// first where it is longer.
int shiftInto(int low, int high, int length) {
    int shift = high > length ? high - length : 0;
    if (low - shift < 0) shift = low;
    return shift;
}

// Scrolls `area` so that the focused `field` inside it shows in its view.
void scrollTo(QAbstractScrollArea* area, QWidget* field) {
    QWidget* view = area->viewport();
    const QRect part = focusPart(field, view);
    if (part.isEmpty()) return;
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    h->setValue(h->value() + shiftInto(part.left(), part.left() + part.width(), view->width()));
    v->setValue(v->value() + shiftInto(part.top(), part.top() + part.height(), view->height()));
}

// What scrolls to a field in it: a scroll area (the fitting's), the main
// window's frame.
QAbstractScrollArea* scrollingTo(QWidget* widget) {
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) return scroll;
    if (auto* frame = qobject_cast<QMdiArea*>(widget)) return frame;
    return nullptr;
}

// Whether `field` lies in something that scrolls to it.
bool scrolledTo(QWidget* field) {
    for (QWidget* w = field->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (scrollingTo(w)) return true;
    return false;
}

// Brings `field` into view in everything around it that scrolls, the
// innermost first.
void bringIntoView(QWidget* field) {
    for (QWidget* w = field->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (QAbstractScrollArea* area = scrollingTo(w)) scrollTo(area, field);
}

// After its window was fitted again, the focused field in it shows still.
void keepFocusShown(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && window->isAncestorOf(focus)) bringIntoView(focus);
}

// Fits a window of its own; `placed`: where it stands is the program's
// choice, else it opens over its owner. A window whose contents were put in
// a scroll area is fitted again once that has settled, placed as decided
// now: where the window system has put it meanwhile is nobody's choice.
void fitPlaced(QWidget* window, bool placed) {
    const QWidget* owner = ownerOf(window);
    const QScreen* screen = screenOf(window, owner, placed);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    if (exceeds(leastSize(window), room) && scrollContents(window, room)) {
        QPointer<QWidget> later = window;
        QMetaObject::invokeMethod(
            window,
            [later, placed] {
                if (!later || !later->isVisible()) return;
                fitPlaced(later, placed);
                keepFocusShown(later);
            },
            Qt::QueuedConnection);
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

QSize leastOfSub(const QMdiSubWindow* sub) {
    return sub->minimumSizeHint().expandedTo(sub->minimumSize());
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
    fitPlaced(window, !first || window->testAttribute(Qt::WA_Moved));
}

void fitSubWindow(QMdiSubWindow* sub) {
    QMdiArea* frame = sub ? sub->mdiArea() : nullptr;
    if (!frame || sub->isMaximized() || sub->isMinimized()) return;
    // What a worker moves beyond the frame is scrolled to.
    if (frame->horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (frame->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        frame->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QRect area = frame->viewport()->rect();
    if (area.isEmpty()) return;
    // Contents larger than the frame scroll inside their window, its title
    // bar and edges in the frame.
    QWidget* form = sub->widget();
    if (form && exceeds(leastOfSub(sub), area.size()) &&
        scrollContents(form, area.size().shrunkBy(sub->contentsMargins()))) {
        if (QLayout* layout = sub->layout()) {
            layout->invalidate();
            layout->activate();
        }
        QPointer<QMdiSubWindow> later = sub;
        QMetaObject::invokeMethod(
            sub,
            [later] {
                if (!later || !later->isVisible()) return;
                fitSubWindow(later);
                keepFocusShown(later);
            },
            Qt::QueuedConnection);
    }
    const QRect now = sub->geometry();
    const QRect fitted = fittedGeometry(area, {}, now, leastOfSub(sub), now.center());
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

void fitFocused(QWidget* widget, Qt::FocusReason reason) {
    // A field clicked is where the pointer is; a window has nothing around it.
    if (reason == Qt::MouseFocusReason || widget->isWindow() || !scrolledTo(widget)) return;
    // Once the layouts the focus change asked for have settled.
    QPointer<QWidget> field = widget;
    QMetaObject::invokeMethod(
        widget,
        [field] {
            if (field && field->hasFocus()) bringIntoView(field);
        },
        Qt::QueuedConnection);
}

} // namespace ui
