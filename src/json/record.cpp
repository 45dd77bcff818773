#include "json/record.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "json/messages.h"
#include "json/record_impl.h"

namespace vostrel::json {
namespace {

using detail::EnumImpl;
using detail::KindNode;
using detail::RecordImpl;
using detail::TypeImpl;
using Tag = KindNode::Tag;
using VT = Node::Type;

std::shared_ptr<const KindNode> make_node(Tag tag) {
  auto n = std::make_shared<KindNode>();
  n->tag = tag;
  return n;
}

// ---- Uniform access to the two value forms: parsed nodes and JSON values ----

VT type_of(const Node& n) { return n.type; }
VT type_of(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return VT::boolean;
    case nlohmann::json::value_t::number_integer:
      return j.get<std::int64_t>() >= 0 ? VT::unsigned_integer : VT::integer;
    case nlohmann::json::value_t::number_unsigned: return VT::unsigned_integer;
    case nlohmann::json::value_t::number_float: return VT::floating;
    case nlohmann::json::value_t::string: return VT::string;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary: return VT::array;
    case nlohmann::json::value_t::object: return VT::object;
    default: return VT::null;
  }
}

bool bool_of(const Node& n) { return n.boolean; }
bool bool_of(const nlohmann::json& j) { return j.get<bool>(); }
std::uint64_t unsigned_of(const Node& n) { return n.unsigned_integer; }
std::uint64_t unsigned_of(const nlohmann::json& j) { return j.get<std::uint64_t>(); }
double number_of(const Node& n) {
  switch (n.type) {
    case VT::integer: return static_cast<double>(n.integer);
    case VT::unsigned_integer: return static_cast<double>(n.unsigned_integer);
    default: return n.floating;
  }
}
double number_of(const nlohmann::json& j) { return j.get<double>(); }
const std::string& string_of(const Node& n) { return n.string; }
const std::string& string_of(const nlohmann::json& j) { return j.get_ref<const std::string&>(); }

std::string describe_of(const nlohmann::json& j) { return describe(j); }
std::string describe_of(const Node& n) {
  switch (n.type) {
    case VT::null: return describe(nullptr);
    case VT::boolean: return describe(n.boolean);
    case VT::integer: return describe(n.integer);
    case VT::unsigned_integer: return describe(n.unsigned_integer);
    case VT::floating: return describe(n.floating);
    case VT::string: return describe(n.string);
    case VT::array: return "sequence";
    case VT::object: return "map";
  }
  return "null";
}

std::string type_message(const std::string& found, std::string_view expected) {
  return "invalid type: " + found + ", expected " + std::string(expected);
}
std::string value_message(const std::string& found, std::string_view expected) {
  return "invalid value: " + found + ", expected " + std::string(expected);
}

std::string struct_expected(const RecordImpl& r) { return "struct " + r.name; }

// The nearest f32; a value beyond its range becomes an infinity, as the
// narrowing conversion cannot express it.
float to_f32(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::vector<std::string> field_names(const RecordImpl& r) {
  std::vector<std::string> names;
  for (const auto& f : r.fields) names.push_back(f.key);
  return names;
}

// Decodes values of one form. From parsed text (V = Node) messages carry the
// position where the reader stood when it found the fault; from JSON values
// they carry none.
template <class V>
class Decoder {
 public:
  static constexpr bool kText = std::is_same_v<V, Node>;

  explicit Decoder(const Document* doc) : doc_(doc) {}

  bool decode(const Kind& kind, const V& v, nlohmann::json& out) {
    const KindNode& k = kind.node();
    switch (k.tag) {
      case Tag::string: return decode_string(v, out);
      case Tag::boolean:
        if (type_of(v) != VT::boolean) return fail_type(v, "a boolean");
        out = bool_of(v);
        return true;
      case Tag::u8: return decode_unsigned(v, 0xFF, "u8", out);
      case Tag::u32: return decode_unsigned(v, 0xFFFFFFFFu, "u32", out);
      case Tag::u64: return decode_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", out);
      case Tag::usize:
        return decode_unsigned(v, std::numeric_limits<std::size_t>::max(), "usize", out);
      case Tag::f32: {
        const VT t = type_of(v);
        if (t != VT::integer && t != VT::unsigned_integer && t != VT::floating) return fail_type(v, "f32");
        out = static_cast<double>(to_f32(number_of(v)));
        return true;
      }
      case Tag::date: {
        if (!take_string(v, "a formatted date string")) return false;
        auto date = timestamp::parse_date(string_of(v));
        if (!date) return fail_end(v, date.error());
        out = string_of(v);
        return true;
      }
      case Tag::timestamp: {
        if (!take_string(v, "an RFC 3339 formatted date and time string")) return false;
        auto time = timestamp::parse_rfc3339_lenient(string_of(v));
        if (!time) return fail_end(v, time.error());
        out = string_of(v);
        return true;
      }
      case Tag::uuid: {
        if (!take_string(v, "a formatted UUID string")) return false;
        auto id = uuid::parse(string_of(v));
        if (!id) return fail_end(v, "UUID parsing failed: " + id.error());
        out = uuid::to_string(*id);
        return true;
      }
      case Tag::any: return copy_value(v, out);
      case Tag::object:
        if (type_of(v) != VT::object) return fail_type(v, "a map");
        return copy_value(v, out);
      case Tag::map: return decode_map(*k.inner, v, out);
      case Tag::list: return decode_list(*k.inner, v, out);
      case Tag::optional:
        if (type_of(v) == VT::null) {
          out = nullptr;
          return true;
        }
        return decode(*k.inner, v, out);
      case Tag::named: return decode_named(*k.type, v, out);
      case Tag::self:
        if (enclosing_.empty()) return fail_plain("a record refers to itself outside any named type");
        return decode_named(*enclosing_.back(), v, out);
    }
    return fail_plain("unknown kind");
  }

  bool decode_record(const RecordImpl& r, const V& v, nlohmann::json& out) {
    enclosing_.push_back(&r);
    const bool ok = decode_record_body(r, v, out);
    enclosing_.pop_back();
    return ok;
  }

  std::string take_error() { return std::move(error_); }

 private:
  // ---- failures ----
  bool fail_plain(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool fail_at(std::size_t offset, std::string message) {
    if constexpr (kText) {
      error_ = doc_->at(message, offset);
    } else {
      (void)offset;
      error_ = std::move(message);
    }
    return false;
  }
  static std::size_t begin_of(const V& v) {
    if constexpr (kText) return v.begin;
    else return 0;
  }
  static std::size_t end_of(const V& v) {
    if constexpr (kText) return v.end;
    else return 0;
  }
  // After the whole value (scalars read to their end).
  bool fail_end(const V& v, std::string message) { return fail_at(end_of(v), std::move(message)); }
  // A wrong kind of value: the reader has read a scalar to its end, but only
  // looked at the bracket of an array or object.
  bool fail_type(const V& v, std::string_view expected) {
    const VT t = type_of(v);
    const std::size_t offset = (t == VT::array || t == VT::object) ? begin_of(v) : end_of(v);
    return fail_at(offset, type_message(describe_of(v), expected));
  }
  // A string whose bytes are not UTF-8 cannot be taken.
  bool take_string(const V& v, std::string_view expected) {
    if (type_of(v) != VT::string) return fail_type(v, expected);
    if constexpr (kText) {
      if (!v.valid_utf8) return fail_end(v, "invalid unicode code point");
    }
    return true;
  }

  // ---- kinds ----
  bool decode_string(const V& v, nlohmann::json& out) {
    if (!take_string(v, "a string")) return false;
    out = string_of(v);
    return true;
  }

  bool decode_unsigned(const V& v, std::uint64_t max, std::string_view expected, nlohmann::json& out) {
    switch (type_of(v)) {
      case VT::unsigned_integer:
        if (unsigned_of(v) > max) return fail_end(v, value_message(describe_of(v), expected));
        out = unsigned_of(v);
        return true;
      case VT::integer: return fail_end(v, value_message(describe_of(v), expected));
      default: return fail_type(v, expected);
    }
  }

  bool copy_value(const V& v, nlohmann::json& out) {
    if constexpr (kText) {
      auto value = doc_->to_json(v);
      if (!value) return fail_plain(std::move(value.error()));
      out = std::move(*value);
    } else {
      out = v;
    }
    return true;
  }

  bool decode_list(const Kind& item, const V& v, nlohmann::json& out) {
    if (type_of(v) != VT::array) return fail_type(v, "a sequence");
    out = nlohmann::json::array();
    auto each = [&](const V& element) {
      nlohmann::json value;
      if (!decode(item, element, value)) return false;
      out.push_back(std::move(value));
      return true;
    };
    if constexpr (kText) {
      for (const Node& element : v.items)
        if (!each(element)) return false;
    } else {
      for (const auto& element : v)
        if (!each(element)) return false;
    }
    return true;
  }

  // Members in key order; a key given twice keeps its last value.
  bool decode_map(const Kind& value_kind, const V& v, nlohmann::json& out) {
    if (type_of(v) != VT::object) return fail_type(v, "a map");
    out = nlohmann::json::object();
    auto each = [&](const std::string& key, const V& value) {
      nlohmann::json decoded;
      if (!decode(value_kind, value, decoded)) return false;
      out[key] = std::move(decoded);
      return true;
    };
    if constexpr (kText) {
      for (const Member& m : v.members)
        if (!each(m.key, m.value)) return false;
    } else {
      for (const auto& item : v.items())
        if (!each(item.key(), item.value())) return false;
    }
    return true;
  }

  bool decode_named(const TypeImpl& type, const V& v, nlohmann::json& out) {
    switch (type.form) {
      case TypeImpl::Form::record: return decode_record(static_cast<const RecordImpl&>(type), v, out);
      case TypeImpl::Form::enumeration: return decode_enum(static_cast<const EnumImpl&>(type), v, out);
      case TypeImpl::Form::string: return decode_string(v, out);
      case TypeImpl::Form::tagged: break;
    }
    return fail_plain("the tagged record " + type.name + " cannot be read");
  }

  bool variant(const EnumImpl& e, const std::string& name, std::size_t error_offset, nlohmann::json& out) {
    if (e.reader) {
      auto read = e.reader(name);
      if (!read) return fail_at(error_offset, std::move(read.error()));
      out = std::move(*read);
      return true;
    }
    if (std::find(e.values.begin(), e.values.end(), name) == e.values.end())
      return fail_at(error_offset, unknown_variant(name, std::span<const std::string>(e.values)));
    out = name;
    return true;
  }

  // A name as a string, or the one-member object {"name": null}.
  bool decode_enum(const EnumImpl& e, const V& v, nlohmann::json& out) {
    const VT t = type_of(v);
    if (t == VT::string) {
      if (!take_string(v, "variant identifier")) return false;
      return variant(e, string_of(v), end_of(v), out);
    }
    if constexpr (kText) {
      if (t != VT::object) return fail_at(v.begin + 1, "expected value");
      if (v.members.empty()) return fail_at(v.end, "expected value");
      const Member& m = v.members.front();
      if (!variant(e, m.key, m.key_end, out)) return false;
      if (m.value.type != VT::null) return fail_type(m.value, "unit");
      if (v.members.size() > 1) return fail_at(m.value.end, "expected value");
      return true;
    } else {
      if (t != VT::object) return fail_type(v, "string or map");
      if (v.size() != 1) return fail_plain(value_message("map", "map with a single key"));
      if (!variant(e, v.begin().key(), 0, out)) return false;
      if (!v.begin().value().is_null()) return fail_type(v.begin().value(), "unit");
      return true;
    }
  }

  bool decode_record_body(const RecordImpl& r, const V& v, nlohmann::json& out) {
    const auto& fields = r.fields;
    std::vector<nlohmann::json> slots(fields.size());
    const VT t = type_of(v);
    if (t == VT::object) {
      std::vector<bool> seen(fields.size(), false);
      auto member = [&](const std::string& key, std::size_t key_end, const V& value) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.key == key; });
        if (it == fields.end()) return !r.deny_unknown || fail_at(key_end, unknown_field(key, field_names(r)));
        const auto i = static_cast<std::size_t>(it - fields.begin());
        if (seen[i]) return fail_at(key_end, duplicate_field(key));
        seen[i] = true;
        return decode(it->kind, value, slots[i]);
      };
      if constexpr (kText) {
        for (const Member& m : v.members)
          if (!member(m.key, m.key_end, m.value)) return false;
      } else {
        for (const auto& item : v.items())
          if (!member(item.key(), 0, item.value())) return false;
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (seen[i]) continue;
        if (fields[i].default_value) {
          slots[i] = *fields[i].default_value;
        } else if (fields[i].kind.is_optional()) {
          slots[i] = nullptr;
        } else {
          return fail_at(end_of(v), missing_field(fields[i].key));
        }
      }
    } else if (t == VT::array) {
      std::size_t count = 0;
      if constexpr (kText) count = v.items.size();
      else count = v.size();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i < count) {
          bool ok = false;
          if constexpr (kText) ok = decode(fields[i].kind, v.items[i], slots[i]);
          else ok = decode(fields[i].kind, v[i], slots[i]);
          if (!ok) return false;
        } else if (fields[i].default_value) {
          slots[i] = *fields[i].default_value;
        } else {
          const std::string expected = struct_expected(r) + " with " + std::to_string(fields.size()) +
                                       (fields.size() == 1 ? " element" : " elements");
          return fail_at(end_of(v), invalid_length(i, expected));
        }
      }
      if (count > fields.size()) {
        if constexpr (kText) {
          return fail_at(v.items[fields.size()].begin + 1, "trailing characters");
        } else {
          return fail_plain(invalid_length(count, "fewer elements in array"));
        }
      }
    } else {
      if (t == VT::string) {
        if (!take_string(v, struct_expected(r))) return false;
      }
      return fail_type(v, struct_expected(r));
    }
    out = nlohmann::json::object();
    for (std::size_t i = 0; i < fields.size(); ++i) out[fields[i].key] = std::move(slots[i]);
    return true;
  }

  const Document* doc_;
  std::vector<const TypeImpl*> enclosing_;
  std::string error_;
};

