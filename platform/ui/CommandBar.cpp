/*
 * Holds a bar's items and menus by key and shows the active menu as a menu bar or a toolbar. Each
 * item wraps one QAction (a QWidgetAction for Control items), and each menu is an ordered item
 * list with its own QMenu. Any change to items or menus calls changed(), which marks the bar dirty
 * and rebuilds at once unless redraw is off; rebuild() then re-adds the active menu's items and
 * fills sub-menus through fillMenu(). A triggered action comes back through onTriggered(), which
 * emits itemClicked and then keyClicked.
 */
#include "platform/ui/CommandBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace ui {

namespace {
// Window key code and shift mask to a key sequence.
QKeySequence shortcutFor(int keyCode, int shiftMask) {
    // Each range maps onto a contiguous run of Qt keys: code 67 gives Key_A + 2 (C), and 114 gives
    // Key_F1 + 2 (F3).
    int key = 0;
    if (keyCode >= 65 && keyCode <= 90) key = Qt::Key_A + (keyCode - 65);
    else if (keyCode >= 48 && keyCode <= 57) key = Qt::Key_0 + (keyCode - 48);
    else if (keyCode >= 112 && keyCode <= 123) key = Qt::Key_F1 + (keyCode - 112);
    else if (keyCode == 13) key = Qt::Key_Return;
    else if (keyCode == 27) key = Qt::Key_Escape;
    else if (keyCode == 46) key = Qt::Key_Delete;
    else if (keyCode == 45) key = Qt::Key_Insert;
    // Any unmapped code, including the default 0, gives an empty sequence, so addItem sets no
    // shortcut.
    if (key == 0) return {};
    int mods = 0;
    // The mask bits combine: mask 3 with code 83 gives Ctrl+Shift+S.
    if (shiftMask & 1) mods |= Qt::SHIFT;
    if (shiftMask & 2) mods |= Qt::CTRL;
    if (shiftMask & 4) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}
} // namespace

// ---- CommandItem ---------------------------------------------------------

CommandItem::CommandItem(CommandBar* bar, const QString& key, ItemStyle style)
    : bar_(bar), key_(key), style_(style) {
    // Only a QWidgetAction can carry a widget, which setControl hands to it; every other style
    // gets a plain QAction.
    if (style == ItemStyle::Control) action_ = new QWidgetAction(bar);
    else action_ = new QAction(bar);
    action_->setObjectName(key);
    action_->setSeparator(style == ItemStyle::Separator);
    action_->setCheckable(style == ItemStyle::Check);
}

// The bar's destructor clears every menu and the toolbar first, so nothing still shows this
// action.
CommandItem::~CommandItem() { delete action_; }

QString CommandItem::caption() const { return action_->text(); }

void CommandItem::setCaption(const QString& caption) {
    // The icon text is set too, so a toolbar button with text beside its icon shows the caption.
    action_->setText(caption);
    action_->setIconText(caption);
}

QString CommandItem::description() const { return action_->toolTip(); }

void CommandItem::setDescription(const QString& text) {
    // An empty description falls back to the caption for the tooltip, while the status tip stays
    // empty.
    action_->setToolTip(text.isEmpty() ? action_->text() : text);
    action_->setStatusTip(text);
}

void CommandItem::setImageKey(const QString& key) {
    // The key "0" counts as no image, the same as an empty key.
    image_ = (key == QLatin1String("0")) ? QString() : key;
    const ImageList* images = bar_->imageList();
    // The icon is looked up in the bar's current list; setImageList later reapplies the stored key
    // against a new list.
    action_->setIcon(images && !image_.isEmpty() ? images->icon(image_) : QIcon());
}

bool CommandItem::isChecked() const { return action_->isChecked(); }

void CommandItem::setChecked(bool checked) {
    // Non-checkable items ignore the call, and the blocker keeps the action's toggled listeners
    // from hearing a programmatic change.
    if (!action_->isCheckable()) return;
    const QSignalBlocker block(action_);
    action_->setChecked(checked);
}

bool CommandItem::isEnabled() const { return action_->isEnabled(); }
void CommandItem::setEnabled(bool enabled) { action_->setEnabled(enabled); }
bool CommandItem::isVisible() const { return action_->isVisible(); }
void CommandItem::setVisible(bool visible) { action_->setVisible(visible); }

void CommandItem::setSubMenu(CommandMenu* menu) {
    subMenu_ = menu;
    // Passing nullptr leaves the opens-sub-menu flag as it was.
    if (menu) opensSubMenu_ = true;
    bar_->changed();
}

void CommandItem::setOpensSubMenu(bool on) {
    opensSubMenu_ = on;
    bar_->changed();
}

void CommandItem::setControl(QWidget* widget, int width) {
    control_ = widget;
    controlWidth_ = width;
    if (auto* wa = qobject_cast<QWidgetAction*>(action_)) {
        // The width is applied only to Control items and only when it is positive; other styles
        // just store the widget.
        if (widget && width > 0) widget->setFixedWidth(width);
        wa->setDefaultWidget(widget);
    }
    bar_->changed();
}

