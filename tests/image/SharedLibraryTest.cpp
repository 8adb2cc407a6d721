// A library loaded on need: every function resolved, or the first that cannot be
// named with the library, so that a run can say what it lacks.

#include "image/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace volcat {
namespace {

TEST(SharedLibrary, ResolvesFunctionsTypedByTheirPrototypes) {
    SharedLibrary library("libc.so.6");
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(library.Resolve("strlen", length)) << library.Error();
    EXPECT_EQ(length("volcat"), 6u);
    EXPECT_EQ(library.Error(), "");
}

TEST(SharedLibrary, AMissingSymbolOrLibraryIsNamedAndTheFirstReasonKept) {
    SharedLibrary library("libc.so.6");
    decltype(&std::strlen) function = nullptr;
    EXPECT_FALSE(library.Resolve("volcat_no_such_function", function));
    EXPECT_EQ(function, nullptr);
    EXPECT_TRUE(library.Resolve("strlen", function));
    EXPECT_FALSE(library.Resolve("volcat_another_missing_function", function));
    EXPECT_EQ(library.Error(), "volcat_no_such_function is missing from libc.so.6");

    SharedLibrary absent("libvolcat-no-such-library.so.0");
    EXPECT_FALSE(absent.Resolve("strlen", function));
    EXPECT_NE(absent.Error().find("libvolcat-no-such-library.so.0"), std::string::npos) << absent.Error();
}

}  // namespace
}  // namespace volcat