template <class V>
std::expected<nlohmann::json, std::string> run(const Kind& kind, const V& v, const Document* doc) {
  Decoder<V> decoder(doc);
  nlohmann::json out;
  if (!decoder.decode(kind, v, out)) return std::unexpected(decoder.take_error());
  return out;
}

template <class V>
std::expected<Fields, std::string> run_record(const RecordImpl& r, const V& v, const Document* doc) {
  Decoder<V> decoder(doc);
  nlohmann::json out;
  if (!decoder.decode_record(r, v, out)) return std::unexpected(decoder.take_error());
  return Fields(std::move(out));
}

const nlohmann::json& null_json() {
  static const nlohmann::json null_value;
  return null_value;
}

}  // namespace

// ---- Kind ----

Kind Kind::string() { return Kind(make_node(Tag::string)); }
Kind Kind::boolean() { return Kind(make_node(Tag::boolean)); }
Kind Kind::u8() { return Kind(make_node(Tag::u8)); }
Kind Kind::u32() { return Kind(make_node(Tag::u32)); }
Kind Kind::u64() { return Kind(make_node(Tag::u64)); }
Kind Kind::usize() { return Kind(make_node(Tag::usize)); }
Kind Kind::f32() { return Kind(make_node(Tag::f32)); }
Kind Kind::date() { return Kind(make_node(Tag::date)); }
Kind Kind::timestamp() { return Kind(make_node(Tag::timestamp)); }
Kind Kind::uuid() { return Kind(make_node(Tag::uuid)); }
Kind Kind::any() { return Kind(make_node(Tag::any)); }
Kind Kind::object() { return Kind(make_node(Tag::object)); }
Kind Kind::self() { return Kind(make_node(Tag::self)); }

