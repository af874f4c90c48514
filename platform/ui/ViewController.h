#pragma once

// ui::ViewController: owns a page's view and builds it on first use: loadView() asks buildInterface()
// (the C++ stand-in for the page's interface file) and falls back to a plain view of the application
// frame; viewDidLoad follows at once. Appearance calls (viewWillAppear and the rest) are sent only by
// modal presentation here; the application's own page stack sends them itself.

#include "ui/Application.h"
#include "ui/Responder.h"

#include <memory>
#include <string>

namespace ui {

class View;

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, built on first access (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    bool wantsFullScreenLayout() const { return m_wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool on) { m_wantsFullScreenLayout = on; }
    InterfaceOrientation interfaceOrientation() const { return InterfaceOrientation::Portrait; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o)
    {
        return o == InterfaceOrientation::Portrait;
    }
    // This layer has no navigation controller: the application keeps its own page stack.
    ViewController* navigationController() const { return nullptr; }

    // Modal presentation: the presented view covers the presenting view's window (sliding up over 0.3 s
    // when animated); dismissal takes it away again. Asked of the presented controller, dismissal goes to its
    // presenter while that one still presents it; asked again on the way out, it does nothing.
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    const std::shared_ptr<ViewController>& modalViewController() const { return m_modal; }
    ViewController* parentViewController() const { return m_parent; }

    Responder* nextResponder() const override;

    // Hooks.
    virtual void loadView();
    virtual std::shared_ptr<View> buildInterface() { return nullptr; }
    virtual void viewDidLoad() { }
    virtual void viewDidUnload() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    virtual void didReceiveMemoryWarning() { }

private:
    std::shared_ptr<View> m_view;
    std::string m_title;
    bool m_wantsFullScreenLayout {false};
    std::shared_ptr<ViewController> m_modal;
    ViewController* m_parent {nullptr};
};

} // namespace ui
