/*
 * Turns the element tree of a slide into the rows of a layer list, and a moved row back into a
 * change of the tree. The tree keeps children from back to front while the rows run from front to
 * back, so front_rows() reverses each level and move_layer() translates row positions back into a
 * parent and a sibling. Row indices are valid only for the order they were taken from, as a move
 * changes them.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::arrange {

std::string layer_name(const tsr_document_session::SessionState& session, std::uint64_t id) {
  using tsr_model::props::Target;
  if (const auto stored = session.props.get(Target::element(id), "layer-name")) {
    // A stored name of nothing but white space counts as unset; any other is returned untrimmed.
    if (const auto text = stored->as_str();
        text && text->find_first_not_of(" \t\r\n\f\v") != std::string_view::npos)
      return std::string(*text);
  }
  if (const auto* element = session.slide_element(id)) return element->name(session.props);
  return "Group";
}

// A group's row comes right before its contents: children A and G, with B and C inside G, give G,
// C, B, A.
std::vector<std::uint64_t> front_rows(const tsr_model::groups::Tree& tree, std::optional<std::uint64_t> group) {
  std::vector<std::uint64_t> out;
  const auto children = tree.children(group);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    out.push_back(*it);
    if (!tsr_model::groups::is_group(*it)) continue;
    const auto below = front_rows(tree, *it);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// Puts row `from` in front of row `to`; `to` may equal the row count. With rows C, B, A, moving 2
// to 1 picks C as the anchor, and the rows become C, A, B.
bool move_layer(tsr_document_session::SessionState& session, std::size_t from, std::size_t to) {
  const auto ids = session.slide_elements();
  const tsr_model::groups::Tree tree(session.props, ids);
  const auto rows = front_rows(tree, std::nullopt);
  if (from >= rows.size() || to > rows.size() || from == to) return false;
  const std::uint64_t node = rows[from];
  std::optional<std::uint64_t> parent, anchor;
  if (to == rows.size()) {
    // The back of the top level: before its back-most child.
    const auto top = tree.children(std::nullopt);
    if (!top.empty() && top.front() != node) anchor = top.front();
  } else {
    // Children run back to front, so "in front of the row" is before the
    // row's next sibling toward the front.
    const std::uint64_t row = rows[to];
    parent = tsr_model::groups::group_of(session.props, row);
    const auto siblings = tree.children(parent);
    const auto at = std::ranges::find(siblings, row);
    if (at != siblings.end() && at + 1 != siblings.end()) anchor = *(at + 1);
    // The node already sits directly in front of that row, so there is nothing to move.
    if (anchor == node) return false;
  }
  const std::uint64_t moving[] = {node};
  return tsr_model::groups::move_nodes(session.props, ids, moving, parent, anchor);
}

std::string_view kind_icon(const tsr_model::deck::ElementKind& kind) {
  using Tag = tsr_model::deck::ElementKind::Tag;
  switch (kind.tag) {
    case Tag::Headline: return "heading";
    case Tag::Paragraph: return "text";
    case Tag::List: return "list";
    case Tag::Quote: return "quote";
    case Tag::Code: return "code";
    case Tag::Image: return "image";
    case Tag::Table: return "table";
    case Tag::Media: return "play";
    case Tag::Shape: return "shape";
    case Tag::Chart: return "chart";
  }
  return "text";
}

}  // namespace tessarine::arrange
