/*
 * Registers command-line options on a CLI11 app and converts and checks every value inside CLI11's
 * callbacks, so bad values and repeats surface as ordinary parse errors. Each valued option goes
 * through add_values: one value per occurrence, all occurrences collected, then a store function
 * per value kind. Flags go through add_flag. Messages name an option by its long name and value
 * placeholder, which label_for builds from the comma-separated name list.
 */
#include "cli/argparse.h"

#include <limits>

#include "unicode/unicode.h"

namespace vostrel::cli::argparse {

namespace {

// The long name of "-v,--verbose" is "--verbose"; a positional has none.
std::string long_name(const std::string& names) {
  // The first part is kept unless a later part starts with "--", so the last long name wins.
  // "-v,--verbose" gives "--verbose" and "input" gives "input". A trailing empty part never
  // replaces an earlier one.
  std::string chosen;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string part = names.substr(start, end - start);
    if (part.rfind("--", 0) == 0 || chosen.empty()) chosen = part;
    start = end + 1;
  }
  return chosen;
}

std::string label_for(const std::string& names, const std::string& value_name) {
  std::string name = long_name(names);
  if (name.empty() || name[0] != '-') return "'<" + value_name + ">'";
  if (value_name.empty()) return "'" + name + "'";
  return "'" + name + " <" + value_name + ">'";
}

[[noreturn]] void throw_invalid(const std::string& value, const std::string& label,
                                const std::string& reason) {
  throw CLI::ValidationError("invalid value '" + value + "' for " + label + ": " + reason);
}

std::string checked_text(const std::string& value) {
  // The UTF-8 check runs before the value reaches its target, so invalid text never gets stored.
  if (!unicode::is_valid_utf8(value))
    throw CLI::ValidationError("invalid UTF-8 was detected in one or more arguments");
  return value;
}

using Store = std::function<void(const std::string& value, const std::string& label)>;

// Every valued option goes through here: one value per occurrence, every
// occurrence collected, the repeat rule and the conversion applied in the
// callback so that their failures are ordinary parse errors.
CLI::Option* add_values(CLI::App& app, const std::string& name, const std::string& value_name,
                        const std::string& help, bool repeatable, Store store) {
  std::string label = label_for(name, value_name);
  auto* option = app.add_option(
      name,
      [label, repeatable, store = std::move(store)](const CLI::results_t& results) {
        // TakeAll hands every occurrence to the callback, so the repeat rule can only be applied
        // here.
        if (!repeatable && results.size() > 1) {
          throw CLI::ArgumentMismatch("the argument " + label + " cannot be used multiple times");
        }
        // Values are stored in command-line order, which is the order lists receive them.
        for (const auto& value : results) store(value, label);
        return true;
      },
      help);
  option->type_name(value_name);
  // One value per occurrence: "--tag a b" does not pass b to this option.
  option->type_size(1);
  option->expected(1);
  option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  return option;
}

template <class T>
CLI::Option* add_unsigned(CLI::App& app, const std::string& name, std::optional<T>& target,
                          const std::string& value_name, const std::string& help) {
  return add_values(app, name, value_name, help, false,
                    [&target](const std::string& value, const std::string& label) {
                      std::string reason;
                      // The limit is T's maximum, so a u32 option refuses any value above
                      // std::numeric_limits<std::uint32_t>::max().
                      auto number = parse_decimal(value, std::numeric_limits<T>::max(), reason);
                      if (!number) throw_invalid(value, label, reason);
                      target = static_cast<T>(*number);
                    });
}

}  // namespace

// Accepts only ASCII digits, with no sign, space or prefix. Overflow is tested before multiplying:
// with max 255 and value 25, digit 6 gives (255-6)/10 = 24 and overflows, while digit 5 gives 25
// and yields 255. The scan goes on after an overflow, so a later bad digit is reported instead.
std::optional<std::uint64_t> parse_decimal(const std::string& text, std::uint64_t max, std::string& reason) {
  if (text.empty()) {
    reason = "cannot parse integer from empty string";
    return std::nullopt;
  }
  std::uint64_t value = 0;
  bool too_large = false;
  for (char c : text) {
    if (c < '0' || c > '9') {
      reason = "invalid digit found in string";
      return std::nullopt;
    }
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) too_large = true;
    if (!too_large) value = value * 10 + digit;
  }
  if (too_large) {
    reason = "number too large to fit in target type";
    return std::nullopt;
  }
  return value;
}

