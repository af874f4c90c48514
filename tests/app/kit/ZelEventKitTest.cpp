/*
 * Checks event delivery between participants, then the digest and cache path helpers. A
 * participant supplies two tables, the events it sends and the callbacks it wants, and its bound
 * operations append to a text log. Each bus case builds a fresh scene, arranges watches, posts a
 * list of events and compares the page's log with the expected text. Senders appear in the log as
 * numbers: 1 and 2 for the two converters, 0 for anything else.
 */
#include "kit/ZelEventKit.h"
#include "kit/ZelKit.h"

#include "foundation/Files.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKeyboard = "UIKeyboardWillShowNotification";
constexpr const char* kProgress = "EVENT_AUDIO_CONVERTER_PROGRESS";
constexpr const char* kFinish = "EVENT_AUDIO_CONVERTER_FINISH";
constexpr const char* kError = "EVENT_AUDIO_CONVERTER_ERROR";

// A participant over tables that its kind shares; every bound operation records "sel name@sender".
class Participant : public ZelEvent {
public:
    // The tables are kept by reference and must outlive the participant; the function-local
    // statics below do.
    Participant(
        const ZelEventList& events, const ZelEventCallbacks& table, std::function<int(const void*)> senderId)
        : m_events(events)
        , m_table(table)
    {
        // All four operations are bound for every participant, so what gets called depends on the
        // watches alone.
        for (const char* sel : {"onShow:", "onProgress:", "onFinish:", "onError:"}) {
            setOperation(sel, [this, sel, senderId](const fnd::Notification& n) {
                // Operations run on the posting thread, so the lock keeps simultaneous posts from
                // mixing their log entries. Tests read the fields without it, after posting has
                // ended.
                std::lock_guard guard(m_mutex);
                calls += std::string(calls.empty() ? "" : " ") + sel + n.name + "@"
                    + std::to_string(senderId(n.object));
                // Just the latest delivery's user info and thread are kept, unlike the log, which
                // grows.
                userInfo = n.userInfo;
                thread = std::this_thread::get_id();
            });
        }
    }
    const ZelEventList& zelGetEvents() const override { return m_events; }
    const ZelEventCallbacks& zelGetEventCallbacks() const override { return m_table; }

    std::string calls;
    fnd::Value userInfo;
    std::thread::id thread;

private:
    const ZelEventList& m_events;
    const ZelEventCallbacks& m_table;
    std::mutex m_mutex;
};

const ZelEventList& noEvents()
{
    static const ZelEventList list;
    return list;
}

const ZelEventList& converterEvents()
{
    static const ZelEventList list {kProgress, kFinish, kError};
    return list;
}

const ZelEventCallbacks& noCallbacks()
{
    static const ZelEventCallbacks table;
    return table;
}

const ZelEventCallbacks& pageCallbacks()
{
    // The number is the entry's range. Entries with 1 are registered by zelWatchEvent for any
    // sender; entries with 0 are registered by zelWatchEventObj for the sender it is given.
    static const ZelEventCallbacks table {
        {kKeyboard, ZelEcbParam::initWithSEL("onShow:", 1)},
        {kProgress, ZelEcbParam::initWithSEL("onProgress:", 0)},
        {kFinish, ZelEcbParam::initWithSEL("onFinish:", 0)},
        {kError, ZelEcbParam::initWithSEL("onError:", 1)},
    };
    return table;
}

// A page watching two converters of the same kind, and a participant whose tables are empty.
struct Scene {
    // Declared before the participants because their constructors copy it. The addresses of first
    // and second are compared when an event arrives, by which time both exist. The cast yields the
    // address of the ZelEvent part, so that like is compared with like.
    std::function<int(const void*)> id = [this](const void* sender) {
        if (sender == static_cast<const ZelEvent*>(&first))
            return 1;
        if (sender == static_cast<const ZelEvent*>(&second))
            return 2;
        return 0;
    };
    Participant page {noEvents(), pageCallbacks(), id};
    Participant empty {noEvents(), noCallbacks(), id};
    Participant first {converterEvents(), noCallbacks(), id};
    Participant second {converterEvents(), noCallbacks(), id};