Kind Kind::map(Kind value) {
  auto n = std::make_shared<KindNode>();
  n->tag = Tag::map;
  n->inner = std::move(value);
  return Kind(std::move(n));
}

Kind Kind::list(Kind item) {
  auto n = std::make_shared<KindNode>();
  n->tag = Tag::list;
  n->inner = std::move(item);
  return Kind(std::move(n));
}

Kind Kind::optional(Kind inner) {
  auto n = std::make_shared<KindNode>();
  n->tag = Tag::optional;
  n->inner = std::move(inner);
  return Kind(std::move(n));
}

Kind Kind::ref(const NamedType& type) {
  auto n = std::make_shared<KindNode>();
  n->tag = Tag::named;
  n->type = type.impl();
  return Kind(std::move(n));
}

bool Kind::is_optional() const { return node_->tag == Tag::optional; }

// ---- named types ----

const std::string& NamedType::name() const { return impl_->name; }
const std::string& NamedType::description() const { return impl_->description; }

Record::Record(std::string name, std::string description)
    : NamedType(std::make_shared<RecordImpl>(std::move(name), std::move(description))) {}

Record& Record::deny_unknown() {
  static_cast<RecordImpl&>(*impl_).deny_unknown = true;
  return *this;
}

Record& Record::field(std::string key, Kind kind, std::string description) {
  static_cast<RecordImpl&>(*impl_).fields.push_back(
      detail::FieldDef{std::move(key), std::move(kind), std::nullopt, true, std::move(description)});
  return *this;
}

