#include "shell/PageBase.h"

#include "common/Notices.h"

// --- Shared notices ------------------------------------------------------------------------------------

void PageBase::showLoading(bool isLoading, std::optional<std::string> noticeDetail, bool autoHidde)
{
    Notices::showLoading(isLoading, std::move(noticeDetail), autoHidde);
}

void PageBase::hiddeLoad_anyway()
{
    Notices::hiddeLoad_anyway();
}

void PageBase::showNormAlert(
    std::optional<std::string> title, std::optional<std::string> message, std::optional<std::string> btnTitle)
{
    Notices::showNormAlert(std::move(title), std::move(message), std::move(btnTitle));
}
