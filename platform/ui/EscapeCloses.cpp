#include "platform/ui/EscapeCloses.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

namespace {

// Sees the key presses that the window's controls leave to their parents.
class EscapeFilter : public QObject {
public:
    explicit EscapeFilter(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        window_->close();
        return true;
    }

private:
    QWidget* window_;
};

} // namespace

void closeOnEscape(QWidget* window) {
    window->installEventFilter(new EscapeFilter(window));
}

} // namespace ui