    // sender 0 posts as the platform does (no participant), 1 and 2 are the converters.
    void post(int sender, const char* name)
    {
        // A null sender stands for the platform, and the log shows it as 0.
        if (sender == 0)
            fnd::NotificationCenter::defaultCenter().post(name, nullptr);
        else
            (sender == 1 ? first : second).zelTriggerEvent(name);
    }
};

struct Post {
    int sender;
    const char* name;
};

// One row: the watches to set up, the events to post in order, and the page's whole log
// afterwards, so an unexpected extra call fails the row as well.
struct BusCase {
    const char* name;
    std::function<void(Scene&)> arrange;
    std::vector<Post> posts;
    std::string pageCalls;
};

TEST(ZelEventKit, WatchingAndUnwatching)
{
    // Both converters send every converter event, so a row using this list also proves which posts
    // are not delivered. With zelWatchEvent alone, seven posts give three calls: the keyboard once
    // and the error from each converter.
    const std::vector<Post> everything = {
        {0, kKeyboard}, {1, kProgress}, {2, kProgress}, {1, kFinish}, {2, kFinish}, {1, kError}, {2, kError}};
    const BusCase cases[] = {
        {"nothing watched", [](Scene&) {}, everything, ""},
        {"range-1 entries from any sender", [](Scene& s) { s.page.zelWatchEvent(); }, everything,
            "onShow:UIKeyboardWillShowNotification@0 onError:EVENT_AUDIO_CONVERTER_ERROR@1 "
            "onError:EVENT_AUDIO_CONVERTER_ERROR@2"},
        {"range-0 entries from the bound sender only", [](Scene& s) { s.page.zelWatchEventObj(s.first); },
            everything,
            "onProgress:EVENT_AUDIO_CONVERTER_PROGRESS@1 onFinish:EVENT_AUDIO_CONVERTER_FINISH@1"},
        {"through the class operations", [](Scene& s) { ZelEventKit::zelWatchEventObj(s.second, s.page); },
            {{1, kFinish}, {2, kFinish}}, "onFinish:EVENT_AUDIO_CONVERTER_FINISH@2"},
        {"unbinding one sender keeps the other",
            [](Scene& s) {
                // Both converters' progress and finish are bound, then the first's are removed; of
                // the two progress posts, only the one from 2 arrives.
                s.page.zelWatchEventObj(s.first);
                s.page.zelWatchEventObj(s.second);
                s.page.zelNoWatchEventObj(s.first);
            },
            {{1, kProgress}, {2, kProgress}}, "onProgress:EVENT_AUDIO_CONVERTER_PROGRESS@2"},
        {"unwatching range-1 entries keeps bound watches",
            [](Scene& s) {
                // Unwatching without a sender takes away the keyboard and error entries. Progress
                // and finish stay bound to the first converter, so two of the seven posts are
                // logged.
                s.page.zelWatchEvent();
                s.page.zelWatchEventObj(s.first);
                s.page.zelNoWatchEvent();
            },
            everything,
            "onProgress:EVENT_AUDIO_CONVERTER_PROGRESS@1 onFinish:EVENT_AUDIO_CONVERTER_FINISH@1"},
        {"watched twice, called twice",
            [](Scene& s) {
                // Registrations are not merged: a second watch adds a second observer, and one
                // post is logged twice.
                s.page.zelWatchEvent();
                s.page.zelWatchEvent();
            },
            {{0, kKeyboard}},
            "onShow:UIKeyboardWillShowNotification@0 onShow:UIKeyboardWillShowNotification@0"},
        {"one event by name from one sender",
            [](Scene& s) { s.page.zelWatchEventName("Custom", &s.second, "onShow:"); },
            {{1, "Custom"}, {2, "Custom"}, {0, "Custom"}}, "onShow:Custom@2"},
        {"one event by name from any sender",
            [](Scene& s) { s.page.zelWatchEventName(kProgress, nullptr, "onFinish:"); },
            {{0, kProgress}, {1, kProgress}},
            "onFinish:EVENT_AUDIO_CONVERTER_PROGRESS@0 onFinish:EVENT_AUDIO_CONVERTER_PROGRESS@1"},
        {"unwatching a name from any sender ends bound watches",
            [](Scene& s) {
                // A null sender matches any registration of that name, including one bound to a
                // converter. The progress watch goes, while finish, a different name, stays.
                s.page.zelWatchEventObj(s.first);
                s.page.zelNoWatchEventName(kProgress, nullptr);
            },
            {{1, kProgress}, {1, kFinish}}, "onFinish:EVENT_AUDIO_CONVERTER_FINISH@1"},
        {"unwatching a name from one sender",
            [](Scene& s) {
                // Naming the sender limits the removal to its own watch, so progress from the
                // first converter still arrives.
                s.page.zelWatchEventObj(s.first);
                s.page.zelWatchEventObj(s.second);
                ZelEventKit::zelNoWatchEventName(kProgress, &s.second, s.page);
            },
            {{1, kProgress}, {2, kProgress}}, "onProgress:EVENT_AUDIO_CONVERTER_PROGRESS@1"},
        {"a bound sender's name watched from any sender stays",
            [](Scene& s) {
                // The error watch was registered for any sender, and a removal that names one
                // sender does not match it. The post from 1 is therefore still delivered.
                s.page.zelWatchEvent();
                s.page.zelNoWatchEventName(kError, &s.first);
            },
            {{1, kError}}, "onError:EVENT_AUDIO_CONVERTER_ERROR@1"},
        {"an unbound operation registers nothing",
            [](Scene& s) { s.page.zelWatchEventName("Custom", nullptr, "missing:"); }, {{0, "Custom"}}, ""},
    };
    for (const auto& c : cases) {
        // A new scene per row drops the previous row's watches; the notification center is shared
        // by the whole process.
        Scene scene;
        c.arrange(scene);
        for (const auto& p : c.posts)
            scene.post(p.sender, p.name);
        EXPECT_EQ(scene.page.calls, c.pageCalls) << c.name;
    }
}

