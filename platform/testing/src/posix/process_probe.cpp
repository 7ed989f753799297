/*
 * Starts a program on this process's own streams without waiting for it, and tells from a signal
 * probe and /proc whether an id still runs.
 */
#include "platform/testing/process_probe.hpp"

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include "posix/child_heads.hpp"

// POSIX has the program declare this itself.
extern char** environ;

namespace intake::platform {

std::uint64_t current_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

Result<std::uint64_t> start_sharing_streams(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> texts{program.native()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers lead into `texts`, which must stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix::note_child_started();
    // The error number is the return value, not errno. Null file actions leave the standard
    // streams inherited.
    if (const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
        rc != 0) {
        return Unexpected(os_error(rc).with_path(program));
    }
    return static_cast<std::uint64_t>(pid);
}

bool process_is_running(std::uint64_t id) {
    const auto pid = static_cast<pid_t>(id);
    // Signal 0 only probes. Other errors, such as EPERM, still mean that the process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // An orphan that has ended stays a zombie where nobody reaps orphans.
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The command name may itself hold a ')', so the last one counts: in "7 (a) b) Z" the state
    // letter stands two characters after it.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace intake::platform
