// The design system's plugin: its resources, messages, wake sources and
// systems, placed beside the UI layer's own systems. Application systems
// that adjust token colours order themselves after `DesignSystems`, those
// that depend on scroll positions after `ScrollInput`.
#pragma once

#include "ecs/ecs.hpp"

namespace tsr_design {

// PostUpdate: the token application group.
struct DesignSystems {
  static ecs::SystemSet set() { return "tsr_design::DesignSystems"; }
};
// Update: design systems that change a scroll position.
struct ScrollInput {
  static ecs::SystemSet set() { return "tsr_design::ScrollInput"; }
};

class TsrDesignPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_design::TsrDesignPlugin"; }
};

}  // namespace tsr_design
