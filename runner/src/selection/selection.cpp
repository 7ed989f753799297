/*
 * Turns the table of cases into the ordered list a run works through. Selection filters the table
 * in its own order, sharding then thins that list by position, and shuffling permutes what is
 * left, so the steps must come in that order for the shards to divide one common list. The lists
 * hold shared pointers, most of which may merely point into the table. Seeds are settled apart
 * from the shuffle, which depends only on its seed and the list it is given.
 */
#include "selection/selection.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/wall_clock.hpp"
#include "selection/siphash.hpp"

namespace intake::runner {

namespace {

bool pattern_matches(std::string_view pattern, std::string_view name, bool exact) {
    if (exact) {
        return pattern == name;
    }
    return name.find(pattern) != std::string_view::npos;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view name, bool exact) {
    for (const auto& pattern : patterns) {
        if (pattern_matches(pattern, name, exact)) {
            return true;
        }
    }
    return false;
}

// A case must pass every test here, so a skip pattern wins over a filter that matches the same
// name. An empty filter list lets each name through, while a non-empty one needs a single match.
bool is_kept(const TestCase& test, const RunOptions& options) {
    if (!options.filters.empty() && !any_matches(options.filters, test.name, options.exact)) {
        return false;
    }
    if (!options.skip.empty() && any_matches(options.skip, test.name, options.exact)) {
        return false;
    }
    if (options.exclude_should_panic && test.failure_expectation.is_expected()) {
        return false;
    }
    if (options.ignored_mode == IgnoredMode::Only && !test.ignore) {
        return false;
    }
    return true;
}

// The generator's input hash: it ties the order to the names and their order before the
// shuffle, so another selection gives an unrelated order.
std::uint64_t name_list_hash(const std::vector<std::shared_ptr<const TestCase>>& cases) {
    // The count and the fixed values around each name are hashed too: changing any of them changes
    // the order that a given seed produces.
    SipHasher hasher(1, 3);
    hasher.write_u64_le(cases.size());
    for (const auto& test : cases) {
        hasher.write_u64_le(2);
        hasher.write(test->name);
        hasher.write_u8(0xff);
        hasher.write_u64_le(0);
    }
    return hasher.finish();
}

}  // namespace

std::vector<std::shared_ptr<const TestCase>> select_cases(std::span<const TestCase> table,
                                                          const RunOptions& options) {
    std::vector<std::shared_ptr<const TestCase>> selected;
    for (const auto& test : table) {
        if (!is_kept(test, options)) {
            continue;
        }
        // The table is const, so clearing the flag takes a copy. Under IgnoredMode::Respect the
        // flag stays set and the record itself is used.
        if (test.ignore && options.ignored_mode != IgnoredMode::Respect) {
            auto copy = std::make_shared<TestCase>(test);
            copy->ignore = false;
            selected.push_back(std::move(copy));
        } else {
            // The aliasing constructor with an empty owner gives a non-null pointer that counts no
            // references and deletes nothing.
            selected.emplace_back(std::shared_ptr<const TestCase>(), &test);
        }
    }
    return selected;
}

void keep_shard(std::vector<std::shared_ptr<const TestCase>>& selected, const Shard& shard) {
    std::size_t kept = 0;
    for (std::size_t position = 0; position < selected.size(); ++position) {
        // With 7 cases, a total of 3 and index 1, positions 1 and 4 are kept and move to slots 0
        // and 1. The total must not be zero.
        if (position % shard.total == shard.index) {
            if (kept != position) {
                selected[kept] = std::move(selected[position]);
            }
            ++kept;
        }
    }
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(kept), selected.end());
}

Result<std::optional<std::uint64_t>, FatalReport> shuffle_seed_for(const RunOptions& options) {
    // A given seed shuffles even when the shuffle option is off. An empty optional is a success
    // that means table order, distinct from the error below.
    if (options.shuffle_seed) {
        return options.shuffle_seed;
    }
    if (!options.shuffle) {
        return std::optional<std::uint64_t>();
    }
    const std::optional<std::uint64_t> seed = clock_seed(platform::wall_clock_now());
    if (!seed) {
        return Unexpected(FatalReport(
            "Failed to get system time: the system clock reads earlier than the Unix epoch"));
    }
    return seed;
}

std::optional<std::uint64_t> clock_seed(const platform::WallClockReading& reading) {
    // The epoch itself is accepted: 0 seconds and 5 nanoseconds give the seed 5.
    if (reading.seconds < 0) {
        return std::nullopt;
    }
    // Unsigned arithmetic wraps, which keeps exactly the low 64 bits of the full count; a
    // signed count of nanoseconds would overflow in 2262 already.
    return static_cast<std::uint64_t>(reading.seconds) * 1'000'000'000ULL + reading.nanoseconds;
}

void shuffle_cases(std::vector<std::shared_ptr<const TestCase>>& cases, std::uint64_t seed) {
    const std::uint64_t n = cases.size();
    // Taken once before the first swap, because the swaps below change the order it hashes.
    const std::uint64_t names_hash = name_list_hash(cases);
    std::uint64_t state = seed;
    for (std::uint64_t i = 0; i < n; ++i) {
        SipHasher hasher(1, 3);
        hasher.write_u64_le(state);
        hasher.write_u64_le(names_hash);
        state = hasher.finish();
        // Picks from the places not yet settled, i to n - 1. With n = 5, i = 2 and a state of 10,
        // 10 % 3 = 1 gives j = 3. The divisor is at least 1 because i stays below n.
        const std::uint64_t j = i + state % (n - i);
        if (j != i) {
            std::swap(cases[i], cases[j]);
        }
    }
}

}  // namespace intake::runner
