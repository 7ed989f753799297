#include "platform/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "live_groups.hpp"
#include "platform/interrupts.hpp"
#include "platform/pipe_chunk.hpp"
#include "posix/child_heads.hpp"
#include "posix/owned_fd.hpp"
#include "posix/signals.hpp"
#include "posix/write_all.hpp"

extern char** environ;

#if defined(__SANITIZE_THREAD__)
#define INTAKE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define INTAKE_THREAD_SANITIZER 1
#endif
#endif
#ifdef INTAKE_THREAD_SANITIZER
#include <dlfcn.h>
#endif

namespace intake::platform {

namespace {

using posix::OwnedFd;

// A pipe whose ends are close-on-exec from the moment they exist. Ends that land on 0, 1 or
// 2 (a parent started with a closed standard stream) are moved higher, so that the child's
// dup2 actions cannot overwrite one pipe end with another.
Result<void> make_pipe(OwnedFd& read_end, OwnedFd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Unexpected(last_os_error());
    }
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    for (OwnedFd* end : {&read_end, &write_end}) {
        if (end->get() <= STDERR_FILENO) {
            const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (moved == -1) {
                return Unexpected(last_os_error());
            }
            end->reset(moved);
        }
    }
    return {};
}

bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

Result<void> check_request(const ChildSpec& request) {
    // A NUL would silently cut an argument or a variable short in the child.
    if (request.program.empty() || holds_nul(request.program.native())) {
        return Unexpected(
            Error::custom(ErrorKind::InvalidInput, "program path is empty or holds a NUL"));
    }
    for (const auto& argument : request.arguments) {
        if (holds_nul(argument)) {
            return Unexpected(Error::custom(ErrorKind::InvalidInput, "argument holds a NUL"));
        }
    }
    for (const auto& [name, value] : request.environment_overrides) {
        if (name.empty() || name.find('=') != std::string::npos || holds_nul(name) ||
            holds_nul(value)) {
            return Unexpected(
                Error::custom(ErrorKind::InvalidInput,
                              "environment variable name or value is not representable"));
        }
    }
    return {};
}

std::string_view entry_name(std::string_view entry) {
    const auto equals = entry.find('=');
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

// The child's environment: its entries as the spawn call takes them, and the texts of the
// entries that are not the inherited ones.
struct ChildEnvironment {
    std::vector<std::string> made;
    std::vector<char*> entries;
};

// The inherited environment less the removals, with each override replacing its name's entry
// in place, or appended when the name is new. The last override of a name wins. Inherited
// entries are passed on as they are, without a copy: a spawn happens for every tool run.
ChildEnvironment child_environment(const ChildSpec& request) {
    std::vector<std::pair<std::string_view, std::string_view>> overrides;
    for (const auto& entry : request.environment_overrides) {
        auto same = std::find_if(overrides.begin(), overrides.end(),
                                 [&](const auto& o) { return o.first == entry.first; });
        if (same != overrides.end()) {
            same->second = entry.second;
        } else {
            overrides.emplace_back(entry.first, entry.second);
        }
    }
    auto joined = [](const auto& o) {
        std::string entry(o.first);
        entry += '=';
        entry += o.second;
        return entry;
    };
    ChildEnvironment result;
    // Reserved up front: the entries point into these texts.
    result.made.reserve(overrides.size());
    std::vector<bool> placed(overrides.size(), false);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        const std::string_view name = entry_name(inherited);
        auto same = std::find_if(overrides.begin(), overrides.end(),
                                 [&](const auto& o) { return o.first == name; });
        if (same == overrides.end()) {
            const auto& removals = request.environment_removals;
            if (std::find(removals.begin(), removals.end(), name) == removals.end()) {
                result.entries.push_back(*entry);
            }
            continue;
        }
        // A name listed twice in the inherited environment keeps only its replaced entry.
        const auto index = static_cast<std::size_t>(same - overrides.begin());
        if (!placed[index]) {
            result.entries.push_back(result.made.emplace_back(joined(*same)).data());
            placed[index] = true;
        }
    }
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        if (!placed[i]) {
            result.entries.push_back(result.made.emplace_back(joined(overrides[i])).data());
        }
    }
    result.entries.push_back(nullptr);
    return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

ExitStatus decode_status(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.code = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.code = 128 + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return result;
}

// Whether the child has ended, without reaping it: while it is not reaped, its process id
// and so its group id cannot be given to another process.
Result<bool> has_ended(pid_t pid, bool block) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, options) == -1) {
        if (errno != EINTR) {
            return Unexpected(last_os_error());
        }
        // No lock is held while it blocks: the interrupt may end the process from here.
        if (block) {
            take_interrupt();
        }
    }
    return info.si_pid != 0;
}

