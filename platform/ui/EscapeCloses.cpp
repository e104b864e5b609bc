/*
 * Makes a plain Esc close a window through close(). closeOnEscape installs one filter, owned by
 * the window and found again by its object name. The filter sees only key presses delivered to the
 * window itself. With ClearsFirst, a focused, editable, non-empty line edit inside the window is
 * emptied instead and that Esc is consumed.
 */
#include "platform/ui/EscapeCloses.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace ui {

namespace {

// Sees the key presses that the window's controls leave to their parents.
class EscapeFilter : public QObject {
public:
    EscapeFilter(QWidget* window, EscapeText text) : QObject(window), window_(window), text_(text) {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("closeOnEscape"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the keypad bit may come with Esc; Shift+Esc or Ctrl+Esc reach the window unchanged.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (text_ == EscapeText::ClearsFirst) {
            auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (box && !box->isReadOnly() && !box->text().isEmpty() && window_->isAncestorOf(box)) {
                box->clear();
                return true;
            }
        }
        window_->close();
        return true;
    }

private:
    QWidget* window_;
    EscapeText text_;
};

} // namespace

void closeOnEscape(QWidget* window, EscapeText text) {
    // The named direct child marks a filter already installed, so a second call keeps the first
    // call's mode.
    if (!window || window->findChild<QObject*>(EscapeFilter::name(), Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new EscapeFilter(window, text));
}

} // namespace ui
