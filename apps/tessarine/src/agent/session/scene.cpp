// Sample conversations for automated runs and screenshots: the focused
// document's agent session replaced by a fixed one, with no provider and
// no change to the deck.
#include <chrono>

#include "common/quote.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::agent::session {

namespace {

using tsr_agent::transcript::kAgent;
using tsr_agent::transcript::kError;
using tsr_agent::transcript::kTool;
using tsr_agent::transcript::kYou;

constexpr std::uint32_t kSampleWidth = 1600, kSampleHeight = 900;

// One transcript row. The views point at string literals, so the tables can be constexpr; write()
// copies text and detail into strings when it adds the row.
struct Line {
  std::string_view label, text, detail;
  bool edit = false;
};

// Shared start of the working, done, stopped and error scenes, each of which adds its own ending
// or phase.
constexpr Line kOpening[] = {
    {kYou, "can you center the text?", ""},
    {kAgent, "I'll look at the slide first.", ""},
    {kTool, "Read slides", "Outline"},
    {kTool, "Inspect design", "Slide 3"},
    {kTool, "Inspect design", "Slide 3"},
};
constexpr Line kDoneLines[] = {
    {kTool, "Edit design", "Slide 3", true},
    {kTool, "Edit design", "Slide 3", true},
    {kAgent,
     "Centered the title and the subtitle on slide 3. I left the bullet list left-aligned: centered bullets are hard "
     "to scan.",
     ""},
};
constexpr Line kStoppedLines[] = {{kAgent, "Stopped", ""}};
constexpr Line kErrorLines[] = {{kError, "The request could not be sent. Check your connection and try again.", ""}};
constexpr Line kScriptingLines[] = {
    {kYou, "make the big number count up when it appears", ""},
    {kTool, "Read slides", "Slide 2"},
    {kTool, "Scripting", "counting needs per-frame logic"},
    {kTool, "Script API", "Element.text"},
    {kTool, "Check script", "Element 14"},
    {kTool, "Write script", "Element 14", true},
    {kTool, "Test script", "Element 14 · 3 times"},
    {kAgent,
     "The number on slide 2 now counts from 0 to 100 over two seconds when it builds in. Going back resets it.", ""},
};

void write(Session& s, std::span<const Line> lines) {
  for (const Line& l : lines) s.tool_row(l.label, std::string(l.text), std::string(l.detail), l.edit);
}

// Red follows the column, green the row.
std::vector<std::uint8_t> sample_picture() {
  // Four bytes a pixel: 1600 x 900 x 4 = 5,760,000. The product is taken in size_t from the first
  // factor on.
  std::vector<std::uint8_t> rgba(std::size_t{kSampleWidth} * kSampleHeight * 4);
  for (std::uint32_t y = 0; y < kSampleHeight; ++y)
    for (std::uint32_t x = 0; x < kSampleWidth; ++x) {
      // Rows are packed without padding: pixel (1, 1) starts at (1600 + 1) * 4 = 6404.
      const std::size_t at = (std::size_t{y} * kSampleWidth + x) * 4;
      // Multiplying before dividing keeps the integer ramp smooth: column 800 gives 127 and the
      // last column, 1599, gives 254.
      rgba[at] = static_cast<std::uint8_t>(255 * x / kSampleWidth);
      rgba[at + 1] = static_cast<std::uint8_t>(255 * y / kSampleHeight);
      rgba[at + 2] = 200;
      rgba[at + 3] = 255;
    }
  return rgba;
}

// Builds a session that shows a finished image result, sending the synthetic picture through PNG
// encoding and preview() as image bytes. Returns an error message, or nullopt once the scene is in
// place.
std::optional<std::string> result_scene(ecs::World& world) {
  auto studio = editor::document::DocumentWorld(world).studio();
  if (!studio) return studio.error();
  const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture((*studio)->session());
  tsr_export_render::render::Picture picture;
  picture.width = kSampleWidth;
  picture.height = kSampleHeight;
  picture.bytes = sample_picture();
  auto png = tsr_export_render::render::png(picture);
  if (!png) return png.error();
  // The result holds either the artwork or an error string. The error is returned here, which is
  // what lets std::get<Artwork> below succeed.
  Result<Artwork> art = preview(Media{std::string(png->begin(), png->end()), "png"}, tsr_agent::Mode::GenerateImage);
  if (auto* error = std::get_if<std::string>(&art)) return std::move(*error);
  State& state = world.resource_mut<State>()->get();
  Generation request = generation(state, target, "a soft gradient", tsr_agent::Mode::GenerateImage, Choice{},
                                  std::nullopt, std::nullopt);
  if (state.active() == nullptr) return std::string(kNoSceneSession);
  Session scene;
  scene.tool_row(kYou, "a soft gradient", {}, false);
  scene.phase.value = Showing{std::move(request), std::move(std::get<Artwork>(art))};
  // Replaces the current session whole, so its earlier rows and phase are gone.
  state.sessions[*state.current] = std::move(scene);
  return std::nullopt;
}

}  // namespace

// Puts the named scene in place and returns nullopt, or returns a message saying why it could not.
// "result" and "shared" are handled first because they need the document's studio; the other names
// only need an active session.
std::optional<std::string> script_scene(ecs::World& world, std::string_view name) {
  if (!world.get_resource<State>()) return std::string("agent is not available in this build");
  if (name == "result") return result_scene(world);
  if (name == "shared") {
    auto studio = editor::document::DocumentWorld(world).studio_mut();
    if (!studio) return studio.error();
    if (auto installed = sync::chat::script_scene(studio->get()); !installed) return installed.error();
    return std::nullopt;
  }
  State& state = world.resource_mut<State>()->get();
  if (state.active() == nullptr) return std::string(kNoSceneSession);
  // Built apart from the live session and moved in at the end, so an unknown name returns its
  // error with the current session untouched.
  Session scene;
  // Nothing to add: a default session is the empty scene.
  if (name == "empty") {
  } else if (name == "scripting") {
    write(scene, kScriptingLines);
    // Besides the rows, this scene turns on the session's scripting flag.
    scene.scripting = true;
  } else if (name == "working") {
    write(scene, kOpening);
    scene.started = std::chrono::steady_clock::now();
    // Of the scenes built in this chain, only this one sets a phase. The streamed text starts
    // empty and the fresh id serves as its request key; no request is sent, so the session stays
    // in this phase until something else changes it.
    scene.phase.value = Thinking{std::string(), common::Uuid::new_v4()};
  } else if (name == "done") {
    write(scene, kOpening);
    write(scene, kDoneLines);
  } else if (name == "stopped") {
    write(scene, kOpening);
    write(scene, kStoppedLines);
  } else if (name == "error") {
    write(scene, kOpening);
    write(scene, kErrorLines);
  } else {
    return "agent: empty, working, done, stopped, error, scripting or result, not " + common::debug_quoted(name);
  }
  state.sessions[*state.current] = std::move(scene);
  return std::nullopt;
}

}  // namespace tessarine::agent::session
