// A scanner's keys at the program's boxes and windows (the gate every key
// passes): a scan never answers, fills or closes a box or window it was not
// typed for, and is acted on in its scan field once the box is answered, or
// said; a worker's own keys answer boxes and type into their fields as before.
#include "platform/ui/CodeBox.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ScanGate.h"
#include "tests/support/ScanKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using testsupport::boxText;
using testsupport::modalName;

// A desk of one scan field: each code entered is recorded, then its action
// runs (a box, say) and the field takes the next code.
class ScanDesk : public QWidget {
public:
    ScanDesk() {
        scan = new ui::CodeBox(QStringLiteral("scan"), this);
        other = new QLineEdit(this);
        other->setObjectName(QStringLiteral("other"));
        auto* box = new QVBoxLayout(this);
        box->addWidget(scan);
        box->addWidget(other);
        QObject::connect(scan, &QLineEdit::returnPressed, this, [this] {
            const QString code = scan->text();
            scan->clear();
            if (code.isEmpty()) return;
            acted << code;
            if (action) action(code);
            scan->setFocus();
        });
    }
    ui::CodeBox* scan = nullptr;
    QLineEdit* other = nullptr;
    QStringList acted;
    std::function<void(const QString&)> action;
};

ui::BoxAnswer ask(const QString& text, ui::BoxButtons buttons = ui::BoxButtons::Ok,
                  ui::BoxAnswer byDefault = ui::BoxAnswer::Ok) {
    ui::BoxRequest r;
    r.icon = ui::BoxIcon::Error;
    r.buttons = buttons;
    r.defaultAnswer = byDefault;
    r.title = QStringLiteral("流通委托");
    r.text = text;
    return ui::DialogService::current().showBox(r);
}

// A dialog like the attachment's: a text, selected, in a focused field, and a
// default button that keeps it.
class TextDialog : public QDialog {
public:
    TextDialog() {
        setObjectName(QStringLiteral("TextDialog"));
        text = new QLineEdit(QStringLiteral("光盘1张"), this);
        yes = new QPushButton(QStringLiteral("包含(&Y)"), this);
        yes->setDefault(true);
        no = new QPushButton(QStringLiteral("不包含(&N)"), this);
        auto* box = new QVBoxLayout(this);
        box->addWidget(text);
        box->addWidget(yes);
        box->addWidget(no);
        QObject::connect(yes, &QPushButton::clicked, this, [this] {
            kept = text->text();
            accept();
        });
        QObject::connect(no, &QPushButton::clicked, this, [this] {
            kept.clear();
            accept();
        });
    }
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        text->selectAll();
        text->setFocus();
    }
    QLineEdit* text = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QString kept = QStringLiteral("(not answered)");
};

class ScanGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.show();
        desk.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&desk));
        desk.scan->setFocus();
    }
    void TearDown() override {
        EXPECT_TRUE(ui::ScanGate::instance().idle())
            << ui::ScanGate::instance().heldCodes().join(',').toStdString();
    }
    bool settled() const {
        return keys.delivered() && ui::ScanGate::instance().idle() && modalName().isEmpty();
    }

    testsupport::RealBoxes boxes;
    testsupport::ScanKeys keys;
    ScanDesk desk;
};

// A refusal up after a scan; the next scan comes while the program still
// answers (before the box), in the box's first moment, or after it, at a
// scanner's pace and 0-300 ms after the last Enter. The box stays until the
// worker's Enter; then the second code is acted on in the scan field, once.
TEST_F(ScanGateTest, TheNextScanNeverAnswersARefusalAndIsActedOnAfterIt) {
    enum When { WhileAnswering, FirstMoment, BoxRead };
    const struct {
        When when;
        int perKeyMs;
        int afterMs;
    } cases[] = {
        {WhileAnswering, 0, 0}, {WhileAnswering, 2, 150}, {WhileAnswering, 5, 300}, {FirstMoment, 0, 0},
        {FirstMoment, 5, 150},  {BoxRead, 2, 0},          {BoxRead, 5, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "when " << c.when << ", " << c.perKeyMs << " ms a key, after " << c.afterMs << " ms");
        desk.acted.clear();
        boxes.shown.clear();
        desk.action = [&](const QString& code) {
            if (code != QLatin1String("B599999")) return;
            if (c.when == WhileAnswering) keys.scan(QStringLiteral("B500002"), c.perKeyMs, c.afterMs);
            ask(QStringLiteral("该书条码不存在。"));
        };
        testsupport::Steps steps;
        steps.when(
            "the refusal", [] { return boxText() == QStringLiteral("该书条码不存在。"); },
            [&] {
                if (c.when == FirstMoment) keys.scan(QStringLiteral("B500002"), c.perKeyMs, c.afterMs);
                if (c.when == BoxRead) {
                    keys.pause(1000);
                    keys.scan(QStringLiteral("B500002"), c.perKeyMs, c.afterMs);
                }
            });
        steps.when(
            "the scan in, the box still up",
            [&] { return keys.delivered() && boxText() == QStringLiteral("该书条码不存在。"); },
            [&] { keys.press(Qt::Key_Return); });
        steps.when("both acted on", [&] { return settled() && desk.acted.size() == 2; });
        keys.scan(QStringLiteral("B599999"));
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
        EXPECT_EQ(desk.acted, (QStringList{"B599999", "B500002"}));
        EXPECT_EQ(boxes.shown, QStringList{"该书条码不存在。"});
        EXPECT_TRUE(desk.scan->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), desk.scan);
    }
}

