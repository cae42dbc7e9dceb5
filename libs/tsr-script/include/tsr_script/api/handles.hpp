// The script API's handles: small copyable values that name something
// through the running call's transaction and hold no copy of it. Every
// handle of one call shares the one transaction handle; making a handle
// checks nothing, its members find out whether its ids still name
// something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "deck_model/ids.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::transaction {
class Transaction;
}

namespace tsr_script::api {

using Shared = std::shared_ptr<transaction::Transaction>;

namespace slide {
struct Slide {
  Shared tx;
  std::uint64_t slide = 0;
};
}  // namespace slide

namespace element {
struct Element {
  Shared tx;
  std::uint64_t slide = 0;
  std::uint64_t element = 0;
  overlay::Target target() const { return overlay::Target::element(element); }
};
// One build part of an element (0 the first).
struct Part {
  Shared tx;
  std::uint64_t slide = 0;
  std::uint64_t element = 0;
  std::size_t index = 0;
  overlay::Target target() const { return overlay::Target::part(element, index); }
};
// The effects of one name on the layers of an element.
struct Effect {
  std::string name;
  overlay::Target target;
  Shared tx;
  std::uint64_t slide = 0;
};
}  // namespace element

namespace layer {
struct Layer {
  Shared tx;
  std::uint64_t slide = 0;
  deck_model::LayerId id;
};
}  // namespace layer

namespace scene {
struct Scene {
  Shared tx;
};
// The presentation camera; every camera of a call is the same one.
struct Camera {
  Shared tx;
};
// An object of the 3D scene by one of its part ids.
struct SceneObject {
  Shared tx;
  std::uint64_t id = 0;
};
// The material of one scene object, by the object's id.
struct Material {
  Shared tx;
  std::uint64_t id = 0;
};
struct SceneLight {
  Shared tx;
  std::uint64_t id = 0;
};
// The plane a presented slide is drawn on.
struct Surface {
  Shared tx;
  std::uint64_t id = 0;
};
}  // namespace scene

using element::Element;
using scene::Scene;
using slide::Slide;

}  // namespace tsr_script::api
