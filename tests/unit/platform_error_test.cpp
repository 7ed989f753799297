#include "platform/error.hpp"

#include <gtest/gtest.h>

#include "platform/utf8.hpp"

namespace intake::platform {
namespace {

TEST(PlatformError, DebugRendering) {
    Error os;
    os.kind = ErrorKind::NotFound;
    os.code = 2;
    os.message = "No such file or directory";
    EXPECT_EQ(os.debug(),
              R"(Error { kind: NotFound, code: 2, message: "No such file or directory" })");
    EXPECT_EQ(
        os.with_path("/tmp/x").debug(),
        R"(Error { kind: NotFound, code: 2, message: "No such file or directory", path: "/tmp/x" })");
    EXPECT_FALSE(os.path);

    const auto custom = Error::custom(ErrorKind::AlreadyExists, "too many temporary files exist");
    EXPECT_EQ(custom.code, 0);
    EXPECT_EQ(
        custom.debug(),
        R"(Error { kind: AlreadyExists, code: none, message: "too many temporary files exist" })");

    const auto quoted = Error::custom(ErrorKind::Other, R"(say "hi" \ bye)").with_path(R"(a"b)");
    EXPECT_EQ(quoted.debug(),
              R"(Error { kind: Other, code: none, message: "say \"hi\" \\ bye", path: "a\"b" })");
    EXPECT_EQ(kind_name(ErrorKind::WouldBlock), "WouldBlock");
    EXPECT_EQ(kind_name(ErrorKind::AddrInUse), "AddrInUse");
}

TEST(PlatformUtf8, StrictValidation) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", true},  // U+FFFF and U+10FFFF
        {"\xc0\xaf", false},                     // overlong '/'
        {"\xc1\xbf", false},
        {"\xe0\x80\xaf", false},      // overlong three-byte
        {"\xf0\x80\x80\xaf", false},  // overlong four-byte
        {"\xed\xa0\x80", false},      // surrogate U+D800
        {"\xed\xbf\xbf", false},      // surrogate U+DFFF
        {"\xf4\x90\x80\x80", false},  // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\x80", false},       // lone continuation
        {"\xe2\x82", false},   // truncated at the end
        {"\xe2\x82x", false},  // truncated in the middle
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace intake::platform
