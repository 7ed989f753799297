#include "suite/host_files.hpp"

#include <filesystem>
#include <span>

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

std::filesystem::path write_host_files(const SandboxHome& home) {
    // Each goes through the home, which writes only while the run is not ending: the ending
    // removes the homes, and waits for the writing under way to finish first.
    const std::filesystem::path settings_dir = ".claude";
    expect_ok(home.create_directories(settings_dir));
    const std::string settings = host_settings_text(tool_build_path());
    expect_ok(home.write_file(settings_dir / "settings.json", as_bytes(settings)));
    expect_ok(home.write_file(settings_dir / "LIVE_AGENT_IDS.json", as_bytes(live_agent_ids_text)));
    // The tool's state directory, left empty.
    const std::filesystem::path state_dir = "spt";
    expect_ok(home.create_directories(state_dir));
    return home.path() / state_dir;
}

}  // namespace intake::suite
