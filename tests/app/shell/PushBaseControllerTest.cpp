/*
 * Checks the page stack's list, the views on screen and the appearance calls before, during and
 * after a slide. Pages write into one shared log, so a single comparison covers which calls came
 * and in what order. A slide starts at once but ends only when the virtual clock passes its
 * duration, so tests look at the stack, call slide(), and look again. Changes asked for during a
 * slide wait for it, which is why some tests call slide() twice. The last fixture repeats a push
 * and a pop on a system where the stack makes no appearance calls.
 */
#include "PageFixture.h"

#include "shell/PageBase.h"
#include "shell/PushBaseController.h"

#include "ui/Button.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

using pagetest::PageTest;

namespace {

using Log = std::vector<std::string>;

// A page that logs what the stack tells it ("A+1": appeared, animated; "A-0": disappeared) and its end
// ("~A@2": released while the stack held two entries). Its view is one big button that counts taps.
class TestPage : public PageBase {
public:
    TestPage(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
    }
    ~TestPage() override
    {
        // The stack's size is read at the moment of release, so the log shows whether the list had
        // already changed by then. Without a stack the number is 0.
        auto stack = std::dynamic_pointer_cast<PushBaseController>(_push());
        m_log->push_back("~" + m_name + "@" + std::to_string(stack ? stack->allControllers().size() : 0));
    }
    std::shared_ptr<ui::View> buildInterface() override
    {
        auto view = ui::View::create({0, 0, 320, 460});
        button = ui::Button::create({0, 0, 320, 460});
        // The handler captures the page as a raw pointer; the page owns the button.
        button->addTarget(
            this, [this](ui::Control*) { ++taps; }, ui::ControlEvent::TouchUpInside);
        view->addSubview(button);
        return view;
    }
    void viewDidAppear(bool animated) override { m_log->push_back(m_name + "+" + (animated ? "1" : "0")); }
    void viewDidDisappear(bool animated) override { m_log->push_back(m_name + "-" + (animated ? "1" : "0")); }

    std::shared_ptr<ui::Button> button;
    int taps {0};

private:
    std::string m_name;
    std::shared_ptr<Log> m_log;
};

class PushBaseControllerTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        log = std::make_shared<Log>();
        stack = std::make_shared<PushBaseController>();
        window->addSubview(stack->view());
        home = page("H");
        stack->doPushViewController(home, false);
        // Drops the entries from pushing the home page, so each test sees only its own calls.
        log->clear();
    }
    void TearDown() override
    {
        stack.reset();
        home.reset();
        PageTest::TearDown();
    }
    std::shared_ptr<TestPage> page(const std::string& name) { return std::make_shared<TestPage>(name, log); }
    // The views in the stack's view, as their pages.
    std::vector<ui::View*> shown() const
    {
        // Raw pointers in subview order, used for comparing identity only.
        std::vector<ui::View*> out;
        for (const auto& v : stack->view()->subviews())
            out.push_back(v.get());
        return out;
    }
    static double x(const std::shared_ptr<TestPage>& p) { return p->view()->frame().x(); }
    // The extra 0.01 s takes the clock past the end of the slide, so its closing step has run.
    void slide() { advance(PushBaseController::kSlideDuration + 0.01); }

    std::shared_ptr<Log> log;
    std::shared_ptr<PushBaseController> stack;
    std::shared_ptr<TestPage> home;
};

TEST_F(PushBaseControllerTest, PushSlidesInAndAPushDuringTheSlideWaitsForIt)
{
    auto a = page("A"), b = page("B");
    stack->doPushViewController(a, true);
    stack->doPushViewController(b, true);
    // B was asked for while A was sliding, so it is not in the list yet, and the log below has no
    // entry for it either.
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, a}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get(), a->view().get()}));
    // Frames hold the end positions as soon as the slide starts: A at 0 and the home page one full
    // width to the left, 0 - 320 = -320. Both views stay in the stack's view until the slide ends.
    EXPECT_EQ(x(a), 0);
    EXPECT_EQ(x(home), -320);
    EXPECT_EQ(a->view()->frame(), (ui::Rect {0, 0, 320, 460}));
    EXPECT_EQ(*log, (Log {"A+1"})) << "the arriving page appears before the slide";

    slide();
    // The end of A's slide starts the waiting push, so B is now listed and sliding while A is
    // still shown. The second slide() finishes it.
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, a, b}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {a->view().get(), b->view().get()}));
    slide();
    EXPECT_EQ(shown(), (std::vector<ui::View*> {b->view().get()}));
    EXPECT_EQ(x(b), 0);
    // H-0 comes before B+1: the first slide is closed completely before the waiting push begins.
    // Disappearance comes after the movement, so it is logged as not animated.
    EXPECT_EQ(*log, (Log {"A+1", "H-0", "B+1", "A-0"}));
    EXPECT_EQ(stack->currentController(), b);
}

