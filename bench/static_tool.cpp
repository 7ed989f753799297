// The trivial tool of the tool-run benchmarks, linked statically so that starting it costs
// as little as a program can: with no argument it exits at once; `static_tool N` first
// writes N bytes to standard error.

#include <unistd.h>

#include <cstdlib>

namespace {

char filler[1 << 20];

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 0;
    }
    unsigned long long left = std::strtoull(argv[1], nullptr, 10);
    for (char& c : filler) {
        c = '.';
    }
    while (left > 0) {
        const std::size_t now =
            left < sizeof filler ? static_cast<std::size_t>(left) : sizeof filler;
        const ssize_t written = ::write(STDERR_FILENO, filler, now);
        if (written <= 0) {
            return 1;
        }
        left -= static_cast<unsigned long long>(written);
    }
    return 0;
}
