// A headless design app with one value holder: controls are built under a
// node that carries `InstanceValues`, clicks are triggered on nodes by
// hand and the messages they wrote are read back.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "design_app.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace design_test {

class ControlApp : public DesignApp {
 public:
  ControlApp() { host = world().spawn(ui::Node{}, tsr_design::form::spec::InstanceValues{}); }
  void frame() { step(std::chrono::milliseconds(16)); }
  // Builds the row's control under a fresh cell of the host; returns the cell.
  ecs::Entity build(const tsr_design::form::spec::RowSpec& row) {
    const ecs::Entity cell = world().spawn(ui::Node{}, ecs::ChildOf{host});
    tsr_design::form::controls::spawn_control(world(), cell, row);
    frame();
    return cell;
  }
  void set(std::string_view key, tsr_design::form::spec::Shown shown) {
    (*world().get_mut<tsr_design::form::spec::InstanceValues>(host))->values.set(key, std::move(shown));
  }
  void click(ecs::Entity e, ui::PointerButton button = ui::PointerButton::Primary) {
    world().trigger_targets(ui::Pointer<ui::Click>{.hit = e, .event = {button}}, e);
  }
  template <class C>
  std::vector<ecs::Entity> under(ecs::Entity root) {
    std::vector<ecs::Entity> out;
    if (world().has<C>(root)) out.push_back(root);
    for (ecs::Entity c : world().children(root))
      for (ecs::Entity e : under<C>(c)) out.push_back(e);
    return out;
  }
  template <class C>
  ecs::Entity one(ecs::Entity root) {
    const auto all = under<C>(root);
    return all.empty() ? ecs::Entity::null() : all[0];
  }
  std::vector<std::string> texts(ecs::Entity root) {
    std::vector<std::string> out;
    if (const auto* t = world().get<ui::Text>(root)) out.push_back(t->text);
    for (ecs::Entity c : world().children(root))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  template <class M>
  std::vector<M> drain() {
    auto& slot = cursors[std::type_index(typeid(M))];
    if (!slot) slot = std::make_shared<ecs::MessageCursor<M>>();
    auto& cursor = *static_cast<ecs::MessageCursor<M>*>(slot.get());
    std::vector<M> out;
    if (auto* q = world().messages<M>()) cursor.read(*q, [&](const M& m) { out.push_back(m); });
    return out;
  }
  ecs::Entity host{};
  std::unordered_map<std::type_index, std::shared_ptr<void>> cursors;
};

}  // namespace design_test
