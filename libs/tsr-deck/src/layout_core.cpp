// The core library of layout scripts: four maths functions, "noise", the
// pose maker, the bar and label makers, two light makers and three
// modifiers. None raises a script error; argument kinds that match no
// registration find no function.
#include <cmath>
#include <utility>

#include "quat.hpp"
#include "tsr_deck/layout_script.hpp"

namespace tsr_deck::layout_script {
namespace {

using rhai::FLOAT;
using rhai::INT;

Decoration made(std::string name, Item item, deck_model::Transform3d pose, float emissive) {
  Decoration d;
  d.name = std::move(name);
  d.item = std::move(item);
  d.pose = pose;
  d.emissive = emissive;
  return d;
}

Decoration light(std::string name, const deck_model::Transform3d& pose, Light item, INT palette) {
  Decoration d = made(std::move(name), item, pose, 0.0F);
  d.palette = static_cast<std::uint64_t>(std::max<INT>(palette, 0));
  return d;
}

// Reads argument i of a native call registered with exact kinds.
FLOAT f(std::span<rhai::Dynamic*> a, std::size_t i) { return a[i]->as_float(); }

}  // namespace

void register_core(rhai::Engine& e) {
  e.register_type<deck_model::Transform3d>("Transform3d", std::string(kTransformType));
  e.register_type<Decoration>("Decoration", std::string(kDecorationType));

  // fmax and fmin ignore a NaN operand, so a NaN x gives lo and lo > hi
  // gives hi.
  e.register_fn("clamp", [](FLOAT x, FLOAT lo, FLOAT hi) { return std::fmin(std::fmax(x, lo), hi); });
  e.register_fn("sin_rad", [](FLOAT angle) { return std::sin(angle); });
  e.register_fn("cos_rad", [](FLOAT angle) { return std::cos(angle); });
  e.register_fn("atan2_rad", [](FLOAT y, FLOAT x) { return std::atan2(y, x); });
  e.register_fn("noise", [](const std::string& seed, INT a, INT b) {
    return scene::rand(seed, static_cast<std::uint64_t>(a), static_cast<std::uint32_t>(b));
  });
  e.register_fn("pose", [](FLOAT x, FLOAT y, FLOAT z, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    auto t = deck_model::Transform3d::from_translation({x, y, z});
    t.rotation = quat::euler_yxz(yaw, pitch, roll);
    return t;
  });

  const auto string = rhai::TypeKey(rhai::Kind::String);
  const auto number = rhai::TypeKey(rhai::Kind::Float);
  const auto decoration = rhai::host_type_key<Decoration>();
  // Eight parameters are more than `register_fn` takes.
  e.register_native(
      "bar", {string, number, number, number, number, number, number, number},
      [](rhai::CallContext&, std::span<rhai::Dynamic*> a) -> rhai::Result<rhai::Dynamic> {
        deck_model::Transform3d pose = deck_model::Transform3d::from_translation({f(a, 1), f(a, 2), f(a, 3)});
        pose.scale = {f(a, 4), f(a, 5), f(a, 6)};  // unchecked: zero and negative sizes stay
        return rhai::Dynamic::host(made(a[0]->str(), Bar{}, pose, f(a, 7)));
      },
      decoration);
  e.register_native(
      "label", {string, string, number, number, number, number, number, number},
      [](rhai::CallContext&, std::span<rhai::Dynamic*> a) -> rhai::Result<rhai::Dynamic> {
        auto pose = deck_model::Transform3d::from_translation({f(a, 2), f(a, 3), f(a, 4)});
        pose.rotation = quat::about_y(f(a, 5));
        return rhai::Dynamic::host(made(a[0]->str(), Label{a[1]->str(), f(a, 6), f(a, 7)}, pose, 0.08F));
      },
      decoration);
  e.register_fn("point_light", [](const std::string& name, const deck_model::Transform3d& pose, FLOAT range,
                                  FLOAT intensity, INT palette) {
    return light(name, pose, Light{LightKind::Point, range, 0.0F, 0.0F, intensity}, palette);
  });
  e.register_fn("directional_light",
                [](const std::string& name, const deck_model::Transform3d& pose, FLOAT intensity, INT palette) {
                  return light(name, pose, Light{LightKind::Directional, 0.0F, 0.0F, 0.0F, intensity}, palette);
                });
  e.register_fn("on_plane", [](Decoration d, INT plane) {
    d.plane = plane;
    return d;
  });
  e.register_fn("clearance", [](Decoration d, FLOAT radius) {
    d.clearance = std::fmax(radius, 0.0F);  // a NaN radius gives 0
    return d;
  });
  e.register_fn("pulse", [](Decoration d, FLOAT amount, FLOAT period, FLOAT phase) {
    d.pulse = scene::Pulse{amount, period, phase};
    return d;
  });
}

}  // namespace tsr_deck::layout_script
