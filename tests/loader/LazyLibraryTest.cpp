#include "loader/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Functions that no installed library has, declared as a library's header would declare them.
extern "C" const char* rt_absent_describe(int code);
extern "C" void rt_absent_clear(int* value);
extern "C" int rt_absent_from_libc(void);

namespace {

loader::LazyLibrary& absentLibrary()
{
    static loader::LazyLibrary library {"librt-absent-for-tests.so.0"};
    return library;
}

loader::LazyLibrary& libc()
{
    static loader::LazyLibrary library {"libc.so.6"};
    return library;
}

} // namespace

RT_LAZY_FUNCTION(absentLibrary(), rt_absent_describe, "no library", (int code), (code))
RT_LAZY_FUNCTION(absentLibrary(), rt_absent_clear, void(), (int* value), (value))
RT_LAZY_FUNCTION(libc(), rt_absent_from_libc, -1, (void), ())

namespace {

TEST(LazyLibraryTest, AFunctionIsFoundTypedInTheLibraryOpenedOnFirstUse)
{
    loader::LazyLibrary library {"libc.so.6"};
    const auto length = library.function(&::strlen, "strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("seven"), 5u);
    EXPECT_STREQ(library.error(), "");
}

TEST(LazyLibraryTest, AMissingLibraryOrFunctionMakesTheCallFailNotTheProgram)
{
    EXPECT_STREQ(rt_absent_describe(7), "no library");
    EXPECT_STREQ(rt_absent_describe(8), "no library") << "the second call finds the same";
    int value = 3;
    rt_absent_clear(&value);
    EXPECT_EQ(value, 3);
    const std::string reason = absentLibrary().error();
    EXPECT_NE(reason.find("librt-absent-for-tests.so.0"), std::string::npos) << reason;

    // The library is there, the function is not: the call fails, and the library has no error.
    EXPECT_EQ(rt_absent_from_libc(), -1);
    EXPECT_STREQ(libc().error(), "");
}

} // namespace
