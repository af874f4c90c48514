#pragma once

// Global: the state every page shares for the whole run (the values pages hand each other, the sign-in, the
// unread count, flags) and the helpers many classes share: folder rules, times, device and carrier facts,
// analytics, the unpacking of the update package. Some of the state survives restarts in "Global.json".
//
// The password is only ever held and stored in its encrypted form. Folders are returned as phone paths
// and nothing here changes the current folder. Everything runs on the main thread except doUnzipWith(),
// which the update worker calls and which therefore reads no state of this class.

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class UserInfo;

class Global {
public:
    Global() = delete;

    // Hand-over between pages.
    static std::int32_t getCurrentSetupCategory() { return s.setupCategory; }
    static void setSetupCategory(std::int32_t category) { s.setupCategory = category; }
    // The name of the current setup category, as setupCategoryName gives it.
    static std::string getCurrentSetupCategoryName();
    // "来电铃声", "短信铃声", "彩铃" for 1, 2, 3; otherwise "".
    static std::string setupCategoryName(std::int32_t category);
    static bool isEditRingtoneState() { return s.editRingtoneState; }
    static void setEditRingtoneState(bool state) { s.editRingtoneState = state; }
    static std::int32_t getSelRecoID() { return s.selRecoID; }
    static void setSelRecoID(std::int32_t recordID) { s.selRecoID = recordID; }
    static std::int32_t getRingtoneSetState() { return s.ringtoneSetState; }
    static void setRingtoneSetState(std::int32_t state) { s.ringtoneSetState = state; }
    static std::int32_t getEntryType() { return s.entryType; }
    static void setEntryType(std::int32_t type) { s.entryType = type; }

    // Messages.
    static std::int32_t getMessageUnreadCount() { return s.messageUnreadCount; }
    // Keeps max(count, 0), hands the count itself to the root page's badge and clears the icon badge.
    static void setMessageUnreadCount(std::int32_t count);
    // Milliseconds-since-1970 texts; a getter with nothing stored stores the current time first.
    static std::string getMessageDate();
    static void setMessageDate(std::optional<std::string> date);
    static std::string getMessageDatePublic();
    static void setMessageDatePublic(std::optional<std::string> date);
    // The badge number of the last push notification.
    static void setMsgCount(std::int32_t count) { s.msgCount = count; }
    static std::int32_t msgCount() { return s.msgCount; }

    // Sign-in. False when a password was given that the cipher cannot hold (a text beyond ASCII): the
    // sign-in itself still takes place, but no password is kept for it.
    static bool setLogin(std::optional<std::string> name, std::optional<std::string> puid,
        std::optional<std::string> pwd, bool rem);
    static const std::optional<std::string>& loginName() { return s.loginName; }
    static const std::optional<std::string>& pUid() { return s.pUid; }
    // The kept password, decrypted.
    static std::optional<std::string> password();
    static bool remLogin() { return s.remLogin; }
    static bool isLogin() { return s.pUid.has_value(); }
    // The user id last stored, or "0".
    static std::string getPUIDWithCheckIn();
    // The number in the user record's uid; 0 without a record or uid.
    static std::int32_t getCurrentPUID();
    static std::shared_ptr<UserInfo> getUserInfo() { return s.userInfo; }
    static void setUserInfo(std::shared_ptr<UserInfo> info) { s.userInfo = std::move(info); }
    // Does nothing.
    static void setPUID(const std::optional<std::string>&) { }

    // Storage. saveToDisk writes "Global.json" (false when it cannot); loadByDisk reads it back, without
    // the user id: nobody is signed in until the next sign-in.
    static bool saveToDisk();
    static void loadByDisk();
    // The Caches folder; makes the local-records folder.
    static std::string getIFile();
    // The Library folder ("/var/mobile/Library" under the system-application layout) joined with component.
    static std::string getPathWithLibrary(std::string_view component);
    // The data folder; makes it and its "Record" folder.
    static std::string getDocumentFile();
    // "<Library>/MirdalSetupF_Caches/Local", where "Global.json" is kept.
    static std::string localRecordsPath();
    static bool fileIsExists(const std::string& path);
    static bool hasChangePath() { return s.hasChangePath; }
    static void setHasChangePath(bool changed) { s.hasChangePath = changed; }
    // Bytes of the regular files directly in the folder (a relative path counts from the Caches folder).
    static std::int64_t fileSize(const std::string& folder);

