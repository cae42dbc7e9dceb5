// Nodes placed absolutely within their parent, for the UI tests.
#pragma once

#include "ui/ui.hpp"

namespace ui_test {

inline ui::Node absolute(float left, float top, ui::Val width, ui::Val height) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(left);
  n.top = ui::Val::px(top);
  n.width = width;
  n.height = height;
  return n;
}

inline ui::Node absolute(float left, float top, float width, float height) {
  return absolute(left, top, ui::Val::px(width), ui::Val::px(height));
}

}  // namespace ui_test
