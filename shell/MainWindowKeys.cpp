#include "shell/MainWindowKeys.h"

#include "platform/ui/EscapeCloses.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>

namespace shell {

namespace {

QString mnemonicText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->buddy() ? l->text() : QString();
    return QString();
}

bool isLetterOrDigit(int key) {
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

// The modifiers that choose a key's meaning (the keypad flag aside).
Qt::KeyboardModifiers chord(const QKeyEvent& key) {
    return key.modifiers() & ~Qt::KeypadModifier;
}

// The menu bar's visible, enabled title whose mnemonic is Alt and the key.
QAction* titleFor(const QMenuBar* bar, int key) {
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (QAction* a : bar->actions())
        if (a->isVisible() && a->isEnabled() && a->menu() && QKeySequence::mnemonic(a->text()) == pressed)
            return a;
    return nullptr;
}

QAction* firstTitle(const QMenuBar* bar) {
    for (QAction* a : bar->actions())
        if (a->isVisible() && a->isEnabled() && a->menu()) return a;
    return nullptr;
}

bool menuOpen(const QMenuBar* bar) {
    const QAction* a = bar->activeAction();
    return a && a->menu() && a->menu()->isVisible();
}

// A pop-up list shown from a control of the window (a chooser's list).
QWidget* popupOf(const QWidget* window) {
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->parentWidget() && popup->parentWidget()->window() == window ? popup : nullptr;
}

// Drops the title's menu down with its first entry chosen, as its Alt key does.
void openTitle(QMenuBar* bar, QAction* title) {
    bar->setActiveAction(title);
    QMenu* menu = title->menu();
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
            menu->setActiveAction(a);
            break;
        }
    }
}

void closePopups() {
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
}

// The caption names the key that runs the command where its letter alone
// would open a menu: "交接(&C)" becomes "交接(Alt+Shift+&C)", the letter still
// underlined. A caption without the "(&C)" ending gets the key behind it.
QString captionWithKeys(const QString& caption, const QString& keys) {
    static const QRegularExpression letterEnding(QStringLiteral("\\(&([A-Za-z0-9])\\)$"));
    const QRegularExpressionMatch m = letterEnding.match(caption);
    if (!m.hasMatch()) return QStringLiteral("%1 (%2)").arg(caption, keys);
    QString shown = keys;
    shown.insert(shown.size() - m.captured(1).size(), u'&');
    return caption.left(m.capturedStart()) + u'(' + shown + u')';
}

void setCaption(QAction* action, const QString& caption) {
    action->setText(caption);
    action->setIconText(caption);
}

void setCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
}

// Names the key, once, in the caption, the tool tip and the status-bar text:
// "交接(Alt+Shift+C)", "交接当前划到书刊 (Alt+Shift+C)". The caption stands in
// for a missing tip, without its letter: "已验 (Alt+Shift+C)".
template <class T> void showKeys(T* holder, const QString& caption, const QString& keys) {
    static const char* const kShown = "shiftKeyShown";
    if (holder->property(kShown).toBool()) return;
    holder->setProperty(kShown, true);
    QString base = holder->toolTip();
    if (base.isEmpty()) base = caption;
    base.remove(u'&').remove(QRegularExpression(QStringLiteral("\\([A-Za-z0-9]\\)$")));
    const QString hint = QStringLiteral("%1 (%2)").arg(base, keys);
    holder->setToolTip(hint);
    holder->setStatusTip(hint);
    setCaption(holder, captionWithKeys(caption, keys));
}

} // namespace

MainWindowKeys::MainWindowKeys(QMdiArea* area, QMenuBar* menus) : QObject(area), area_(area), menus_(menus) {
    qApp->installEventFilter(this);
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
        if (!child) return;
        // Esc closes the child unless a control takes it: an open list, or a
        // box holding a half-typed code, which Esc empties first.
        ui::closeOnEscape(child, ui::EscapeText::ClearsFirst);
        showShiftKeys(child->widget());
    });
}

