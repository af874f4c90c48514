/*
 * Exercises a registry that maps keys to listeners, keeps them in a linked chain and calls them in
 * that order. A table of set and remove steps checks order and keys after each step, and further
 * tests cover listeners that die and changes made while a walk is running. The registry does not
 * own its listeners, so each test holds them itself for as long as they should be called.
 */
#include "downloads/DelegateDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A listener known by its name; onCall lets a test act from inside a walk.
struct Listener {
    explicit Listener(std::string n)
        : name(std::move(n))
    {
    }
    std::string name;
    std::function<void()> onCall;
};

using Registry = DelegateDictionary<Listener>;

// The listener names in walk order, and the keys by following the nodes from getFirst.
std::string walk(const Registry& registry)
{
    std::string order;
    // A listener that has been destroyed adds nothing here, since the walk passes over it.
    registry.forEach([&](Listener& l) { order += l.name; });
    return order;
}

std::string keys(const Registry& registry)
{
    std::string chain;
    // Each node owns the next one, so the raw pointer is good only while the registry is
    // unchanged. An empty registry gives null and an empty text.
    for (auto node = registry.getFirst(); node; node = node->next.get())
        chain += node->key;
    return chain;
}

// One change to the registry and the listener and key order expected right after it.
struct Step {
    char op; // 's' set, 'r' remove
    const char* listener;
    const char* key;
    const char* walk;
    const char* keys;
};

TEST(DelegateDictionary, RegistrationSequence)
{
    // Owns the listeners for the whole sequence, so no entry disappears merely because its
    // listener died.
    std::map<std::string, std::shared_ptr<Listener>> listeners;
    for (const char* n : {"A", "B", "C", "D", "E"})
        listeners[n] = std::make_shared<Listener>(n);

    const Step steps[] = {
        {'s', "A", "x", "A", "x"}, {'s', "B", "y", "AB", "xy"},
        {'s', "C", "x", "CB", "xy"}, // replaced in place, position kept
        {'r', nullptr, "x", "B", "y"}, {'s', "D", "x", "BD", "yx"}, // appended behind the new last node
        {'r', nullptr, "x", "B", "y"}, // the last node removed
        {'s', "E", "z", "BE", "yz"}, {'r', nullptr, "none", "BE", "yz"}, // unknown key: nothing changes
        {'s', "B", "w", "BEB", "yzw"}, // one listener under two keys
        {'r', nullptr, "y", "EB", "zw"}, {'r', nullptr, "z", "B", "w"}, {'r', nullptr, "w", "", ""},
        {'s', "A", "v", "A", "v"}, // the registry works again after being emptied
    };
    Registry registry;
    EXPECT_EQ(registry.getFirst(), nullptr);
    EXPECT_EQ(walk(registry), "");
    int index = 0;
    for (const auto& s : steps) {
        // A remove step has no listener, so that null pointer is read only for 's'.
        if (s.op == 's')
            registry.setObject(listeners.at(s.listener), s.key);
        else
            registry.removeObjectForKey(s.key);
        EXPECT_EQ(walk(registry), s.walk) << "step " << index;
        EXPECT_EQ(keys(registry), s.keys) << "step " << index;
        ++index;
    }
}

TEST(DelegateDictionary, ListenersAreNotKeptAlive)
{
    Registry registry;
    auto a = std::make_shared<Listener>("A");
    auto b = std::make_shared<Listener>("B");
    registry.setObject(a, "a");
    registry.setObject(b, "b");
    std::weak_ptr<Listener> watch = a;
    // Still the only owner after registration: the registry adds no strong reference.
    EXPECT_EQ(a.use_count(), 1);
    a.reset();
    EXPECT_TRUE(watch.expired());
    // The entry was never removed by key; the walk simply leaves out the dead listener.
    EXPECT_EQ(walk(registry), "B");
}

// What a listener does when it is called during a walk, and what that walk then calls.
struct WalkCase {
    const char* name;
    // Run once, when A is called as the first of A, B and C.
    std::function<void(Registry&, std::map<std::string, std::shared_ptr<Listener>>&)> duringA;
    const char* calledInWalk;
    const char* nextWalk;
};

// The running walk calls only registrations that existed when it began and still stand. A listener
// added meanwhile waits for the next walk, and one set under an existing key is not called in this
// walk, nor is the one it replaced: with D put in place of B, this walk gives AC and the next ADC.
TEST(DelegateDictionary, ChangesDuringAWalk)
{
    const WalkCase cases[] = {
        {"removes a later listener", [](Registry& r, auto&) { r.removeObjectForKey("c"); }, "AB", "AB"},
        {"removes itself", [](Registry& r, auto&) { r.removeObjectForKey("a"); }, "ABC", "BC"},
        {"adds a listener", [](Registry& r, auto& l) { r.setObject(l["D"], "d"); }, "ABC", "ABCD"},
        {"replaces a later listener", [](Registry& r, auto& l) { r.setObject(l["D"], "b"); }, "AC", "ADC"},
        {"removes and re-adds a later key",
            [](Registry& r, auto& l) {
                // Setting the same listener again makes a new registration: it misses this walk
                // and moves to the end, giving AC and then ACB.
                r.removeObjectForKey("b");
                r.setObject(l["B"], "b");
            },
            "AC", "ACB"},
        {"destroys a later listener", [](Registry&, auto& l) { l.erase("C"); }, "AB", "AB"},
        {"registers itself again", [](Registry& r, auto& l) { r.setObject(l["A"], "a"); }, "ABC", "ABC"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::shared_ptr<Listener>> listeners;
        for (const char* n : {"A", "B", "C", "D"})
            listeners[n] = std::make_shared<Listener>(n);
        Registry registry;
        registry.setObject(listeners["A"], "a");
        registry.setObject(listeners["B"], "b");
        registry.setObject(listeners["C"], "c");
        // Keeps the change to a single time, even if A were called again.
        bool once = true;
        listeners["A"]->onCall = [&] {
            if (once) {
                once = false;
                c.duringA(registry, listeners);
            }
        };
        std::string called;
        registry.forEach([&](Listener& l) {
            // The name is noted before onCall runs, so a listener that removes itself still counts
            // as called.
            called += l.name;
            if (l.onCall)
                l.onCall();
        });
        EXPECT_EQ(called, c.calledInWalk) << c.name;
        // walk() does not run onCall, so it shows the registry just as the change left it.
        EXPECT_EQ(walk(registry), c.nextWalk) << c.name;
    }
}

} // namespace
