/*
 * Decides which sandbox homes outlive their cases and tells the user about them. The setting is
 * parsed into a mode, which the home's destructor consults. A home that is kept is described with
 * a command to repeat its tool run, then noted in a process-wide list guarded by a mutex. That
 * list is printed once the run is over.
 */
#include "suite/kept_homes.hpp"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "platform/console.hpp"
#include "platform/path_text.hpp"
#include "platform/shell_command.hpp"

namespace intake::suite {
namespace {

struct KeptHome {
    std::string case_name;
    std::filesystem::path home;
};

// Cases keep their homes from their own threads; the list is read after the run.
class KeptList {
public:
    static KeptList& instance() {
        // Never destroyed: a case abandoned by a stopped run may still add to it.
        static auto* list = new KeptList();
        return *list;
    }

    void add(KeptHome home) {
        const std::lock_guard lock(mutex_);
        homes_.push_back(std::move(home));
    }

    // Works on a copy, so the lock is held only for the copying and not for the sorting.
    std::vector<KeptHome> sorted() const {
        std::vector<KeptHome> homes;
        {
            const std::lock_guard lock(mutex_);
            homes = homes_;
        }
        std::sort(homes.begin(), homes.end(), [](const KeptHome& a, const KeptHome& b) {
            // Homes are added in the order the cases end, which varies between runs; sorting by
            // case name, then by path, gives a steady listing.
            return std::tie(a.case_name, a.home) < std::tie(b.case_name, b.home);
        });
        return homes;
    }

private:
    mutable std::mutex mutex_;
    std::vector<KeptHome> homes_;
};

}  // namespace

// The match is exact: an unset value, an empty one or "ALL" gives None, so homes are removed as
// usual.
KeepHomes parse_keep_homes(const std::optional<std::string>& value) {
    if (value == "failed")
        return KeepHomes::Failed;
    if (value == "all")
        return KeepHomes::All;
    return KeepHomes::None;
}

KeepHomes keep_homes_from(const runner::EnvironmentSettings& settings) {
    const platform::EnvValue* value = settings.value(keep_homes_setting);
    // A missing entry and an entry without text are treated alike, as unset.
    return parse_keep_homes(value != nullptr ? value->text : std::nullopt);
}

std::string kept_home_text(const std::filesystem::path& home, const std::optional<ToolStart>& start,
                           const std::filesystem::path& directory,
                           const std::filesystem::path& stdin_file) {
    std::string text = "kept home: " + platform::utf8_of(home) + "\n";
    // Happens when a case ends before run_tool records a start, for instance when its setup fails.
    if (!start)
        return text + "the tool was not started\n";
    platform::ShellCommand command;
    command.directory = platform::utf8_of(directory);
    command.environment = start->environment;
    command.program = platform::utf8_of(start->program);
    command.arguments = start->arguments;
    // The repeated run reads its input from this file, which SandboxHome::keep fills with the
    // recorded bytes before this text is made.
    command.stdin_file = platform::utf8_of(stdin_file);
    for (const auto& [name, value] : start->environment)
        text += "  " + name + "=" + value + "\n";
    text += "to run the tool again as this case ran it (" +
            std::string(platform::native_shell_name()) + "):\n  " +
            platform::native_shell_line(command) + "\n";
    return text;
}

void note_kept_home(std::string case_name, std::filesystem::path home) {
    KeptList::instance().add({std::move(case_name), std::move(home)});
}

void list_kept_homes() {
    const std::vector<KeptHome> homes = KeptList::instance().sorted();
    // Nothing is printed, not even the heading, when no home was kept.
    if (homes.empty())
        return;
    std::string text = "kept homes:\n";
    for (const KeptHome& kept : homes)
        text += "    " + kept.case_name + ": " + platform::utf8_of(kept.home) + "\n";
    (void)platform::write_std(platform::StdStream::Error, text);
}

}  // namespace intake::suite