TEST(ZelEventKit, EmptyTablesWatchNothing)
{
    Scene scene;
    scene.empty.zelWatchEvent();
    scene.empty.zelWatchEventObj(scene.first);
    // Here both sides are empty: the sender lists no events and the watcher has no callbacks.
    scene.first.zelWatchEventObj(scene.empty);
    for (const char* name : {kKeyboard, kProgress, kFinish, kError}) {
        // Asking the center is stricter than reading the logs, as it would also reveal an observer
        // whose operation records nothing.
        EXPECT_FALSE(fnd::NotificationCenter::defaultCenter().hasObservers(name)) << name;
        scene.post(0, name);
        scene.post(1, name);
    }
    EXPECT_EQ(scene.empty.calls, "");
    EXPECT_EQ(scene.first.calls, "");
}

TEST(ZelEventKit, DeliversUserInfoOnThePostingThread)
{
    Scene scene;
    scene.page.zelWatchEventObj(scene.first);
    scene.first.zelTriggerEvent(kProgress, fnd::Value::dictionary({{"percent", 40}}));
    // Delivery is synchronous, so the result can be read directly after the trigger, without a
    // wait.
    EXPECT_EQ(scene.page.userInfo, fnd::Value::dictionary({{"percent", 40}}));
    EXPECT_EQ(scene.page.thread, std::this_thread::get_id());

    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        ZelEventKit::zelTriggerEvent(kFinish, scene.first);
    });
    // The join orders the worker's writes before the reads below.
    t.join();
    // The second event carried no user info, and its null replaced the dictionary from the first.
    EXPECT_TRUE(scene.page.userInfo.isNull());
    EXPECT_EQ(scene.page.thread, worker);
    EXPECT_EQ(scene.page.calls,
        "onProgress:EVENT_AUDIO_CONVERTER_PROGRESS@1 onFinish:EVENT_AUDIO_CONVERTER_FINISH@1");
}