    // Flags.
    static void setSettingRing(bool v) { s.settingRing = v; }
    static bool getSettingRing() { return s.settingRing; }
    static void setRingListChange(bool v) { s.ringListChange = v; }
    static bool getRingListChange() { return s.ringListChange; }
    static void setCurKeyBoardOnShow(bool v) { s.keyBoardShown = v; }
    static bool curKeyBoardIsShow() { return s.keyBoardShown; }
    static void setFlagWithTrkExists(bool v) { s.trkExists = v; }
    static bool getFlagOnTrkExists() { return s.trkExists; }
    static void setHasFeedbackAfterSetRing(bool v) { s.feedbackAfterSetRing = v; }
    static bool hasFeedbackAfterSetRing() { return s.feedbackAfterSetRing; }
    static void setHasReloadFriend(bool v) { s.reloadFriend = v; }
    static bool hasReloadFriend() { return s.reloadFriend; }
    static void setDefaultRingPath(std::optional<std::string> path) { s.defaultRingPath = std::move(path); }
    static const std::optional<std::string>& getDefaultRingPath() { return s.defaultRingPath; }
    // The application id (the setting "ApplicationID", 13).
    static std::int32_t appID();

    // Check-in, in the user defaults.
    static void saveCheckinSuccessed();
    static bool isCheckinSuccessed();
    // No date: "checkin_terminate" := now; a date: "msgSucessTime" := the date.
    static void saveCheckDate(std::optional<std::string> date);
    // true: "checkin_terminate"; false: "msgSucessTime".
    static std::optional<std::string> getLastCheckData(bool terminate);
    static bool hasShowNewFeatures();

    // Times, in the local time zone.
    static std::string getCurrentTimeSince1970();
    static std::string getCurrentTime();
    static std::string getCurrentTimeStr();
    static std::string getTimeWithSecs(double secondsSince1970);
    static std::string getTimeStrWithDate(fnd::Date date, std::string_view format);

    // The device.
    static std::string getDeviceIdentifier();
    static std::string GetUUID();
    static std::string createUUID();
    // Made once and kept in the user defaults.
    static std::string getUUID();
    static bool isIPhone();
    static bool isPXL();
    // 0 "中国移动", 1 "中国联通", 2 "中国电信", 4 "Unknown".
    static std::int32_t getCarrier();
    static std::string curCarrierName();
    static std::string getPhoneNumber();
    static std::string getDeviceIMSI();
    static std::string getPreferredLanguage();
    // The "Ringtones" dictionary of the system ringtone list (null when there is none).
    static fnd::Value getAllRingtones();
    static bool canSetMessageRingtone() { return true; }
    static bool isJailBroken();

    // Texts.
    // The non-zero bytes of the text's UTF-16 form: 1 for ASCII, 2 for most Chinese characters.
    static std::int32_t charNumber(std::string_view text);
    static bool searchResult(std::string_view text, std::string_view searchText);

    // Analytics.
    static void trackPageview(std::string_view name);
    static void trackEvent(std::string_view category, std::string_view action, std::string_view label);
    static void setCustomVariableAtIndex(int index, std::string_view name, std::string_view value);

    // Unpacks the archive into a fresh folder that replaces the target folder once every entry is out
    // (fnd::archive::unzip, with its default limits). False for a missing or damaged archive, for one with
    // an absolute name, a ".." or a link, overlapping entries, or one beyond the limits: the target is then
    // left as it was. Any thread.
    static bool doUnzipWith(const std::string& archivePath, const std::string& folderPath);

    // A system alert titled "提示" with the message and the button "确定".
    static void todoMsg(std::string_view message);

    // Back to the starting values (between tests).
    static void resetForTests() { s = State {}; }

private:
    struct State {
        std::int32_t setupCategory {0};
        bool editRingtoneState {false};
        std::int32_t selRecoID {-1};
        std::int32_t ringtoneSetState {0};
        std::int32_t entryType {0};
        std::int32_t messageUnreadCount {-1};
        std::optional<std::string> messageDate;
        std::optional<std::string> messageDatePublic;
        std::int32_t msgCount {0};

        std::optional<std::string> loginName;
        std::optional<std::string> pUid;
        std::optional<std::string> checkInUid;
        std::optional<std::string> encryptedPassword;
        std::optional<std::string> beforeName;
        bool remLogin {false};
        std::shared_ptr<UserInfo> userInfo;

        std::optional<std::string> defaultRingPath;
        bool ringListChange {false};
        bool settingRing {false};
        bool keyBoardShown {false};
        bool trkExists {false};
        bool feedbackAfterSetRing {false};
        bool reloadFriend {false};
        bool hasChangePath {false};
    };
    static State s;
};
