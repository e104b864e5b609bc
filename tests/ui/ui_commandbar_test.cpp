// Command bar: keyed items and menus shown as a menu bar or a toolbar.
#include "platform/ui/CommandBar.h"
#include "tests/support/Waits.h"

#include <QAction>
#include <QApplication>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Separators become "-", so a whole menu compares as one list of captions.
QStringList texts(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// A small menu bar built the way the main window builds its own.
struct MenuBarFixture : ::testing::Test {
    // The bar has no parent and is built fresh for each test by the fixture.
    CommandBar bar{CommandBar::Kind::MenuBar, QStringLiteral("cmdBar"), nullptr};
    QStringList clicked;

    // Redraw is off while items and menus are added and turned on last, as the RedrawOffDefers
    // test shows additions stay unseen until then.
    void SetUp() override {
        QObject::connect(&bar, &CommandBar::keyClicked, [this](const QString& k) { clicked << k; });
        bar.setRedraw(false);
        bar.addItem("mnuConsign", {}, "委托借阅(&C)");
        bar.addItem("mnuConsignApply", {}, "委托申请", ItemStyle::Command, "委托申请");
        bar.addItem("mnuBar11", {}, {}, ItemStyle::Separator);
        bar.addItem("mnuExit", {}, "退出系统");
        bar.addItem("mnuWindow", {}, "窗口(&W)");
        bar.addItem("mnuWindowToolbar", {}, "工具栏", ItemStyle::Check)->setChecked(true);
        // The trailing 70 and 2 give this item the Ctrl+F shortcut checked in the first test.
        bar.addItem("mnuFindText", {}, "查找表格文本", ItemStyle::Command, {}, 70, 2);
        CommandMenu* main = bar.addMenu("MenuMain", "菜单栏");
        main->append(bar.item("mnuConsign"));
        main->append(bar.item("mnuWindow"));
        // A menu key may equal an item key: "mnuConsign" names both the item and the submenu
        // attached to it.
        CommandMenu* consign = bar.addMenu("mnuConsign", {});
        for (const char* k : {"mnuConsignApply", "mnuBar11", "mnuExit"}) consign->append(bar.item(k));
        bar.item("mnuConsign")->setSubMenu(consign);
        CommandMenu* window = bar.addMenu("mnuWindow", {});
        window->append(bar.item("mnuWindowToolbar"));
        window->append(bar.item("mnuFindText"));
        bar.item("mnuWindow")->setSubMenu(window);
        // Only the active menu is shown, its items becoming the bar's top-level entries.
        bar.setActiveMenu(main);
        bar.setRedraw(true);
    }
};

TEST_F(MenuBarFixture, ShowsTheActiveMenuWithSubMenusInOrder) {
    EXPECT_EQ(texts(bar.menuBar()->actions()), QStringList({"委托借阅(&C)", "窗口(&W)"}));
    QMenu* consign = bar.menuBar()->actions().at(0)->menu();
    ASSERT_NE(consign, nullptr);
    EXPECT_EQ(texts(consign->actions()), QStringList({"委托申请", "-", "退出系统"}));
    EXPECT_EQ(bar.item("mnuConsignApply")->description(), "委托申请");
    EXPECT_EQ(bar.item("mnuFindText")->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST_F(MenuBarFixture, LookupsAndDuplicatesByKey) {
    // Unknown keys give nullptr from lookups and false from setters and clicks.
    EXPECT_EQ(bar.item("nope"), nullptr);
    EXPECT_EQ(bar.menu("nope"), nullptr);
    EXPECT_EQ(bar.addItem("mnuExit", {}, "again"), nullptr);   // existing key: nothing added
    EXPECT_EQ(bar.item("mnuExit")->caption(), "退出系统");
    // Menus have their own keys: "MenuMain" is taken, so a second menu with it is refused.
    EXPECT_EQ(bar.addMenu("MenuMain", "x"), nullptr);
    EXPECT_FALSE(bar.setItemEnabled("nope", false));
    EXPECT_FALSE(bar.clickItem("nope"));
}

// The Check item starts checked from SetUp and flips before itemClicked fires, so the first click
// reports false and the second true.
TEST_F(MenuBarFixture, CheckItemFlipsBeforeTheClickIsReported) {
    QList<bool> seen;
    QObject::connect(&bar, &CommandBar::itemClicked,
                     [&seen](CommandItem* it) { seen << it->isChecked(); });
    bar.clickItem("mnuWindowToolbar");
    bar.clickItem("mnuWindowToolbar");
    EXPECT_EQ(seen, QList<bool>({false, true}));
    EXPECT_EQ(clicked, QStringList({"mnuWindowToolbar", "mnuWindowToolbar"}));

    clicked.clear();
    bar.setItemChecked("mnuWindowToolbar", false);       // by the program: no click
    bar.setItemChecked("mnuExit", true);                  // not a toggle: stays unchecked
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_FALSE(bar.isItemChecked("mnuExit"));
}

// A disabled item and a separator both emit no keyClicked when clicked.
TEST_F(MenuBarFixture, DisabledOrSeparatorItemsDoNotRun) {
    bar.setItemEnabled("mnuExit", false);
    EXPECT_FALSE(bar.isItemEnabled("mnuExit"));
    bar.clickItem("mnuExit");
    bar.clickItem("mnuBar11");
    EXPECT_TRUE(clicked.isEmpty());
    bar.setItemEnabled("mnuExit", true);
    // setItemVisible acts through the visibility of the item's QAction.
    bar.setItemVisible("mnuConsignApply", false);
    EXPECT_FALSE(bar.item("mnuConsignApply")->action()->isVisible());
    bar.clickItem("mnuExit");
    EXPECT_EQ(clicked, QStringList({"mnuExit"}));
}

// insertAfter and insertBefore place an item beside an anchor in this menu; an anchor from another
// menu sends "C" to the end.
TEST_F(MenuBarFixture, InsertBeforeAfterAndForeignAnchors) {
    CommandMenu* consign = bar.menu("mnuConsign");
    bar.addItem("a", {}, "A");
    bar.addItem("b", {}, "B");
    bar.addItem("c", {}, "C");
    consign->insertAfter(bar.item("a"), bar.item("mnuConsignApply"));
    consign->insertBefore(bar.item("b"), bar.item("mnuConsignApply"));
    consign->insertAfter(bar.item("c"), bar.item("mnuWindowToolbar"));   // anchor in another menu
    QMenu* q = bar.menuBar()->actions().at(0)->menu();
    EXPECT_EQ(texts(q->actions()), QStringList({"B", "委托申请", "A", "-", "退出系统", "C"}));
}

// While redraw is off the bar keeps its two old entries; turning it on rebuilds it with the
// appended help entry third.
TEST_F(MenuBarFixture, RedrawOffDefersTheDisplay) {
    bar.setRedraw(false);
    bar.addItem("mnuHelp", {}, "帮助(&H)");
    bar.menu("MenuMain")->append(bar.item("mnuHelp"));
    EXPECT_EQ(bar.menuBar()->actions().size(), 2);
    bar.setRedraw(true);
    EXPECT_EQ(texts(bar.menuBar()->actions()), QStringList({"委托借阅(&C)", "窗口(&W)", "帮助(&H)"}));
}

// The bar reads icons by image key from the list it is given; only "Find" is registered, so
// ApplyList gets none.
TEST(CommandBarToolbar, ToggleButtonsControlsAndImages) {
    ImageList images;
    QPixmap px(16, 16);
    px.fill(Qt::red);
    images.add("Find", QIcon(px));
    CommandBar bar(CommandBar::Kind::ToolBar, "tbFind", nullptr);
    bar.setImageList(&images);
    bar.addItem("Split1", "0", {}, ItemStyle::Separator);
    bar.addItem("Find", "Find", "书刊划到", ItemStyle::Check, "书刊划到");
    bar.addItem("ApplyList", "ApplyList", "申请清单", ItemStyle::Check, "申请清单");
    // A Control item hosts a widget, and setControl also sets its width, 176 pixels here.
    CommandItem* search = bar.addItem("Search", "0", {}, ItemStyle::Control);
    auto* edit = new QLineEdit;
    search->setControl(edit, 176);
    CommandMenu* standard = bar.addMenu("Standard", "工具栏");
    // items() comes back in order of adding, giving separator, two toggles and the control on the
    // toolbar.
    for (CommandItem* it : bar.items()) standard->append(it);
    ASSERT_TRUE(bar.setActiveMenu("Standard"));

    const QList<QAction*> acts = bar.toolBar()->actions();
    ASSERT_EQ(acts.size(), 4);
    EXPECT_TRUE(acts[0]->isSeparator());
    EXPECT_EQ(acts[1]->text(), "书刊划到");
    EXPECT_FALSE(acts[1]->icon().isNull());
    EXPECT_TRUE(acts[2]->icon().isNull());   // no such image
    // The line edit itself is the toolbar's widget for the control's action.
    EXPECT_EQ(bar.toolBar()->widgetForAction(acts[3]), edit);
    EXPECT_EQ(edit->width(), 176);

    // Page toggles: the window presses one and releases the others.
    bar.item("Find")->setState(1);
    EXPECT_EQ(bar.item("Find")->state(), 1);
    // ApplyList starts unchecked, so one click leaves it checked.
    bar.clickItem("ApplyList");
    EXPECT_TRUE(bar.isItemChecked("ApplyList"));
}

TEST(CommandBarShortcut, WorksForAnItemInNoMenu) {
    // The desk's "Apply" (F1) is not on its toolbar but answers its key.
    QWidget window;
    auto* bar = new CommandBar(CommandBar::Kind::ToolBar, "tbConsign", &window);
    auto* box = new QLineEdit(&window);
    // The trailing 112 and 0 give Apply the F1 key pressed below; Apply is never appended to a
    // menu.
    bar->addItem("Apply", "Apply", "委托申请", ItemStyle::Check, "委托申请", 112, 0);
    bar->addItem("Detail", "Detail", "详细信息");
    bar->addMenu("Standard", "工具栏")->append(bar->item("Detail"));
    bar->setActiveMenu("Standard");
    QStringList clicked;
    QObject::connect(bar, &CommandBar::keyClicked, [&clicked](const QString& k) { clicked << k; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::kEventWaitMs));
    box->setFocus();
    // F1 pressed while a line edit of the same window has focus still reaches the bar, which
    // reports the key and flips the Check item on.
    QTest::keyClick(box, Qt::Key_F1);
    EXPECT_EQ(clicked, QStringList({"Apply"}));
    EXPECT_TRUE(bar->isItemChecked("Apply"));
}

// Without the mouse: Tab walks from a box onto the toolbar's buttons, Space
// presses the focused one, and a caption's mnemonic runs its item.
TEST(CommandBarKeyboard, TabReachesTheButtonsAndMnemonicsRunThem) {
    QWidget window;
    auto* box = new QLineEdit(&window);
    // The bar sits between two line edits in a vertical layout, so Tab order runs box, the bar's
    // buttons, then after.
    auto* bar = new CommandBar(CommandBar::Kind::ToolBar, "tbConnect", &window);
    auto* after = new QLineEdit(&window);
    bar->addItem("Connect", "Connect", "交接(&C)", ItemStyle::Command, "交接当前划到书刊");
    bar->addItem("Split", {}, {}, ItemStyle::Separator);
    bar->addItem("Print", "Print", "打印(&P)", ItemStyle::Command, "打印当前划到书刊");
    CommandMenu* standard = bar->addMenu("Standard", {});
    for (CommandItem* it : bar->items()) standard->append(it);
    bar->setActiveMenu(standard);
    QStringList clicked;
    QObject::connect(bar, &CommandBar::keyClicked, [&clicked](const QString& k) { clicked << k; });
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(bar);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::kEventWaitMs));

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    // The separator takes no focus: the next Tab goes from Connect straight to Print.
    ASSERT_EQ(first, bar->toolBar()->widgetForAction(bar->item("Connect")->action()));
    QTest::keyClick(first, Qt::Key_Tab);
    QWidget* second = QApplication::focusWidget();
    ASSERT_EQ(second, bar->toolBar()->widgetForAction(bar->item("Print")->action()));
    // Space on the focused button clicks at once: the list is checked with no wait, unlike the
    // mnemonics below.
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(clicked, QStringList({"Print"}));
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);

    // A mnemonic presses its button as a click does, a moment later: each
    // press is waited for by the click it makes.
    const auto alt = [&](Qt::Key key) {
        // The count before the key lets the wait end on the first new click, returning false if
        // none comes within kEventWaitMs.
        const qsizetype before = clicked.size();
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        return QTest::qWaitFor([&] { return clicked.size() != before; }, testsupport::kEventWaitMs);
    };
    clicked.clear();
    EXPECT_TRUE(alt(Qt::Key_C));
    EXPECT_TRUE(alt(Qt::Key_P));
    EXPECT_EQ(clicked, QStringList({"Connect", "Print"}));
    // A disabled item's mnemonic clicks nothing: a click it made would come
    // before the one of the enabled item's mnemonic pressed after it.
    bar->setItemEnabled("Connect", false);
    // Not waited on: the alt(P) wait that follows would also catch any late click from it, so the
    // final list proves none came.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(alt(Qt::Key_P));
    EXPECT_EQ(clicked, QStringList({"Connect", "Print", "Print"}));
}

} // namespace
