/*
 * Builds a fixed page from the shared page parts: a top bar with a back button, a picture, a hint
 * and one wide button. A tap on the button passes kPackageSearch to the application object, and
 * viewDidAppear reports a page view each time the page is shown.
 */
#include "app/InstallDebController.h"

#include "app/PageParts.h"
#include "model/Global.h"
#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

std::shared_ptr<ui::View> InstallDebController::buildInterface()
{
    // The wide button needs the concrete class for onOpenCydiaClick. The top bar needs a PageBase
    // pointer instead, because its template deduces one class from both the target and the member
    // function, and popBack is named through PageBase.
    auto self = std::static_pointer_cast<InstallDebController>(shared_from_this());
    auto root = pageparts::pageView();
    pageparts::topBar(
        *root, fnd::L("安装提示"), std::static_pointer_cast<PageBase>(self), &PageBase::popBack);

    auto picture = ui::ImageView::create(ui::Image::named("install_hint.png"));
    picture->setFrame({110, 70, 100, 100});
    root->addSubview(picture);
    auto text = ui::Label::create({20, 185, 280, 80});
    text->setText(fnd::L("铃声设置需要完整安装本客户端。请在软件源中搜索并重新安装，然后再试一次。"));
    text->setNumberOfLines(0);
    text->setFont(ui::Font::system(15));
    text->setTextAlignment(ui::TextAlignment::Center);
    text->setBackgroundColor(ui::Color::clear());
    root->addSubview(text);
    auto open = pageparts::wideButton({40, 290, 240, 44}, fnd::L("前往软件源安装"));
    open->addTarget(self, &InstallDebController::onOpenCydiaClick, ui::ControlEvent::TouchUpInside);
    root->addSubview(open);
    return root;
}

void InstallDebController::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
    Global::trackPageview("安装提示");
}

void InstallDebController::onOpenCydiaClick(ui::Control*)
{
    // Without the package manager the system cannot open it, and nothing more happens.
    ui::Application::shared().openURL(kPackageSearch);
}