MainWindowKeys::~MainWindowKeys() {
    qApp->removeEventFilter(this);
}

QWidget* MainWindowKeys::target(QWidget* root, const QKeyEvent& key) {
    if (!root || !isLetterOrDigit(key.key())) return nullptr;
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(key.key())));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString text = mnemonicText(w);
        if (!text.isEmpty() && w->isVisible() && w->isEnabled() && QKeySequence::mnemonic(text) == pressed)
            return w;
    }
    return nullptr;
}

void MainWindowKeys::showShiftKeys(QWidget* root) const {
    if (!root || !menus_) return;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        if (mnemonic.isEmpty()) continue;
        const Qt::Key letter = mnemonic[0].key();
        if (!titleFor(menus_, letter)) continue;
        const QString keys = QKeySequence(QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, letter))
                                 .toString(QKeySequence::PortableText);
        auto* tool = qobject_cast<QToolButton*>(b);
        if (tool && tool->defaultAction())
            showKeys(tool->defaultAction(), b->text(), keys);
        else
            showKeys(b, b->text(), keys);
    }
}

MainWindowKeys::Action MainWindowKeys::decide(QObject* watched, const QKeyEvent& key) {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* main = area_->window();
    if (!widget || !menus_) return Action::None;
    const Qt::KeyboardModifiers mods = chord(key);
    if (key.key() == Qt::Key_F10 && mods == Qt::NoModifier) {
        if (menuOpen(menus_)) return Action::CloseMenus;
        if (widget->window() != main && !popupOf(main)) return Action::None;
        title_ = firstTitle(menus_);
        return title_ ? Action::OpenMenu : Action::None;
    }
    if (key.key() == Qt::Key_F4 && mods == Qt::ControlModifier && widget->window() == main)
        return area_->currentSubWindow() ? Action::CloseChild : Action::None;
    // Keys in the menu bar itself or in a pop-up are theirs.
    if (widget->window() != main || widget == menus_ || !isLetterOrDigit(key.key())) return Action::None;
    QMdiSubWindow* child = area_->currentSubWindow();
    if (mods == Qt::AltModifier) {
        title_ = titleFor(menus_, key.key());
        if (title_) return Action::OpenMenu;
    } else if (mods != (Qt::AltModifier | Qt::ShiftModifier)) {
        return Action::None;
    }
    control_ = child ? target(child->widget(), key) : nullptr;
    return control_ ? Action::RunControl : Action::None;
}

void MainWindowKeys::run(Action action) {
    switch (action) {
    case Action::None:
        break;
    case Action::CloseMenus:
        closePopups();
        break;
    case Action::OpenMenu:
        closePopups();
        if (title_ && menus_) openTitle(menus_, title_);
        break;
    case Action::CloseChild:
        if (QMdiSubWindow* child = area_->currentSubWindow()) child->close();
        break;
    case Action::RunControl: {
        QWidget* w = control_;
        if (auto* label = qobject_cast<QLabel*>(w)) w = label->buddy();
        if (!w) break;
        w->setFocus(Qt::ShortcutFocusReason);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->click();
        break;
    }
    }
}

bool MainWindowKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        // Decided here, before any shortcut (a menu title's, a button's) takes the key.
        pending_ = decide(watched, *key);
        if (pending_ == Action::None) return false;
        pendingKey_ = key->key();
        event->accept();
        return true;
    }
    if (pending_ == Action::None && key->key() == Qt::Key_F10 && chord(*key) == Qt::NoModifier && menus_ &&
        menuOpen(menus_)) {
        closePopups(); // an open menu's keys may come without a shortcut check
        return true;
    }
    if (pending_ == Action::None || key->key() != pendingKey_) return false;
    const Action action = pending_;
    pending_ = Action::None;
    run(action);
    return true;
}

} // namespace shell
