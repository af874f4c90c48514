/*
 * Shows an alert in its own window and takes it through presenting, tapping and dismissing, with
 * the delegate told at each stage. show records the alert in two lists, builds its labels and
 * buttons and fades the window in; a tap leads through tapped and dismissWithClickedButtonIndex to
 * finishDismiss, which takes the window down and gives key status back. m_visible and m_dismissing
 * guard that path against repeated calls. The strong reference in the list of showing alerts keeps
 * an alert alive until it is taken out again.
 */
#include "ui/AlertView.h"

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

std::vector<std::shared_ptr<AlertView>>& historyList()
{
    static std::vector<std::shared_ptr<AlertView>> list;
    return list;
}

// The entry here owns the alert while it is on screen, so a caller may drop its own pointer right
// after show.
std::vector<std::shared_ptr<AlertView>>& showing()
{
    static std::vector<std::shared_ptr<AlertView>> list;
    return list;
}

constexpr double Width = 284;
constexpr double ButtonHeight = 43;

} // namespace

AlertView::AlertView(std::string title, std::string message, std::shared_ptr<AlertViewDelegate> delegate,
    std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect {0, 0, Width, 120})
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(delegate)
{
    if (!cancelButtonTitle.empty()) {
        m_cancelIndex = 0;
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        m_buttonTitles.push_back(std::move(t));
    setBackgroundColor(Color::clear());
    layer().setCornerRadius(10);
}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
    std::shared_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
{
    return std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate),
        std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

AlertView::~AlertView() = default;

int AlertView::addButtonWithTitle(std::string title)
{
    m_buttonTitles.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttonTitles[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelIndex)
            return i;
    return -1;
}

Button* AlertView::buttonAtIndex(int index) const
{
    // The range is that of the buttons built by show, not of the titles: a title added while the
    // alert is up has no button.
    if (!m_visible || index < 0 || index >= static_cast<int>(m_buttons.size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)].get();
}

void AlertView::buildContent()
{
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    // The labels are made once and reused when the alert is shown again, while the buttons are
    // rebuilt because titles may have been added since.
    if (!m_titleLabel) {
        m_titleLabel = Label::create();
        m_titleLabel->setFont(Font::boldSystem(18));
        m_messageLabel = Label::create();
        m_messageLabel->setFont(Font::system(16));
        for (auto* l : {m_titleLabel.get(), m_messageLabel.get()}) {
            l->setBackgroundColor(Color::clear());
            l->setTextColor(Color::whiteColor());
            l->setTextAlignment(TextAlignment::Center);
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::WordWrap);
        }
        addSubview(m_titleLabel);
        addSubview(m_messageLabel);
    }
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    // The alert owns its buttons, so a strong pointer in their tap handlers would form a cycle and
    // keep the alert alive for good.
    std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(sharedSelf());
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::create({}, ButtonType::Custom);
        b->setTitle(m_buttonTitles[static_cast<std::size_t>(i)]);
        b->setTitleColor(Color::whiteColor());
        b->setBackgroundColor(i == m_cancelIndex ? Color::white(0.25, 0.6) : Color::white(0.45, 0.6));
        b->layer().setCornerRadius(6);
        b->addTarget(
            this,
            [weak, i](Control*) {
                if (auto self = weak.lock())
                    self->tapped(i);
            },
            ControlEvent::TouchUpInside);
        addSubview(b);
        m_buttons.push_back(b);
    }
    layoutSubviews();
}

void AlertView::layoutSubviews()
{
    if (!m_titleLabel)
        return;
    auto& metrics = FontMetrics::current();
    // A margin of 12 on each side leaves 260 of the 284.
    double inner = Width - 24;
    double y = 14;
    // A text of its own takes the height it wraps to and a gap below; an empty one is hidden.
    auto place = [&](Label& label, const std::string& text, double gap) {
        label.setHidden(text.empty());
        if (text.empty())
            return;
        Size s = metrics.boxSize(text, label.font(), {inner, 999}, LineBreakMode::WordWrap);
        label.setFrame({12, y, inner, s.height});
        y += s.height + gap;
    };
    place(*m_titleLabel, m_title, 8);
    place(*m_messageLabel, m_message, 12);
    std::size_t n = m_buttons.size();
    // Two buttons share a row: (260 - 8) / 2 gives a width of 126, at x = 12 and x = 146, ending
    // at 272.
    if (n == 2) {
        double w = (inner - 8) / 2;
        m_buttons[0]->setFrame({12, y, w, ButtonHeight});
        m_buttons[1]->setFrame({12 + w + 8, y, w, ButtonHeight});
        y += ButtonHeight + 14;
    } else {
        // Stacked, with the cancel button last.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<int>(i) != m_cancelIndex)
                order.push_back(i);
        if (m_cancelIndex >= 0 && static_cast<std::size_t>(m_cancelIndex) < n)
            order.push_back(static_cast<std::size_t>(m_cancelIndex));
        for (auto i : order) {
            m_buttons[i]->setFrame({12, y, inner, ButtonHeight});
            y += ButtonHeight + 8;
        }
        // Together with the 8 after the last button this makes the same bottom margin of 14 as the
        // row of two has.
        y += 6;
    }
    Rect screen = Screen::main().bounds();
    double h = std::max(y, 60.0);
    Rect f {(screen.width() - Width) / 2, (screen.height() - h) / 2, Width, h};
    if (frame() != f)
        setFrame(f);
}

