// The strict JSON reader and record decoding: any text is a value or an
// error; a value read is written and read back to the same value; a record
// decoded from text decodes again, from its own result, to the same fields.
#include <nlohmann/json.hpp>

#include "../fuzz_check.h"
#include "json/reader.h"
#include "json/record.h"

namespace {

namespace json = vostrel::json;
using vostrel::fuzz::check;

// A recursive record: "children" is a list of Item itself. It is built once, on the first call, as
// a function-local static.
const json::Record& item_record() {
  static const json::Record record = [] {
    json::Record r("Item");
    r.field("text", json::Kind::string())
        .field("done", json::Kind::boolean(), json::Default(false))
        .field("children", json::Kind::list(json::Kind::self()), json::Default(nlohmann::json::array()));
    return r;
  }();
  return record;
}

// One record with a field of every kind, nested records and an enumeration.
const json::Record& every_kind_record() {
  // These are static like the record that refers to them, so they live as long as it does.
  static const json::Enumeration colour = json::Enumeration("Colour").values({"red", "green", "blue"});
  static const json::StringType slug("Slug");
  static const json::Record record = [] {
    json::Record r("EveryKind");
    r.field("title", json::Kind::string())
        .field("flag", json::Kind::boolean(), json::Default(false))
        .field("small", json::Kind::u8(), json::Default(0))
        .field("count", json::Kind::u32(), json::Default(0))
        .field("big", json::Kind::optional(json::Kind::u64()))
        .field("size", json::Kind::optional(json::Kind::usize()))
        .field("ratio", json::Kind::optional(json::Kind::f32()))
        .field("due", json::Kind::optional(json::Kind::date()))
        .field("at", json::Kind::optional(json::Kind::timestamp()))
        .field("uid", json::Kind::optional(json::Kind::uuid()))
        .field("anything", json::Kind::any())
        .field("extra", json::Kind::object(), json::Default(nlohmann::json::object()))
        .field("counts", json::Kind::map(json::Kind::u32()), json::Default(nlohmann::json::object()))
        .field("tags", json::Kind::list(json::Kind::string()), json::Default(nlohmann::json::array()))
        .field("colour", json::Kind::optional(json::Kind::ref(colour)))
        .field("slug", json::Kind::optional(json::Kind::ref(slug)))
        .field("items", json::Kind::list(json::Kind::ref(item_record())),
               json::Default(nlohmann::json::array()));
    return r;
  }();
  return record;
}

// Refuses unknown keys, so fuzzed objects with stray keys drive the rejection path.
const json::Record& strict_record() {
  static const json::Record record = [] {
    json::Record r("Strict");
    r.deny_unknown().field("id", json::Kind::string()).field("n", json::Kind::optional(json::Kind::u64()));
    return r;
  }();
  return record;
}

// Decodes the text, then decodes the decoded fields again and requires the same result. Text that
// fails to decode at first is simply skipped, since any input may be invalid.
void decode_twice(const json::Record& record, std::string_view text) {
  auto fields = record.decode_text(text);
  if (!fields) return;
  auto again = record.decode(*fields);
  check(again.has_value(), "decoded fields decode again");
  check(*again == *fields, "decoding decoded fields changes nothing");
}

}  // namespace

// First a generic JSON round trip: parse, dump, parse again, compare. Then the same text is
// decoded against both records.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vostrel::fuzz::as_text(data, size);
  if (auto value = json::parse(text)) {
    const std::string written = value->dump();
    auto again = json::parse(written);
    check(again.has_value(), "a written value reads back");
    check(*again == *value, "a written value reads back unchanged");
  }
  decode_twice(every_kind_record(), text);
  decode_twice(strict_record(), text);
  return 0;
}
