#pragma once

// PageCell: the base of the application's record rows (the ring row, the channel row, the friend and contact
// rows). A row shows one record at one row index; it fetches the record's picture itself and is told of it
// as a CMDDelegate. Rows are made by the base page's cell factory and reused by the table under their class
// name, so every binding replaces all that the previous one showed.
//
// What is easy to get wrong: a reused row may still hear of the picture it asked for before; only an answer
// of the fetch the row holds now counts (pictureFetchAnswered), an older one changes nothing and leaves the
// live fetch alone.

#include "network/CMDDelegate.h"

#include "ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>

class ImageUtil;
class TrackInfo;

class PageCell : public ui::TableViewCell, public CMDDelegate {
public:
    explicit PageCell(std::string reuseIdentifier);
    ~PageCell() override;

    // Shows the record at the row index; every record row overrides it.
    virtual void bindData(const std::shared_ptr<TrackInfo>& /*trk*/, std::int32_t /*idx*/) { }

    std::int32_t _idx {0};
    std::shared_ptr<TrackInfo> _trk;
    // The running picture fetch, none when no fetch runs.
    std::shared_ptr<ImageUtil> _imgUtil;

protected:
    // Ends the running fetch and asks for the picture at address, answered to this row with the key and
    // index.
    void fetchPicture(const std::string& address, std::int32_t itemKey, std::int32_t arrIndex);
    // Ends the running fetch, if any: it answers nothing more.
    void dropPictureFetch();
    // For Cache_GetImage: true when fetcher is the row's running fetch, which the row then lets go of; false
    // for an answer of an earlier fetch, which changes nothing.
    bool pictureFetchAnswered(const ImageUtil* fetcher);
};
