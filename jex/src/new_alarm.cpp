/*
 * Carries out the jex command: it parses the arguments, checks the environment and host settings,
 * obtains the body, and writes one JSON record per alarm. The steps run in a fixed order and the
 * first failure ends the run with a message on standard error and an exit status for its kind. The
 * record is written last, so a failed check leaves no record behind.
 */
#include "jex/new_alarm.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <variant>

#include "jex/alarm_record.hpp"
#include "jex/body_check.hpp"
#include "jex/command_line.hpp"
#include "jex/host_settings.hpp"
#include "jex/json_escape.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "platform/standard_input.hpp"

namespace intake::jex {

namespace fs = std::filesystem;

namespace {

// The write result is dropped on purpose: a closed stream must not change the exit status.
void write_err(std::string_view text) {
    (void)platform::write_std(platform::StdStream::Error, text);
}

void write_out(std::string_view text) {
    (void)platform::write_std(platform::StdStream::Output, text);
}

// Going through u8string makes the path class read the bytes as UTF-8; a plain char string would
// be read in the platform's native narrow encoding, which on Windows may differ.
fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string shown(const fs::path& path) {
    return platform::utf8_of(path);
}

int error_exit(std::string_view message) {
    write_err("jex: error: " + std::string(message) + "\n");
    return exit_error;
}

int usage_exit(std::string_view message) {
    write_err("jex: error: " + std::string(message) + "\n" + usage_line() +
              "Run 'jex --help' for more.\n");
    return exit_usage;
}

int refuse(std::string_view line) {
    write_err("jex: " + std::string(line) + "\n");
    return exit_refused;
}

// Kept apart because callers word each case differently, and for a message file also choose a
// different exit status.
enum class ReadStatus { Ok, Missing, NotAFile, Failed };

ReadStatus read_whole_file(const fs::path& path, std::string& out) {
    std::error_code error;
    // status() follows symbolic links, so a link to a regular file is accepted. Directories and
    // pipes are turned away before anything is opened.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return ReadStatus::Missing;
    }
    if (!fs::is_regular_file(status)) {
        return ReadStatus::NotAFile;
    }
    // Binary mode keeps line endings as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadStatus::Failed;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? ReadStatus::Failed : ReadStatus::Ok;
}

// Checks one host settings file; fails with the complaint.
SettingsCheck check_settings_file(const fs::path& path, SettingsCheck (*check)(std::string_view)) {
    std::string text;
    switch (read_whole_file(path, text)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            return Unexpected(shown(path) + " does not exist");
        case ReadStatus::NotAFile:
            return Unexpected(shown(path) + " is not a file");
        case ReadStatus::Failed:
            return Unexpected("cannot read " + shown(path));
    }
    if (auto checked = check(text); !checked) {
        // The check's message has no subject of its own; the path in front completes the sentence.
        return Unexpected(shown(path) + " " + checked.error());
    }
    return {};
}

std::optional<fs::path> home_directory() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        // A variable that is set but empty counts as unset, so an empty HOME still falls through
        // to USERPROFILE.
        if (auto value = platform::env_lookup(name); value && !value->native.empty()) {
            return value->native;
        }
    }
    return std::nullopt;
}

