#pragma once

// PlaceholderPage: stands in a route for a page that is not built yet. It shows which page it stands for
// (its class name and title) with a back button, and records the binding calls the root page gives it, so
// that a route and its binding can be followed on screen and in tests before the page itself exists.

#include "shell/PageBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

class PlaceholderPage : public PageBase {
public:
    PlaceholderPage(std::string className, std::string title);

    const std::string& className() const { return m_className; }
    const std::string& pageTitle() const { return m_title; }

    // A binding call the page would have received ("bindData tid=-1", ...); shown on the page too.
    void record(std::string call);
    const std::vector<std::string>& calls() const { return m_calls; }
    void addressUpdate() override { record("addressUpdate"); }

    // A route the page stands for offers, as a button under its notes (added before the view loads).
    void addExit(std::string title, std::function<void()> action);

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;

protected:
    // What a placeholder with contents of its own puts above its notes, and where the notes start then.
    virtual void buildBody(ui::View& /*root*/) { }
    virtual double notesTop() const { return 180; }

private:
    struct Exit {
        std::string title;
        std::function<void()> action;
    };
    std::vector<Exit> m_exits;
    std::string m_className;
    std::string m_title;
    std::vector<std::string> m_calls;
    std::shared_ptr<ui::Label> m_lastCall;
};
