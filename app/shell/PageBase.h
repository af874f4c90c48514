#pragma once

// PageBase: the base class of every page. Its notice operations are the application's shared notices
// (common/Notices.h), which the layers below the pages call directly; pages reach them here by the names
// the application gives them.

#include "ui/ViewController.h"

#include <optional>
#include <string>

class PageBase : public ui::ViewController {
public:
    // --- Shared notices --------------------------------------------------------------------------------

    static void showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde);
    static void hiddeLoad_anyway();
    static void showNormAlert(std::optional<std::string> title, std::optional<std::string> message,
        std::optional<std::string> btnTitle = std::nullopt);
};
