/*
 * Holds a fixed table of system tones and finds tone files on disk. The constructor turns the rows
 * into records, choosing each one's folder by its position, and the map then answers lookups by
 * identify name. The file search is independent of the table: it takes a name and a starting
 * folder and walks down recursively, sharing one set of visited folders so that links cannot make
 * it loop.
 */
#include "ringtones/RingtoneIndex.h"

#include "ringtones/SystemTonePaths.h"

#include "foundation/Files.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <set>
#include <utility>

namespace {

// The views point at string literals, which live as long as the program; the constructor copies
// them into the records.
struct BuiltInTone {
    std::string_view identifyName;
    std::string_view displayName;
    std::string_view fileName;
};

// The first 24 rows are ringtones, the rest text tones.
constexpr std::size_t ringtoneRows = 24;
// Order matters: index 23 (Bell Tower) is the last taken as a ringtone and index 24 (Bloom) the
// first text tone. A ringtone added to the first group needs ringtoneRows raised as well as the
// array size, or Bell Tower would be sought in the text-tone folder. File names cannot be derived
// from identify names: "Glass" is "sms-received3.caf".
constexpr std::array<BuiltInTone, 51> builtInTones {{
    {"Bark", "狗吠", "Bark.m4r"},
    {"Boing", "啵嘤（弹簧音）", "Boing.m4r"},
    {"Trill", "颤音", "Trill.m4r"},
    {"Pinball", "弹球音", "Pinball.m4r"},
    {"Piano Riff", "钢琴重复段", "Piano Riff.m4r"},
    {"Robot", "机器人", "Robot.m4r"},
    {"Strum", "吉他扫弦", "Strum.m4r"},
    {"Ascending", "渐强音", "Ascending.m4r"},
    {"Alarm", "警报", "Alarm.m4r"},
    {"Sci-Fi", "科幻音乐", "Sci-Fi.m4r"},
    {"Blues", "蓝调音乐", "Blues.m4r"},
    {"Old Phone", "老式电话铃声", "Old Phone.m4r"},
    {"Old Car Horn", "老式汽车喇叭", "Old Car Horn.m4r"},
    {"Doorbell", "门铃声", "Doorbell.m4r"},
    {"Motorcycle", "摩托车发动声", "Motorcycle.m4r"},
    {"Xylophone", "木琴", "Xylophone.m4r"},
    {"Sonar", "声纳", "Sonar.m4r"},
    {"Time Passing", "时间流逝", "Time Passing.m4r"},
    {"Harp", "竖琴", "Harp.m4r"},
    {"Digital", "数码", "Digital.m4r"},
    {"Timba", "廷巴舞曲", "Timba.m4r"},
    {"Crickets", "蟋蟀叫声", "Crickets.m4r"},
    {"Duck", "鸭叫声", "Duck.m4r"},
    {"Bell Tower", "钟楼钟声", "Bell Tower.m4r"},
    {"Bloom", "百花怒放", "Bloom.caf"},
    {"Glass", "玻璃声", "sms-received3.caf"},
    {"Electronic", "电子音乐", "sms-received6.caf"},
    {"New Mail", "叮", "new-mail.caf"},
    {"Chime", "风铃", "sms-received2.caf"},
    {"Noir", "黑色阴郁", "Noir.caf"},
    {"Choo Choo", "火车鸣笛", "Choo_Choo.caf"},
    {"Calypso", "即兴曲调", "Calypso.caf"},
    {"Ladder", "连音效果", "Ladder.caf"},
    {"Fanfare", "嘹亮吹奏声", "Fanfare.caf"},
    {"Bell", "铃声", "sms-received5.caf"},
    {"Sherwood Forest", "绿林好汉的旋律", "Sherwood_Forest.caf"},
    {"Sent Tweet", "鸟鸣声", "tweet_sent.caf"},
    {"Tiptoes", "蹑手蹑脚", "Tiptoes.caf"},
    {"Typewriters", "敲打打字机", "Typewriters.caf"},
    {"Telegraph", "敲打电报", "Telegraph.caf"},
    {"Tri-tone", "三全音", "Voicemail.caf"},
    {"Spell", "神奇魔咒", "Spell.caf"},
    {"Sent Mail", "嗖", "mail-sent.caf"},
    {"Calendar Alert", "提醒", "alarm.caf"},
    {"Anticipate", "悉心期盼", "Anticipate.caf"},
    {"Minuet", "小步舞曲", "Minuet.caf"},
    {"News Flash", "新闻快讯", "News_Flash.caf"},
    {"Descent", "音乐减弱", "Descent.caf"},
    {"Horn", "圆号", "sms-received4.caf"},
    {"Suspense", "侦探悬念", "Suspense.caf"},
    {"Update", "整点新闻", "Update.caf"},
}};

// System folders may hold links back up the tree: each folder is entered once (by device and inode), and the
// search goes no deeper than any tone folder does.
constexpr int maxSearchDepth = 16;

using FolderIdentity = std::pair<dev_t, ino_t>;

// stat follows links, so a link and the folder it points to give the same pair, which is what lets
// the search recognise a folder reached by another route. None for a path that is missing or is no
// folder.
std::optional<FolderIdentity> folderIdentity(const std::string& folder)
{
    struct stat st { };
    if (::stat(fnd::files::resolve(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity {st.st_dev, st.st_ino};
}

// Looks in the folder itself before its subfolders. For "x.caf" in "/a" it tests "/a/x.caf", then
// "/a/b/x.caf" and everything below "/a/b" before it moves on to the next entry of "/a".
std::optional<std::string> search(
    const std::string& fileName, const std::string& folder, int depth, std::set<FolderIdentity>& visited)
{
    const std::string candidate = folder + "/" + fileName;
    if (fnd::files::exists(candidate))
        return candidate;
    const auto identity = folderIdentity(folder);
    // At depth 16 the folder's own candidate has been tested, but its subfolders are not entered.
    // The depth test precedes the insert, so a folder cut off there is not marked as visited and
    // can still be searched when a shorter route reaches it.
    if (!identity || depth >= maxSearchDepth || !visited.insert(*identity).second)
        return std::nullopt;
    for (const auto& name : fnd::files::list(folder)) {
        const std::string entry = folder + "/" + name;
        if (!fnd::files::isDirectory(entry))
            continue;
        // The first hit ends the whole walk, so listing order decides between files of the same
        // name.
        if (auto found = search(fileName, entry, depth + 1, visited))
            return found;
    }
    return std::nullopt;
}

} // namespace

RingtoneIndex::RingtoneIndex()
{
    for (std::size_t row = 0; row < builtInTones.size(); ++row) {
        const BuiltInTone& tone = builtInTones[row];
        const std::string_view folder = row < ringtoneRows ? SystemTonePaths::builtInRingtoneFolder
                                                           : SystemTonePaths::builtInTextToneFolder;
        // emplace keeps the earlier record if an identify name were repeated, so names in the
        // table must be unique.
        m_ringtoneIndex.emplace(std::string(tone.identifyName),
            RingtoneRecord::recordWithIdentify(std::string(tone.identifyName), std::string(tone.displayName),
                std::string(tone.fileName), std::string(folder)));
    }
}

RingtoneIndex& RingtoneIndex::shared()
{
    // Built on the first call and kept until the program ends; C++ makes this initialization
    // happen once even with concurrent callers.
    static RingtoneIndex index;
    return index;
}

// The map's transparent comparison takes the view directly, without building a string. Although
// the method is const, the record it returns can be changed.
std::shared_ptr<RingtoneRecord> RingtoneIndex::recordWithIdentify(std::string_view identifyName) const
{
    const auto found = m_ringtoneIndex.find(identifyName);
    return found == m_ringtoneIndex.end() ? nullptr : found->second;
}

std::optional<std::string> RingtoneIndex::findFile(const std::string& fileName, const std::string& folder)
{
    // A fresh set for each search, because a folder visited for one file name must be searched
    // again for another.
    std::set<FolderIdentity> visited;
    return search(fileName, folder, 0, visited);
}