// A scanned code holding the letters of a box's buttons (Y, N) or ending in
// Enter presses none of them, nor does a worker's key typed before the box
// had been seen (its first moment); the worker's own keys answer it as before:
// the default by Enter, a button by its letter or by Tab and Enter.
TEST_F(ScanGateTest, BoxesAreAnsweredByTheWorkersKeysOnly) {
    const struct {
        const char* name;
        ui::BoxButtons buttons;
        ui::BoxAnswer byDefault;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> worker;
        ui::BoxAnswer answer;
    } cases[] = {
        {"Enter: the default",
         ui::BoxButtons::YesNo,
         ui::BoxAnswer::No,
         {{Qt::Key_Return, {}}},
         ui::BoxAnswer::No},
        {"a letter", ui::BoxButtons::YesNo, ui::BoxAnswer::No, {{Qt::Key_Y, {}}}, ui::BoxAnswer::Yes},
        {"Alt and the letter",
         ui::BoxButtons::YesNo,
         ui::BoxAnswer::No,
         {{Qt::Key_Y, Qt::AltModifier}},
         ui::BoxAnswer::Yes},
        {"Shift+Tab, Enter",
         ui::BoxButtons::OkCancel,
         ui::BoxAnswer::Cancel,
         {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Return, {}}},
         ui::BoxAnswer::Ok},
        {"Esc", ui::BoxButtons::OkCancel, ui::BoxAnswer::Ok, {{Qt::Key_Escape, {}}}, ui::BoxAnswer::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk.acted.clear();
        std::optional<ui::BoxAnswer> answered;
        desk.action = [&](const QString& code) {
            if (code == QLatin1String("Q1"))
                answered = ask(QStringLiteral("确定还书吗？"), c.buttons, c.byDefault);
        };
        testsupport::Steps steps;
        steps.when(
            "the question", [] { return boxText() == QStringLiteral("确定还书吗？"); },
            [&] {
                // A reflex Enter and Esc in its first moment, then scans of the
                // buttons' letters.
                keys.scan(QString(), 0, 100, Qt::Key_Return);
                keys.scan(QString(), 0, 100, Qt::Key_Escape);
                keys.scan(QStringLiteral("YN12"), 2, 150);
                keys.scan(QStringLiteral("NY34"), 0, 0);
            });
        steps.when(
            "the keys in, the question still up",
            [&] { return keys.delivered() && boxText() == QStringLiteral("确定还书吗？"); },
            [&] {
                for (const auto& [key, modifiers] : c.worker)
                    keys.press(key, modifiers);
            });
        steps.when("answered, the scans acted on", [&] { return settled() && desk.acted.size() == 3; });
        keys.scan(QStringLiteral("Q1"));
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
        EXPECT_EQ(answered, c.answer);
        EXPECT_EQ(desk.acted, (QStringList{"Q1", "YN12", "NY34"}));
        EXPECT_TRUE(desk.isVisible()) << "a held Esc closed or emptied the desk";
    }
}

// A dialog with a text selected in a focused field: a scan neither replaces
// the text nor presses the default button; the worker's hand typing, at a
// worker's pace, edits the text as before, and Enter keeps it. The held code
// is acted on afterwards.
TEST_F(ScanGateTest, AScanNeverFillsADialogsFieldHandTypingDoes) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited by hand" : "kept");
        desk.acted.clear();
        QString kept;
        desk.action = [&](const QString& code) {
            if (code != QLatin1String("B500002")) return;
            TextDialog dialog;
            ui::DialogService::current().execDialog(&dialog);
            kept = dialog.kept;
        };
        testsupport::Steps steps;
        steps.when(
            "the dialog", [] { return modalName() == QStringLiteral("TextDialog"); },
            [&] { keys.scan(QStringLiteral("B500011"), 2, 150); });
        steps.when(
            "the scan in", [&] { return keys.delivered(); },
            [&] {
                EXPECT_EQ(modalName(), QStringLiteral("TextDialog"));
                if (edit) {
                    keys.press(Qt::Key_End);
                    keys.type(QStringLiteral(" cd"));
                }
                keys.press(Qt::Key_Return);
            });
        steps.when("both acted on", [&] { return settled() && desk.acted.size() == 2; });
        keys.scan(QStringLiteral("B500002"));
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
        EXPECT_EQ(kept, edit ? QStringLiteral("光盘1张 cd") : QStringLiteral("光盘1张"));
        EXPECT_EQ(desk.acted, (QStringList{"B500002", "B500011"}));
    }
}

