// A headless design app with a 1000 × 700 primary window and anchors
// placed by hand (a computed node and a transform, no layout pass).
#pragma once

#include <string>
#include <vector>

#include "design_app.hpp"
#include "tsr_design/popover.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace design_test {

class PopoverApp : public DesignApp {
 public:
  PopoverApp() {
    window::Window w;
    w.resolution = window::WindowResolution::logical(1000, 700);
    world().spawn(w, window::PrimaryWindow{});
  }
  // A node spanning (x0, y0)-(x1, y1), logical px.
  ecs::Entity anchor(float x0, float y0, float x1, float y1) {
    ui::ComputedNode cn;
    cn.size = {x1 - x0, y1 - y0};
    ui::UiGlobalTransform gt;
    gt.affine = ui::Affine2::from_translation({(x0 + x1) / 2, (y0 + y1) / 2});
    return world().spawn(cn, gt);
  }
  void frame() { step(std::chrono::milliseconds(16)); }
  tsr_design::popover::PopoverState& state() { return world().init_resource<tsr_design::popover::PopoverState>(); }
  const ui::Node& node(ecs::Entity e) { return *world().get<ui::Node>(e); }
  // Every text under `root`, depth first.
  std::vector<std::string> texts(ecs::Entity root) {
    std::vector<std::string> out;
    if (const auto* t = world().get<ui::Text>(root)) out.push_back(t->text);
    for (ecs::Entity c : world().children(root))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  template <class M>
  std::vector<M> drain(ecs::MessageCursor<M>& cursor) {
    std::vector<M> out;
    if (auto* q = world().messages<M>()) cursor.read(*q, [&](const M& m) { out.push_back(m); });
    return out;
  }
  void key(window::KeyCode code, const char* name) {
    window::KeyboardInput k;
    k.key_code = code;
    k.logical_key = window::Key::named(name);
    world().write_message(k);
  }
};

}  // namespace design_test