void CommandItem::click() {
    // A disabled item does nothing; for a checkable action, trigger flips the check before
    // triggered fires.
    if (action_->isEnabled()) action_->trigger();
}

// ---- CommandMenu ---------------------------------------------------------

CommandMenu::CommandMenu(CommandBar* bar, const QString& key, const QString& caption)
    : bar_(bar), key_(key), caption_(caption) {
    menu_ = new QMenu(caption, bar);
    menu_->setObjectName(key);
}

CommandMenu::~CommandMenu() { delete menu_; }

void CommandMenu::setCaption(const QString& caption) {
    caption_ = caption;
    menu_->setTitle(caption);
}

void CommandMenu::append(CommandItem* item) {
    if (!item) return;
    // Removing the item first keeps it in the list at most once, so appending an existing item
    // moves it to the end.
    items_.removeAll(item);
    items_.append(item);
    bar_->changed();
}

void CommandMenu::insertBefore(CommandItem* item, CommandItem* anchor) {
    if (!item) return;
    items_.removeAll(item);
    // With [A,B,C], insertBefore(D,B) finds B at 1 and gives [A,D,B,C]; a missing anchor gives -1
    // and the item is appended.
    const qsizetype at = anchor ? items_.indexOf(anchor) : -1;
    if (at < 0) items_.append(item);
    else items_.insert(at, item);
    bar_->changed();
}

void CommandMenu::insertAfter(CommandItem* item, CommandItem* anchor) {
    if (!item) return;
    items_.removeAll(item);
    // The item is removed before the anchor is found: insertAfter(A,C) on [A,B,C] finds C at 1 in
    // [B,C] and gives [B,C,A].
    const qsizetype at = anchor ? items_.indexOf(anchor) : -1;
    if (at < 0) items_.append(item);
    else items_.insert(at + 1, item);
    bar_->changed();
}

void CommandMenu::remove(CommandItem* item) {
    // A redraw is requested only when something was actually removed.
    if (items_.removeAll(item)) bar_->changed();
}

// ---- CommandBar ----------------------------------------------------------

