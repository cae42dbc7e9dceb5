// A headless app with the design plugin, time advanced by hand, and no
// system UI font lookup (so tests do not depend on the machine's fonts).
#pragma once

#include <chrono>
#include <optional>

#include "ecs/ecs.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"

namespace design_test {

class DesignApp {
 public:
  DesignApp() {
    app.world().insert_resource(
        tsr_design::tokens::SystemUiLookup{[] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(tsr_design::TsrDesignPlugin{});
    step(std::chrono::milliseconds(0));
  }
  // One frame `d` after the last.
  void step(std::chrono::nanoseconds d) {
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  ecs::App app;
};

}  // namespace design_test
