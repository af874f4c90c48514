#pragma once

// CMDDelegate: what a requesting object may be told. Every operation is optional (an empty default).
// CMDCallback comes once per started call, on the main thread, on a later turn than the start; the request
// object is alive for the whole callback, so the receiver may end it (cancelConnect) or let go of it there.
// A reply of none is a null value; a reply is otherwise always a dictionary.

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Image;
}
class CMDHelper;
class ImageUtil;
class LyricUtil;

class CMDDelegate {
public:
    virtual ~CMDDelegate() = default;

    // The reply of a service call (null when there is none) and the service name.
    virtual void CMDCallback(CMDHelper* /*helper*/, const fnd::Value& /*data*/, const std::string& /*cmd*/) {
    }
    // Declared only; nothing sends it.
    virtual void g(const void* /*object*/, const std::shared_ptr<ui::Image>& /*img*/,
        std::int32_t /*itemKey*/, std::int32_t /*arrIndex*/)
    {
    }
    // A fetched lyric: the time-to-line table, its sorted keys and the lyric text.
    virtual void Cache_GetLyric(LyricUtil* /*fetcher*/, const fnd::Value& /*lyricAry*/,
        const fnd::Value& /*timeAry*/, const std::string& /*lyricTxt*/)
    {
    }
    // Declared only; nothing sends it.
    virtual void CTCCMDCallback(CMDHelper* /*helper*/, const fnd::Value& /*data*/,
        const std::string& /*service*/, const std::string& /*method*/)
    {
    }
    // Upload progress of a POST body: the service name, the bytes sent so far and the bytes to send.
    virtual void CMDCallback_upload(
        const std::string& /*service*/, std::int32_t /*sendBytes*/, std::int32_t /*totalBytes*/)
    {
    }
    // A fetched picture (none when it could not be had), with the caller's item key and index.
    virtual void Cache_GetImage(ImageUtil* /*fetcher*/, const std::shared_ptr<ui::Image>& /*img*/,
        std::int32_t /*itemKey*/, std::int32_t /*arrIndex*/)
    {
    }
};
