#include "platform/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "platform/error.hpp"

namespace intake {
namespace {

TEST(Result, HoldsOneSideAndRefusesToReadTheOther) {
    const Result<int, std::string> value = 7;
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(static_cast<bool>(value));
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(value.value_or(3), 7);
    EXPECT_THROW((void)value.error(), std::bad_variant_access);

    // An error of another type is converted into the error side, never into the value.
    const Result<std::string, std::string> refused = Unexpected("no such thing");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "no such thing");
    EXPECT_EQ(refused.value_or("fallback"), "fallback");
    EXPECT_THROW((void)refused.value(), std::bad_variant_access);
}

TEST(Result, MovesItsSidesOut) {
    Result<std::unique_ptr<int>, std::string> value = std::make_unique<int>(5);
    const std::unique_ptr<int> taken = std::move(value).value();
    EXPECT_EQ(*taken, 5);

    Result<int, std::unique_ptr<int>> error = Unexpected(std::make_unique<int>(9));
    const std::unique_ptr<int> reason = std::move(error).error();
    EXPECT_EQ(*reason, 9);
}

TEST(Result, VoidFormIsSuccessUnlessGivenAnError) {
    const Result<void, std::string> done = {};
    EXPECT_TRUE(done.has_value());
    EXPECT_THROW((void)done.error(), std::bad_optional_access);

    const Result<void, std::string> failed = Unexpected(std::string("broken"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "broken");

    // The platform's result is the same template with the OS error on the error side.
    const platform::Result<void> os = Unexpected(platform::os_error(2));
    ASSERT_FALSE(os.has_value());
    EXPECT_EQ(os.error().code, 2);
}

}  // namespace
}  // namespace intake