Record& Record::field(std::string key, Kind kind, Default def, std::string description) {
  static_cast<RecordImpl&>(*impl_).fields.push_back(
      detail::FieldDef{std::move(key), std::move(kind), std::move(def.value), def.published, std::move(description)});
  return *this;
}

std::expected<Fields, std::string> Record::decode(const nlohmann::json& value) const {
  return run_record(static_cast<const RecordImpl&>(*impl_), value, nullptr);
}

Result<Fields> Record::decode_input(const nlohmann::json& value) const {
  auto fields = decode(value);
  if (!fields) return fail(VostrelError::serde(std::move(fields.error())));
  return std::move(*fields);
}

std::expected<Fields, std::string> Record::decode_text(std::string_view text) const {
  auto doc = Document::parse(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return decode_node(*doc, doc->root());
}

std::expected<Fields, std::string> Record::decode_node(const Document& doc, const Node& node) const {
  return run_record(static_cast<const RecordImpl&>(*impl_), node, &doc);
}

nlohmann::json Record::default_object() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& f : static_cast<const RecordImpl&>(*impl_).fields)
    if (f.default_value) out[f.key] = *f.default_value;
  return out;
}

Enumeration::Enumeration(std::string name, std::string description)
    : NamedType(std::make_shared<EnumImpl>(std::move(name), std::move(description))) {}

