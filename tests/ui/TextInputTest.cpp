/*
 * Drives text fields and a text view through taps, typed text and Return, then checks which edits
 * land, who is first responder and what the keyboard posts. The fixture puts a field with a
 * logging delegate into a shown window and collects keyboard notifications. Tests set the
 * delegate's answers before the step that asks for them, then compare state and logs in exact
 * order. Keyboard changes run on the virtual clock, so the "did" notifications need the clock
 * advanced.
 */
#include "UiTest.h"

#include "foundation/NotificationCenter.h"
#include "ui/Notifications.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

struct FieldDelegate : TextFieldDelegate {
    bool allowBegin {true};
    bool allowEnd {true};
    bool allowReturn {true};
    // Matched against the whole replacement, so it bars one exact key and not longer text that
    // contains it.
    std::string refuse; // a replacement text that is refused
    std::vector<std::string> log;
    bool textFieldShouldBeginEditing(TextField&) override
    {
        log.push_back("should-begin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("did-begin"); }
    bool textFieldShouldEndEditing(TextField&) override
    {
        log.push_back("should-end");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("did-end"); }
    bool shouldChangeCharactersInRange(TextField&, Range r, std::string_view s) override
    {
        // Written before the answer is given, so refused changes show up too. Deleting two units
        // at offset 2 reads "change 2+2 ''".
        log.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '"
            + std::string(s) + "'");
        return s != refuse;
    }
    bool textFieldShouldReturn(TextField&) override
    {
        log.push_back("should-return");
        return allowReturn;
    }
};

class TextInputTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = showWindow();
        field = TextField::create({10, 10, 200, 31});
        delegate = std::make_shared<FieldDelegate>();
        field->setDelegate(delegate);
        window->addSubview(field);
        // Cutting the first ten characters off the name leaves short entries such as
        // "WillShowNotification".
        for (auto name : {KeyboardWillShowNotification, KeyboardDidShowNotification,
                 KeyboardWillHideNotification, KeyboardDidHideNotification})
            fnd::NotificationCenter::defaultCenter().addObserver(this, std::string(name),
                [this](const fnd::Notification& n) { keyboard.push_back(n.name.substr(10)); });
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::shared_ptr<FieldDelegate> delegate;
    std::vector<std::string> keyboard;
};

TEST_F(TextInputTest, RefusedBeginLeavesNoFirstResponderAndNoKeyboard)
{
    delegate->allowBegin = false;
    driver.tap(*field);
    EXPECT_FALSE(field->isFirstResponder());
    // With no first responder there is nobody to take the text, and type() says so by returning
    // false.
    EXPECT_FALSE(driver.type("abc"));
    EXPECT_TRUE(keyboard.empty());
    EXPECT_EQ(delegate->log, std::vector<std::string> {"should-begin"});
}

TEST_F(TextInputTest, EachKeyIsOfferedToTheDelegateInUtf16Ranges)
{
    driver.tap(*field);
    ASSERT_TRUE(field->isFirstResponder());
    delegate->refuse = "x";
    // Offsets count UTF-16 units: a and 中 take one each, so x is offered at 2. Its refusal leaves
    // the text as it was, and the emoji is offered at 2 again.
    driver.type("a中x😀");
    EXPECT_EQ(field->text(), "a中😀");
    // The emoji is a surrogate pair, so a single backspace removes two units: range 2+2 with an
    // empty replacement.
    driver.backspace();
    EXPECT_EQ(field->text(), "a中");
    EXPECT_EQ(delegate->log,
        (std::vector<std::string> {"should-begin", "did-begin", "change 0+0 'a'", "change 1+0 '中'",
            "change 2+0 'x'", "change 2+0 '😀'", "change 2+2 ''"}));
}

TEST_F(TextInputTest, ReturnAsksTheDelegateThenEndsOnExit)
{
    int exits = 0;
    field->addTarget(
        nullptr, [&](Control*) { ++exits; }, ControlEvent::EditingDidEndOnExit);
    field->becomeFirstResponder();
    // A refused Return must stop before the exit action, which would otherwise end editing.
    delegate->allowReturn = false;
    driver.pressReturn();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowReturn = true;
    driver.pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder()) << "an end-on-exit action takes the keyboard away";
}

TEST_F(TextInputTest, KeyboardStaysUpWhileFocusMovesAndPostsOnItsClock)
{
    auto other = TextField::create({10, 60, 200, 31});
    window->addSubview(other);
    driver.tap(*field);
    EXPECT_EQ(keyboard, std::vector<std::string> {"WillShowNotification"});
    // DidShow is not posted with the tap; it follows once the clock has moved 0.25.
    driver.advance(0.25);
    // Focus passes straight to another field, so no hide and no second show may be posted.
    driver.tap(*other);
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(keyboard, (std::vector<std::string> {"WillShowNotification", "DidShowNotification"}));
    other->resignFirstResponder();
    driver.advance(0.25);
    EXPECT_EQ(keyboard,
        (std::vector<std::string> {
            "WillShowNotification", "DidShowNotification", "WillHideNotification", "DidHideNotification"}));
}

TEST_F(TextInputTest, RefusedEndKeepsTheFieldUnlessItLeavesTheWindow)
{
    field->becomeFirstResponder();
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Leaving the window overrides the delegate's refusal, yet the delegate still hears did-end.
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate->log.back(), "did-end");
}

TEST_F(TextInputTest, TextViewInsertsLineBreaksThroughItsDelegate)
{
    struct ViewDelegate : TextViewDelegate {
        int changes = 0;
        bool shouldChangeTextInRange(TextView&, Range, std::string_view s) override { return s != "!"; }
        void textViewDidChange(TextView&) override { ++changes; }
    };
    auto view = TextView::create({0, 100, 320, 100});
    auto d = std::make_shared<ViewDelegate>();
    view->setDelegate(d);
    window->addSubview(view);
    driver.tap(*view);
    // Four characters are typed and "!" is refused, which leaves three changes. The line break
    // goes in as ordinary text.
    driver.type("好!\n的");
    EXPECT_EQ(view->text(), "好\n的");
    EXPECT_EQ(d->changes, 3);
}

TEST_F(TextInputTest, ReleasingTheWindowWhileTypingTakesTheKeyboardAway)
{
    field->becomeFirstResponder();
    // The window's subview list still holds the field, so it is the window's release that takes
    // the first responder away.
    field.reset();
    window.reset();
    auto next = TextField::create({10, 10, 100, 30});
    auto other = showWindow();
    other->addSubview(next);
    // Drops what was posted so far. A keyboard still up would post nothing on the next focus, so a
    // fresh WillShow proves it had gone down.
    keyboard.clear();
    next->becomeFirstResponder();
    EXPECT_EQ(keyboard, (std::vector<std::string> {"WillShowNotification"})) << "the keyboard comes up again";
}

} // namespace
