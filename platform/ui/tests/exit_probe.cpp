// A window that asks to exit with code 3 on its third frame (the process
// status must be that code), or with "--forever" never.
#include <string_view>

#include "ui/plugin.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

int main(int argc, char** argv) {
  const bool forever = argc > 1 && std::string_view(argv[1]) == "--forever";
  ecs::App app;
  app.add_plugins(ecs::RenderPlugin{});
  window::Window desc;
  desc.title = "exit probe";
  desc.resolution = window::WindowResolution::logical(320, 200);
  app.add_plugins(window::WindowPlugin(desc));
  app.add_plugins(window::SdlWindowPlugin{});
  app.insert_resource(ecs::EventLoopSettings::game());
  app.add_systems(ecs::Update, "probe::exit", [forever](ecs::Local<int> frames, ecs::MessageWriter<ecs::AppExit> exit) {
    if (++*frames == 3 && !forever) exit.write(ecs::AppExit{3});
  });
  return app.run();
}