Result<int> reap_now(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            return Unexpected(last_os_error());
        }
    }
    return status;
}

// Reaps the child if it has ended; true when it is gone (or was never ours to reap).
bool reap_if_ended(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == -1) {
        if (errno != EINTR) {
            return true;
        }
    }
    return info.si_pid != 0;
}

// Set once this process adopts the orphans its children leave: from then on a child that no
// known group heads is such an orphan, to be ended and reaped.
std::atomic<bool> adopting{false};

// Reads a whole file of /proc into `each(text)`; false when it cannot be opened.
template <class Each>
bool read_proc_file(const char* path, Each&& each) {
    const OwnedFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    each(text);
    return true;
}

// The process ids in a list such as a task's "children".
void add_ids(const std::string& text, std::vector<pid_t>& ids) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        pid_t pid = 0;
        const auto parsed = std::from_chars(at, end, pid);
        if (parsed.ec == std::errc()) {
            ids.push_back(pid);
            at = parsed.ptr;
        } else {
            ++at;
        }
    }
}

// The children of this process. Each thread's own are listed under its task; without those
// lists every process's parent is looked at.
std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> children;
    auto each_number_in = [](const char* directory, auto&& each) {
        DIR* dir = ::opendir(directory);
        if (dir == nullptr) {
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') {
                each(std::string(entry->d_name));
            }
        }
        ::closedir(dir);
    };
    const std::string own_list = "/proc/self/task/" + std::to_string(::gettid()) + "/children";
    if (::access(own_list.c_str(), R_OK) == 0) {
        each_number_in("/proc/self/task", [&](const std::string& task) {
            const std::string path = "/proc/self/task/" + task + "/children";
            (void)read_proc_file(path.c_str(),
                                 [&](const std::string& text) { add_ids(text, children); });
        });
        return children;
    }
    const pid_t self = ::getpid();
    each_number_in("/proc", [&](const std::string& process) {
        const std::string path = "/proc/" + process + "/stat";
        (void)read_proc_file(path.c_str(), [&](const std::string& stat) {
            // pid (name) state parent ...: the name may hold anything, so read after its end.
            const auto close = stat.rfind(')');
            if (close == std::string::npos || close + 4 >= stat.size()) {
                return;
            }
            pid_t parent = 0;
            const char* from = stat.data() + close + 4;
            if (std::from_chars(from, stat.data() + stat.size(), parent).ec == std::errc() &&
                parent == self) {
                add_ids(process, children);
            }
        });
    });
    return children;
}

// Reaps the adopted orphans that have ended, as far as they can be told apart from the known
// heads without a lock on every child: a known head that has ended stops the search, and its
// own waiter reaps it.
void reap_ended_strays(const std::set<pid_t>& known) {
    for (int i = 0; i < 64; ++i) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0 ||
            known.count(info.si_pid) != 0) {
            return;
        }
        (void)reap_if_ended(info.si_pid);
    }
}

