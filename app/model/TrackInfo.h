/*
 * Keeps one ringtone as a set of independent fields with plain getters and setters, plus the
 * conversion to and from the stored dictionary. The fields fall into three groups: those that
 * initRingJson reads and toRingJson writes, those that reading fills but storing leaves out, and
 * those that live in memory only and are back at their defaults after a reload. No setter updates
 * a second field, so related values can differ until the record is stored and read again. A new
 * field survives a reload only once both conversions handle it.
 */
#pragma once

// TrackInfo: one ringtone, as the service lists it and as the download list, the local record store and the
// installed-tone index store it. The service's JSON object and the stored form are one dictionary; reading
// falls back from one key to another only when the first is absent (an empty text counts as present), and
// the derived date texts and cid are rebuilt on reading rather than stored.

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {
// A declaration is enough here, because shared_ptr can hold and release an incomplete type; code
// that looks inside an image must include its header.
class Image;
}

// Copying a record duplicates its texts, but the copies share the image objects through their
// pointers. Nothing here locks, so a record changed on one thread while another reads it needs
// ordering from the callers.
class TrackInfo {
public:
    // Fills the record from a dictionary (meant for a fresh record: "trkSpid" only fills an unset trkSpid).
    TrackInfo& initRingJson(const fnd::Value& dict);
    // One record per dictionary of the array, in order; items that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<TrackInfo>> getListRingJson(const fnd::Value& list);
    // The stored form: numbers always, texts only when set; partid, cid, price, isMenu, the images and the
    // derived dates are left out.
    fnd::Value toRingJson() const;
    // "<TrackInfo: 0x...> trkID:%d trkName:%@ isMenu:%d".
    std::string description() const;

    // The counters are decimal texts; an unset counter becomes "1".
    void increaseDownNum();
    // Both counters change in memory only; a new count outlasts this object once the result of
    // toRingJson is saved.
    void increaseRingTestNum();

    // Fields wrapped as numbers.
    fnd::Value trk_ID() const { return m_trkID; }
    // Wraps m_type, while trk_type below wraps m_trkType: the two names differ only in the case of
    // one letter, and a mix-up compiles without complaint.
    fnd::Value trk_Type() const { return m_type; }
    fnd::Value trkIsPay() const { return m_ispay; }
    fnd::Value trkIsNew() const { return m_isnew; }
    fnd::Value trkSptype() const { return m_sptype; }
    fnd::Value trkPurview() const { return m_purview; }
    fnd::Value trkCID() const { return m_cid; }
    fnd::Value alb_ID() const { return m_albID; }
    fnd::Value art_ID() const { return m_artID; }
    fnd::Value trk_type() const { return m_trkType; }
    fnd::Value downStatus() const { return m_downloadStatus; }
    fnd::Value ringStatus() const { return m_ringLoadStatus; }
    fnd::Value trkPrice() const { return m_price; }
    fnd::Value c_hasring() const { return m_hasring; }

