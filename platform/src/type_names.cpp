/*
 * Turns encoded C++ type names into readable ones through the ABI library, for a given type or for
 * the exception being handled. A name that cannot be decoded is returned as it is.
 */
#include "platform/type_names.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/process_info.hpp"

namespace intake::platform {
namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::optional<std::string> demangled(const char* mangled) {
    int status = 0;
    // The library allocates the text with malloc, so it has to be released with free.
    std::unique_ptr<char, FreeDeleter> text(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status));
    if (status != 0 || !text) {
        return std::nullopt;
    }
    return std::string(text.get());
}

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "unknown";
    }
    return demangle(*type);
}

std::string demangle(const std::type_info& type) {
    if (auto readable = demangled(type.name())) {
        return *readable;
    }
    return type.name();
}

}  // namespace intake::platform
