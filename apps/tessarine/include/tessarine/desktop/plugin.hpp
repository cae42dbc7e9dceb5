// The desktop side of the application, assembled once the windows and the
// file commands exist: quit requests and the open-document inbox, the
// modifier keys at each press, the window sync (full screen, attention),
// and for interactive runs the updater's place.
#pragma once

#include "ecs/ecs.hpp"

namespace tessarine::desktop {

class DesktopPlugin final : public ecs::Plugin {
 public:
  explicit DesktopPlugin(bool automated) : automated_(automated) {}
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::desktop::DesktopPlugin"; }

 private:
  bool automated_;
};

}  // namespace tessarine::desktop
