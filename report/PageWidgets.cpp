/*
 * Converts between twips and pixels and builds and updates a window's page view. buildPagePanel
 * creates the page area, the panel with its red line and hidden editor, the hidden preview and the
 * scroll bars, and sends the events of the area, the panel and the editor to the window's own
 * event filter. The show helpers take states in twips and convert every rectangle with pxRect
 * before placing the widget. openOverOwner adds a filter that centres the window when it shows and
 * gives the focus back when it hides.
 */
#include "report/PageWidgets.h"

#include "platform/ui/ToolWindow.h"
#include "platform/ui/Units.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace report::pageui {

int px(int twips) {
    return ui::units::twipsToPixels(twips);
}
int tw(int pixels) {
    return ui::units::pixelsToTwips(pixels);
}
QRect pxRect(const QRect& r) {
    return QRect(px(r.left()), px(r.top()), px(r.width()), px(r.height()));
}
QRect twRect(const QRect& r) {
    return QRect(tw(r.left()), tw(r.top()), tw(r.width()), tw(r.height()));
}

PagePanel buildPagePanel(QDialog* window, QMenuBar* menuBar) {
    PagePanel p;
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    p.pageArea = named(new QWidget(window), "pageArea");
    p.pageArea->installEventFilter(window);
    // With zero margins and the menu bar set as the layout's menu bar, pageArea fills everything
    // under the menu bar, and stretch 1 gives it all spare room.
    auto* lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setMenuBar(menuBar);
    lay->addWidget(p.pageArea, 1);

    // The panel and the widgets after it are not in a layout, so their geometry is set only by the
    // show and place helpers.
    p.frame1 = new QFrame(p.pageArea);
    named(p.frame1, "frame1")->setAutoFillBackground(true);
    p.frame1->installEventFilter(window);
    p.lineScope = new QFrame(p.frame1);
    named(p.lineScope, "lineScope")->setStyleSheet(QStringLiteral("background: #ff0000;"));
    p.txtAdd = new QLineEdit(p.frame1);
    named(p.txtAdd, "txtAdd")->hide();
    p.txtAdd->setFrame(false);
    p.txtAdd->installEventFilter(window);

    p.vpOrder = new ReportPreview(p.pageArea);
    named(p.vpOrder, "vpOrder")->hide();
    p.vsb = new QScrollBar(Qt::Vertical, p.pageArea);
    named(p.vsb, "vsb")->hide();
    p.hsb = new QScrollBar(Qt::Horizontal, p.pageArea);
    named(p.hsb, "hsb")->hide();
    return p;
}

void showLabel(QLabel* w, const ReportLabel& l) {
    w->setText(l.caption);
    w->setFont(l.font);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, l.color);
    w->setPalette(pal);
    w->setGeometry(pxRect(l.rect));
    w->show();
}

void showBox(QLineEdit* box, const LabelBox& b) {
    box->setVisible(b.visible);
    if (!b.visible) return;
    box->setText(b.text);
    box->setFont(b.font);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, b.color);
    box->setPalette(pal);
    box->setGeometry(pxRect(b.rect));
    // Raising keeps the editor above the labels shown in the same panel, so the focused editor is
    // not hidden behind one.
    box->raise();
    box->setFocus();
}

void showScrollBar(QScrollBar* sb, const ScrollBarState& s) {
    sb->setVisible(s.visible);
    if (!s.visible) return;
    sb->setGeometry(pxRect(s.rect));
    sb->setRange(s.min, s.max);
    sb->setSingleStep(s.smallChange);
    sb->setPageStep(s.largeChange);
    sb->raise();
}

void placeRedLine(QFrame* line, int x, const QRect& frame) {
    // Height is at least one pixel, so a panel of zero height still shows a dot; the width is
    // always one pixel, whatever the twips.
    line->setGeometry(px(x), px(frame.top()), 1, std::max(1, px(frame.height())));
    line->raise();
}

namespace {

// Watches the window's showing and hiding (see openOverOwner).
class OverOwner : public QObject {
public:
    explicit OverOwner(QDialog* window) : QObject(window), window_(window) {}

protected:
    // Only the window's own events count, and false lets Show and Hide still reach the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        if (event->type() == QEvent::Show) opened();
        if (event->type() == QEvent::Hide) closed();
        return false;
    }

private:
    void opened() {
        QWidget* focus = QApplication::focusWidget();
        // The focused control is remembered only when it lies outside this window, such as a field
        // of the main window.
        focus_ = focus && focus->window() != window_ ? focus : nullptr;
        const QWidget* owner = QApplication::activeWindow();
        // With no other active window, the focused control's window is the owner; with neither,
        // the window is centred on the screen's free area.
        if (!owner || owner == window_) owner = focus_ ? focus_->window() : nullptr;
        const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        window_->move(ui::centredTopLeft(owner ? owner->frameGeometry() : area, window_->frameGeometry().size(), area));
    }
    void closed() {
        // The QPointer is null once the control is deleted, so a deleted or hidden control gets no
        // focus.
        if (!focus_ || !focus_->isVisible()) return;
        focus_->window()->activateWindow();
        focus_->setFocus(Qt::ActiveWindowFocusReason);
    }

    QDialog* window_;
    QPointer<QWidget> focus_;
};

} // namespace

void openOverOwner(QDialog* window) {
    // The filter is a child of the window and goes with it; each call adds one more filter.
    window->installEventFilter(new OverOwner(window));
}

} // namespace report::pageui
