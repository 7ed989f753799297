/*
 * Pins the exact text of an error's debug form and of two kind names, so a change in punctuation
 * or field order fails here.
 */
#include "platform/error.hpp"

#include <gtest/gtest.h>

namespace intake::platform {
namespace {

TEST(PlatformError, DebugRendering) {
    Error os;
    os.kind = ErrorKind::NotFound;
    os.code = 2;
    os.message = "No such file or directory";
    EXPECT_EQ(os.debug(),
              R"(Error { kind: NotFound, code: 2, message: "No such file or directory" })");
    // The path is only in the returned error; os keeps none, as the next check shows.
    EXPECT_EQ(
        os.with_path("/tmp/x").debug(),
        R"(Error { kind: NotFound, code: 2, message: "No such file or directory", path: "/tmp/x" })");
    EXPECT_FALSE(os.path);

    // With no system code behind it, the code 0 renders as none.
    const auto custom = Error::custom(ErrorKind::AlreadyExists, "too many temporary files exist");
    EXPECT_EQ(custom.code, 0);
    EXPECT_EQ(
        custom.debug(),
        R"(Error { kind: AlreadyExists, code: none, message: "too many temporary files exist" })");

    // Quotes and backslashes gain a backslash, in message and path alike.
    const auto quoted = Error::custom(ErrorKind::Other, R"(say "hi" \ bye)").with_path(R"(a"b)");
    EXPECT_EQ(quoted.debug(),
              R"(Error { kind: Other, code: none, message: "say \"hi\" \\ bye", path: "a\"b" })");
    EXPECT_EQ(kind_name(ErrorKind::WouldBlock), "WouldBlock");
    EXPECT_EQ(kind_name(ErrorKind::AddrInUse), "AddrInUse");
}

}  // namespace
}  // namespace intake::platform
