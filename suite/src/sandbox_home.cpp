#include "suite/sandbox_home.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <span>
#include <thread>
#include <type_traits>

#include "intake/runner/capture.hpp"
#include "intake/runner/exit_cleanup.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "suite/suite_settings.hpp"

namespace intake::suite {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::uint64_t os_seed() {
    std::array<std::byte, 8> bytes{};
    std::uint64_t seed = 0;
    if (platform::os_random_bytes(bytes)) {
        for (auto b : bytes)
            seed = (seed << 8) | static_cast<std::uint64_t>(b);
    } else {
        // Without the system's source the names still differ between threads and runs;
        // collisions are handled by the retry rule anyway.
        seed =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id());
    }
    return seed;
}

// Each thread draws from a sequence of its own. The engine has no destructor to run at thread
// exit, which a thread_local must not have.
static_assert(std::is_trivially_destructible_v<std::mt19937_64>);
std::mt19937_64& generator() {
    thread_local std::mt19937_64 engine(os_seed());
    return engine;
}

// Every home that exists right now. A run that stops early ends the process while cases
// still run; their homes must not stay behind in the temporary directory. Nor may the home of
// a case whose tool left a process outside its group: it is removed when the run ends, after
// that process. The clean-up runs after every tool group has been ended; it waits for the creating,
// writing and removing of homes to finish, then removes each home left once, and from then on no
// home can be created or written to. Cases create and remove their own homes at the same time as
// each other: each holds the gate shared for as long as it works in the temporary directory, and
// only the clean-up holds it alone.
class LiveHomes {
public:
    static LiveHomes& instance() {
        // Never destroyed: case threads may still use it while the process ends.
        static auto* homes = new LiveHomes();
        return *homes;
    }

    platform::Result<std::filesystem::path> create(const std::filesystem::path& base) {
        std::call_once(registered_, [this] { runner::add_exit_cleanup([this] { remove_all(); }); });
        std::shared_lock gate(gate_);
        if (closing_) {
            return ending();
        }
        auto created = create_unique_directory(base, platform::create_directory_exclusive);
        if (created) {
            const std::lock_guard lock(paths_mutex_);
            paths_.insert(created.value());
        }
        return created;
    }

    // Does the writing into a home while no ending can begin, unless one has.
    platform::Result<void> write(const std::function<platform::Result<void>()>& writing) {
        std::shared_lock gate(gate_);
        if (closing_) {
            return ending();
        }
        return writing();
    }

    // Takes the home out of the run's care, so that nothing removes it, and writes into it
    // what the person who looks into it needs. False when the run's ending has removed it.
    bool keep(const std::filesystem::path& path, const std::function<void()>& write) {
        std::shared_lock gate(gate_);
        if (closing_)
            return false;
        {
            const std::lock_guard lock(paths_mutex_);
            if (paths_.erase(path) == 0)
                return false;
        }
        write();
        return true;
    }

    void remove(const std::filesystem::path& path) {
        std::shared_lock gate(gate_);
        // Once the ending has removed a home, its name may already be another run's.
        if (closing_)
            return;
        {
            const std::lock_guard lock(paths_mutex_);
            if (paths_.count(path) == 0)
                return;
        }
        // A process a tool left outside its group may still write into the home, and would
        // make it again once removed; while one lives, the home stays until the run's end,
        // which ends such processes first.
        if (platform::orphans_alive()) {
            std::call_once(deferred_, [] { std::atexit([] { instance().remove_all(); }); });
            return;
        }
        // The case's outcome does not depend on the clean-up; its errors are not reported.
        (void)platform::remove_tree(path);
        const std::lock_guard lock(paths_mutex_);
        paths_.erase(path);
    }

private:
    static Unexpected<platform::Error> ending() {
        return Unexpected(
            platform::Error::custom(platform::ErrorKind::Interrupted, "the run is ending"));
    }

    void remove_all() {
        std::unique_lock gate(gate_);
        closing_ = true;
        const std::lock_guard lock(paths_mutex_);
        for (const auto& path : paths_)
            (void)platform::remove_tree(path);
        paths_.clear();
    }

