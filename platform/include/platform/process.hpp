#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/unique_handle.hpp"
#include "text/byte_buffer.hpp"

namespace intake::platform {

// The write end of a pipe to a child's standard input. One owner; closing is idempotent.
class PipeWriter {
    friend class ChildProcess;

public:
    PipeWriter() = default;
    explicit PipeWriter(std::intptr_t handle) : handle_(handle) {}

    bool is_open() const { return static_cast<bool>(handle_); }
    // Writes every byte, resuming after interruptions.
    Result<void> write_all(std::span<const std::byte> bytes);
    void close() { handle_.reset(); }

private:
    NativeHandle handle_;
};

// The read end of a pipe from a child's output stream.
class PipeReader {
    friend class ChildProcess;

public:
    PipeReader() = default;
    explicit PipeReader(std::intptr_t handle) : handle_(handle) {}

    bool is_open() const { return static_cast<bool>(handle_); }
    // Reads up to the buffer's size; 0 means end of file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    // Reads to end of file, appending to `out`.
    Result<void> read_to_end(text::ByteBuffer& out);
    void close() { handle_.reset(); }

private:
    NativeHandle handle_;
};

// How the reading of each output stream of a child ended. A failed one keeps the bytes read
// before the failure; its pipe was closed at once, so that the child cannot block on it.
struct StreamReads {
    Result<void> out;
    Result<void> err;
    // The deadline passed before the child ended: its group was ended then.
    bool timed_out = false;
};

// How a child ended.
struct ExitStatus {
    // The exit code; on Windows also an exception code such as 0xC0000005. On POSIX a child
    // ended by a signal has 128 + the signal number here, so that it never reads as 0.
    std::uint32_t code = 0;
    // POSIX only: the signal that ended the child, when one did.
    std::optional<int> signal;

    bool success() const { return code == 0 && !signal; }
};

// The name of a POSIX signal ("SIGKILL"), or its number when it has no known name.
std::string signal_name(int signal);

struct ChildSpec {
    // Started exactly as named: a name without a directory means the current directory.
    std::filesystem::path program;
    // POSIX only: a program named without a directory is searched for on PATH instead.
    bool search_path = false;
    std::vector<std::string> arguments;  // UTF-8, without the program itself
    // Added to the inherited environment, replacing variables of the same name.
    std::vector<std::pair<std::string, std::string>> environment_overrides;
    // Names left out of the inherited environment (applied before the overrides), so that a
    // test can start a program without a variable its own runner set.
    std::vector<std::string> environment_removals;
};

// Ends every child group that is still alive and refuses to start children from now on:
// the process is ending, and nothing it started may outlive it. Ending a group ends its head
// too, wherever the head has moved. After keep_orphaned_descendants, the orphans adopted
// from the children are ended as well, whatever group or session they are in. Returns once
// the groups' heads and those orphans have ended (or a short wait for them has passed).
void end_all_child_groups();

// From now on a process that a child of this process started, and that outlives its own
// parent, becomes a child of this process rather than the system's (Linux), so that
// end_all_child_groups reaches it even when it left its group or session; such orphans that
// end are reaped as children are waited for. Only a process that starts children through
// ChildProcess alone may ask for this: any other child that no ChildProcess owns counts as
// such an orphan. On Windows nothing is needed, as a Job Object holds every descendant.
void keep_orphaned_descendants();

// Whether such an adopted orphan is still running: something a child left outside its group,
// which may still write where the child did. False where nothing is adopted or the system does
// not tell.
bool orphans_alive();

// A started child with its three standard streams connected to pipes of its own. The
// child receives exactly these three pipe ends and no other descriptor or handle. It heads
// a group of its own (a process group on POSIX, a Job Object on Windows) that holds every
// process it starts; once the child itself has ended, what is left of its group is ended.
// The child ends with this process however the process ends, a SIGKILL included: on POSIX
// it gets SIGKILL when the thread that started it ends, so a child must be started on a
// thread that lives until it has been waited for; on Windows its Job Object closes with the
// process.
class ChildProcess {
public:
    static Result<ChildProcess> spawn(const ChildSpec& request);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    PipeWriter& stdin_pipe() { return stdin_; }
    PipeReader& stdout_pipe() { return stdout_; }
    PipeReader& stderr_pipe() { return stderr_; }

    // Writes `input` to the child's standard input and closes it, while appending its
    // standard output to `out` and its standard error to `err` up to their ends, so that no
    // order in which the child reads and writes can stall either side. Empty input closes
    // standard input at once. A write that fails (a child that ended without reading all of
    // it) ends the feeding and is no error. Every pipe is closed on return. An error that
    // stops the serving of all streams at once is reported for each stream still open.
    // When the child ends, the rest of its group is ended, so that a process it left behind
    // cannot hold the pipes open. When the deadline passes first, the whole group is ended
    // and the reads say so.
    StreamReads exchange(std::span<const std::byte> input, text::ByteBuffer& out,
                         text::ByteBuffer& err,
                         std::optional<std::chrono::steady_clock::time_point> deadline = {});

    // The child's process id.
    std::uint64_t id() const;

    // Closes the child's standard input if still open, then waits without limit for the
    // child to end, and ends what is left of its group. A second call returns the same status.
    Result<ExitStatus> wait();

private:
    ChildProcess() = default;
    struct Native;
    std::unique_ptr<Native> native_;
    PipeWriter stdin_;
    PipeReader stdout_;
    PipeReader stderr_;
};

}  // namespace intake::platform
