#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace intake::runner {

enum class TestKind { Unit, Integration, Doc, Unknown };

enum class NamePadding { None, PadOnRight };

// Whether a body is expected to fail, and with which text in its message.
struct FailureExpectation {
    enum class Kind { NotExpected, Expected, ExpectedWithText };
    Kind kind = Kind::NotExpected;
    std::string text;  // only for ExpectedWithText

    static FailureExpectation not_expected() { return {}; }
    static FailureExpectation expected() { return {Kind::Expected, {}}; }
    static FailureExpectation expected_with_text(std::string t) {
        return {Kind::ExpectedWithText, std::move(t)};
    }
    bool is_expected() const { return kind != Kind::NotExpected; }
};

class Bencher;

// A test body returns a status; 0 is success. It fails by throwing or by a non-zero status.
using TestBody = std::function<int()>;
// A benchmark body is handed the measuring handle.
using BenchBody = std::function<void(Bencher&)>;

struct TestCase {
    std::string name;
    NamePadding name_padding = NamePadding::None;
    bool ignore = false;
    std::optional<std::string> ignore_message;
    std::string source_path;
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;
    FailureExpectation failure_expectation;
    bool compile_fail = false;
    bool no_run = false;
    TestKind kind = TestKind::Unknown;
    std::variant<TestBody, BenchBody> body;

    bool is_benchmark() const { return body.index() == 1; }
};

}  // namespace intake::runner
