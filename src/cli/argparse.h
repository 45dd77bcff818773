// How command options are declared. CLI11 is adapted here so that every
// command gets the same rules: a single-value option or a flag given twice is
// a usage error, numbers are plain decimal digits (never octal or hex), a
// boolean value is exactly "true" or "false", text must be valid UTF-8, and
// flags take no value. Violations surface as CLI::ParseError from
// CLI::App::parse, which the tree turns into exit status 2.
//
// `name` is CLI11's option name: "--title" for an option, "id" for a
// positional. `value_name` is shown in the help and in messages ("TITLE").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vostrel::cli::argparse {

// A flag without value; `target` becomes true when given.
CLI::Option* add_flag(CLI::App& app, const std::string& name, bool& target, const std::string& help = {});

// One text value, optional.
CLI::Option* add_text(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                      const std::string& value_name, const std::string& help = {});

// One text value that must be given.
CLI::Option* add_required_text(CLI::App& app, const std::string& name, std::string& target,
                               const std::string& value_name, const std::string& help = {});

// Whether each value of a repeatable option is split at every ",".
enum class Split { None, Comma };

// A repeatable text option: each occurrence takes one value, collected in
// command-line order (pieces of split values in their order).
CLI::Option* add_text_list(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                           const std::string& value_name, Split split, const std::string& help = {});

// One filesystem path, taken as the operating system gives it (any bytes).
CLI::Option* add_path(CLI::App& app, const std::string& name, std::optional<std::filesystem::path>& target,
                      const std::string& value_name, const std::string& help = {});

// A path that must be given (for positionals such as PATH).
CLI::Option* add_required_path(CLI::App& app, const std::string& name, std::filesystem::path& target,
                               const std::string& value_name, const std::string& help = {});

// One unsigned number in plain decimal ("010" is ten), range-checked.
CLI::Option* add_u32(CLI::App& app, const std::string& name, std::optional<std::uint32_t>& target,
                     const std::string& value_name, const std::string& help = {});
CLI::Option* add_u64(CLI::App& app, const std::string& name, std::optional<std::uint64_t>& target,
                     const std::string& value_name, const std::string& help = {});

// One boolean value, exactly "true" or "false".
CLI::Option* add_bool(CLI::App& app, const std::string& name, std::optional<bool>& target,
                      const std::string& value_name, const std::string& help = {});

// Reads plain decimal digits into a value no larger than `max`; on failure
// the reason ("invalid digit found in string", "number too large to fit in
// target type", "cannot parse integer from empty string").
std::optional<std::uint64_t> parse_decimal(const std::string& text, std::uint64_t max, std::string& reason);

// How an option is named in messages: "'--title <TITLE>'", "'<ID>'", "'--json'".
std::string display_label(const CLI::Option& option);

// The usage error for a repeated option or flag (CLI::ArgumentMismatch).
[[noreturn]] void throw_repeated(const CLI::Option& option);

}  // namespace vostrel::cli::argparse
