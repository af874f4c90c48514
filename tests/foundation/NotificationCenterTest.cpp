/*
 * Registers observers with a notification center, posts to them and compares the recorded calls
 * with the expected ones, order included. The fixture gives each test its own center and a list of
 * "tag:name" entries that watch() fills on delivery. A registration is tied to an observer address
 * and a name, and optionally to a sender. Delivery happens inside post(), so calls can be read as
 * soon as it returns. The remaining tests change the registrations during a post or from several
 * threads at once.
 */
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using fnd::Notification;
using fnd::NotificationCenter;
using fnd::Value;

class NotificationCenterTest : public ::testing::Test {
protected:
    // An observer that records "<tag>:<name>" for each delivery.
    void watch(
        const void* observer, const std::string& tag, const std::string& name, const void* sender = nullptr)
    {
        // The tag is captured by copy because the callback outlives this call. The name comes from
        // the notification, so the record shows what was posted, not what was registered.
        center.addObserver(observer, name, sender,
            [this, tag](const Notification& n) { calls.push_back(tag + ":" + n.name); });
    }

    NotificationCenter center;
    std::vector<std::string> calls;
    // Only the addresses of these serve, as identities; their values play no part.
    int x = 0, y = 0, z = 0; // observers
    int s1 = 0, s2 = 0; // senders
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder)
{
    // This one listens to s1 only, while the two below without a sender hear every sender. The
    // same observer may register more than once for a name.
    watch(&x, "x", "ASStatusChangedNotification", &s1);
    watch(&y, "y", "ASStatusChangedNotification");
    watch(&z, "z", "Other");
    watch(&x, "x2", "ASStatusChangedNotification");

    struct Case {
        const char* name;
        const void* sender;
        std::vector<std::string> expected;
    };
    // A post from s2 or without a sender passes over the registration for s1. Names match by case,
    // so "other" reaches nobody.
    const Case cases[] = {
        {"ASStatusChangedNotification", &s1,
            {"x:ASStatusChangedNotification", "y:ASStatusChangedNotification",
                "x2:ASStatusChangedNotification"}},
        {"ASStatusChangedNotification", &s2,
            {"y:ASStatusChangedNotification", "x2:ASStatusChangedNotification"}},
        {"ASStatusChangedNotification", nullptr,
            {"y:ASStatusChangedNotification", "x2:ASStatusChangedNotification"}},
        {"Other", &s1, {"z:Other"}},
        {"other", nullptr, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        center.post(c.name, c.sender);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST_F(NotificationCenterTest, PassesSenderAndUserInfoOnThePostingThread)
{
    Notification got;
    std::thread::id deliveredOn;
    center.addObserver(&x, "N", [&](const Notification& n) {
        // Copied out, because the reference is only sure to be good during the call.
        got = n;
        deliveredOn = std::this_thread::get_id();
    });
    std::thread::id poster;
    // The join comes before the checks, so what the other thread wrote is complete and can be read
    // here without a lock.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("N", &s1, Value::dictionary({{"state", 5}}));
    }).join();
    EXPECT_EQ(deliveredOn, poster);
    EXPECT_EQ(got.name, "N");
    EXPECT_EQ(got.object, &s1);
    EXPECT_EQ(got.userInfo["state"].intValue(), 5);
}

TEST_F(NotificationCenterTest, RemovesByObserverOrByObserverAndName)
{
    struct Case {
        const char* what;
        std::function<void(NotificationCenter&)> remove;
        std::vector<std::string> expected;
    };
    // Without a name both registrations of x go, which leaves only y:A. With "B" x still hears A.
    // The last case removes nothing, because y never registered for B.
    const Case cases[] = {
        {"observer", [&](NotificationCenter& c) { c.removeObserver(&x); }, {"y:A"}},
        {"observer and name", [&](NotificationCenter& c) { c.removeObserver(&x, "B"); }, {"x:A", "y:A"}},
        {"other name", [&](NotificationCenter& c) { c.removeObserver(&y, "B"); }, {"x:A", "y:A", "x:B"}},
    };
    for (const auto& c : cases) {
        // The cases share one center, so each must start without the registrations of the one
        // before.
        center.removeAllObservers();
        watch(&x, "x", "A");
        watch(&y, "y", "A");
        watch(&x, "x", "B");
        c.remove(center);
        calls.clear();
        center.post("A");
        center.post("B");
        EXPECT_EQ(calls, c.expected) << c.what;
    }
}

TEST_F(NotificationCenterTest, ChangesDuringAPostApplyToLaterObserversOfThatPost)
{
    auto kept = std::make_shared<std::string>("alive");
    center.addObserver(&x, "N", [&, kept](const Notification&) {
        calls.push_back("x");
        center.removeObserver(&x); // itself: what it captured stays valid until it returns
        center.removeObserver(&z);
        watch(&s1, "late", "N");
        calls.push_back(*kept);
    });
    watch(&y, "y", "N");
    watch(&z, "z", "N");
    // From here the callback's captured copy is the only owner of the string. If removing the
    // observer destroyed the callback at once, the later read of *kept would touch freed memory.
    kept.reset();
    center.post("N");
    // z was removed before its turn and is skipped, while "late" was added during the post and has
    // to wait for the next one.
    EXPECT_EQ(calls, (std::vector<std::string> {"x", "alive", "y:N"}));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string> {"y:N", "late:N"}));
}

TEST_F(NotificationCenterTest, RegistrationIsSafeFromManyThreads)
{
    std::atomic<int> delivered {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own variable, so its address is a separate observer and one
            // thread's removal leaves the others registered.
            int me = 0;
            for (int i = 0; i < 200; ++i) {
                // Another thread's post may run this callback as well, which is why the counter is
                // atomic and lives outside the threads.
                center.addObserver(&me, "N", [&](const Notification&) { ++delivered; });
                center.post("N", &threads);
                center.removeObserver(&me, "N");
            }
        });
    for (auto& t : threads)
        t.join();
    // Four threads with 200 posts each give 800 deliveries to their own observers; those that
    // reach other threads' observers come on top, so the exact number varies.
    EXPECT_GE(delivered.load(), 800); // each post reaches at least its own thread's observer
    EXPECT_FALSE(center.hasObservers("N"));
}

} // namespace
