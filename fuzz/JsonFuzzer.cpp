// JSON values (the service's replies, the reply cache) and the records built from them: the reader returns
// or refuses, what it returns writes and reads back unchanged, and every record turned back into a
// dictionary is a fixed point of reading and writing.

#include "FuzzCheck.h"

#include "model/ListInfo.h"
#include "model/MsgInfo.h"
#include "model/RecommendInfo.h"
#include "model/TemplateInfo.h"
#include "model/TrackInfo.h"
#include "model/UserInfo.h"

#include "foundation/Json.h"

namespace {

template<typename Record> void fixedPoint(const fnd::Value& dict)
{
    const fnd::Value once = Record().initByJson(dict).toJson();
    const fnd::Value twice = Record().initByJson(once).toJson();
    RT_FUZZ_CHECK(once == twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = fnd::json::parse(bytesOf(data, size));
    if (!value)
        return 0;
    const auto back = fnd::json::parse(fnd::json::write(*value));
    RT_FUZZ_CHECK(back);
    RT_FUZZ_CHECK(*back == *value);
    if (!value->isDictionary())
        return 0;
    const fnd::Value ring = TrackInfo().initRingJson(*value).toRingJson();
    RT_FUZZ_CHECK(TrackInfo().initRingJson(ring).toRingJson() == ring);
    fixedPoint<RecommendInfo>(*value);
    fixedPoint<UserInfo>(*value);
    fixedPoint<MsgInfo>(*value);
    fixedPoint<TemplateInfo>(*value);
    fixedPoint<ListInfo>(*value);
    return 0;
}
