#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/thread.hpp"
#include "text/byte_buffer.hpp"

namespace intake::runner {

// Printing from case code: on a case's thread, and on the threads it starts through
// spawn_capturing_thread, the bytes go into the case's captured output (unless the run does
// not capture); elsewhere to the console.

// The printing facility for case code and everything it calls.
void print_out(std::string_view text);
void print_err(std::string_view text);
// The same, for bytes the caller hands over.
void print_err_handed_over(text::ByteBuffer&& bytes);

// The name of the calling thread as the runner knows it; "<unnamed>" on threads it did not
// name.
std::string current_thread_name();

// Starts a thread for case code; it inherits the caller's capture target, so what it prints
// lands in the same case's output, and its thread context, with the stack size it names.
platform::Result<platform::Thread> spawn_capturing_thread(std::function<void()> body,
                                                          std::string name = {});

}  // namespace intake::runner
