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

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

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

// Render world: a frame drawn in parts into the same targets (the
// interface, the 3D cameras, then the interface's overlays above them) is
// kept whole or drawn whole, since a part drawn alone would land over what
// the others left there. The interface's first part holds its commands back
// with whether its inputs changed (`hold`); the 3D renderer, or else the
// overlay part, decides once (`keep`): the frame is kept when no part changed
// and no texture was written since the last frame drawn in parts ended.
// Parts submit through `submit`, so writes by anyone else between them are
// noticed, and the next frame is then drawn rather than compared.
class FrameParts {
 public:
  static constexpr const char* ecs_type_name = "window::FrameParts";

  // The first part's commands, held until the frame is decided, and the
  // textures they sample.
  void hold(gpu::CommandBuffer commands, bool unchanged, std::vector<gpu::Texture> sampled);
  // Whether this frame is being drawn in parts.
  bool holding() const { return holding_; }
  // Decides the frame, once, with the caller's part `unchanged` or not:
  // true when it is kept (the held commands are dropped); otherwise the
  // held commands are submitted, so whatever draws next lands over them.
  bool keep(const gpu::Queue& queue, bool unchanged);
  // Submits a part's commands, which draw into `written` among others.
  // When the first part sampled one of those, it showed what the texture
  // held before, so the next frame is drawn rather than kept.
  void submit(const gpu::Queue& queue, gpu::CommandBuffer commands, std::span<const gpu::Texture> written = {});
  // Ends a frame drawn in parts; one left undecided is drawn.
  void end_frame(const gpu::Queue& queue);
  // A frame drawn otherwise: the next frame in parts is drawn.
  void forget() { end_writes_.reset(); }

 private:
  bool holding_ = false;
  bool first_unchanged_ = false;
  std::optional<bool> kept_;
  std::vector<gpu::CommandBuffer> held_;
  std::vector<gpu::Texture> sampled_;
  // The write count as this frame's own submissions leave it, and whether
  // anything else wrote between them.
  std::optional<std::uint64_t> expected_;
  bool unsure_ = false;
  // The write count as the last frame drawn in parts left it.
  std::optional<std::uint64_t> end_writes_;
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
