/*
 * Builds Kind values, each wrapping a newly allocated KindNode that is shared as const. The plain
 * kinds carry only a tag. map, list and optional also carry the inner Kind. ref carries the named
 * type's impl(). Each factory call makes its own node, so two calls never share one, while copies
 * of a Kind share their node.
 */
#include "json/kind.h"

#include "json/record_impl.h"

namespace vostrel::json {
namespace {

using detail::KindNode;
using Tag = KindNode::Tag;

// A node without a named type; `inner` is a list item, map value or optional value.
std::shared_ptr<const KindNode> make_node(Tag tag, std::optional<Kind> inner = std::nullopt) {
  // The node is filled while mutable and only then handed out as a pointer to const, so no Kind
  // can change a node after it is built.
  auto n = std::make_shared<KindNode>();
  n->tag = tag;
  n->inner = std::move(inner);
  return n;
}

}  // namespace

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

Kind Kind::map(Kind value) { return Kind(make_node(Tag::map, std::move(value))); }
Kind Kind::list(Kind item) { return Kind(make_node(Tag::list, std::move(item))); }
Kind Kind::optional(Kind inner) { return Kind(make_node(Tag::optional, std::move(inner))); }

Kind Kind::ref(const NamedType& type) {
  auto n = std::make_shared<KindNode>();
  n->tag = Tag::named;
  n->type = type.impl();
  return Kind(std::move(n));
}

// Only the outermost tag counts: a list of optionals is not optional.
bool Kind::is_optional() const { return node_->tag == Tag::optional; }

}  // namespace vostrel::json