CommandBar::CommandBar(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (kind == Kind::MenuBar) {
        menuBar_ = new QMenuBar(this);
        // This keeps the menu bar inside this widget instead of handing it to a platform-wide menu
        // bar.
        menuBar_->setNativeMenuBar(false);
        layout->addWidget(menuBar_);
    } else {
        toolBar_ = new QToolBar(this);
        toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        layout->addWidget(toolBar_);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CommandBar::CommandBar(Kind kind, const QString& objectName, QWidget* parent)
    : CommandBar(kind, parent) {
    setObjectName(objectName);
}

CommandBar::~CommandBar() {
    // Menus and toolbar hold the actions; empty them before the items go.
    if (menuBar_) menuBar_->clear();
    if (toolBar_) toolBar_->clear();
    // Each menu's QMenu is cleared as well, so no menu still holds an action when items are
    // deleted ahead of their menus.
    for (CommandMenu* m : std::as_const(menuOrder_)) m->menu_->clear();
    for (CommandItem* it : std::as_const(order_)) delete it;
    for (CommandMenu* m : std::as_const(menuOrder_)) delete m;
}

CommandItem* CommandBar::addItem(const QString& key, const QString& imageKey, const QString& caption,
                                 ItemStyle style, const QString& description, int keyCode,
                                 int shiftMask) {
    // A duplicate key is rejected before anything is created.
    if (items_.contains(key)) return nullptr;
    auto* it = new CommandItem(this, key, style);
    it->setCaption(caption);
    it->setDescription(description);
    it->setImageKey(imageKey);
    const QKeySequence seq = shortcutFor(keyCode, shiftMask);
    if (!seq.isEmpty()) {
        it->action_->setShortcut(seq);
        it->action_->setShortcutContext(Qt::WindowShortcut);
        addAction(it->action_);   // the shortcut works even when the item is in no menu
    }
    // The lambda holds the raw item pointer; the connection is owned by the bar.
    connect(it->action_, &QAction::triggered, this, [this, it] { onTriggered(it); });
    items_.insert(key, it);
    order_.append(it);
    return it;
}

CommandMenu* CommandBar::addMenu(const QString& key, const QString& caption) {
    if (menus_.contains(key)) return nullptr;
    auto* m = new CommandMenu(this, key, caption);
    menus_.insert(key, m);
    menuOrder_.append(m);
    return m;
}

void CommandBar::setActiveMenu(CommandMenu* menu) {
    // The menu is not checked to belong to this bar.
    active_ = menu;
    changed();
}

bool CommandBar::setActiveMenu(const QString& key) {
    CommandMenu* m = menu(key);
    if (!m) return false;
    setActiveMenu(m);
    return true;
}

void CommandBar::setRedraw(bool on) {
    redraw_ = on;
    // Switching redraw on rebuilds only when something changed while it was off.
    if (on && dirty_) rebuild();
}

void CommandBar::setImageList(const ImageList* images) {
    images_ = images;
    // Each item's stored key is resolved again, so a null list clears every icon.
    for (CommandItem* it : std::as_const(order_)) it->setImageKey(it->image_);
}

bool CommandBar::setItemEnabled(const QString& key, bool enabled) {
    CommandItem* it = item(key);
    if (it) it->setEnabled(enabled);
    return it != nullptr;
}

bool CommandBar::setItemVisible(const QString& key, bool visible) {
    CommandItem* it = item(key);
    if (it) it->setVisible(visible);
    return it != nullptr;
}

bool CommandBar::setItemChecked(const QString& key, bool checked) {
    CommandItem* it = item(key);
    if (it) it->setChecked(checked);
    return it != nullptr;
}

bool CommandBar::isItemEnabled(const QString& key) const {
    CommandItem* it = item(key);
    return it && it->isEnabled();
}

bool CommandBar::isItemVisible(const QString& key) const {
    CommandItem* it = item(key);
    return it && it->isVisible();
}

bool CommandBar::isItemChecked(const QString& key) const {
    CommandItem* it = item(key);
    return it && it->isChecked();
}

bool CommandBar::clickItem(const QString& key) {
    CommandItem* it = item(key);
    if (it) it->click();
    return it != nullptr;
}

void CommandBar::onTriggered(CommandItem* item) {
    // Separators trigger nothing.
    if (item->style_ == ItemStyle::Separator) return;
    // Keep the item alive by key lookup: a handler may not delete items.
    const QString key = item->key_;
    emit itemClicked(item);
    emit keyClicked(key);
}

void CommandBar::changed() {
    dirty_ = true;
    if (redraw_) rebuild();
}

void CommandBar::fillMenu(CommandMenu* menu, QList<CommandMenu*>& path) {
    QMenu* q = menu->menu_;
    // The QMenu is cleared first so that refilling it does not duplicate actions.
    q->clear();
    path.append(menu);
    for (CommandItem* it : std::as_const(menu->items_)) {
        if (it->style_ == ItemStyle::Separator) {
            q->addSeparator();
            continue;
        }
        CommandMenu* sub = it->opensSubMenu_ ? it->subMenu_ : nullptr;
        // The path holds the menus on the current chain, so a cycle is cut: with A opening B and B
        // opening A, B's item gets no sub-menu.
        if (sub && !path.contains(sub)) {
            fillMenu(sub, path);
            // The opening item's caption replaces the sub-menu's own caption as its title.
            sub->menu_->setTitle(it->caption());
            it->action_->setMenu(sub->menu_);
        } else {
            it->action_->setMenu(nullptr);
        }
        q->addAction(it->action_);
    }
    // Popping the path lets a sibling branch open the same menu again.
    path.removeLast();
}

void CommandBar::rebuild() {
    // Clearing the dirty flag here means the next change requests a rebuild again.
    dirty_ = false;
    if (menuBar_) menuBar_->clear();
    if (toolBar_) toolBar_->clear();
    // Without an active menu the bar stays empty.
    if (!active_) return;
    QList<CommandMenu*> path{active_};
    for (CommandItem* it : std::as_const(active_->items_)) {
        CommandMenu* sub = it->opensSubMenu_ ? it->subMenu_ : nullptr;
        // An active menu that names itself as a sub-menu is not expanded.
        if (sub && sub != active_) {
            fillMenu(sub, path);
            sub->menu_->setTitle(it->caption());
            it->action_->setMenu(sub->menu_);
        } else if (it->style_ != ItemStyle::Separator && it->style_ != ItemStyle::Control) {
            it->action_->setMenu(nullptr);
        }
        if (menuBar_) {
            if (it->style_ == ItemStyle::Separator) menuBar_->addSeparator();
            else menuBar_->addAction(it->action_);
        } else {
            if (it->style_ == ItemStyle::Separator) {
                toolBar_->addSeparator();
                continue;
            }
            toolBar_->addAction(it->action_);
        }
    }
    // Toolbar buttons exist only after addAction, so chaining has to run after the loop.
    if (toolBar_) chainButtons();
    // This lets layouts pick up the bar's new size hint.
    updateGeometry();
}

void CommandBar::chainButtons() {
    chainToolButtons(toolBar_);
}

void chainToolButtons(QToolBar* toolBar) {
    // A toolbar keeps its buttons out of the Tab chain; here Tab reaches them
    // (Space presses the one with the focus), in the bar's place among the
    // window's controls however late the buttons were made.
    const Qt::FocusPolicy own = toolBar->focusPolicy();
    // The toolbar takes Tab focus only while the chain is built from it, and its own policy comes
    // back afterwards.
    toolBar->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = toolBar;
    for (QAction* a : toolBar->actions()) {
        // Separators have no widget and Control widgets are not tool buttons, so the loop skips
        // both.
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(a));
        if (!button) continue;
        button->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    toolBar->setFocusPolicy(own);
}

void CommandBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The signal follows the base handling, so listeners see the new geometry.
    emit sizeChanged();
}

} // namespace ui
