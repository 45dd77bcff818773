/*
 * Declares the JSON schemas of the theme records and reads theme files through them. Each
 * bound_record overload builds its record once, in a function-local static, by chaining field
 * bindings that tie a JSON key to a member and a Kind. Optional members get unset() as their
 * default. ThemeManifest refers to the motion and radii records through json::record_of and to the
 * ThemeBase enumeration through theme_base_type, each by a reference Kind. parse_manifest hands
 * the text to the manifest record's decode_file_text.
 */
#include "themes/types.h"

namespace vostrel::themes::types {

using json::Default;
using json::Kind;

// Any value other than Light yields "dark", so the two names stay in step with the two
// enumerators.
std::string_view to_string(ThemeBase base) { return base == ThemeBase::Light ? "light" : "dark"; }

const json::Enumeration& theme_base_type() {
  // Function-local static: it is constructed on the first call and the same object is returned
  // afterwards, so every Kind::ref to it shares one definition.
  static const json::Enumeration type = json::Enumeration("ThemeBase").values({"dark", "light"});
  return type;
}

// Optional members also take "unset" when a positional array ends before
// them, without the schema showing a default.
namespace {
Default unset() { return Default::unpublished(nullptr); }
}  // namespace

const json::BoundRecord<ThemeMotion>& bound_record(std::type_identity<ThemeMotion>) {
  static const auto r =
      json::BoundRecord<ThemeMotion>("ThemeMotion")
          .field("multiplier", &ThemeMotion::multiplier, Kind::optional(Kind::f32()), unset())
          .deny_unknown()
          .omit_unset();
  return r;
}

const json::BoundRecord<ThemeRadii>& bound_record(std::type_identity<ThemeRadii>) {
  static const auto r = json::BoundRecord<ThemeRadii>("ThemeRadii")
                            .field("sm", &ThemeRadii::sm, Kind::optional(Kind::f32()), unset())
                            .field("md", &ThemeRadii::md, Kind::optional(Kind::f32()), unset())
                            .field("lg", &ThemeRadii::lg, Kind::optional(Kind::f32()), unset())
                            .field("xl", &ThemeRadii::xl, Kind::optional(Kind::f32()), unset())
                            .deny_unknown()
                            .omit_unset();
  return r;
}

const json::BoundRecord<ThemeManifest>& bound_record(std::type_identity<ThemeManifest>) {
  // Only $schema, author, motion and radii pass unset(). The keys id, name, version, base and
  // tokens are bound without a default. The key "$schema" keeps its dollar sign to match the JSON
  // text.
  static const auto r = json::BoundRecord<ThemeManifest>("ThemeManifest")
                            .field("$schema", &ThemeManifest::schema, Kind::optional(Kind::string()), unset())
                            .field("id", &ThemeManifest::id, Kind::string())
                            .field("name", &ThemeManifest::name, Kind::string())
                            .field("author", &ThemeManifest::author, Kind::optional(Kind::string()), unset())
                            .field("version", &ThemeManifest::version, Kind::string())
                            .field("base", &ThemeManifest::base, Kind::ref(theme_base_type()))
                            .field("tokens", &ThemeManifest::tokens, Kind::map(Kind::string()))
                            .field("motion", &ThemeManifest::motion,
                                   Kind::optional(Kind::ref(json::record_of<ThemeMotion>())), unset())
                            .field("radii", &ThemeManifest::radii,
                                   Kind::optional(Kind::ref(json::record_of<ThemeRadii>())), unset())
                            .deny_unknown()
                            .omit_unset();
  return r;
}

const json::BoundRecord<ThemeSummary>& bound_record(std::type_identity<ThemeSummary>) {
  // Neither deny_unknown() nor omit_unset() is applied here, and the summary has no optional
  // member that could be left unset.
  static const auto r = json::BoundRecord<ThemeSummary>("ThemeSummary")
                            .field("id", &ThemeSummary::id, Kind::string())
                            .field("name", &ThemeSummary::name, Kind::string())
                            .field("base", &ThemeSummary::base, Kind::ref(theme_base_type()))
                            .field("builtin", &ThemeSummary::builtin, Kind::boolean());
  return r;
}

std::expected<ThemeManifest, std::string> parse_manifest(std::string_view text) {
  // Decoding goes through json::record_of, the same lookup the motion and radii fields use for
  // their records.
  return json::record_of<ThemeManifest>().decode_file_text(text);
}

}  // namespace vostrel::themes::types