TEST_F(PushBaseControllerTest, NothingIsTouchableDuringASlideAndEveryViewKeepsItsOwnSetting)
{
    auto toast = ui::View::create({100, 200, 120, 36});
    toast->setUserInteractionEnabled(false);
    stack->view()->addSubview(toast);
    auto a = page("A");
    // The button is made by buildInterface, so view() has to be called before the button is
    // touched.
    a->view()->setUserInteractionEnabled(true);
    a->button->setUserInteractionEnabled(true);

    stack->doPushViewController(a, true);
    // 0.1 s is inside the slide. The 0.3 s after the first tap brings the total to 0.4 s, when
    // touch works again.
    advance(0.1);
    driver.tap(ui::Point {160, 100});
    EXPECT_EQ(a->taps, 0) << "a tap during the slide reaches nothing";
    advance(0.3);
    driver.tap(ui::Point {160, 100});
    EXPECT_EQ(a->taps, 1);
    EXPECT_FALSE(toast->isUserInteractionEnabled()) << "the toast stays untouchable";

    // A page that switched itself off stays off after the next slide.
    auto b = page("B");
    stack->doPushViewController(b, false);
    b->view()->setUserInteractionEnabled(false);
    // The pop slides at once and the push of the same page waits for it, hence two slides. B's
    // setting must come through both, although the stack blocks touch during each.
    stack->doPopViewControllerAnimated(true);
    stack->doPushViewController(b, true);
    slide();
    slide();
    EXPECT_FALSE(b->view()->isUserInteractionEnabled());
}

TEST_F(PushBaseControllerTest, PopToHomeReleasesThePagesBetweenWithoutAppearanceCalls)
{
    {
        // The block ends the test's own references, so the stack alone holds A, B and C and its
        // pop really releases them.
        auto a = page("A"), b = page("B"), c = page("C");
        for (const auto& p : {a, b, c})
            stack->doPushViewController(p, false);
    }
    log->clear();
    stack->doPopToViewController(home, true);
    EXPECT_EQ(x(home), 0);
    EXPECT_EQ(stack->allControllers().size(), 4u) << "the list changes when the slide ends";
    slide();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get()}));
    // Only the top page slid out; every page left the list before it was released.
    ASSERT_EQ(log->size(), 5u);
    EXPECT_EQ((Log {(*log)[0], (*log)[1]}), (Log {"H+1", "C-0"}));
    // "@1" shows that only the home page was listed when each page was released. The order among
    // the three is left open.
    EXPECT_THAT((Log {log->begin() + 2, log->end()}), testing::UnorderedElementsAre("~A@1", "~B@1", "~C@1"));
}

TEST_F(PushBaseControllerTest, PopTakesOnlyTheTopEntrySoTheHomePagePushedAgainStaysAtTheBottom)
{
    auto a = page("A");
    stack->doPushViewController(a, false);
    // Adds the home page a second time, on top. The second call waits for the slide, then finds
    // that page already on top and adds nothing.
    stack->doPushToRootViewControllerAnimated(true);
    stack->doPushToRootViewControllerAnimated(true);
    slide();
    slide();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, a, home}))
        << "pushing the page already on top does nothing";

    // The home page now stands at both index 0 and index 2. The pop has to work by position, since
    // removing by page would take the bottom entry too.
    stack->doPopViewControllerAnimated(true);
    slide();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, a}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {a->view().get()}));
    EXPECT_EQ(x(a), 0);

    stack->doPopToRootViewControllerAnimated(true);
    slide();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get()}));
}