Enumeration& Enumeration::value(std::string name, std::string description) {
  auto& e = static_cast<EnumImpl&>(*impl_);
  e.values.push_back(std::move(name));
  e.value_descriptions.push_back(std::move(description));
  return *this;
}

Enumeration& Enumeration::values(std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) value(std::string(n));
  return *this;
}

Enumeration& Enumeration::read_with(
    std::function<std::expected<std::string, std::string>(std::string_view)> reader) {
  static_cast<EnumImpl&>(*impl_).reader = std::move(reader);
  return *this;
}

StringType::StringType(std::string name, std::string description)
    : NamedType(std::make_shared<detail::StringImpl>(std::move(name), std::move(description))) {}

TaggedRecord::TaggedRecord(std::string name, std::string tag_key, std::string description)
    : NamedType(std::make_shared<detail::TaggedImpl>(std::move(name), std::move(tag_key), std::move(description))) {}

TaggedRecord& TaggedRecord::shape(std::string tag_value, const Record& shape) {
  static_cast<detail::TaggedImpl&>(*impl_).shapes.emplace_back(
      std::move(tag_value), std::static_pointer_cast<const RecordImpl>(shape.impl()));
  return *this;
}

std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const nlohmann::json& value) {
  return run(kind, value, nullptr);
}