    // Fields; a text is none until it is set, which is not the same as an empty text.
    std::int32_t trkID() const { return m_trkID; }
    // Leaves cid alone. After reading id 57, setTrkID(60) gives trkID 60 and cid 57; storing the
    // record and reading it back makes both 60.
    void setTrkID(std::int32_t v) { m_trkID = v; }
    std::int32_t trkType() const { return m_trkType; }
    // Not the "type" of the dictionary, which setType sets; this one is neither read nor stored.
    void setTrkType(std::int32_t v) { m_trkType = v; }
    // The reference points into the record, so a later setTrkName or the end of the record ends
    // the use of the text it gave; copy it to keep it. The other text getters work the same way.
    const std::optional<std::string>& trkName() const { return m_trkName; }
    void setTrkName(std::optional<std::string> v) { m_trkName = std::move(v); }
    std::int32_t albID() const { return m_albID; }
    // The album fields and artID are untouched by initRingJson and toRingJson, while artName is
    // read and stored.
    void setAlbID(std::int32_t v) { m_albID = v; }
    const std::optional<std::string>& albName() const { return m_albName; }
    void setAlbName(std::optional<std::string> v) { m_albName = std::move(v); }
    std::int32_t artID() const { return m_artID; }
    void setArtID(std::int32_t v) { m_artID = v; }
    const std::optional<std::string>& artName() const { return m_artName; }
    void setArtName(std::optional<std::string> v) { m_artName = std::move(v); }
    const std::optional<std::string>& B40() const { return m_B40; }
    void setB40(std::optional<std::string> v) { m_B40 = std::move(v); }
    const std::optional<std::string>& B170() const { return m_B170; }
    void setB170(std::optional<std::string> v) { m_B170 = std::move(v); }
    const std::optional<std::string>& note() const { return m_note; }
    void setNote(std::optional<std::string> v) { m_note = std::move(v); }
    const std::shared_ptr<ui::Image>& IMG() const { return m_IMG; }
    void setIMG(std::shared_ptr<ui::Image> v) { m_IMG = std::move(v); }
    const std::shared_ptr<ui::Image>& bigImg() const { return m_bigImg; }
    void setBigImg(std::shared_ptr<ui::Image> v) { m_bigImg = std::move(v); }
    const std::shared_ptr<ui::Image>& contImg() const { return m_contImg; }
    void setContImg(std::shared_ptr<ui::Image> v) { m_contImg = std::move(v); }
    bool hasring() const { return m_hasring; }
    void setHasring(bool v) { m_hasring = v; }
    const fnd::Array& picArray() const { return m_picArray; }
    void setPicArray(fnd::Array v) { m_picArray = std::move(v); }
    std::int32_t downloadStatus() const { return m_downloadStatus; }
    // Stored along with state and downloadProgress, so a reloaded record comes back with the
    // status it was saved with, even if a download was under way then.
    void setDownloadStatus(std::int32_t v) { m_downloadStatus = v; }
    std::int32_t ringLoadStatus() const { return m_ringLoadStatus; }
    // Memory only, unlike downloadStatus: after a reload it is 0 again.
    void setRingLoadStatus(std::int32_t v) { m_ringLoadStatus = v; }
    bool isSelect() const { return m_isSelect; }
    void setIsSelect(bool v) { m_isSelect = v; }
    std::int32_t piccount() const { return m_piccount; }
    void setPiccount(std::int32_t v) { m_piccount = v; }
    bool hasCache() const { return m_hasCache; }
    void setHasCache(bool v) { m_hasCache = v; }
    bool isMenu() const { return m_isMenu; }
    void setIsMenu(bool v) { m_isMenu = v; }
    bool isDown() const { return m_isDown; }
    // Not tied to downloadStatus in either direction; after a reload it is false until set again.
    void setIsDown(bool v) { m_isDown = v; }
    const std::optional<std::string>& mp3playtime() const { return m_mp3playtime; }
    void setMp3playtime(std::optional<std::string> v) { m_mp3playtime = std::move(v); }
    const std::optional<std::string>& m4rplaytime() const { return m_m4rplaytime; }
    void setM4rplaytime(std::optional<std::string> v) { m_m4rplaytime = std::move(v); }
    const std::optional<std::string>& ringm4rsize() const { return m_ringm4rsize; }
    void setRingm4rsize(std::optional<std::string> v) { m_ringm4rsize = std::move(v); }
    const std::optional<std::string>& ringdownnum() const { return m_ringdownnum; }
    // increaseDownNum parses this text as a 32-bit number and replaces it with plain decimal
    // digits, so formatting such as a unit or a separator would not survive a step.
    void setRingdownnum(std::optional<std::string> v) { m_ringdownnum = std::move(v); }
    const std::optional<std::string>& ringtestnum() const { return m_ringtestnum; }
    void setRingtestnum(std::optional<std::string> v) { m_ringtestnum = std::move(v); }
    std::int32_t trkHot() const { return m_trkHot; }
    void setTrkHot(std::int32_t v) { m_trkHot = v; }
    const std::optional<std::string>& trkReleaseTime() const { return m_trkReleaseTime; }
    // A text set here lasts until a reading with an addtime of 2 or more replaces it; toRingJson
    // does not write it.
    void setTrkReleaseTime(std::optional<std::string> v) { m_trkReleaseTime = std::move(v); }
    std::int32_t addtime() const { return m_addtime; }
    // Does not rebuild trkReleaseTime, which shows the old day until the record is stored and read
    // again.
    void setAddtime(std::int32_t v) { m_addtime = v; }
    const std::optional<std::string>& trkSaveTimer() const { return m_trkSaveTimer; }
    // Separate from trkSaveTime despite the near-identical name: saveTime does not feed this one,
    // and it is neither read nor stored.
    void setTrkSaveTimer(std::optional<std::string> v) { m_trkSaveTimer = std::move(v); }
    // Seconds since 1970, kept in 64 bits (in memory and in stored lists) so that it outlasts 2038.
    std::int64_t saveTime() const { return m_saveTime; }
    void setSaveTime(std::int64_t v) { m_saveTime = v; }
    const std::optional<std::string>& ringsource() const { return m_ringsource; }
    void setRingsource(std::optional<std::string> v) { m_ringsource = std::move(v); }
    float trkSize() const { return m_trkSize; }
    void setTrkSize(float v) { m_trkSize = v; }
    std::int32_t trkDuration() const { return m_trkDuration; }
    void setTrkDuration(std::int32_t v) { m_trkDuration = v; }
    const std::optional<std::string>& trkLyric() const { return m_trkLyric; }
    void setTrkLyric(std::optional<std::string> v) { m_trkLyric = std::move(v); }
    const std::optional<std::string>& trkPicAddress() const { return m_trkPicAddress; }
    // Read and stored under "picpath". Setting the address neither loads nor replaces any of the
    // images.
    void setTrkPicAddress(std::optional<std::string> v) { m_trkPicAddress = std::move(v); }
    const std::optional<std::string>& trkMvAddress() const { return m_trkMvAddress; }
    void setTrkMvAddress(std::optional<std::string> v) { m_trkMvAddress = std::move(v); }
    std::int32_t trkGoodsid() const { return m_trkGoodsid; }
    // Separate from goodsID, which is the one read and stored, under the key "goodid".
    void setTrkGoodsid(std::int32_t v) { m_trkGoodsid = v; }
    std::int32_t trkFavID() const { return m_trkFavID; }
    void setTrkFavID(std::int32_t v) { m_trkFavID = v; }
    const std::optional<std::string>& trkRecordID() const { return m_trkRecordID; }
    void setTrkRecordID(std::optional<std::string> v) { m_trkRecordID = std::move(v); }
    bool isIPod() const { return m_isIPod; }
    void setIsIPod(bool v) { m_isIPod = v; }
    const std::optional<std::string>& trkSpid() const { return m_trkSpid; }
    // Set before initRingJson, this text wins over the "trkSpid" of the dictionary; setting none
    // first lets the dictionary fill it again.
    void setTrkSpid(std::optional<std::string> v) { m_trkSpid = std::move(v); }
    std::int32_t state() const { return m_state; }
    void setState(std::int32_t v) { m_state = v; }
    float downloadProgress() const { return m_downloadProgress; }
    void setDownloadProgress(float v) { m_downloadProgress = v; }
    std::int32_t ringType() const { return m_ringType; }
    void setRingType(std::int32_t v) { m_ringType = v; }
    std::int32_t cid() const { return m_cid; }
    // A value set here is lost on the next reading, which copies trkID over it.
    void setCid(std::int32_t v) { m_cid = v; }
    float price() const { return m_price; }
    void setPrice(float v) { m_price = v; }
    std::int32_t isnew() const { return m_isnew; }
    void setIsnew(std::int32_t v) { m_isnew = v; }
    std::int32_t ispay() const { return m_ispay; }
    void setIspay(std::int32_t v) { m_ispay = v; }
    std::int32_t type() const { return m_type; }
    void setType(std::int32_t v) { m_type = v; }
    std::int32_t sptype() const { return m_sptype; }
    void setSptype(std::int32_t v) { m_sptype = v; }
    std::int32_t partid() const { return m_partid; }
    // Read from "partid" but not written by toRingJson, so it must be set again on a reloaded
    // record where it matters.
    void setPartid(std::int32_t v) { m_partid = v; }
    std::int32_t purview() const { return m_purview; }
    void setPurview(std::int32_t v) { m_purview = v; }
    const std::optional<std::string>& synopsis() const { return m_synopsis; }
    void setSynopsis(std::optional<std::string> v) { m_synopsis = std::move(v); }
    std::int32_t goodsID() const { return m_goodsID; }
    void setGoodsID(std::int32_t v) { m_goodsID = v; }
    std::int32_t puid() const { return m_puid; }
    void setPuid(std::int32_t v) { m_puid = v; }
    const std::optional<std::string>& targetFilePath() const { return m_targetFilePath; }
    void setTargetFilePath(std::optional<std::string> v) { m_targetFilePath = std::move(v); }
    const std::optional<std::string>& targetDiyName() const { return m_targetDiyName; }
    void setTargetDiyName(std::optional<std::string> v) { m_targetDiyName = std::move(v); }
    const std::optional<std::string>& trkSysFilePath() const { return m_trkSysFilePath; }
    void setTrkSysFilePath(std::optional<std::string> v) { m_trkSysFilePath = std::move(v); }
    const std::optional<std::string>& trkSaveTime() const { return m_trkSaveTime; }
    void setTrkSaveTime(std::optional<std::string> v) { m_trkSaveTime = std::move(v); }

private:
    // 0 doubles as no id: reading takes it as the sign to try "ringid".
    std::int32_t m_trkID {0};
    std::int32_t m_trkType {0};
    std::optional<std::string> m_trkName;
    std::int32_t m_albID {0};
    std::optional<std::string> m_albName;
    std::int32_t m_artID {0};
    std::optional<std::string> m_artName;
    std::optional<std::string> m_B40;
    std::optional<std::string> m_B170;
    std::optional<std::string> m_note;
    // The three images start out null and the getters hand that null on, so callers check before
    // use.
    std::shared_ptr<ui::Image> m_IMG;
    std::shared_ptr<ui::Image> m_bigImg;
    std::shared_ptr<ui::Image> m_contImg;
    bool m_hasring {false};
    fnd::Array m_picArray;
    std::int32_t m_downloadStatus {0};
    std::int32_t m_ringLoadStatus {0};
    bool m_isSelect {false};
    std::int32_t m_piccount {0};
    bool m_hasCache {false};
    bool m_isMenu {false};
    bool m_isDown {false};
    std::optional<std::string> m_mp3playtime;
    std::optional<std::string> m_m4rplaytime;
    std::optional<std::string> m_ringm4rsize;
    // None, not "0", until a reading or a setter fills it; increaseDownNum takes either one to
    // "1".
    std::optional<std::string> m_ringdownnum;
    std::optional<std::string> m_ringtestnum;
    std::int32_t m_trkHot {0};
    std::optional<std::string> m_trkReleaseTime;
    std::int32_t m_addtime {0};
    std::optional<std::string> m_trkSaveTimer;
    std::int64_t m_saveTime {0};
    std::optional<std::string> m_ringsource;
    float m_trkSize {0};
    std::int32_t m_trkDuration {0};
    std::optional<std::string> m_trkLyric;
    std::optional<std::string> m_trkPicAddress;
    std::optional<std::string> m_trkMvAddress;
    std::int32_t m_trkGoodsid {0};
    std::int32_t m_trkFavID {0};
    std::optional<std::string> m_trkRecordID;
    bool m_isIPod {false};
    std::optional<std::string> m_trkSpid;
    std::int32_t m_state {0};
    float m_downloadProgress {0};
    std::int32_t m_ringType {0};
    std::int32_t m_cid {0};
    float m_price {0};
    // isnew and ispay are kept as the numbers the dictionary gives rather than as booleans, so
    // values other than 0 and 1 come through.
    std::int32_t m_isnew {0};
    std::int32_t m_ispay {0};
    std::int32_t m_type {0};
    std::int32_t m_sptype {0};
    std::int32_t m_partid {0};
    std::int32_t m_purview {0};
    std::optional<std::string> m_synopsis;
    std::int32_t m_goodsID {0};
    std::int32_t m_puid {0};
    std::optional<std::string> m_targetFilePath;
    std::optional<std::string> m_targetDiyName;
    std::optional<std::string> m_trkSysFilePath;
    // Derived from m_saveTime on reading when that is 2 or more, otherwise left as it was.
    std::optional<std::string> m_trkSaveTime;
};
