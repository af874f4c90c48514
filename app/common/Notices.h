#pragma once

// Notices: the application's one notice facility: one shared loading/notice toast on top of the root page,
// and the one-button alert. Every layer shows its notices here, also before any page exists; PageBase's
// class operations of the same names forward here, so pages keep calling PageBase::showLoading. When the
// network may not be used (asked through NetworkHooks) the toast says so, whatever it was asked to show.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ActivityIndicator;
class Label;
class View;
} // namespace ui

class Notices {
public:
    // Shows the one toast: the text ("正在获取数据..." when none), with the activity wheel when loading;
    // with autoHidde it hides itself 2.0 s later (an earlier pending hide still runs).
    static void showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde);
    // Fades the toast out and clears its text.
    static void hiddeLoad_anyway();
    // A NormAlertView with no delegate and one button, btnTitle or "知道了".
    static void showNormAlert(std::optional<std::string> title, std::optional<std::string> message,
        std::optional<std::string> btnTitle = std::nullopt);

    // Where the toast is put on screen: the root page registers its addLoadingView here. Without a host
    // the toast goes on top of the application's first window, and without any window it waits unshown; a
    // toast still showing when the host registers moves to it.
    using LoadingHost = std::function<void(const std::shared_ptr<ui::View>& toast)>;
    static void setLoadingHost(LoadingHost host);

    // The toast's parts, once made (null before the first showLoading).
    static std::shared_ptr<ui::View> loadingToast();
    static std::shared_ptr<ui::ActivityIndicator> loadingActivity();
    static std::shared_ptr<ui::Label> loadingLabel();
    // Forgets the toast, its host and its pending hides (between tests).
    static void resetForTests();
};
