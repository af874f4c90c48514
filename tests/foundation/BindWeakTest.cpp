/*
 * Checks that a callable bound to a weakly held object runs only while the object lives, and that
 * a running call keeps it alive. Counter writes its calls and its destruction into a log owned by
 * the test, so the order of the entries shows when the object went away. The last test reaches a
 * derived method through a weak reference taken from the base.
 */
#include "foundation/BindWeak.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Counter {
    explicit Counter(std::vector<std::string>& log)
        : log(log)
    {
    }
    ~Counter() { log.push_back("gone"); }
    int add(int n)
    {
        log.push_back("add");
        return total += n;
    }

    // The destructor still writes through this reference, so the log has to outlive the counter;
    // the tests declare it first.
    std::vector<std::string>& log;
    int total {0};
    std::shared_ptr<Counter> owner; // lets a call drop the object's last owner
};

TEST(BindWeakTest, ACallReachesALiveObjectAndDoesNothingOnceItIsGone)
{
    std::vector<std::string> log;
    auto counter = std::make_shared<Counter>(log);
    auto add = fnd::bindWeak(counter, &Counter::add);
    EXPECT_EQ(add(2), 2);
    EXPECT_EQ(add(3), 5);
    counter.reset();
    EXPECT_EQ(add(4), 0) << "a value-initialised result";
    EXPECT_EQ(log, (std::vector<std::string> {"add", "add", "gone"}));
}

TEST(BindWeakTest, TheObjectLivesUntilTheCallReturnsEvenWhenTheCallDropsItsLastOwner)
{
    std::vector<std::string> log;
    auto counter = std::make_shared<Counter>(log);
    // The object now owns itself and survives the reset below, until the bound call clears this
    // pointer.
    counter->owner = counter;
    const std::weak_ptr<Counter> weak = counter;
    counter.reset();
    auto release = fnd::bindWeak(weak, [](Counter& self) {
        self.owner.reset();
        self.log.push_back("still here");
        self.add(1);
    });
    release();
    EXPECT_EQ(log, (std::vector<std::string> {"still here", "add", "gone"}));
    EXPECT_TRUE(weak.expired());
}

struct Base : std::enable_shared_from_this<Base> {
    virtual ~Base() = default;
};
struct Derived : Base {
    int value() const { return 7; }
};

TEST(BindWeakTest, AWeakReferenceFromABaseReachesTheDerivedClass)
{
    auto object = std::make_shared<Derived>();
    auto call = fnd::bindWeak(fnd::weakAs<Derived>(object->weak_from_this()), &Derived::value);
    EXPECT_EQ(call(), 7);
    object.reset();
    EXPECT_EQ(call(), 0);
}

} // namespace