TEST_F(PushBaseControllerTest, PopToInsertingPutsThePageAboveHomeAndShowsIt)
{
    // With only the home page, the inserted page slides in from the left and the home page stays below.
    auto f = page("F");
    stack->doPopToAViewController(f, true);
    // Unlike a plain pop, the inserted page is listed before the slide ends. The home page leaves
    // to the right, so its end position is 320.
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, f}));
    EXPECT_EQ(x(home), 320);
    slide();
    EXPECT_EQ(shown(), (std::vector<ui::View*> {f->view().get()}));
    EXPECT_EQ(x(f), 0);
    EXPECT_EQ(*log, (Log {"F+1", "H-0"}));

    // Above the home page, under the pages that were there; they go when the slide ends.
    stack->doPopViewControllerAnimated(false);
    auto a = page("A"), b = page("B");
    stack->doPushViewController(a, false);
    stack->doPushViewController(b, false);
    // From here the stack alone holds A, while the test keeps B. Only A can therefore log its
    // release below.
    a.reset();
    log->clear();
    stack->doPopToAViewController(f, true);
    // The four entries are H, F, A and B. A and B are dropped at the end of the slide, so A's
    // release sees a list of two, H and F.
    EXPECT_EQ(stack->allControllers().size(), 4u);
    EXPECT_EQ(stack->allControllers()[1], f);
    slide();
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home, f}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {f->view().get()}));
    EXPECT_EQ(*log, (Log {"F+1", "B-0", "~A@2"})) << "B is still held by the test";
}

TEST_F(PushBaseControllerTest, WhatTheStackDoesNotDo)
{
    auto a = page("A");
    // In turn: a pop and a pop to root with one entry left, a pop to a page not in the list, a
    // push of null, a pop to the page already on top, and a removal of a page not in the list.
    // Each must start no slide and log nothing.
    stack->doPopViewControllerAnimated(true);
    stack->doPopToRootViewControllerAnimated(true);
    stack->doPopToViewController(a, true);
    stack->doPushViewController(nullptr, true);
    stack->doPopToViewController(home, true);
    stack->doRemoveViewController(a.get());
    EXPECT_FALSE(stack->isSliding());
    EXPECT_EQ(stack->allControllers(), (std::vector<IPush::Page> {home}));
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get()}));
    EXPECT_TRUE(log->empty());

    // Without animation everything happens at once.
    stack->doPushViewController(a, false);
    EXPECT_EQ(shown(), (std::vector<ui::View*> {a->view().get()}));
    stack->doPopViewControllerAnimated(false);
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get()}));
    // The arriving page hears first, then the leaving one, for the push and the pop alike; the
    // zeros say that nothing was animated.
    EXPECT_EQ(*log, (Log {"A+0", "H-0", "H+0", "A-0"}));
}

TEST(PushBaseControllerVersion, ManualAppearanceCallsOnSystemsOneToFour)
{
    // The whole major number decides: 1 to 4 give true. "10.2" and "14.1" would pass wrongly if
    // just their first digit were read, "3" has no dot, and text without a leading number gives
    // false.
    const std::pair<const char*, bool> cases[] = {{"4.3.3", true}, {"1.0", true}, {"3", true}, {"5.0", false},
        {"10.2", false}, {"14.1", false}, {"0.9", false}, {"", false}, {"beta", false}};
    for (const auto& [version, manual] : cases)
        EXPECT_EQ(PushBaseController::hasManualCall(version), manual) << version;
}

class PushOnLaterSystemTest : public PushBaseControllerTest {
protected:
    // Makes the device report system 5.0, for which hasManualCall gives false.
    fnd::Dictionary settingsOverrides() const override { return {{"SystemVersion", fnd::Value("5.0")}}; }
};

TEST_F(PushOnLaterSystemTest, PagesHearNothingFromTheStack)
{
    auto a = page("A");
    stack->doPushViewController(a, true);
    slide();
    stack->doPopViewControllerAnimated(true);
    slide();
    // The log is silent although both slides ran; the views below still changed as usual.
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(shown(), (std::vector<ui::View*> {home->view().get()}));
}

} // namespace