std::string display_label(const CLI::Option& option) {
  std::string names = option.get_name(true, true);
  std::string value_name = option.get_type_name();
  // A type size of 0 marks a flag, which gets no placeholder in its label.
  if (option.get_type_size() == 0) value_name.clear();
  return label_for(names, value_name);
}

// Gives code outside this file the same repeat message that the callbacks here throw.
void throw_repeated(const CLI::Option& option) {
  throw CLI::ArgumentMismatch("the argument " + display_label(option) + " cannot be used multiple times");
}

CLI::Option* add_flag(CLI::App& app, const std::string& name, bool& target, const std::string& help) {
  std::string label = label_for(name, {});
  auto* option = app.add_flag_function(
      name,
      [&target, label](std::int64_t count) {
        // count is the number of times the flag appears. disable_flag_override below refuses forms
        // such as "--flag=false".
        if (count > 1)
          throw CLI::ArgumentMismatch("the argument " + label + " cannot be used multiple times");
        target = true;
      },
      help);
  option->disable_flag_override();
  return option;
}

CLI::Option* add_text(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                      const std::string& value_name, const std::string& help) {
  return add_values(
      app, name, value_name, help, false,
      [&target](const std::string& value, const std::string&) { target = checked_text(value); });
}

CLI::Option* add_required_text(CLI::App& app, const std::string& name, std::string& target,
                               const std::string& value_name, const std::string& help) {
  return add_values(app, name, value_name, help, false,
                    [&target](const std::string& value, const std::string&) { target = checked_text(value); })
      ->required();
}

CLI::Option* add_text_list(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                           const std::string& value_name, Split split, const std::string& help) {
  return add_values(
      app, name, value_name, help, true, [&target, split](const std::string& value, const std::string&) {
        std::string text = checked_text(value);
        // Split::None keeps commas in the value. Otherwise "a,,b" gives "a", "", "b", and a
        // trailing comma adds an empty last item.
        if (split == Split::None) {
          target.push_back(std::move(text));
          return;
        }
        std::size_t start = 0;
        while (true) {
          std::size_t comma = text.find(',', start);
          target.push_back(
              text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      });
}

CLI::Option* add_path(CLI::App& app, const std::string& name, std::optional<std::filesystem::path>& target,
                      const std::string& value_name, const std::string& help) {
  return add_values(
      app, name, value_name, help, false,
      [&target](const std::string& value, const std::string&) { target = std::filesystem::path(value); });
}

CLI::Option* add_required_path(CLI::App& app, const std::string& name, std::filesystem::path& target,
                               const std::string& value_name, const std::string& help) {
  return add_values(app, name, value_name, help, false,
                    [&target](const std::string& value, const std::string&) {
                      // Paths are stored as given, without the UTF-8 check that text options get.
                      target = std::filesystem::path(value);
                    })
      ->required();
}

CLI::Option* add_u32(CLI::App& app, const std::string& name, std::optional<std::uint32_t>& target,
                     const std::string& value_name, const std::string& help) {
  return add_unsigned(app, name, target, value_name, help);
}

CLI::Option* add_u64(CLI::App& app, const std::string& name, std::optional<std::uint64_t>& target,
                     const std::string& value_name, const std::string& help) {
  return add_unsigned(app, name, target, value_name, help);
}

CLI::Option* add_bool(CLI::App& app, const std::string& name, std::optional<bool>& target,
                      const std::string& value_name, const std::string& help) {
  return add_values(app, name, value_name, help, false,
                    [&target](const std::string& value, const std::string& label) {
                      // Only these exact lowercase spellings are accepted; "True" or "1" fail.
                      if (value == "true") {
                        target = true;
                      } else if (value == "false") {
                        target = false;
                      } else {
                        throw_invalid(value, label, "expected `true` or `false`");
                      }
                    });
}

}  // namespace vostrel::cli::argparse