// A process group is known by the id of its head. It is forgotten only after its head has
// ended and before the head is reaped, so a known id always names our group, and the head
// itself, wherever it has moved to, is one of our children.
struct ProcessGroups {
    static void end(pid_t head) {
        ::kill(-head, SIGKILL);
        ::kill(head, SIGKILL);
    }
    static bool gone(pid_t head) {
        auto ended = has_ended(head, false);
        return !ended || *ended;
    }
    // Every child that no known group heads is an orphan adopted from a tool: it is ended by
    // its id (unreaped, so still ours), and its own children, adopted in turn, after it.
    static void end_strays(const std::set<pid_t>& known,
                           std::chrono::steady_clock::time_point give_up) {
        if (!adopting.load() || !posix::started_a_child()) {
            return;
        }
        for (;;) {
            std::vector<pid_t> strays = children_of_this_process();
            std::erase_if(strays, [&](pid_t pid) { return known.count(pid) != 0; });
            if (strays.empty()) {
                return;
            }
            for (const pid_t pid : strays) {
                ::kill(pid, SIGKILL);
            }
            for (const pid_t pid : strays) {
                while (!reap_if_ended(pid) && std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            if (std::chrono::steady_clock::now() >= give_up) {
                return;
            }
        }
    }
};
using LiveGroups = LiveGroupSet<pid_t, ProcessGroups>;

// Waits for the head to end, ends the rest of its group, then reaps the head. The reaping
// happens under the groups' lock, so that no search for orphans takes the head for one.
Result<int> finish(pid_t pid) {
    auto ended = has_ended(pid, true);
    Result<int> status = ended ? Result<int>(0) : Result<int>(Unexpected(ended.error()));
    // Without a head to wait for, the id may no longer be ours to signal.
    LiveGroups::instance().forget(pid, ended.has_value(),
                                  [&](const std::set<pid_t>& known, bool quiet) {
                                      posix::forget_child_head(pid);
                                      if (!ended) {
                                          return;
                                      }
                                      status = reap_now(pid);
                                      if (quiet && adopting.load()) {
                                          reap_ended_strays(known);
                                      }
                                  });
    return status;
}

// A child that was never waited for is of no more use: its group is ended and the head
// reaped now if it has ended, else by a background thread.
void abandon(pid_t pid) {
    LiveGroups::instance().end(pid);
    auto ended = has_ended(pid, false);
    if (!ended || *ended) {
        (void)finish(pid);
        return;
    }
    try {
        std::thread([pid] { (void)finish(pid); }).detach();
    } catch (...) {
        // Without a thread the zombie stays until this process ends; nothing else to do.
    }
}

// A descriptor that becomes readable when the child ends, where the system has one.
int open_exit_notice(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        // Close-on-exec from the start, as every pidfd is.
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// What the child does between its start and its exec, all of it prepared by the parent. The
// child shares the parent's memory until the exec, while the starting thread waits, so it
// makes system calls only: no allocation, no lock, nothing another thread may hold, and no
// call of the C library that a sanitizer watches (its state lives in that thread's memory).
struct StartPlan {
    const char* const* candidates = nullptr;  // the files to try in turn, up to a null
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int in = -1;
    int out = -1;
    int err = -1;
    pid_t parent = -1;
    int error = 0;  // set by a child that could not run the program
};

#if defined(__mips__)
#error "the system's signal action does not begin with its handler here"
#endif

// The system's own form of a signal action begins with the handler on every Linux but MIPS;
// all zeros is the default action. The rest is room enough for any layout.
struct RawSignalAction {
    void (*handler)(int) = nullptr;
    unsigned long rest[4] = {};
};
// The system's signal set: 64 signals.
constexpr unsigned long raw_signal_set_size = 8;

__attribute__((no_sanitize("address", "thread", "undefined"))) int start_child(void* argument) {
    auto& plan = *static_cast<StartPlan*>(argument);
    // Ended when the thread that starts it ends, and so with this process however that ends,
    // a SIGKILL included; a parent that was gone before the call would never send it. The head
    // of a new process group before any code of its own runs, so that everything it starts can
    // be ended with it. The three pipe ends become its standard streams, without close-on-exec
    // (they are all above 2, so never the same descriptor).
    int error = 0;
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
        ::syscall(SYS_setpgid, 0, 0) != 0 || ::syscall(SYS_dup3, plan.in, STDIN_FILENO, 0) == -1 ||
        ::syscall(SYS_dup3, plan.out, STDOUT_FILENO, 0) == -1 ||
        ::syscall(SYS_dup3, plan.err, STDERR_FILENO, 0) == -1) {
        error = errno;
    } else if (::syscall(SYS_getppid) != plan.parent) {
        error = ESRCH;
    }
    if (error != 0) {
        plan.error = error;
        ::syscall(SYS_exit, 127);
    }
    // Everything else the process holds, ours or a library's, is closed for good measure.
#ifdef SYS_close_range
    (void)::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0);
#endif
    // A handler of ours must not run in the child, and the ignored SIGPIPE and SIGXFSZ of this
    // process would survive the exec: they get their defaults, as do all handled signals. What
    // whoever started us ignored stays ignored. No signal stays blocked.
    const RawSignalAction defaults;
    for (int signal = 1; signal < NSIG; ++signal) {
        RawSignalAction current;
        if (signal == SIGKILL || signal == SIGSTOP ||
            ::syscall(SYS_rt_sigaction, signal, nullptr, &current, raw_signal_set_size) != 0) {
            continue;
        }
        const bool handled = current.handler != SIG_DFL && current.handler != SIG_IGN;
        if (handled || signal == SIGPIPE || signal == SIGXFSZ) {
            (void)::syscall(SYS_rt_sigaction, signal, &defaults, nullptr, raw_signal_set_size);
        }
    }
    const unsigned long long none = 0;
    (void)::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, raw_signal_set_size);
    // As a search of PATH does: a file that is not there lets the next one be tried, one that
    // may not be run is reported when no other could be; any other failure ends the search.
    bool denied = false;
    error = ENOENT;
    for (const char* const* candidate = plan.candidates; *candidate != nullptr; ++candidate) {
        ::syscall(SYS_execve, *candidate, plan.argv, plan.envp);
        const int failed = errno;
        if (failed == EACCES) {
            denied = true;
        } else if (failed != ENOENT && failed != ENOTDIR && failed != ESTALE && failed != ENODEV &&
                   failed != ETIMEDOUT) {
            error = failed;
            break;
        }
    }
    plan.error = error == ENOENT && denied ? EACCES : error;
    ::syscall(SYS_exit, 127);
    return 127;
}

