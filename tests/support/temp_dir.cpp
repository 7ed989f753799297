/*
 * Makes a randomly named directory for one object's lifetime and removes the whole tree in the
 * destructor, ignoring a failed removal.
 */
#include "tests/support/temp_dir.hpp"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/filesystem.hpp"

namespace intake::test {

TempDir::TempDir() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::mt19937_64 generator(source());
    // The bounds are inclusive and sizeof counts the terminating zero: 37 - 2 = 35, the index of
    // the final '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "intake-test-";
        for (int i = 0; i < 10; ++i) {
            name.push_back(alphabet[pick(generator)]);
        }
        std::error_code error;
        // A name already taken yields false, as an error does, and the next attempt draws another.
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = std::filesystem::canonical(base / name);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

TempDir::~TempDir() {
    (void)platform::remove_tree(path_);
}

}  // namespace intake::test