TEST(ZelEventKit, ADestroyedParticipantIsNoLongerCalled)
{
    Scene scene;
    {
        // The page copies an id function that points into the scene, so it lives in an inner scope
        // and goes first.
        Participant page(noEvents(), pageCallbacks(), scene.id);
        page.zelWatchEvent();
        page.zelWatchEventObj(scene.first);
        page.zelWatchEventName("Custom", nullptr, "onShow:");
        // Proves that a watch existed; otherwise the checks after the scope could pass without
        // anything having been removed.
        ASSERT_TRUE(fnd::NotificationCenter::defaultCenter().hasObservers("Custom"));
    }
    for (const char* name : {kKeyboard, kProgress, kFinish, kError, "Custom"})
        EXPECT_FALSE(fnd::NotificationCenter::defaultCenter().hasObservers(name)) << name;
    // A registration left behind would make these posts call into the destroyed page.
    scene.post(1, kProgress);
    scene.post(0, kKeyboard);
}

// Input ends at the first zero byte: "a\0bc" has the digest of "a" alone. The sv suffix keeps the
// full length of that literal, so the cut happens in getMD5 and not in the test.
TEST(ZelKit, Md5IsUpperCaseHexOfTheBytesBeforeAnyZero)
{
    using namespace std::string_view_literals;
    // Reference digests from Python's hashlib.
    const std::pair<std::string_view, const char*> cases[] = {
        {""sv, "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc"sv, "900150983CD24FB0D6963F7D28E17F72"},
        {"a\0bc"sv, "0CC175B9C0F1B6A831C399E269772661"},
        {"铃声 ZelAudioStreamerCache"sv, "85DE792D62490AF0E4983F32CBB5406F"},
        {"http://127.0.0.1:8808/listen?id=7"sv, "32E3D683BE512A41464171813EB5D7FD"},
    };
    const std::regex form("[0-9A-F]{32}");
    for (const auto& [text, digest] : cases) {
        const std::string md5 = ZelKit::getMD5(text);
        EXPECT_EQ(md5, digest) << text;
        EXPECT_TRUE(std::regex_match(md5, form)) << md5;
    }
}

class ZelKitPaths : public support::DeviceTest { };

TEST_F(ZelKitPaths, CachePathsPutTheFolderBeforeTheFile)
{
    const std::string caches = root().device().cachesPath();
    ASSERT_TRUE(fnd::files::isDirectory(caches));
    // The root must consist of characters that need no percent-encoding, because the URL checks
    // below join it in unescaped.
    ASSERT_TRUE(std::regex_match(caches, std::regex("/[A-Za-z0-9/._-]+"))) << caches;

    EXPECT_EQ(ZelKit::cacheDirectory("ZelAudioStreamerCache"), caches + "/ZelAudioStreamerCache");
    EXPECT_EQ(ZelKit::cacheFilePath("0A1B.dat", "ZelAudioStreamerCache"),
        caches + "/ZelAudioStreamerCache/0A1B.dat");
    EXPECT_EQ(ZelKit::cacheURL("ZelAudioStreamerCache"), "file://" + caches + "/ZelAudioStreamerCache");
    // The file is the first argument but comes last in the path. Folder and file are encoded byte
    // by byte as UTF-8, so the two characters of the folder give six escapes, the space %20 and
    // the hash %23, while the separating slash stays.
    EXPECT_EQ(
        ZelKit::cacheURL("a b#1.dat", "铃声"), "file://" + caches + "/%E9%93%83%E5%A3%B0/a%20b%231.dat");
    // Working out a path must not create the folder on disk.
    EXPECT_FALSE(fnd::files::exists(ZelKit::cacheDirectory("ZelAudioStreamerCache")));
}

} // namespace
