/*
 * Writes JSON text. append_quoted escapes a string byte by byte for lines built by hand. compact,
 * pretty and their append forms hand whole values to nlohmann's serializer, which writes straight
 * into the caller's string; its exceptions become SERDE failures. Pretty output steps two spaces
 * per level, and append_pretty starts that indent 2 * depth further in.
 */
#include "json/writer.h"

#include <optional>

namespace vostrel::json {
namespace {

// Writes `value` through the serializer into `out`: compact when `indent`
// is unset, else indented with its inner lines `indent` spaces further in.
template <class J>
Status append(std::string& out, const J& value, std::optional<unsigned> indent) {
  try {
    nlohmann::detail::serializer<J> serializer(nlohmann::detail::output_adapter<char>(out), ' ');
    // dump takes the pretty flag, ensure_ascii (false, so non-ASCII bytes pass through), the step
    // 2 and the starting indent. For example, depth 1 gives 2, so members sit 4 spaces in and the
    // closing brace 2. Without indent there is no pretty printing and the step is unused.
    serializer.dump(value, indent.has_value(), false, 2, indent.value_or(0));
    return {};
  } catch (const nlohmann::json::exception& e) {
    // out may already hold part of the value at this point.
    return fail(VostrelError::serde(e.what()));
  }
}

template <class J>
Result<std::string> to_text(const J& value, std::optional<unsigned> indent) {
  std::string out;
  if (auto written = append(out, value, indent); !written) return fail(written.error());
  return out;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes at or above 0x20, other than the quote and the backslash, join the current run, so
    // plain text is copied in one append. UTF-8 bytes are all at or above 0x80 and pass unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the run before the escaped byte; the next run starts just after it.
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  // Copies the tail after the last escape, or the whole text when nothing needed escaping.
  out.append(text.substr(run));
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

Result<std::string> compact(const nlohmann::json& value) { return to_text(value, std::nullopt); }
Result<std::string> compact(const nlohmann::ordered_json& value) { return to_text(value, std::nullopt); }
Result<std::string> pretty(const nlohmann::json& value) { return to_text(value, 0); }
Result<std::string> pretty(const nlohmann::ordered_json& value) { return to_text(value, 0); }

Status append_compact(std::string& out, const nlohmann::json& value) {
  return append(out, value, std::nullopt);
}

Status append_pretty(std::string& out, const nlohmann::json& value, unsigned depth) {
  // Each level deeper adds two spaces, matching the step of 2 given to dump.
  return append(out, value, 2 * depth);
}

}  // namespace vostrel::json
