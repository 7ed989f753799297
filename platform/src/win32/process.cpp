#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/pipe_chunk.hpp"
#include "platform/windows_quoting.hpp"
#include "win32/child_group.hpp"
#include "win32/long_path.hpp"
#include "win32/owned_handle.hpp"
#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

// Held from the moment the child's pipe ends become inheritable until the parent's copies
// are closed. The explicit handle list already keeps a sibling from inheriting them; the
// lock keeps that true on systems that honour the list loosely.
std::mutex spawn_mutex;

bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool name_before(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

struct EnvEntry {
    std::wstring name;
    std::wstring value;
};

std::wstring_view entry_name(std::wstring_view entry) {
    // Names such as "=C:" begin with the separator itself.
    const auto equals = entry.find(L'=', 1);
    return equals == std::wstring_view::npos ? entry : entry.substr(0, equals);
}

std::vector<EnvEntry> inherited_environment() {
    std::vector<EnvEntry> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) {
        return entries;
    }
    for (const wchar_t* entry = block; *entry != L'\0';) {
        const std::wstring_view text(entry);
        const std::wstring_view name = entry_name(text);
        const std::wstring_view value =
            name.size() < text.size() ? text.substr(name.size() + 1) : std::wstring_view();
        entries.push_back({std::wstring(name), std::wstring(value)});
        entry += text.size() + 1;
    }
    ::FreeEnvironmentStringsW(block);
    return entries;
}

bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

Error not_representable(std::string message) {
    return Error::custom(ErrorKind::InvalidInput, std::move(message));
}

// The inherited environment less the removals, with the overrides replacing entries of
// the same name in any letter case, sorted by name without regard to case as Windows
// expects of a block it is handed.
Result<std::wstring> environment_block(const ChildSpec& request) {
    std::vector<EnvEntry> entries = inherited_environment();
    for (const std::string& removed : request.environment_removals) {
        const auto name = win32::to_wide(removed);
        if (!name) {
            return Unexpected(not_representable("environment variable name is not valid UTF-8"));
        }
        std::erase_if(entries, [&](const EnvEntry& e) { return same_name(e.name, *name); });
    }
    for (const auto& [name_text, value_text] : request.environment_overrides) {
        if (name_text.empty() || name_text.find('=') != std::string::npos || holds_nul(name_text) ||
            holds_nul(value_text)) {
            return Unexpected(
                not_representable("environment variable name or value is not representable"));
        }
        auto name = win32::to_wide(name_text);
        auto value = win32::to_wide(value_text);
        if (!name || !value) {
            return Unexpected(
                not_representable("environment variable name or value is not valid UTF-8"));
        }
        std::erase_if(entries, [&](const EnvEntry& e) { return same_name(e.name, *name); });
        entries.push_back({std::move(*name), std::move(*value)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const EnvEntry& a, const EnvEntry& b) {
        return name_before(a.name, b.name);
    });
    std::wstring block;
    for (const EnvEntry& entry : entries) {
        block += entry.name;
        block += L'=';
        block += entry.value;
        block += L'\0';
    }
    // The block ends with an empty entry; an empty block still needs both NULs.
    if (entries.empty()) {
        block += L'\0';
    }
    block += L'\0';
    return block;
}

Result<std::wstring> command_line(const ChildSpec& request) {
    // The program goes in as the system names it: a path that is not valid Unicode (a
    // lone surrogate) still names a file that can be started.
    const std::wstring& program = request.program.native();
    constexpr std::wstring_view unwritable(L"\"\0", 2);
    if (program.empty() || program.find_first_of(unwritable) != std::wstring::npos) {
        return Unexpected(not_representable("program path cannot be written on a command line"));
    }
    std::string arguments;
    for (const std::string& argument : request.arguments) {
        if (holds_nul(argument)) {
            return Unexpected(not_representable("argument holds a NUL"));
        }
        arguments += ' ';
        arguments += quote_windows_argument(argument);
    }
    auto rest = win32::to_wide(arguments);
    if (!rest) {
        return Unexpected(not_representable("argument is not valid UTF-8"));
    }
    return L"\"" + program + L"\"" + *rest;
}

Result<void> make_pipe(win32::OwnedHandle& read_end, win32::OwnedHandle& write_end) {
    HANDLE read_handle = nullptr;
    HANDLE write_handle = nullptr;
    // No security attributes: neither end is inheritable until spawn says so.
    if (!::CreatePipe(&read_handle, &write_handle, nullptr, 0)) {
        return Unexpected(last_os_error());
    }
    read_end = win32::OwnedHandle(read_handle);
    write_end = win32::OwnedHandle(write_handle);
    return {};
}

class AttributeList {
public:
    Result<void> init(std::span<HANDLE> inherited) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = get();
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return Unexpected(last_os_error());
        }
        initialized_ = true;
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         inherited.data(), inherited.size_bytes(), nullptr,
                                         nullptr)) {
            return Unexpected(last_os_error());
        }
        return {};
    }
    ~AttributeList() {
        if (initialized_) {
            ::DeleteProcThreadAttributeList(get());
        }
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

private:
    std::vector<std::byte> storage_;
    bool initialized_ = false;
};

}  // namespace

