/*
 * Shows a tool window, brings it to the front and gives it the keys, and Esc closes it. Only on
 * its first showing does it install a filter that centres it once. The filter centres it over its
 * parent's window, or over the screen's free area when it has no parent, and keeps it inside that
 * area (centredTopLeft). The filter then removes and deletes itself.
 */
#include "platform/ui/ToolWindow.h"

#include "platform/ui/EscapeCloses.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// Places its window once, when it is first shown: the size is known then,
// and the window system has not yet placed it.
class CentreAtFirstShow : public QObject {
public:
    explicit CentreAtFirstShow(QWidget* window) : QObject(window), window_(window) {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("centreAtFirstShow"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returns false in every case, so the Show event still reaches the window.
        if (watched != window_ || event->type() != QEvent::Show) return false;
        const QWidget* owner = window_->parentWidget() ? window_->parentWidget()->window() : nullptr;
        const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            window_->move(centredTopLeft(owner ? owner->frameGeometry() : area, window_->size(), area));
        }
        // The filter works once: it is removed, and deleteLater rather than delete is used because
        // this call is running inside its own eventFilter.
        window_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& area) {
    const QPoint centred =
        over.topLeft() + QPoint((over.width() - size.width()) / 2, (over.height() - size.height()) / 2);
    // Bounded first by the far edge, then by the near one, so a window larger than the area starts
    // at its left or top. Example: an area with right 1919 and a size of 800 give at most 1120; a
    // size of 2000 gives -80, raised to 0.
    const int x = std::max(area.left(), std::min(centred.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(centred.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void showToolWindow(QWidget* window) {
    if (!window) return;
    // A window never shown or hidden explicitly is showing for the first time; one hidden again
    // keeps its place.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_WState_ExplicitShowHide))
        window->installEventFilter(new CentreAtFirstShow(window));
    closeOnEscape(window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ui
