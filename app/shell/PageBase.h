#pragma once

// PageBase: the base class of every page. It gives each page its listener name (the key under which it
// registers with the download list and the player), the common look (tiled background, back button "返回"),
// the fields list pages share (rows, paging, the pull-to-refresh header and footer with their loading
// flags), the override points pages fill in, the table-cell factory, the analytics event of a ringtone
// setting and the routine that saves everything and restarts the home screen. Its class operations are the
// application's shared notices (common/Notices.h).
//
// Pages move only through the page stack (_push(), shell/IPush.h): popBack and popHome pop it.
//
// What is easy to get wrong: the listener name is made once, in the first viewDidLoad, and never changes;
// when a page goes, it leaves the download list's and the player's listeners, its delayed performs are
// cancelled and it leaves the page stack, so nothing reaches a page that is gone.

#include "controls/DreloRefreshTableViews.h"
#include "dialogs/NormAlertView.h"
#include "network/CMDDelegate.h"

#include "foundation/Value.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
class TextView;
} // namespace ui

class PageCell;
class TrackInfo;

// What doSomething is handed: nothing, an action text ("1" to "4", "diy1", ...) or a tapped row.
using PageObject = std::variant<std::monostate, std::string, ui::IndexPath>;

class PageBase : public ui::ViewController,
                 public NormAlertViewDelegate,
                 public CMDDelegate,
                 public DreloRefreshTableHeaderDelegate,
                 public DreloRefreshTableFootDelegate {
public:
    PageBase();
    ~PageBase() override;

    // --- Shared notices --------------------------------------------------------------------------------

    static void showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde);
    static void hiddeLoad_anyway();
    static void showNormAlert(std::optional<std::string> title, std::optional<std::string> message,
        std::optional<std::string> btnTitle = std::nullopt);
    static void notice_Display(const std::string& /*text*/, bool /*isAutoHidden*/) { }
    static void goWeibo(const std::string& /*text*/) { }

    // --- Override points (an override of viewDidLoad or CMDCallback calls this class's first) ----------

    // The tiled background, the back button's title, and the listener name when the page has none yet.
    void viewDidLoad() override;
    // Pages report their page view and reload.
    void viewDidAppear(bool /*animated*/) override { }
    virtual void setLastTitle(const std::string& /*title*/) { }
    // Calls viewDidAppear(true) on the page about to be shown.
    void navigationController_willShowViewController(ui::ViewController& page, bool animated);
    // List pages place the pull-up footer under their content.
    virtual void resetRefreshFootView(bool /*haveMoreData*/) { }
    // Pops this page off the page stack (animated).
    virtual void popBack(ui::Control* sender);
    // The action chosen for the current item.
    virtual void doSomething(const PageObject& /*object*/) { }
    // Pops to the home page (animated).
    virtual void popHome(ui::Control* sender);
    // List pages end a pull-down or a pull-up here.
    virtual void reSetRefreshHeader() { }
    virtual void reSetRefreshFoot() { }
    // The page takes touches again and the root page opens the install-hint page (after a failed setting).
    virtual void delayGotoInstallDebHome();
    // The analytics event of a ringtone-set action: "Velquin_<category name>_<为我|为TA人>_在线".
    virtual void trackVelquin(const std::string& label, const std::string& action);
    // Ends a "record_point_upload" request; nothing else.
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    // Reload after an address-book change.
    virtual void addressUpdate() { }
    // Saves every store, releases the address book and restarts the home screen.
    virtual void saveBeforeKillSpringBoard();

    // The answers to this page's dialogs; pages that show dialogs override it.
    void normAlertView(NormAlertView* /*alertView*/, const std::string& /*title*/, int /*tag*/) override { }

    // --- Other operations --------------------------------------------------------------------------------

    // The cell factory: a reused cell of the kind's class, else a new one. Kinds 0, 2, 3 and 4 are ring rows
    // (UCTrackCell), 1 channel rows (UCMusicCell); none for any other kind.
    std::shared_ptr<PageCell> getCellWithType(std::int32_t type, ui::TableView& table);
    static const char* cellIdentifierForType(std::int32_t type);
    // The identifier of the last factory call.
    static const std::string& lastCellIdentifier();
    // A progress box with a check mark and the text over the page, hidden 2.0 s later.
    void showComplete(const std::string& text);
    void formatTextView(ui::TextView& textView, int size);
    void gotoSinaWeibo(const std::shared_ptr<ui::ViewController>& page) { setParentController(page); }

    // The page that opened this one (not owned: pages that open each other live for the whole run).
    std::shared_ptr<ui::ViewController> parentController() const { return m_parentController.lock(); }
    void setParentController(const std::shared_ptr<ui::ViewController>& page) { m_parentController = page; }

    // --- For pages -----------------------------------------------------------------------------------------

    // The listener name (empty before the first viewDidLoad).
    const std::string& delegateName() const { return _delegateName; }
    // This page as one of the protocols its class adopts (none when it does not).
    template<class Protocol> std::shared_ptr<Protocol> selfAs()
    {
        auto* p = dynamic_cast<Protocol*>(this);
        return p ? std::shared_ptr<Protocol>(shared_from_this(), p) : nullptr;
    }
    // Registers this page (a DownListDelegate) with the shared download list under its listener name;
    // registering again keeps it there once.
    void addDownListDelegate();
    // Registers this page (a PlayerDelegate) with the player under its listener name.
    void addPlayerDelegate();
    // A delayed perform on the main loop aimed at this page: it does nothing once the page is gone, and
    // cancelPerforms(this, selector) (or the page's going) cancels it.
    void performAfter(std::string selector, double delay, std::function<void()> fn);
    void cancelPerforms(std::string_view selector);

    // The common top bar of a page's interface: viewTop (320 × 50) with the back button (popBack) and the
    // title and description labels; pages add it in their buildInterface.
    std::shared_ptr<ui::View> makeTopBar(const std::string& title);

    // Pull-to-refresh for a list page's table: the header made once above the content, the footer placed
    // under it (made once) or ended, and the table's scroll events routed to them (an offset above the
    // content goes to the header, one past the end to the footer).
    void makeRefreshHeader(ui::ScrollView& table);
    void placeRefreshFoot(ui::ScrollView& table, double y);
    void removeRefreshFoot(ui::ScrollView& table);
    void refreshScrollViewDidScroll(ui::ScrollView& table);
    void refreshScrollViewDidEndDragging(ui::ScrollView& table);
    // While either load runs, both answer yes, so a pull that reaches both views starts one load only.
    bool dreloRefreshTableHeaderDataSourceIsLoading(DreloRefreshTableHeaderView* view) override;
    bool dreloRefreshTableFootDataSourceIsLoading(DreloRefreshTableFootView* view) override;

    // --- Fields
    // ----------------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> navRightView;
    std::shared_ptr<ui::View> navPlayerView;
    std::shared_ptr<ui::View> navLeftView;
    std::shared_ptr<ui::Button> btnBack;
    std::shared_ptr<ui::View> viewTop;
    std::shared_ptr<ui::Label> lblTopTitle;
    std::shared_ptr<ui::Label> lblTopDesc;

    bool _haveMoreData {false};
    std::int32_t _curPageIndex {0};
    std::int32_t _totalCount {0};
    std::int32_t _curTrkID {0};
    std::vector<std::shared_ptr<TrackInfo>> _listData;
    fnd::Dictionary _refDataTime;
    std::shared_ptr<DreloRefreshTableHeaderView> _refTableH;
    bool _reloading_h {false};
    std::shared_ptr<DreloRefreshTableFootView> _refTableF;
    bool _reloading_f {false};

protected:
    // True on the contact picker, whose ringtone settings are for other people.
    virtual bool isContactHomeController() const { return false; }

    std::string _delegateName;

private:
    std::weak_ptr<ui::ViewController> m_parentController;
};
