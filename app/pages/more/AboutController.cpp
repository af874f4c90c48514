/*
 * Shows the application's about page: a title with the version, a read-only text and a line naming
 * the platform. buildInterface creates the views and keeps them in members; viewDidLoad then fills
 * them, so the views must exist by that time. Texts come from the bundle's tables, with a built-in
 * wording as fallback, and each appearance of the page is counted as a page view.
 */
#include "pages/more/AboutController.h"

#include "model/Global.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace {

// The bundle's text for a key that is not itself the text; what the page shows when no table has one.
std::string localizedOr(std::string_view key, std::string_view fallback)
{
    std::string text = fnd::L(key);
    // A lookup that hands back the key itself is taken as a miss. A table entry whose text equals
    // its key would therefore show the fallback too.
    return text == key ? std::string(fallback) : text;
}

std::shared_ptr<ui::Label> centredLabel(ui::Rect frame, ui::Font font, ui::Color colour)
{
    auto label = ui::Label::create(frame);
    label->setFont(font);
    label->setTextColor(std::move(colour));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

std::shared_ptr<ui::View> AboutController::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("关于我们")));
    lblTitle = centredLabel({20, 76, 280, 30}, ui::Font::boldSystem(20), ui::Color::white(0.15));
    root->addSubview(lblTitle);
    versionLabel = centredLabel({20, 106, 280, 18}, ui::Font::system(12), ui::Color::gray());
    root->addSubview(versionLabel);
    txtContent = ui::TextView::create({20, 130, 280, 220});
    txtContent->setEditable(false);
    txtContent->setBackgroundColor(ui::Color::white(1, 0.6));
    txtContent->layer().setCornerRadius(8);
    root->addSubview(txtContent);
    lblPlat = centredLabel({20, 370, 280, 20}, ui::Font::system(14), ui::Color::white(0.3));
    root->addSubview(lblPlat);
    return root;
}

void AboutController::viewDidLoad()
{
    PageBase::viewDidLoad();
    // The key is only a label for the entry and unfit for display, hence the full fallback text.
    txtContent->setText(localizedOr("关于文字",
        "Velquin 是一款手机铃声应用：在线铃声库里试听、下载铃声，录制和剪辑自己的铃声，"
        "把铃声设为来电铃声、短信铃声，或者为每一位好友设置专属铃声。\n\n"
        "欢迎通过“意见反馈”告诉我们您的建议。"));
    txtContent->setFont(ui::Font::system(14));
    txtContent->setTextColor(ui::Color::black());
    lblTitle->setText(fnd::format("%@ v%@ beta", "Velquin", fnd::Bundle::main().version()));
    lblTopTitle->setText(fnd::L("关于我们"));
    lblPlat->setText(localizedOr("平台", "适用平台：iPhone"));
}

void AboutController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/关于我们");
    PageBase::viewDidAppear(animated);
}
