#pragma once
// The main window's keys for its menu bar and its child windows:
// - F10 opens the menu bar's first menu wherever the focus stands in the main
//   window, and closes an open menu of the bar again;
// - Alt and a letter of a menu title (委托借阅(&C), 统计查询(&S), ...) always opens
//   that menu, even when the active child window has a button with the same
//   letter (the find desk's 交接(&C)), so that a key meant for the menu never
//   runs a command of the desk;
// - Alt and any other letter runs the active child's control with that
//   mnemonic (a button's "详细信息(&D)", a label's buddy);
// - Alt+Shift and a letter always runs the active child's control, the way to
//   the commands whose letter a menu title has too.
// Alt alone enters the menu bar as the style has it.
// Ctrl+F4 closes the active child (as 窗口 → 关闭 does), before any shortcut of
// the child's frame that has the same key.
// A button whose letter a menu title has shows its Alt+Shift key in its
// caption ("交接(Alt+Shift+C)"), tool tip and status-bar text. Esc closes the active child where no control takes
// it first (an open list; a text box with text, which it empties).

#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMdiArea;
class QMenuBar;
class QWidget;

namespace shell {

class MainWindowKeys : public QObject {
public:
    // Watches the keys of the window holding `area` and `menus`; child of `area`.
    MainWindowKeys(QMdiArea* area, QMenuBar* menus);
    ~MainWindowKeys() override;

    // The visible, enabled control under `root` whose mnemonic is Alt and the
    // pressed key (Shift aside), or null.
    static QWidget* target(QWidget* root, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Action { None, OpenMenu, CloseMenus, RunControl, CloseChild };
    Action decide(QObject* watched, const QKeyEvent& key);
    // Names the Alt+Shift key in the captions and tips of the buttons under
    // `root` whose Alt key opens a menu.
    void showShiftKeys(QWidget* root) const;
    void run(Action action);

    QMdiArea* area_;
    QPointer<QMenuBar> menus_;
    // Taken at the shortcut check, carried out at the key press of the same key.
    Action pending_ = Action::None;
    int pendingKey_ = 0;
    QPointer<QAction> title_;
    QPointer<QWidget> control_;
};

} // namespace shell
