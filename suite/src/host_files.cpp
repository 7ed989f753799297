#include "suite/host_files.hpp"

#include <span>

#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "suite/sandbox_home.hpp"
#include "suite/setup_step.hpp"
#include "suite/tool_location.hpp"
#include "text/json_escape.hpp"

namespace intake::suite {
namespace {

std::span<const std::byte> as_bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace

std::string host_settings_text(const std::filesystem::path& tool_path) {
    std::string p = platform::utf8_of(tool_path);
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    // Only what JSON cannot hold raw is escaped; an ordinary path comes out unchanged.
    p = text::json_escaped(p, {.short_escapes = text::JsonEscapeStyle::ShortEscapes::none,
                               .escape_delete = false,
                               .replace_ill_formed = false});
    return R"({"env":{"JEX":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

std::filesystem::path write_host_files(const std::filesystem::path& home_path) {
    // Held until the last file is written: the run's ending waits for it.
    const HomeWriting writing = expect_ok(begin_home_writing());
    const std::filesystem::path settings_dir = home_path / ".claude";
    expect_ok(platform::create_directories(settings_dir));
    const std::string settings = host_settings_text(tool_build_path());
    expect_ok(platform::write_file(settings_dir / "settings.json", as_bytes(settings)));
    expect_ok(
        platform::write_file(settings_dir / "LIVE_AGENT_IDS.json", as_bytes(live_agent_ids_text)));
    const std::filesystem::path state_dir = home_path / "spt";
    expect_ok(platform::create_directories(state_dir));
    return state_dir;
}

}  // namespace intake::suite
