/*
 * Passes the decoded command line, less the program name, to run_jex and returns its result as the
 * exit status.
 */
#include <string>
#include <vector>

#include "jex/new_alarm.hpp"
#include "platform/process_info.hpp"

int main(int argc, char** argv) {
    const intake::platform::ProcessArguments decoded =
        intake::platform::process_arguments(argc, argv);
    std::vector<std::string> arguments;
    // begin() + 1 needs at least one element, so an empty list stays empty.
    if (!decoded.arguments.empty()) {
        arguments.assign(decoded.arguments.begin() + 1, decoded.arguments.end());
    }
    return intake::jex::run_jex(arguments);
}