void AlertView::show()
{
    if (m_visible)
        return;
    auto self = std::static_pointer_cast<AlertView>(sharedSelf());
    if (!self)
        return;
    m_visible = true;
    m_dismissing = false;
    historyList().push_back(self);
    showing().push_back(self);
    if (auto d = delegate())
        d->willPresentAlertView(*this);
    setBackgroundColor(Color::rgba(0.03, 0.1, 0.3, 0.9));
    layer().setBorderWidth(2);
    layer().setBorderColor(Color::white(1, 0.9));
    buildContent();
    m_window = Window::create();
    m_window->setWindowLevel(WindowLevelAlert);
    m_window->setBackgroundColor(Color::white(0, 0.4));
    m_window->addSubview(self);
    // Read before the alert's window becomes key, or it would name that window instead of the one
    // to return to.
    m_previousKey = Application::shared().keyWindow();
    m_window->makeKeyAndVisible();
    std::weak_ptr<AlertView> weak = self;
    animate(
        0.2, [&] { m_window->setAlpha(1); },
        [weak](bool) {
            // The alert may have been dismissed during the fade, so the delegate hears of the
            // presentation only if it is still visible.
            if (auto s = weak.lock())
                if (auto d = s->delegate(); d && s->m_visible)
                    d->didPresentAlertView(*s);
        });
}

void AlertView::tapped(int index)
{
    if (!m_visible || m_dismissing)
        return;
    auto keep = sharedSelf();
    // The delegate may dismiss the alert itself from this call; the dismissal below then returns
    // at its guard.
    if (auto d = delegate())
        d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated)
{
    if (!m_visible || m_dismissing)
        return;
    auto keep = std::static_pointer_cast<AlertView>(sharedSelf());
    // Set ahead of the delegate call and the fade, so a second tap or dismissal in the meantime is
    // ignored.
    m_dismissing = true;
    if (auto d = delegate())
        d->willDismissWithButtonIndex(*this, index);
    if (!animated || !m_window) {
        finishDismiss(index);
        return;
    }
    m_window->setUserInteractionEnabled(false);
    std::weak_ptr<AlertView> weak = keep;
    animate(
        0.2, [&] { m_window->setAlpha(0); },
        [weak, index](bool) {
            if (auto s = weak.lock())
                s->finishDismiss(index);
        });
}

void AlertView::finishDismiss(int index)
{
    if (!m_visible)
        return;
    // Erasing the list entry below may drop the last other reference, and the delegate call after
    // it still uses the alert.
    auto keep = std::static_pointer_cast<AlertView>(sharedSelf());
    m_visible = false;
    removeFromSuperview();
    if (m_window)
        m_window->setHidden(true);
    m_window.reset();
    if (auto previous = m_previousKey.lock())
        previous->makeKeyWindow();
    auto& list = showing();
    std::erase(list, keep);
    // By now the alert is out of the list and its window is released, so the delegate may show it
    // or another alert from here.
    if (auto d = delegate())
        d->didDismissWithButtonIndex(*this, index);
}

const std::vector<std::shared_ptr<AlertView>>& AlertView::history()
{
    return historyList();
}

// Returns a copy, which stays valid when alerts are shown or dismissed while the caller goes
// through it.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    return showing();
}

// Drops every alert without telling the delegates. Clearing m_visible makes a fade callback that
// still arrives do nothing.
void AlertView::resetForTests()
{
    historyList().clear();
    auto list = std::move(showing());
    showing().clear();
    for (auto& a : list) {
        a->m_visible = false;
        a->m_window.reset();
    }
}

} // namespace ui
