/*
 * Builds a new TrackInfo for each call: lengths, sizes and counts go in as text, the type is fixed
 * at 2, and callers add anything else, such as dates or record ids, afterwards.
 */
#include "GalleryRings.h"

#include "model/TrackInfo.h"

std::shared_ptr<TrackInfo> galleryRing(std::int32_t id, const char* name, const char* seconds, const char* kb,
    const char* downloads, const char* listens, std::int32_t ringType)
{
    auto t = std::make_shared<TrackInfo>();
    t->setTrkID(id);
    t->setTrkName(std::string(name));
    t->setMp3playtime(std::string(seconds));
    t->setRingm4rsize(std::string(kb));
    t->setRingdownnum(std::string(downloads));
    t->setRingtestnum(std::string(listens));
    t->setType(2);
    t->setRingType(ringType);
    return t;
}