// Environment and settings are checked before the body is obtained, so a broken setup is reported
// without waiting on standard input.
int schedule(const NewAlarmRequest& request) {
    const auto spt_home = platform::env_lookup("SPT_HOME");
    if (!spt_home || spt_home->native.empty()) {
        return error_exit("SPT_HOME is not set");
    }
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing, so a path that cannot
    // be examined gets the same message as a missing one.
    if (!fs::is_directory(spt_home->native, error)) {
        return error_exit("SPT_HOME (" + shown(spt_home->native) +
                          ") is not an existing directory");
    }
    const auto home = home_directory();
    if (!home) {
        return error_exit("neither HOME nor USERPROFILE is set");
    }
    const fs::path settings_dir = *home / ".claude";
    if (auto checked = check_settings_file(settings_dir / "settings.json", check_settings_text);
        !checked) {
        return error_exit(checked.error());
    }
    if (auto checked =
            check_settings_file(settings_dir / "LIVE_AGENT_IDS.json", check_live_agent_ids_text);
        !checked) {
        return error_exit(checked.error());
    }

    std::string body;
    const BodySource source = request.body_source();
    switch (source) {
        case BodySource::MessageFile: {
            const fs::path file = path_from_utf8(*request.message_file);
            switch (read_whole_file(file, body)) {
                case ReadStatus::Ok:
                    break;
                case ReadStatus::Missing:
                    // A path that names no regular file counts as a usage mistake, status 64; a
                    // file that exists but cannot be read is an I/O error, status 1.
                    return usage_exit("message file " + *request.message_file + " does not exist");
                case ReadStatus::NotAFile:
                    return usage_exit("message file " + *request.message_file + " is not a file");
                case ReadStatus::Failed:
                    return error_exit("cannot read message file " + *request.message_file);
            }
            break;
        }
        case BodySource::Arguments:
            body = join_body_words(*request.body_words);
            break;
        case BodySource::StandardInput:
            // Read as raw bytes: the body is recorded exactly as it came.
            if (!platform::read_standard_input(body)) {
                return error_exit("cannot read standard input");
            }
            break;
    }

    // Has to come before the id is used in a file name below. The rejected id may hold any
    // characters, so it is escaped for the message.
    if (!is_valid_alarm_id(request.id)) {
        return refuse("NEW-ALARM-INVALID: alarm id \"" + json_escape(request.id) +
                      "\" may hold only letters, digits, '.', '_' and '-' (at most 128, not "
                      "starting with '.')");
    }
    if (request.when.empty()) {
        return refuse("NEW-ALARM-INVALID: WHEN is empty");
    }
    if (auto refusal = body_refusal(body)) {
        return refuse(*refusal);
    }

    // Only the alarms directory is created; SPT_HOME itself had to exist already.
    const fs::path alarms = spt_home->native / "alarms";
    if (auto created = platform::create_directories(alarms); !created) {
        return error_exit("cannot create " + shown(alarms) + ": " + created.error().debug());
    }
    const fs::path record = alarms / path_from_utf8(request.id + ".json");
    // symlink_status() does not follow links, so even a dangling link under this name counts as an
    // existing alarm and is not written through.
    if (fs::exists(fs::symlink_status(record, error))) {
        return error_exit("an alarm with id " + request.id + " already exists (" + shown(record) +
                          ")");
    }
    const std::string text = alarm_record_text(request.id, request.when, body, source);
    // A view of text's bytes, so text has to live until the write is done.
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    if (auto written = platform::write_file(record, bytes); !written) {
        return error_exit("cannot write " + shown(record) + ": " + written.error().debug());
    }
    // The id has passed its character check and can be printed as it is. WHEN was tested only for
    // being non-empty, so escaping keeps a newline in it from splitting the line.
    write_err("jex: NEW-ALARM-SCHEDULED id=" + request.id + " when=" + json_escape(request.when) +
              "\n");
    write_out("scheduled alarm " + request.id + " for " + json_escape(request.when) + "\n");
    return exit_scheduled;
}

}  // namespace

// Returns the text without the "jex: " prefix and newline, which refuse() adds. A blank body is
// reported first; the path test sees only bodies with some content.
std::optional<std::string> body_refusal(std::string_view body) {
    if (is_blank_body(body)) {
        return std::string("NEW-ALARM-INVALID: the alarm body is empty");
    }
    if (is_mangled_git_path(body)) {
        return "NEW-ALARM-INVALID: MSYS-mangled body \"" + json_escape(body) +
               "\": a POSIX-emulation shell rewrote an argument starting with \"/\" into a "
               "path under the Git installation; pass the body on standard input or with "
               "--message-file";
    }
    return std::nullopt;
}

int run_jex(const std::vector<std::string>& arguments) {
    const Command command = parse_command_line(arguments);
    if (!command) {
        return usage_exit(command.error().message);
    }
    if (std::holds_alternative<HelpRequest>(*command)) {
        // Help was asked for, so it goes to standard output with status 0, while usage errors go
        // to standard error with 64.
        write_out(help_text());
        return exit_scheduled;
    }
    return schedule(std::get<NewAlarmRequest>(*command));
}

}  // namespace intake::jex
