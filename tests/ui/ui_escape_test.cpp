// Esc closes a window as it closes a dialog, unless a control of the window
// takes the key for itself first.
#include "platform/ui/EscapeCloses.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class Window : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

TEST(EscapeCloses, AnEscNoControlTakesClosesTheWindowThroughItsCloseHandling) {
    Window window;
    auto* box = new QLineEdit(&window);
    auto* chooser = new QComboBox(&window);
    chooser->addItems({QStringLiteral("条码号"), QStringLiteral("证件号")});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(chooser);
    ui::closeOnEscape(&window);
    const auto show = [&] {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, testsupport::kEventWaitMs);
    };
    ASSERT_TRUE(show());

    // Other keys and Esc with a modifier leave the window open.
    box->setFocus();
    for (const Qt::KeyboardModifiers mods : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(box, Qt::Key_Escape, mods);
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.closes, 0);

    // An open list takes the first Esc; the next closes the window.
    chooser->setFocus();
    chooser->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(chooser, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);

    // From the box with the focus as well, the window itself having none.
    ASSERT_TRUE(show());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(show());
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 3);
}
