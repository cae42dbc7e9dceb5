// placeholder
#include "engine.hpp"
namespace flexgrid::detail {
LayoutOutput compute_grid(Tree::Impl& t, NodeId node, const LayoutInput& in) {
  return compute_flexbox(t, node, in);
}
}  // namespace flexgrid::detail
