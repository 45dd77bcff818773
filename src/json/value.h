// How a C++ member type meets the decoded JSON of its field: `json::Value<M>`
// turns a value that a record description has already checked and normalised
// (see json::Record) into an M, and an M back into JSON for output records.
//
// A type of the system gets its own specialisation next to its declaration
// (an identifier, an enumeration); a struct described by a json::BoundRecord
// needs none: it is found through `bound_record(std::type_identity<S>)`.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::json {

// Specialise with:
//   static std::expected<M, std::string> from(const nlohmann::json& normalised);
//   static nlohmann::json to(const M& value);
// `from` may still refuse a value its kind accepts (an identifier that breaks
// its rules); its message becomes the decoding failure.
template <class M>
struct Value;

template <>
struct Value<std::string> {
  static std::expected<std::string, std::string> from(const nlohmann::json& v) {
    return v.get<std::string>();
  }
  static nlohmann::json to(const std::string& v) { return v; }
};

template <>
struct Value<bool> {
  static std::expected<bool, std::string> from(const nlohmann::json& v) { return v.get<bool>(); }
  static nlohmann::json to(bool v) { return v; }
};

// Unsigned integers: the kind (u8, u32, u64, usize) has checked the range.
template <std::unsigned_integral M>
requires(!std::same_as<M, bool>) struct Value<M> {
  static std::expected<M, std::string> from(const nlohmann::json& v) {
    return static_cast<M>(v.get<std::uint64_t>());
  }
  static nlohmann::json to(M v) { return static_cast<std::uint64_t>(v); }
};

// 32-bit floats: the kind (f32) has rounded the number to a float already;
// written widened to a double.
template <>
struct Value<float> {
  static std::expected<float, std::string> from(const nlohmann::json& v) {
    return static_cast<float>(v.get<double>());
  }
  static nlohmann::json to(float v) { return static_cast<double>(v); }
};

template <>
struct Value<timestamp::Date> {
  static std::expected<timestamp::Date, std::string> from(const nlohmann::json& v) {
    return timestamp::parse_date(v.get_ref<const std::string&>());
  }
  static nlohmann::json to(timestamp::Date v) { return timestamp::format_date(v); }
};

// Times in the record form ("Z", fewest exact fraction digits).
template <>
struct Value<timestamp::Timestamp> {
  static std::expected<timestamp::Timestamp, std::string> from(const nlohmann::json& v) {
    return timestamp::parse_rfc3339_lenient(v.get_ref<const std::string&>());
  }
  static nlohmann::json to(timestamp::Timestamp v) { return timestamp::format_record(v); }
};

template <>
struct Value<uuid::Uuid> {
  static std::expected<uuid::Uuid, std::string> from(const nlohmann::json& v) {
    return uuid::parse(v.get_ref<const std::string&>());
  }
  static nlohmann::json to(const uuid::Uuid& v) { return uuid::to_string(v); }
};

// Any JSON value, kept as it came.
template <>
struct Value<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> from(const nlohmann::json& v) { return v; }
  static nlohmann::json to(const nlohmann::json& v) { return v; }
};

// Null means not given.
template <class M>
struct Value<std::optional<M>> {
  static std::expected<std::optional<M>, std::string> from(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<M>();
    auto inner = Value<M>::from(v);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<M>(std::move(*inner));
  }
  static nlohmann::json to(const std::optional<M>& v) {
    return v ? Value<M>::to(*v) : nlohmann::json(nullptr);
  }
};

// A map kind's members (keys in byte order).
template <class M>
struct Value<std::map<std::string, M>> {
  static std::expected<std::map<std::string, M>, std::string> from(const nlohmann::json& v) {
    std::map<std::string, M> out;
    for (const auto& [key, item] : v.items()) {
      auto element = Value<M>::from(item);
      if (!element) return std::unexpected(std::move(element.error()));
      out.emplace(key, std::move(*element));
    }
    return out;
  }
  static nlohmann::json to(const std::map<std::string, M>& v) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : v) out[key] = Value<M>::to(item);
    return out;
  }
};

template <class M>
struct Value<std::vector<M>> {
  static std::expected<std::vector<M>, std::string> from(const nlohmann::json& v) {
    std::vector<M> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto element = Value<M>::from(item);
      if (!element) return std::unexpected(std::move(element.error()));
      out.push_back(std::move(*element));
    }
    return out;
  }
  static nlohmann::json to(const std::vector<M>& v) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : v) out.push_back(Value<M>::to(item));
    return out;
  }
};

}  // namespace vostrel::json
