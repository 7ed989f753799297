#include "posix/own_symbols.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "posix/owned_fd.hpp"

namespace intake::platform::posix {
namespace {

struct Function {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint32_t name = 0;
};

// The executable's functions by address where they are loaded, and their names.
struct OwnSymbols {
    std::vector<Function> functions;
    std::vector<char> names;
};

bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Where the executable was loaded against the addresses its file names: the first object
// the loader reports is the executable itself.
std::uintptr_t load_bias() {
    std::uintptr_t bias = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            *static_cast<std::uintptr_t*>(found) = info->dlpi_addr;
            return 1;
        },
        &bias);
    return bias;
}

// Nothing when the file is not what it should be: a stripped or unreadable executable just
// leaves the frames unnamed. Every size and offset is checked against the file's own.
OwnSymbols read_own_symbols() {
    OwnSymbols symbols;
    OwnedFd file(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!file) {
        return symbols;
    }
    Elf64_Ehdr header{};
    if (!read_at(file.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0) {
        return symbols;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!read_at(file.get(), sections.data(), sections.size() * sizeof(Elf64_Shdr),
                 header.e_shoff)) {
        return symbols;
    }
    const auto table = std::find_if(sections.begin(), sections.end(),
                                    [](const Elf64_Shdr& s) { return s.sh_type == SHT_SYMTAB; });
    if (table == sections.end() || table->sh_link >= sections.size() ||
        table->sh_entsize != sizeof(Elf64_Sym)) {
        return symbols;
    }
    const Elf64_Shdr& strings = sections[table->sh_link];
    // A table beyond any sensible size is taken for a damaged file.
    constexpr std::uint64_t limit = 256u << 20;
    if (table->sh_size > limit || strings.sh_size > limit || strings.sh_size == 0) {
        return symbols;
    }
    std::vector<Elf64_Sym> entries(table->sh_size / sizeof(Elf64_Sym));
    symbols.names.resize(strings.sh_size);
    if (!read_at(file.get(), entries.data(), entries.size() * sizeof(Elf64_Sym),
                 table->sh_offset) ||
        !read_at(file.get(), symbols.names.data(), symbols.names.size(), strings.sh_offset)) {
        symbols.names.clear();
        return symbols;
    }
    symbols.names.back() = '\0';
    const std::uintptr_t bias = load_bias();
    for (const Elf64_Sym& entry : entries) {
        if (ELF64_ST_TYPE(entry.st_info) == STT_FUNC && entry.st_value != 0 && entry.st_size != 0 &&
            entry.st_name < symbols.names.size()) {
            const std::uintptr_t start = bias + entry.st_value;
            symbols.functions.push_back({start, start + entry.st_size, entry.st_name});
        }
    }
    std::sort(symbols.functions.begin(), symbols.functions.end(),
              [](const Function& a, const Function& b) { return a.start < b.start; });
    return symbols;
}

}  // namespace

std::optional<std::string> own_function_at(const void* address) {
    // Read once, at the first backtrace that needs it: a run that shows none pays nothing.
    static const OwnSymbols symbols = read_own_symbols();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    auto after = std::upper_bound(symbols.functions.begin(), symbols.functions.end(), at,
                                  [](std::uintptr_t a, const Function& f) { return a < f.start; });
    if (after == symbols.functions.begin()) {
        return std::nullopt;
    }
    const Function& function = *std::prev(after);
    if (at >= function.end || symbols.names[function.name] == '\0') {
        return std::nullopt;
    }
    return std::string(&symbols.names[function.name]);
}

}  // namespace intake::platform::posix
