// The parts of a thread handle that are the same on every system; starting, joining and
// detaching are the backends'.

#include "platform/thread.hpp"

#include <utility>

namespace intake::platform {

Thread::Thread(Thread&& other) noexcept : state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        detach();
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() {
    detach();
}

}  // namespace intake::platform
