/*
 * Connects the delegate, its window and its root controller, then starts the application with
 * them. setDelegate has to come before launch, so that the delegate is in place to hear the launch
 * calls.
 */
#include "app/MainInterface.h"

#include "app/RootViewController.h"
#include "app/iPhoneFrameAppDelegate.h"

#include "ui/Application.h"
#include "ui/Window.h"

std::shared_ptr<iPhoneFrameAppDelegate> MainInterface::build()
{
    auto delegate = std::make_shared<iPhoneFrameAppDelegate>();
    delegate->setWindow(ui::Window::create({0, 0, 320, 480}));
    delegate->setViewController(std::make_shared<RootViewController>());
    return delegate;
}

std::shared_ptr<iPhoneFrameAppDelegate> UIApplicationMain(const fnd::Dictionary& launchOptions)
{
    auto delegate = MainInterface::build();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.launch(launchOptions);
    return delegate;
}
