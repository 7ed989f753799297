#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace intake::platform {

// The processors a Windows process may use. An affinity mask covers one processor group of
// at most 64; a process that nobody restricted (its mask is its group's whole mask) runs on
// every group, so all active processors count. A narrower mask is a restriction and is kept.
inline std::size_t processors_for_affinity(std::uint64_t process_mask, std::uint64_t group_mask,
                                           std::size_t all_groups_active) {
    if (process_mask != 0 && (process_mask & group_mask) == process_mask &&
        process_mask != group_mask) {
        return static_cast<std::size_t>(std::popcount(process_mask));
    }
    return all_groups_active;
}

}  // namespace intake::platform