// Codes held while boxes stand one over another (a dialog, and a question of
// its own) wait until the last is answered, then are acted on in the order
// scanned, each action's box guarding the codes after it in turn.
TEST_F(ScanGateTest, CodesHeldOverNestedBoxesAreActedOnInTheirOrder) {
    desk.action = [&](const QString& code) {
        if (code == QLatin1String("A1")) {
            TextDialog dialog;
            QObject::connect(dialog.no, &QPushButton::clicked, &dialog,
                             [] { ask(QStringLiteral("不包含？")); });
            ui::DialogService::current().execDialog(&dialog);
        } else if (code == QLatin1String("B2")) {
            ask(QStringLiteral("B2 refused"));
        }
    };
    testsupport::Steps steps;
    steps.when(
        "the dialog", [] { return modalName() == QStringLiteral("TextDialog"); },
        [&] {
            keys.scan(QStringLiteral("B2"), 2, 100);
            keys.press(Qt::Key_N, Qt::AltModifier);
        });
    steps.when(
        "its question", [] { return boxText() == QStringLiteral("不包含？"); },
        [&] { keys.scan(QStringLiteral("C3"), 0, 0); });
    steps.when(
        "both scans in", [&] { return keys.delivered(); }, [&] { keys.press(Qt::Key_Return); });
    steps.when(
        "B2's refusal", [&] { return boxText() == QStringLiteral("B2 refused") && keys.delivered(); },
        [&] {
            EXPECT_EQ(desk.acted, (QStringList{"A1", "B2"}));
            keys.press(Qt::Key_Return);
        });
    steps.when("all acted on", [&] { return settled() && desk.acted.size() == 3; });
    keys.scan(QStringLiteral("A1"));
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
    EXPECT_EQ(desk.acted, (QStringList{"A1", "B2", "C3"}));
}

// Where the focus stands in no scan field once the box is answered, the held
// code is said: a beep, the code whole (its zeros typed within a millisecond
// of each other, repeats to the toolkit), and to scan it again.
TEST_F(ScanGateTest, ACodeThatFindsNoScanFieldIsSaid) {
    desk.action = [&](const QString& code) {
        if (code != QLatin1String("B599999")) return;
        ask(QStringLiteral("该书条码不存在。"));
        desk.other->setFocus();
    };
    QObject::disconnect(desk.scan, &QLineEdit::returnPressed, nullptr, nullptr);
    QObject::connect(desk.scan, &QLineEdit::returnPressed, &desk, [&] {
        const QString code = desk.scan->text();
        desk.scan->clear();
        desk.acted << code;
        desk.action(code);
    });
    testsupport::Steps steps;
    steps.when(
        "the refusal", [] { return !boxText().isEmpty(); },
        [&] { keys.scan(QStringLiteral("B500002"), 0, 150); });
    steps.when(
        "the scan in", [&] { return keys.delivered(); }, [&] { keys.press(Qt::Key_Return); });
    steps.when(
        "said", [] { return boxText().contains(QStringLiteral("B500002")); },
        [&] { keys.press(Qt::Key_Return); });
    steps.when("settled", [&] { return settled(); });
    keys.scan(QStringLiteral("B599999"));
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
    EXPECT_EQ(desk.acted, QStringList{"B599999"});
    EXPECT_EQ(boxes.shown, (QStringList{"该书条码不存在。", "扫描的条码没有处理，请重新扫描：B500002"}));
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_TRUE(desk.other->text().isEmpty());
}

// A scanner that ends its codes with Tab acts on nothing (Enter acts): the
// code is taken out of the field and said. A worker's Tab moves the focus, and
// hand typing ended by Enter acts, as before.
TEST_F(ScanGateTest, ATabEndedScanIsSaidAndAWorkersTabMovesOn) {
    testsupport::Steps steps;
    steps.when(
        "said", [] { return boxText().contains(QStringLiteral("Tab")); },
        [&] {
            EXPECT_TRUE(boxText().contains(QStringLiteral("B500002"))) << boxText().toStdString();
            keys.press(Qt::Key_Return);
        });
    steps.when(
        "the field ready", [&] { return settled() && QApplication::focusWidget() == desk.scan; },
        [&] {
            keys.type(QStringLiteral("B7"));
            keys.press(Qt::Key_Return);
            keys.type(QStringLiteral("X"));
            keys.press(Qt::Key_Tab);
        });
    steps.when("hand typing acted on, the Tab moved on",
               [&] { return settled() && QApplication::focusWidget() == desk.other; });
    keys.scan(QStringLiteral("B500002"), 2, 150, Qt::Key_Tab);
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString();
    EXPECT_EQ(desk.acted, QStringList{"B7"});
    EXPECT_EQ(desk.scan->text(), QStringLiteral("X"));
    EXPECT_EQ(boxes.beeps, 1);
}

} // namespace
