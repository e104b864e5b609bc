/*
 * Opens a widget's context menu from the Menu key or Shift+F10. onContextKey installs a filter,
 * parented to the widget, that watches only that widget. On a key press the filter calls the
 * handler with a global point: currentCellPoint for an item view, widgetPoint otherwise. Shift+F10
 * is claimed at shortcut-override time so no window shortcut takes it, and a keyboard-reason
 * context-menu event is swallowed so the menu opens once.
 */
#include "platform/ui/ContextKey.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace ui {

namespace {

class ContextKeyFilter : public QObject {
public:
    ContextKeyFilter(QWidget* widget, std::function<void(const QPoint&)> open)
        : QObject(widget), widget_(widget), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) return false;
        if (event->type() == QEvent::ContextMenu) {
            // The platform's menu event for the Menu key: the key press has opened it already.
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Shift+F10 belongs to the widget with the focus, not to a window shortcut.
            if (!isContextKey(*static_cast<QKeyEvent*>(event))) return false;
            event->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key opens the menu once; its auto-repeats pass on to the widget.
        if (!isContextKey(*key) || key->isAutoRepeat()) return false;
        key->accept();
        const auto* view = qobject_cast<const QAbstractItemView*>(widget_);
        open_(view ? currentCellPoint(view) : widgetPoint(widget_));
        return true;
    }

private:
    QWidget* widget_;
    std::function<void(const QPoint&)> open_;
};

} // namespace

bool isContextKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Keypad and other modifier bits are masked off above, so only Shift, Ctrl, Alt and Meta
    // count; the Menu key must come without any of them.
    if (key.key() == Qt::Key_Menu) return mods == Qt::NoModifier;
    return key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
}

void onContextKey(QWidget* widget, std::function<void(const QPoint&)> open) {
    if (!widget) return;
    widget->installEventFilter(new ContextKeyFilter(widget, std::move(open)));
}

QPoint currentCellPoint(const QAbstractItemView* view) {
    const QWidget* port = view->viewport();
    const QRect cell = view->visualRect(view->currentIndex()).intersected(port->rect());
    if (cell.isEmpty()) return port->mapToGlobal(QPoint(0, 0));
    // A cell at viewport (40,20) sized 100x18 gives (42,37), two pixels inside its left edge on
    // its bottom row, before mapping to global.
    return port->mapToGlobal(QPoint(cell.left() + 2, cell.bottom()));
}

QPoint widgetPoint(const QWidget* widget) {
    return widget->mapToGlobal(QPoint(0, widget->height()));
}

} // namespace ui