    std::once_flag registered_;
    std::once_flag deferred_;
    // Shared by every case working in the temporary directory, alone by the clean-up.
    std::shared_mutex gate_;
    bool closing_ = false;  // written under the gate held alone
    std::mutex paths_mutex_;
    std::set<std::filesystem::path> paths_;
};

}  // namespace

std::string random_home_name() {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += alphabet[pick(generator())];
    return name;
}

platform::Result<std::filesystem::path> create_unique_directory(
    const std::filesystem::path& base,
    const std::function<platform::Result<void>(const std::filesystem::path&)>& create_dir) {
    for (std::size_t attempt = 0; attempt < home_name_attempts; ++attempt) {
        // A run of collisions hints that this thread's sequence is predictable: reseed.
        if (attempt == 3)
            generator().seed(os_seed());
        std::filesystem::path candidate = base / random_home_name();
        auto created = create_dir(candidate);
        if (created)
            return candidate;
        auto kind = created.error().kind;
        if (kind == platform::ErrorKind::AlreadyExists || kind == platform::ErrorKind::AddrInUse) {
            continue;
        }
        return Unexpected(created.error().with_path(candidate));
    }
    return Unexpected(platform::Error::custom(platform::ErrorKind::AlreadyExists,
                                              "too many temporary files exist")
                          .with_path(base));
}

platform::Result<SandboxHome> SandboxHome::create() {
    std::filesystem::path dir;
    if (const auto& given = suite_settings().temp_directory) {
        dir = *given;
    } else {
        auto base = platform::temp_base_directory();
        if (!base)
            return Unexpected(base.error());
        dir = *base;
    }
    if (!dir.is_absolute()) {
        auto cwd = platform::current_directory();
        if (!cwd)
            return Unexpected(cwd.error());
        dir = *cwd / dir;
    }
    auto created = LiveHomes::instance().create(dir);
    if (!created)
        return Unexpected(created.error());
    return SandboxHome(std::move(created).value());
}

platform::Result<void> SandboxHome::write_file(const std::filesystem::path& relative,
                                               std::span<const std::byte> bytes) const {
    return LiveHomes::instance().write(
        [&] { return platform::write_file(path_ / relative, bytes); });
}

platform::Result<void> SandboxHome::create_directories(
    const std::filesystem::path& relative) const {
    return LiveHomes::instance().write(
        [&] { return platform::create_directories(path_ / relative); });
}

SandboxHome::SandboxHome(SandboxHome&& other) noexcept
    : path_(std::move(other.path_)),
      tool_start_(std::move(other.tool_start_)),
      failures_in_flight_(other.failures_in_flight_) {
    other.path_.clear();
}

bool SandboxHome::keep() noexcept {
    try {
        const std::filesystem::path stdin_file = path_ / kept_stdin_file_name;
        const bool kept = LiveHomes::instance().keep(path_, [&] {
            if (!tool_start_)
                return;
            const std::string& bytes = tool_start_->stdin_bytes;
            // A file that cannot be written leaves the rest of the account as useful.
            (void)platform::write_file(
                stdin_file, std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
        });
        if (!kept)
            return false;
        auto directory = platform::current_directory();
        runner::print_out(kept_home_text(
            path_, tool_start_, directory ? *directory : std::filesystem::path(), stdin_file));
        note_kept_home(runner::current_thread_name(), path_);
        return true;
    } catch (...) {
        // Out of memory on the way: a home still in the run's care is removed as usual, one
        // already out of it stays, unannounced.
        return false;
    }
}

SandboxHome::~SandboxHome() {
    if (path_.empty())
        return;
    const KeepHomes mode = suite_settings().keep_homes;
    const bool failing = std::uncaught_exceptions() > failures_in_flight_;
    if ((mode == KeepHomes::All || (mode == KeepHomes::Failed && failing)) && keep())
        return;
    LiveHomes::instance().remove(path_);
}

}  // namespace intake::suite