std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const Document& doc, const Node& node) {
  return run(kind, node, &doc);
}

// ---- Fields ----

const nlohmann::json& Fields::value(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() ? null_json() : *it;
}

bool Fields::given(std::string_view key) const { return !value(key).is_null(); }

std::string Fields::string(std::string_view key) const {
  const auto& v = value(key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::optional<std::string> Fields::opt_string(std::string_view key) const {
  if (!value(key).is_string()) return std::nullopt;
  return string(key);
}

bool Fields::boolean(std::string_view key) const {
  const auto& v = value(key);
  return v.is_boolean() && v.get<bool>();
}

std::optional<bool> Fields::opt_boolean(std::string_view key) const {
  if (!value(key).is_boolean()) return std::nullopt;
  return boolean(key);
}

std::uint64_t Fields::number(std::string_view key) const {
  const auto& v = value(key);
  return v.is_number_integer() ? v.get<std::uint64_t>() : 0;
}

std::optional<std::uint64_t> Fields::opt_number(std::string_view key) const {
  if (!value(key).is_number_integer()) return std::nullopt;
  return number(key);
}

timestamp::Date Fields::date(std::string_view key) const { return opt_date(key).value_or(timestamp::Date{}); }

std::optional<timestamp::Date> Fields::opt_date(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_string()) return std::nullopt;
  auto d = timestamp::parse_date(v.get_ref<const std::string&>());
  if (!d) return std::nullopt;
  return *d;
}

timestamp::Timestamp Fields::time(std::string_view key) const {
  return opt_time(key).value_or(timestamp::Timestamp{});
}

std::optional<timestamp::Timestamp> Fields::opt_time(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_string()) return std::nullopt;
  auto t = timestamp::parse_rfc3339_lenient(v.get_ref<const std::string&>());
  if (!t) return std::nullopt;
  return *t;
}

::vostrel::uuid::Uuid Fields::uuid(std::string_view key) const {
  return opt_uuid(key).value_or(::vostrel::uuid::Uuid{});
}

std::optional<::vostrel::uuid::Uuid> Fields::opt_uuid(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_string()) return std::nullopt;
  auto id = ::vostrel::uuid::parse(v.get_ref<const std::string&>());
  if (!id) return std::nullopt;
  return *id;
}

std::vector<std::string> Fields::strings(std::string_view key) const {
  return opt_strings(key).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> Fields::opt_strings(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) out.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return out;
}

Fields Fields::record(std::string_view key) const { return opt_record(key).value_or(Fields{}); }

std::optional<Fields> Fields::opt_record(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_object()) return std::nullopt;
  return Fields(v);
}

std::vector<Fields> Fields::records(std::string_view key) const {
  return opt_records(key).value_or(std::vector<Fields>{});
}

std::optional<std::vector<Fields>> Fields::opt_records(std::string_view key) const {
  const auto& v = value(key);
  if (!v.is_array()) return std::nullopt;
  std::vector<Fields> out;
  out.reserve(v.size());
  for (const auto& item : v) out.emplace_back(item);
  return out;
}

}  // namespace vostrel::json
