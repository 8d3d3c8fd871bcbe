// The field rules as the focus moves, on a bare window with the two night boxes.
#include "programming/ui/PendingEditGuard.h"

#include "localisation/Strings.h"
#include "support/ScriptedPrompter.h"
#include "support/Windows.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace nbx::test {

// A refusal brings the focus back to the box its rule names without running the rule of the box
// left again; Tab is not typed; the edit is taken while another window is active, and a refusal
// brings this one back.
TEST(PendingEditGuard, RulesRunWhenABoxIsLeftAndWhenTheEditIsTaken)
{
    ScriptedPrompter prompts;
    QWidget window;
    auto* start = new QLineEdit(QStringLiteral("25:00"), &window);
    auto* end = new QLineEdit(QStringLiteral("26:00"), &window);
    start->setObjectName(QStringLiteral("MaskEmpiezaNoche"));
    end->setObjectName(QStringLiteral("MaskTerminaNoche"));
    PendingEditGuard guard(window, nullptr, nullptr);
    int edited = 0;
    QObject::connect(&guard, &PendingEditGuard::edited, [&edited] { ++edited; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Tab);
    settle();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, GetS(25));
    EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(QApplication::focusWidget(), start);
    EXPECT_EQ(edited, 0);
    start->setText(QStringLiteral("9:00"));
    end->setFocus();
    settle();
    EXPECT_EQ(start->text(), QStringLiteral("09:00"));
    end->setText(QStringLiteral("09:00"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(guard.takePendingEdit());
    EXPECT_EQ(prompts.shown.last().text, GetS(97)); // equal times: the focus goes to the start
    EXPECT_EQ(window.focusWidget(), start);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace nbx::test
