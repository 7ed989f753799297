/*
 * Tells UniqueHandle how to own a plain descriptor: -1 stands for none, since 0 is a valid
 * descriptor.
 */
#pragma once

#include <unistd.h>

#include "platform/unique_handle.hpp"

namespace intake::platform::posix {

struct FdTraits {
    using Handle = int;
    static constexpr int empty() noexcept { return -1; }
    static void close(int fd) noexcept { ::close(fd); }
};
using OwnedFd = UniqueHandle<FdTraits>;

}  // namespace intake::platform::posix
