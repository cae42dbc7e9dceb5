// The GPU device the program draws with, and the frames of windows.
//
// `RenderDevice` is put in both the main and the render world (its handles
// are shared), so the main world can make textures for image nodes and the
// render world can draw. `SdlWindowPlugin` opens it for presenting to its
// windows; `HeadlessGpuPlugin` opens one without a display, for cameras
// that draw into textures.
//
// Each window is drawn offscreen first, into its frame (`WindowFrames`,
// render world), which is then copied into the swapchain and presented;
// screenshots read the frame back, so they show exactly what was presented
// and need no display.
#pragma once

#include <unordered_map>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"

namespace window {

struct RenderDevice {
  static constexpr const char* ecs_type_name = "window::RenderDevice";
  gpu::Instance instance{};
  gpu::Adapter adapter{};
  gpu::Device device{};
  gpu::Queue queue{};
};

// Render world: the offscreen frame each window is drawn into this frame.
// While `held` is set the frames keep what they last showed: nothing draws
// into them and nothing is presented (screenshots still read them).
struct WindowFrames {
  static constexpr const char* ecs_type_name = "window::WindowFrames";
  std::unordered_map<ecs::Entity, gpu::Texture, ecs::EntityHash> frames;
  bool held = false;
};

// Main world: set for a frame in which the windows are not redrawn, while
// cameras that draw into textures go on. Work that renders offscreen frame
// after frame (a movie export) sets it between the frames it shows.
// `interface` also leaves the interface's layout, text and draw lists as
// they are for such a frame (they catch up on the next frame drawn): only
// for a holder that draws no interface into a texture meanwhile.
struct HoldWindowFrames {
  static constexpr const char* ecs_type_name = "window::HoldWindowFrames";
  bool held = false;
  bool interface = false;
};

struct RenderSystems {
  // Render world, Render schedule: window frames are made ready before
  // drawing (in Prepare) and presented after it (in Cleanup).
  static ecs::SystemSet present() { return "window::RenderSystems::Present"; }
};

// Opens a device without a display (validation from GPU_VALIDATION). When
// no device can be opened it logs an error and the app runs without one.
class HeadlessGpuPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "window::HeadlessGpuPlugin"; }
};

// Puts the device in both worlds and adds screenshots (window/screenshot.hpp).
void install_render_device(ecs::App& app, RenderDevice device);

}  // namespace window