using CloneCall = int (*)(int (*)(void*), void*, int, void*, ...);

// The C library's clone. ThreadSanitizer's stand-in for it sets the sanitizer's state up anew in
// the child, and a child that shares our memory would set up ours.
CloneCall system_clone() {
#ifdef INTAKE_THREAD_SANITIZER
    static const CloneCall found = [] {
        void* library = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* call = library != nullptr ? ::dlsym(library, "clone") : nullptr;
        return call != nullptr ? reinterpret_cast<CloneCall>(call) : &::clone;
    }();
    return found;
#else
    return &::clone;
#endif
}

// The files a search of PATH tries for a name, in order. An empty entry is the current
// directory; without PATH, the list the shells use.
std::vector<std::string> search_candidates(const std::string& name) {
    const char* variable = std::getenv("PATH");
    const std::string_view list = variable != nullptr ? variable : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        const std::string_view entry = list.substr(start, colon - start);
        candidates.push_back(entry.empty() ? name : std::string(entry) + "/" + name);
        if (colon == std::string_view::npos) {
            return candidates;
        }
        start = colon + 1;
    }
}

}  // namespace

struct ChildProcess::Native {
    pid_t pid = -1;
    OwnedFd exit_notice;
    std::optional<ExitStatus> status;
};

void end_all_child_groups() {
    LiveGroups::instance().end_all();
}

