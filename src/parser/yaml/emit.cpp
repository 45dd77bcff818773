/*
 * Writes a Value as block-style YAML through libyaml's event emitter and collects the output in a
 * string. to_yaml_text opens a stream and one implicit document, emit_node turns the tree into
 * nested start, end and scalar events, and the text is then trimmed. A Tagged value emits no event
 * of its own: its tag is expanded and passed down to the inner node's event. The first failing
 * libyaml call stops the chain, and the result is the empty text.
 */
#include "parser/yaml/emit.h"

#include <yaml.h>

#include <cstddef>

#include "parser/yaml/scalar.h"
#include "parser/yaml/tag.h"

namespace vostrel::parser::yaml {

namespace {

// Output handler for libyaml: appends each chunk to the std::string given as data, and the return
// of 1 tells libyaml the write succeeded.
int write_to_string(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// libyaml's API takes non-const yaml_char_t pointers. The pointer stays valid only while s lives
// unchanged.
yaml_char_t* ustr(const std::string& s) {
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.c_str()));
}

bool emit_node(yaml_emitter_t& emitter, const Value& v, const std::string* tag) {
  yaml_event_t event;
  yaml_char_t* tag_ptr = tag ? ustr(*tag) : nullptr;
  // With a tag, implicit 0 makes libyaml write that tag. Without one, the node is written with no
  // tag.
  const int implicit = tag ? 0 : 1;
  switch (v.kind) {
    case Value::Kind::Tagged: {
      const std::string inner_tag = full_tag(v.text);
      return emit_node(emitter, v.items.at(0), &inner_tag);
    }
    case Value::Kind::Sequence:
      if (!yaml_sequence_start_event_initialize(&event, nullptr, tag_ptr, implicit,
                                                YAML_BLOCK_SEQUENCE_STYLE) ||
          !yaml_emitter_emit(&emitter, &event))
        return false;
      for (const Value& item : v.items) {
        if (!emit_node(emitter, item, nullptr)) return false;
      }
      return yaml_sequence_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event);
    case Value::Kind::Mapping:
      if (!yaml_mapping_start_event_initialize(&event, nullptr, tag_ptr, implicit,
                                               YAML_BLOCK_MAPPING_STYLE) ||
          !yaml_emitter_emit(&emitter, &event))
        return false;
      for (const Entry& e : v.mapping.entries) {
        if (!emit_node(emitter, e.key, nullptr) || !emit_node(emitter, e.value, nullptr)) return false;
      }
      return yaml_mapping_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event);
    default: {
      std::string text;
      yaml_scalar_style_t style = YAML_PLAIN_SCALAR_STYLE;
      switch (v.kind) {
        case Value::Kind::Null:
          text = "null";
          break;
        case Value::Kind::Bool:
          text = v.boolean ? "true" : "false";
          break;
        case Value::Kind::String:
          text = v.text;
          // A text that would read back as another kind is quoted.
          style = type_plain_scalar(text).kind == Value::Kind::String ? YAML_ANY_SCALAR_STYLE
                                                                      : YAML_DOUBLE_QUOTED_SCALAR_STYLE;
          break;
        default:
          // Unsigned, Signed and Float take the number_text form, for example 1.5 or .inf, written
          // plain so that it types back as a number.
          text = number_text(v);
          break;
      }
      // Both implicit flags follow the tag, so an untagged scalar may be written plain or quoted
      // with no tag shown.
      return yaml_scalar_event_initialize(&event, nullptr, tag_ptr, ustr(text), static_cast<int>(text.size()),
                                          implicit, implicit, style) &&
             yaml_emitter_emit(&emitter, &event);
    }
  }
}

}  // namespace

std::string to_yaml_text(const Value& value) {
  std::string out;
  yaml_emitter_t emitter;
  if (!yaml_emitter_initialize(&emitter)) return {};
  yaml_emitter_set_output(&emitter, write_to_string, &out);
  // Unicode output lets libyaml write non-ASCII characters as they are instead of escaping them.
  yaml_emitter_set_unicode(&emitter, 1);
  // A negative width gives libyaml no line-width limit, so long scalars are not folded over
  // several lines.
  yaml_emitter_set_width(&emitter, -1);
  yaml_event_t event;
  // libyaml needs the events in this order: stream start, document start, the node, document end,
  // stream end. The && chain stops at the first failure.
  const bool ok = yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) &&
                  yaml_emitter_emit(&emitter, &event) &&
                  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) &&
                  yaml_emitter_emit(&emitter, &event) && emit_node(emitter, value, nullptr) &&
                  yaml_document_end_event_initialize(&event, 1) && yaml_emitter_emit(&emitter, &event) &&
                  yaml_stream_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event) &&
                  yaml_emitter_flush(&emitter);
  // The emitter is deleted on both the success and failure paths, before ok is checked.
  yaml_emitter_delete(&emitter);
  if (!ok) return {};
  // libyaml closes an open-ended document with "..."; that is not part of the value.
  while (!out.empty() &&
         (out.back() == ' ' || out.back() == '\n' || out.back() == '\t' || out.back() == '\r'))
    out.pop_back();
  // Example: a root scalar can come out as "x\n...\n". Trimming white space gives "x\n...", and
  // removing the marker leaves "x".
  if (out.ends_with("\n...")) out.resize(out.size() - 4);
  return out;
}

}  // namespace vostrel::parser::yaml
