/*
 * Keeps at most one picture fetch per row, so that a reused row is never filled by the answer to
 * an earlier request.
 */
#include "cells/PageCell.h"

#include "network/ImageUtil.h"

#include <utility>

PageCell::PageCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
}

PageCell::~PageCell()
{
    dropPictureFetch();
}

void PageCell::fetchPicture(const std::string& address, std::int32_t itemKey, std::int32_t arrIndex)
{
    dropPictureFetch();
    auto self = sharedSelf();
    // Without a shared owner there is no delegate to pass on; the old fetch has ended by then all
    // the same.
    if (!self)
        return;
    _imgUtil = ImageUtil::init(std::shared_ptr<CMDDelegate>(self, static_cast<CMDDelegate*>(this)));
    _imgUtil->GetImage(address, itemKey, arrIndex);
}

void PageCell::dropPictureFetch()
{
    // The member is emptied first and the delegate removed before the cancel, so cancelling cannot
    // report back to the row.
    if (auto fetch = std::exchange(_imgUtil, nullptr)) {
        fetch->set_delegate(nullptr);
        fetch->cancelConnection();
    }
}

bool PageCell::pictureFetchAnswered(const ImageUtil* fetcher)
{
    if (!fetcher || fetcher != _imgUtil.get())
        return false;
    dropPictureFetch();
    return true;
}