bool orphans_alive() {
    if (!adopting.load() || !posix::started_a_child()) {
        return false;
    }
    // The system gives an orphan to the first thread of its new parent that is not ending,
    // the main one while a run lasts; a system that lists no thread's children is not asked.
    std::vector<pid_t> children;
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    (void)read_proc_file(path.c_str(), [&](const std::string& text) { add_ids(text, children); });
    if (children.empty()) {
        return false;
    }
    // One that has ended writes nothing any more; its status is left for whoever reaps it. A
    // process killed with its group may have closed its pipes, and so ended its tool's run,
    // a moment before it has ended: such a moment is waited for.
    const std::vector<pid_t> orphans = LiveGroups::instance().unknown_of(std::move(children));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    return std::any_of(orphans.begin(), orphans.end(), [&](pid_t pid) {
        for (;;) {
            auto ended = has_ended(pid, false);
            if (!ended || *ended) {
                return false;
            }
            if (std::chrono::steady_clock::now() >= give_up) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

void keep_orphaned_descendants() {
    // A process that cannot adopt (a system without the call) leaves orphans to the system.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
        adopting = true;
    }
}

// ---- pipes ----

Result<void> PipeWriter::write_all(std::span<const std::byte> bytes) {
    if (!is_open()) {
        return Unexpected(os_error(EBADF));
    }
    return posix::write_all(static_cast<int>(handle_.get()), bytes);
}

Result<std::size_t> PipeReader::read(std::span<std::byte> buffer) {
    if (!is_open()) {
        return Unexpected(os_error(EBADF));
    }
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_.get()), buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return Unexpected(last_os_error());
        }
    }
}

// ---- signals ----

std::string signal_name(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGILL:
            return "SIGILL";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGKILL:
            return "SIGKILL";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGALRM:
            return "SIGALRM";
        case SIGTERM:
            return "SIGTERM";
#ifdef SIGSTKFLT
        case SIGSTKFLT:
            return "SIGSTKFLT";
#endif
        case SIGCHLD:
            return "SIGCHLD";
        case SIGCONT:
            return "SIGCONT";
        case SIGSTOP:
            return "SIGSTOP";
        case SIGTSTP:
            return "SIGTSTP";
        case SIGTTIN:
            return "SIGTTIN";
        case SIGTTOU:
            return "SIGTTOU";
        case SIGURG:
            return "SIGURG";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGXFSZ:
            return "SIGXFSZ";
        case SIGVTALRM:
            return "SIGVTALRM";
        case SIGPROF:
            return "SIGPROF";
        case SIGWINCH:
            return "SIGWINCH";
        case SIGIO:
            return "SIGIO";
#ifdef SIGPWR
        case SIGPWR:
            return "SIGPWR";
#endif
        case SIGSYS:
            return "SIGSYS";
        default:
            return std::to_string(signal);
    }
}

