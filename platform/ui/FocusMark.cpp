#include "platform/ui/FocusMark.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace ui {

namespace {

const char kLayerName[] = "focusMark";
const char kKeysName[] = "cellComboKeys";
const char kWheelName[] = "cellComboWheel";

// A mouse-transparent layer over its host that frames one rectangle: a dark
// outer line and a light inner one, so the frame shows on plain and on
// highlighted cells alike.
class FrameLayer : public QWidget {
public:
    FrameLayer(QWidget* host, QWidget* focusOwner, std::function<QRect()> where)
        : QWidget(host), owner_(focusOwner), where_(std::move(where)) {
        setObjectName(QLatin1String(kLayerName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        host->installEventFilter(this);
        if (focusOwner && focusOwner != host) focusOwner->installEventFilter(this);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect r = where_().intersected(rect());
        if (r.width() < 4 || r.height() < 4) return;
        QPainter p(this);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        p.setPen(QPen(palette().color(QPalette::Base), 1));
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }

    void moveEvent(QMoveEvent*) override {
        // A scrolled viewport moves its children along; the layer stays put.
        if (pos() != QPoint(0, 0)) {
            move(0, 0);
            update();
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
            if (watched == parent()) setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildAdded:
            // Cell widgets placed later stay below the frame.
            if (watched == parent() && static_cast<QChildEvent*>(event)->child() != this) raise();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched == owner_) update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> owner_;
    std::function<QRect()> where_;
};

// Keys of a view for the drop-down lists in its cells.
class CellComboKeys : public QObject {
public:
    explicit CellComboKeys(QAbstractItemView* view) : QObject(view), view_(view) {
        setObjectName(QLatin1String(kKeysName));
    }

    static bool opensList(const QKeyEvent& key) {
        const Qt::KeyboardModifiers mods =
            key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key.key() == Qt::Key_F4 || key.key() == Qt::Key_Space) return mods == Qt::NoModifier;
        return (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up) && mods == Qt::AltModifier;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An open editor has the keys itself; these reach the view.
        if (watched != view_ || event->type() != QEvent::KeyPress) return false;
        auto* combo = qobject_cast<QComboBox*>(view_->indexWidget(view_->currentIndex()));
        if (!combo || !combo->isEnabled() || !combo->isVisible()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (opensList(*key)) {
            combo->showPopup();
            return true;
        }
        // Typing on an editable list moves the focus into its text, where the caret shows.
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (combo->isEditable() && (typed || key->key() == Qt::Key_F2)) {
            combo->setFocus(Qt::OtherFocusReason);
            if (typed)
                QCoreApplication::sendEvent(combo->lineEdit(), key);
            else
                combo->lineEdit()->selectAll();
            return true;
        }
        return false;
    }

private:
    QAbstractItemView* view_;
};

// The wheel over a list in a cell scrolls the view instead of changing the list.
class CellComboWheel : public QObject {
public:
    CellComboWheel(QComboBox* combo, QAbstractItemView* view) : QObject(combo), view_(view) {
        setObjectName(QLatin1String(kWheelName));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        if (view_) QCoreApplication::sendEvent(view_->viewport(), event);
        return true;
    }

private:
    QPointer<QAbstractItemView> view_;
};

} // namespace

void markRect(QWidget* host, QWidget* focusOwner, std::function<QRect()> where) {
    if (!host || focusMarkLayer(host)) return;
    new FrameLayer(host, focusOwner, std::move(where));
}

void markCurrentCell(QAbstractItemView* view, std::function<bool()> shown) {
    if (!view) return;
    markRect(view->viewport(), view, [view, shown] {
        if (!view->hasFocus() || (shown && !shown())) return QRect();
        // Without a cell in view (an empty list, say) the frame goes round the whole area.
        const QRect all = view->viewport()->rect();
        const QModelIndex cur = view->currentIndex();
        const QRect cell = cur.isValid() ? view->visualRect(cur).intersected(all) : QRect();
        return cell.width() < 4 || cell.height() < 4 ? all : cell;
    });
}

void markFocus(QWidget* widget) {
    markRect(widget, widget, [widget] { return widget->hasFocus() ? widget->rect() : QRect(); });
}

void adoptCellCombo(QAbstractItemView* view, QComboBox* combo) {
    if (!view || !combo) return;
    combo->setFocusPolicy(combo->isEditable() ? Qt::ClickFocus : Qt::NoFocus);
    if (!combo->findChild<QObject*>(QLatin1String(kWheelName), Qt::FindDirectChildrenOnly))
        combo->installEventFilter(new CellComboWheel(combo, view));
    if (!view->findChild<QObject*>(QLatin1String(kKeysName), Qt::FindDirectChildrenOnly))
        view->installEventFilter(new CellComboKeys(view));
}

QWidget* focusMarkLayer(const QWidget* marked) {
    if (!marked) return nullptr;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(marked)) marked = view->viewport();
    return marked->findChild<QWidget*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly);
}

} // namespace ui