struct ChildProcess::Native {
    // Declared first, so that it goes last: closing it ends whatever the child left.
    win32::ChildGroup group;
    win32::OwnedHandle process;
    DWORD id = 0;
    std::optional<ExitStatus> status;
};

// ---- pipes ----

Result<void> PipeWriter::write_all(std::span<const std::byte> bytes) {
    if (!is_open()) {
        return Unexpected(os_error(ERROR_INVALID_HANDLE));
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(win32::from_intptr(handle_.get()), bytes.data(), chunk, &written,
                         nullptr)) {
            return Unexpected(last_os_error());
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<std::size_t> PipeReader::read(std::span<std::byte> buffer) {
    if (!is_open()) {
        return Unexpected(os_error(ERROR_INVALID_HANDLE));
    }
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(win32::from_intptr(handle_.get()), buffer.data(), wanted, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer closing its end is how a pipe reports end of file.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
            return std::size_t{0};
        }
        return Unexpected(os_error(code));
    }
    return static_cast<std::size_t>(got);
}

// ---- signals ----

// Windows ends processes with exit codes, never with signals, so a signal number here
// comes from a POSIX system; these are the numbers those systems share on x86-64 Linux.
std::string signal_name(int signal) {
    static constexpr const char* names[] = {
        nullptr,     "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP", "SIGABRT", "SIGBUS",
        "SIGFPE",    "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",  "SIGPIPE", "SIGALRM", "SIGTERM",
        "SIGSTKFLT", "SIGCHLD", "SIGCONT",   "SIGSTOP", "SIGTSTP",  "SIGTTIN", "SIGTTOU", "SIGURG",
        "SIGXCPU",   "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS",
    };
    if (signal > 0 && signal < static_cast<int>(std::size(names))) {
        return names[signal];
    }
    return std::to_string(signal);
}

// ---- child process ----

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& request) {
    auto line = command_line(request);
    if (!line) {
        return Unexpected(line.error().with_path(request.program));
    }
    auto environment = environment_block(request);
    if (!environment) {
        return Unexpected(environment.error().with_path(request.program));
    }

    win32::OwnedHandle stdin_read, stdin_write, stdout_read, stdout_write, stderr_read,
        stderr_write;
    for (auto [read_end, write_end] :
         {std::pair{&stdin_read, &stdin_write}, std::pair{&stdout_read, &stdout_write},
          std::pair{&stderr_read, &stderr_write}}) {
        if (auto made = make_pipe(*read_end, *write_end); !made) {
            return Unexpected(made.error());
        }
    }

    if (!win32::child_start_begins()) {
        return Unexpected(Error::custom(ErrorKind::Interrupted, "the process is ending")
                              .with_path(request.program));
    }
    struct StartEnds {
        ~StartEnds() { win32::child_start_ends(); }
    } start_ends;
    auto group = win32::ChildGroup::create();
    if (!group) {
        return Unexpected(group.error());
    }

    PROCESS_INFORMATION info{};
    {
        std::lock_guard lock(spawn_mutex);
        HANDLE child_ends[3] = {stdin_read.get(), stdout_write.get(), stderr_write.get()};
        for (HANDLE end : child_ends) {
            if (!::SetHandleInformation(end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
                return Unexpected(last_os_error());
            }
        }
        AttributeList attributes;
        if (auto made = attributes.init(child_ends); !made) {
            return Unexpected(made.error());
        }
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = stdin_read.get();
        startup.StartupInfo.hStdOutput = stdout_write.get();
        startup.StartupInfo.hStdError = stderr_write.get();
        startup.lpAttributeList = attributes.get();
        // The application name is the file to start, exactly: without it the system would
        // search for the line's first word again and could start another file. Suspended
        // until it is in its group, so that all it starts is in the group too.
        const std::wstring application = win32::long_path_form(request.program);
        const auto start = [&] {
            return ::CreateProcessW(
                application.c_str(), line->data(), nullptr, nullptr, TRUE,
                EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                environment->data(), nullptr, &startup.StartupInfo, &info);
        };
        BOOL started = start();
        DWORD code = ::GetLastError();
        // Under wine about one start in ten thousand fails with "internal error" when the
        // new process dies in wine's own start-up, also for a program that does nothing but
        // start trivial children (scripts/wine_spawn_1359.cpp). No child ran, so this one
        // error is tried once more.
        if (!started && code == ERROR_INTERNAL_ERROR) {
            started = start();
            code = ::GetLastError();
        }
        stdin_read.reset();
        stdout_write.reset();
        stderr_write.reset();
        if (!started) {
            return Unexpected(os_error(code).with_path(request.program));
        }
    }
    win32::OwnedHandle thread(info.hThread);
    win32::OwnedHandle process(info.hProcess);
    if (auto adopted = group->adopt(process.get()); !adopted) {
        ::TerminateProcess(process.get(), 1);
        return Unexpected(adopted.error().with_path(request.program));
    }
    ::ResumeThread(thread.get());

    ChildProcess child;
    child.native_ = std::make_unique<Native>();
    child.native_->group = std::move(group).value();
    child.native_->id = info.dwProcessId;
    child.native_->process = std::move(process);
    child.stdin_ = PipeWriter(win32::to_intptr(stdin_write.release()));
    child.stdout_ = PipeReader(win32::to_intptr(stdout_read.release()));
    child.stderr_ = PipeReader(win32::to_intptr(stderr_read.release()));
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stdin_.close();
        stdout_.close();
        stderr_.close();
        native_ = std::move(other.native_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    // Our pipe ends go first, so a child blocked on them sees end of file or a broken pipe.
    stdin_.close();
    stdout_.close();
    stderr_.close();
}

std::uint64_t ChildProcess::id() const {
    return native_ ? native_->id : 0;
}

namespace {

// One pipe served by a thread of its own with blocking calls, which can be stopped: it makes
// no further call, and the one it is blocked in is cancelled.
class PipeService {
public:
    PipeService() = default;
    PipeService(const PipeService&) = delete;
    PipeService& operator=(const PipeService&) = delete;
    ~PipeService() { stop(); }

    // Runs `serve(stopping)` on a new thread, where `stopping()` tells the body to make no
    // further call. Throws std::system_error when no thread can be started.
    template <class Serve>
    void start(Serve serve) {
        thread_ = std::thread([this, serve = std::move(serve)]() mutable {
            HANDLE self = nullptr;
            // The one right that cancelling this thread's calls takes.
            ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                              &self, THREAD_TERMINATE, FALSE, 0);
            {
                const std::lock_guard lock(mutex_);
                self_ = win32::OwnedHandle(self);
            }
            serve([this] { return stopping_.load(); });
            {
                const std::lock_guard lock(mutex_);
                done_ = true;
            }
            changed_.notify_all();
        });
    }

    bool started() const { return thread_.joinable(); }

    // True once the body has returned; false when `until` passed first.
    bool wait_until(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        return !started() || changed_.wait_until(lock, until, [this] { return done_; });
    }

    void stop() {
        if (!started()) {
            return;
        }
        stopping_ = true;
        std::unique_lock lock(mutex_);
        // The body may be between two calls when a cancel comes: it is sent again until the
        // body has seen the stop.
        while (!done_) {
            if (self_) {
                ::CancelSynchronousIo(self_.get());
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
        lock.unlock();
        thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    win32::OwnedHandle self_;
    bool done_ = false;
};

// Reads the pipe until its end or a stop, appending to `bytes`. A read cancelled by the stop
// is no failure: what was read until then stands. The pipe is closed on return, so that a
// writer blocked on it fails instead of waiting.
template <class Stopping>
Result<void> drain(PipeReader& pipe, text::ByteBuffer& bytes, Stopping stopping) {
    // Left uninitialised, as the POSIX backend's buffer is: reads land here and are appended.
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(pipe_read_chunk);
    Result<void> outcome;
    while (!stopping()) {
        auto n = pipe.read(std::span<std::byte>(buffer.get(), pipe_read_chunk));
        if (!n) {
            if (!stopping()) {
                outcome = Unexpected(n.error());
            }
            break;
        }
        if (*n == 0) {
            break;
        }
        bytes.append(std::string_view(reinterpret_cast<const char*>(buffer.get()), *n));
    }
    pipe.close();
    return outcome;
}

}  // namespace

// An anonymous pipe cannot be waited on together with others, so the input and the two
// outputs each get a thread of their own, and the calling one waits for the child's end.
StreamReads ChildProcess::exchange(std::span<const std::byte> input, text::ByteBuffer& out,
                                   text::ByteBuffer& err,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
    // Once the group is ended its processes close their ends as they die; a process outside
    // the group that holds them (one the child handed them to) is not waited for longer.
    constexpr auto after_end = std::chrono::seconds(2);
    StreamReads reads;
    if (input.empty()) {
        stdin_.close();
    }
    PipeService writer;
    PipeService out_reader;
    PipeService err_reader;
    try {
        if (stdin_.is_open()) {
            writer.start([this, input](auto) {
                // A child that ends without reading everything breaks the pipe; no error.
                (void)stdin_.write_all(input);
                stdin_.close();
            });
        }
        if (stdout_.is_open()) {
            out_reader.start([&](auto stopping) { reads.out = drain(stdout_, out, stopping); });
        }
        if (stderr_.is_open()) {
            err_reader.start([&](auto stopping) { reads.err = drain(stderr_, err, stopping); });
        }
    } catch (const std::system_error& failure) {
        // Without every thread no order of the child's reads and writes is safe; the child
        // sees its streams closed and ends.
        const Error error =
            Error::custom(ErrorKind::Other,
                          std::string("no thread could be started to serve the child's streams: ") +
                              failure.what());
        if (!writer.started()) {
            stdin_.close();
        }
        if (!out_reader.started() && stdout_.is_open()) {
            reads.out = Unexpected(error);
            stdout_.close();
        }
        if (!err_reader.started() && stderr_.is_open()) {
            reads.err = Unexpected(error);
            stderr_.close();
        }
    }
    if (native_ && !native_->status) {
        DWORD wait_ms = INFINITE;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7FFFFFFF));
        }
        if (::WaitForSingleObject(native_->process.get(), wait_ms) == WAIT_TIMEOUT) {
            reads.timed_out = true;
            native_->group.end();
            ::WaitForSingleObject(native_->process.get(), INFINITE);
        }
        // What the child left running must not hold its pipes open.
        native_->group.end();
    }
    // The child and its group are gone: nothing of theirs reads the input any more.
    writer.stop();
    const auto give_up = std::chrono::steady_clock::now() + after_end;
    for (PipeService* reader : {&out_reader, &err_reader}) {
        if (!reader->wait_until(give_up)) {
            reader->stop();
        }
    }
    err_reader.stop();
    out_reader.stop();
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
    if (::WaitForSingleObject(native_->process.get(), INFINITE) == WAIT_FAILED) {
        return Unexpected(last_os_error());
    }
    native_->group.end();
    DWORD code = 0;
    if (!::GetExitCodeProcess(native_->process.get(), &code)) {
        return Unexpected(last_os_error());
    }
    ExitStatus status;
    status.code = static_cast<std::uint32_t>(code);
    native_->status = status;
    return status;
}

}  // namespace intake::platform