// ---- child process ----

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& request) {
    posix::ignore_write_signals();
    if (auto checked = check_request(request); !checked) {
        return Unexpected(checked.error().with_path(request.program));
    }

    OwnedFd stdin_read, stdin_write, stdout_read, stdout_write, stderr_read, stderr_write;
    for (auto [read_end, write_end] :
         {std::pair{&stdin_read, &stdin_write}, std::pair{&stdout_read, &stdout_write},
          std::pair{&stderr_read, &stderr_write}}) {
        if (auto made = make_pipe(*read_end, *write_end); !made) {
            return Unexpected(made.error());
        }
    }

    std::vector<std::string> argument_texts;
    argument_texts.reserve(request.arguments.size() + 1);
    argument_texts.push_back(request.program.native());
    argument_texts.insert(argument_texts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv = pointers_to(argument_texts);
    ChildEnvironment environment = child_environment(request);
    char** const envp = environment.entries.data();

    StartPlan plan;
    plan.argv = argv.data();
    plan.envp = envp;
    plan.in = stdin_read.get();
    plan.out = stdout_write.get();
    plan.err = stderr_write.get();
    plan.parent = ::getpid();
    const bool search =
        request.search_path && request.program.native().find('/') == std::string::npos;
    std::vector<std::string> candidates = search
                                              ? search_candidates(request.program.native())
                                              : std::vector<std::string>{request.program.native()};
    std::vector<const char*> candidate_pointers;
    candidate_pointers.reserve(candidates.size() + 1);
    for (const auto& candidate : candidates) {
        candidate_pointers.push_back(candidate.c_str());
    }
    candidate_pointers.push_back(nullptr);
    plan.candidates = candidate_pointers.data();
    // The child runs on a stack of its own while this thread waits for its exec.
    constexpr std::size_t stack_size = 64 * 1024;
    const auto stack = std::make_unique_for_overwrite<std::byte[]>(stack_size);

    pid_t pid = -1;
    int rc = 0;
    const bool ending = !LiveGroups::instance().begin_start();
    if (!ending) {
        // Every signal stays blocked until the child has reset its handlers: one that ran in
        // the child would run on this process's memory.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        pid = system_clone()(start_child, stack.get() + stack_size,
                             CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
        rc = pid == -1 ? errno : plan.error;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (pid != -1 && plan.error != 0) {
            // The child ended without its exec; it is reaped before anything could take it
            // for an orphan, since a start is under way.
            (void)reap_now(pid);
        } else if (pid != -1) {
            LiveGroups::instance().add(pid);
            try {
                posix::remember_child_head(pid);
            } catch (...) {
                // Beyond a second interrupt's reach then; its parent-death signal still ends
                // it with this process.
            }
        }
        LiveGroups::instance().end_start();
    }
    if (ending) {
        return Unexpected(Error::custom(ErrorKind::Interrupted, "the process is ending")
                              .with_path(request.program));
    }
    if (rc != 0) {
        return Unexpected(os_error(rc).with_path(request.program));
    }

    ChildProcess child;
    child.native_ = std::make_unique<Native>();
    child.native_->pid = pid;
    child.native_->exit_notice.reset(open_exit_notice(pid));
    child.stdin_ = PipeWriter(stdin_write.release());
    child.stdout_ = PipeReader(stdout_read.release());
    child.stderr_ = PipeReader(stderr_read.release());
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : native_(std::move(other.native_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stdin_.close();
        stdout_.close();
        stderr_.close();
        if (native_ && !native_->status) {
            abandon(native_->pid);
        }
        native_ = std::move(other.native_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    // Our pipe ends go first, so a child blocked on them sees end of file or EPIPE.
    stdin_.close();
    stdout_.close();
    stderr_.close();
    if (native_ && !native_->status) {
        abandon(native_->pid);
    }
}

std::uint64_t ChildProcess::id() const {
    return native_ ? static_cast<std::uint64_t>(native_->pid) : 0;
}

StreamReads ChildProcess::exchange(std::span<const std::byte> input, text::ByteBuffer& out,
                                   text::ByteBuffer& err,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
    using Clock = std::chrono::steady_clock;
    // Once the group is ended its processes close their ends as they die; a process that
    // left the group (a new session of its own) is not waited for longer than this.
    constexpr auto after_end = std::chrono::seconds(2);
    // Without an exit notice the child's end is looked for this often.
    constexpr auto exit_check = std::chrono::milliseconds(20);

    posix::ignore_write_signals();
    StreamReads reads;
    struct Output {
        PipeReader& pipe;
        text::ByteBuffer& bytes;
        Result<void>& read;
    };
    Output outputs[] = {{stdout_, out, reads.out}, {stderr_, err, reads.err}};
    if (input.empty()) {
        stdin_.close();
    } else if (stdin_.is_open()) {
        // Only our end turns non-blocking: a write then takes what fits and never waits on a
        // child that is itself blocked writing to us. F_SETFL fails only on a descriptor that
        // is not open, to which no write could succeed either.
        const int fd = static_cast<int>(stdin_.handle_.get());
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
            stdin_.close();
        }
    }
    const pid_t pid = native_ ? native_->pid : -1;
    const int exit_notice = native_ ? native_->exit_notice.get() : -1;
    bool head_ended = native_ == nullptr || native_->status.has_value();
    std::optional<Clock::time_point> ended_at;
    auto end_group = [&] {
        if (!ended_at) {
            LiveGroups::instance().end(pid);
            ended_at = Clock::now();
        }
    };
    // Left uninitialised: filling 64 KiB with zeros cost a short tool run more than its reads.
    // Reads land here and are then appended, not read into the output's buffer itself: a read
    // into fresh pages takes their page faults while the pipe is locked against the child's
    // writes, which halved the throughput of a flood of output.
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(pipe_read_chunk);
    std::size_t written = 0;
    for (;;) {
        pollfd fds[4];
        Output* served[4] = {};
        nfds_t count = 0;
        for (Output& output : outputs) {
            if (output.pipe.is_open()) {
                fds[count] = {static_cast<int>(output.pipe.handle_.get()), POLLIN, 0};
                served[count++] = &output;
            }
        }
        // With both outputs at their ends only a deadline still needs the child watched.
        if (count == 0 && (head_ended || ended_at || !deadline)) {
            stdin_.close();
            break;
        }
        nfds_t stdin_slot = count;
        if (stdin_.is_open()) {
            fds[count++] = {static_cast<int>(stdin_.handle_.get()), POLLOUT, 0};
        }
        nfds_t notice_slot = count;
        if (!head_ended && exit_notice != -1) {
            fds[count++] = {exit_notice, POLLIN, 0};
        }

        std::optional<Clock::time_point> wake;
        auto wake_by = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
        const auto now = Clock::now();
        if (deadline && !ended_at) {
            wake_by(*deadline);
        }
        if (!head_ended && exit_notice == -1) {
            wake_by(now + exit_check);
        }
        if (ended_at) {
            wake_by(*ended_at + after_end);
        }
        int timeout = -1;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }

        const int polled = ::poll(fds, count, timeout);
        if (polled < 0) {
            if (errno == EINTR) {
                take_interrupt();
                continue;
            }
            const Error error = last_os_error();
            for (Output& output : outputs) {
                if (output.pipe.is_open()) {
                    output.read = Unexpected(error);
                    output.pipe.close();
                }
            }
            stdin_.close();
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (i == notice_slot) {
                head_ended = true;
                continue;
            }
            if (i == stdin_slot) {
                // A reader that has gone shows as POLLERR, and the write then fails with EPIPE.
                const ssize_t n =
                    ::write(fds[i].fd, input.data() + written, input.size() - written);
                if (n >= 0) {
                    written += static_cast<std::size_t>(n);
                }
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
                    stdin_.close();
                }
                continue;
            }
            // Ready, or at its end: this read cannot block.
            Output& output = *served[i];
            auto n = output.pipe.read(std::span<std::byte>(buffer.get(), pipe_read_chunk));
            if (!n) {
                output.read = Unexpected(n.error());
                output.pipe.close();
            } else if (*n == 0) {
                output.pipe.close();
            } else {
                output.bytes.append(
                    std::string_view(reinterpret_cast<const char*>(buffer.get()), *n));
            }
        }
        if (!head_ended && exit_notice == -1) {
            auto ended = has_ended(pid, false);
            head_ended = !ended || *ended;
        }
        const auto later = Clock::now();
        if (head_ended) {
            // What the child left running must not hold its pipes open.
            end_group();
            stdin_.close();
        } else if (deadline && later >= *deadline && !ended_at) {
            reads.timed_out = true;
            end_group();
        }
        if (ended_at && later >= *ended_at + after_end) {
            for (Output& output : outputs) {
                output.pipe.close();
            }
        }
    }
    return reads;
}

Result<ExitStatus> ChildProcess::wait() {
    if (!native_) {
        return Unexpected(Error::custom(ErrorKind::InvalidInput, "no child process to wait for"));
    }
    if (native_->status) {
        return *native_->status;
    }
    // A child reading its input to the end would otherwise wait for us while we wait for it.
    stdin_.close();
    auto status = finish(native_->pid);
    if (!status) {
        return Unexpected(status.error());
    }
    native_->status = decode_status(*status);
    return *native_->status;
}

}  // namespace intake::platform
