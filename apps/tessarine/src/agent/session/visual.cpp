/*
 * Shows the model what its edits look like by rendering a slide to PNG and putting the picture
 * into the tool answer. `finish_mutation` and `review` call `start`, which renders on a blocking
 * thread and reports with an event; `settle` turns that event into the tool message. The session's
 * `preview` remembers the last picture by call, stamp and digest, so an unchanged slide is
 * answered by pointing to the earlier call. Before each request `project` replaces outdated
 * automatic pictures with text. `render_frames` renders a series of slides in a similar way but
 * leaves `preview` alone.
 */
#include <openssl/evp.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "deck_runtime/assets.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::agent::session::visual {

namespace {

using nlohmann::json;
using tsr_cloud_client::cloud::ToolCall;

// Pixel size, 16:9, shared by single previews and by the frames of `render_frames`.
constexpr std::uint32_t kWidth = 960, kHeight = 540;
constexpr std::string_view kPngData = "data:image/png;base64,";

// Turns unreadable text into null instead of the discarded value, so callers need only ask whether
// they got an object.
json parse(std::string_view text) {
  json out = json::parse(text, nullptr, false);
  return out.is_discarded() ? json() : out;
}

// Converts by writing and reading the text again; if that fails the result is a default value.
json_text::Value value_of(const json& j) {
  auto parsed = json_text::parse(json_text::dump(j));
  return parsed ? std::move(*parsed) : json_text::Value{};
}

// The revision is a list of three numbers, the two parts of the deck revision and the asset
// revision: {4, 2} with assets 7 gives [4, 2, 7].
json observation_json(const Stamp& stamp, std::string_view status) {
  return json{{"status", std::string(status)},
              {"slide_id", stamp.slide},
              {"revision", json::array({stamp.revision.first, stamp.revision.second, stamp.assets})}};
}

// Returns the 32 raw bytes of the SHA-256, not hex. They serve for comparison in memory and would
// not be valid text in a JSON answer.
std::string digest(const std::vector<std::uint8_t>& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::uint64_t assets_of(const Tooling& tooling) { return tooling.engine != nullptr ? tooling.engine->asset_revision : 0; }

// Dereferences studio and editor, so callers must have checked both; a missing engine merely gives
// asset revision 0.
Stamp current(const Tooling& tooling, std::uint64_t slide) {
  return Stamp{workspace::rev(*tooling.studio, *tooling.editor), slide, assets_of(tooling)};
}

// Controls whose change never shows on the slide.
bool invisible(const json& updated) {
  // One visible control is enough to make the whole change visible. Entries without a string
  // "control" are passed over, so an empty list or one of such entries alone counts as invisible.
  for (const json& entry : updated) {
    const json* control = entry.is_object() && entry.contains("control") ? &entry["control"] : nullptr;
    if (control == nullptr || !control->is_string()) continue;
    const std::string& c = control->get_ref<const std::string&>();
    if (c == "sl.notes" || c == "sl.auto-advance" || c == "sl.skip" || c.starts_with("sl.transition") ||
        c.starts_with("sl.animate"))
      continue;
    return false;
  }
  return true;
}

}  // namespace

json_text::Value observation(const Stamp& stamp, std::string_view status) {
  return value_of(observation_json(stamp, status));
}

// Forgetting the preview makes the next `review` render again and leaves `project` no picture to
// keep.
void invalidate_assets(Session& s, std::uint64_t assets) {
  if (s.preview && s.preview->stamp.assets != assets) s.preview.reset();
}

// Returns nothing when the render is under way and a reason when it isn't. On failure no event
// will follow and the phase is unchanged, so the caller has to answer the call itself.
std::optional<std::string> start(const tsr_agent::tools::Target& target, const std::string& call, bool automatic,
                                 Session& s, Dispatch& dispatch, Tooling& tooling) {
  if (!s.run || tooling.studio == nullptr || tooling.editor == nullptr || tooling.engine == nullptr ||
      tooling.images == nullptr)
    return "The slide cannot be rendered here";
  state::Studio& studio = *tooling.studio;
  tsr_blocks::Editor& editor = *tooling.editor;
  auto slide = target.slide_in(studio.session(), editor);
  if (!slide) return slide.error();
  if (document::storage::pictures_pending(editor, studio)) return std::string("Wait for the deck's pictures to load");
  // Taken before the export, so it describes the state the picture is made from. `settle` compares
  // it with the state at arrival to detect edits made meanwhile.
  const Stamp stamp = current(tooling, slide->key);
  tsr_deck::Converted converted = tooling.engine->export_deck(studio, editor.blocks(), *tooling.images, false);
  const deck_model::Slide* render = nullptr;
  // The converted deck has slide ids of its own, and the maps lead from the editor's slide key to
  // them. If several entries match, the last one found is used.
  for (const auto& map : converted.maps) {
    if (map.slide != slide->key) continue;
    for (const auto& candidate : converted.deck.slides)
      if (candidate.id == map.render_slide) render = &candidate;
  }
  if (render == nullptr) return std::string("The slide is still updating");
  deck_model::Slide picture = *render;
  // A fixed time keeps time-dependent content at the same point in each render, so equal slides
  // can give equal digests.
  picture.set_procedural_time(0.0F);
  std::vector<deck_comp::ImageData> images;
  // Copied because the worker runs independently of this function and must not reach into
  // `tooling`.
  for (const auto& [id, image] : tooling.images->images) images.push_back(image);
  // Session, run and stamp travel with the job so the receiver can tell what the picture belongs
  // to. The worker replaces `png` with either the image bytes or the error text.
  Event::Rendered job{std::string(), call, studio.session().id, stamp, automatic, s.run->id};
  Dispatch::run_blocking(dispatch, [picture = std::move(picture), images = std::move(images), job = std::move(job),
                                    trace = dispatch.trace, started = std::chrono::steady_clock::now()]() mutable {
    auto png = tsr_export_render::render::render_png(picture, images, kWidth, kHeight);
    if (png) {
      job.png = std::move(*png);
      if (trace) trace->render(job.call, std::chrono::steady_clock::now() - started);
    } else {
      job.png = std::move(png.error());
    }
    return Event{std::move(job)};
  });
  s.phase.value = Rendering{};
  return std::nullopt;
}

// Renders only after a change that can be seen; other receipts go straight to `finish_tool` as
// they came.
void finish_mutation(Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                     const ToolCall& call, std::string receipt, Tooling& tooling) {
  if (!s.run) return;
  json answer = json::parse(receipt, nullptr, false);
  // The order of the tests matters: `value` throws on anything but an object.
  if (answer.is_discarded() || !answer.is_object() || answer.value("outcome", json()) != "changed")
    return finish_tool(s, dispatch, cloud, call, receipt);
  // A changed receipt without an "updated" array is taken as visible and rendered.
  if (answer.contains("updated") && answer["updated"].is_array() && invisible(answer["updated"]))
    return finish_tool(s, dispatch, cloud, call, receipt);
  tsr_agent::tools::Target target = s.run->target;
  // Works on a copy, so the run's own target stays put. A slide_id of 12 selects slide 12, while
  // -1 or the string "12" leaves the run's slide in place.
  if (answer.contains("slide_id") && answer["slide_id"].is_number_integer() && answer["slide_id"].get<std::int64_t>() >= 0)
    target.slide = answer["slide_id"].get<std::uint64_t>();
  const std::optional<std::string> failed = start(target, call.id, true, s, dispatch, tooling);
  if (!failed) {
    // The render's answer completes this message.
    s.history.push_back(tool_text(call.id, receipt));
    return;
  }
  // The edit itself has succeeded, so a missing picture is no tool error: the receipt is kept and
  // gains a preview marked "unavailable" with the reason.
  json preview = tooling.studio != nullptr && tooling.editor != nullptr
                     ? observation_json(current(tooling, target.slide), "unavailable")
                     : observation_json(Stamp{{0, 0}, target.slide, 0}, "unavailable");
  preview["detail"] = *failed;
  answer["preview"] = std::move(preview);
  finish_tool(s, dispatch, cloud, call, json_text::dump(answer));
}

void review(const workspace::Render& target, Session& s, Dispatch& dispatch,
            const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, const ToolCall& call, Tooling& tooling) {
  if (!s.run || tooling.studio == nullptr || tooling.editor == nullptr) return;
  const Stamp now = current(tooling, target.slide);
  // Deck revision, slide and assets must all match. Then the answer names the call that already
  // delivered the picture, and nothing is rendered.
  if (s.preview && s.preview->stamp == now) {
    json preview = observation_json(now, "reused");
    preview["image_from_tool_call"] = s.preview->call;
    return finish_tool(s, dispatch, cloud, call, json_text::dump(json{{"preview", std::move(preview)}}));
  }
  // Here the picture was the purpose of the call, so failing to start is reported as a tool error,
  // unlike in `finish_mutation`. No receipt is pushed beforehand either.
  if (const auto failed = start({target.deck, target.slide}, call.id, false, s, dispatch, tooling))
    finish_tool_error(s, dispatch, cloud, call, *failed);
}

// Returns the finished tool message and whether it counts as an error. It doesn't add the message
// to the history; that is left to the caller.
std::pair<json_text::Value, bool> settle(Session& s, Event::Rendered rendered, Tooling& tooling) {
  json base = json::object();
  // An automatic render has left its receipt as the last entry. It is taken out and merged with
  // the preview, so the call ends up with one answer; an entry pushed after it would keep it from
  // being found.
  if (rendered.automatic && !s.history.empty()) {
    const json_text::Value& last = s.history.back();
    const json_text::Value* id = last.is_object() ? last.find("tool_call_id") : nullptr;
    if (id != nullptr && id->is_string() && id->as_string() == rendered.call) {
      const json_text::Value* content = last.find("content");
      json read = content != nullptr && content->is_string() ? parse(content->as_string()) : json();
      base = read.is_object() ? std::move(read) : json::object();
      // Comes last because `last`, `id` and `content` point into the removed entry.
      s.history.pop_back();
    }
  }
  const Stamp& stamp = rendered.stamp;
  // If the deck or its assets changed during the render, the picture is dropped as stale and the
  // remembered preview stays as it was.
  const bool moved = tooling.studio == nullptr || tooling.editor == nullptr ||
                     workspace::rev(*tooling.studio, *tooling.editor) != stamp.revision ||
                     assets_of(tooling) != stamp.assets;
  std::optional<std::vector<std::uint8_t>> fresh;
  json preview;
  if (moved) {
    preview = observation_json(stamp, "stale");
  } else if (auto* error = std::get_if<std::string>(&rendered.png)) {
    preview = observation_json(stamp, "unavailable");
    preview["detail"] = *error;
  } else {
    auto& png = std::get<std::vector<std::uint8_t>>(rendered.png);
    const std::string hash = digest(png);
    if (s.preview && s.preview->stamp.slide == stamp.slide && s.preview->digest == hash) {
      preview = observation_json(stamp, "reused");
      preview["image_from_tool_call"] = s.preview->call;
      // The pixels are the same, so only the stamp moves on. If call A showed revision {4, 0} and
      // {5, 0} looks identical, the preview still names A but now counts as current for `review`
      // and `project`.
      s.preview->stamp = stamp;
    } else {
      // From now on this call is the one `project` keeps; the picture of the earlier call loses
      // that protection.
      s.preview = Preview{rendered.call, stamp, hash};
      preview = observation_json(stamp, "fresh");
      fresh = std::move(png);
    }
  }
  preview["automatic"] = rendered.automatic;
  // Read before the next line moves the preview away.
  const std::string status = preview["status"];
  base["preview"] = std::move(preview);
  // A failed automatic picture is no error, since the edit behind it was carried out.
  const bool is_error = !rendered.automatic && (status == "stale" || status == "unavailable");
  if (!fresh) return {tool_text(rendered.call, json_text::dump(base)), is_error};
  // The text part must stay first: `project` reads the preview's JSON from the front item of the
  // content.
  json message{{"role", "tool"},
               {"tool_call_id", rendered.call},
               {"content", json::array({json{{"type", "text"}, {"text", json_text::dump(base)}},
                                        json{{"type", "image_url"},
                                             {"image_url", {{"url", std::string(kPngData) + common::base64_encode(*fresh)}}}}})}};
  return {value_of(message), is_error};
}

// Changes only the first `count` messages, and of those only tool answers with list content whose
// preview was automatic. Pictures the model asked for through `review` therefore stay.
void project(std::vector<json_text::Value>& messages, std::size_t count, const std::optional<Preview>& preview,
             workspace::Rev current_revision) {
  // The remembered picture is spared only while its deck revision is the one passed in; otherwise
  // no call is exempt.
  const std::optional<std::string> kept =
      preview && preview->stamp.revision == current_revision ? std::optional(preview->call) : std::nullopt;
  for (std::size_t i = 0; i < std::min(count, messages.size()); ++i) {
    json_text::Value& message = messages[i];
    if (!message.is_object()) continue;
    const json_text::Value* role = message.find("role");
    const json_text::Value* content = message.find("content");
    const json_text::Value* id = message.find("tool_call_id");
    if (role == nullptr || !role->is_string() || role->as_string() != "tool") continue;
    if (content == nullptr || !content->is_array() || content->items().empty()) continue;
    if (kept && id != nullptr && id->is_string() && id->as_string() == *kept) continue;
    const json_text::Value* text = content->items().front().is_object() ? content->items().front().find("text") : nullptr;
    if (text == nullptr || !text->is_string()) continue;
    json read = parse(text->as_string());
    if (!read.is_object() || !read.contains("preview") || !read["preview"].is_object() ||
        read["preview"].value("automatic", false) != true)
      continue;
    read["preview"]["status"] = "superseded";
    json rewritten = parse(json_text::write(message));
    // Content turns from a list into a plain string, which drops the image but keeps the receipt
    // and marks its preview "superseded". A second pass skips the message, as its content is no
    // longer a list.
    rewritten["content"] = json_text::dump(read);
    message = value_of(rewritten);
  }
}

}  // namespace tessarine::agent::session::visual

namespace tessarine::agent::session {

// All or nothing: the first slide that fails replaces the whole series with its error text, and
// the frames already rendered are discarded.
void render_frames(std::vector<deck_model::Slide> slides, Session& s, Dispatch& dispatch,
                   const tsr_cloud_client::cloud::ToolCall& call,
                   std::string text, Tooling& tooling) {
  if (!s.run || tooling.studio == nullptr) return;
  std::vector<deck_comp::ImageData> images;
  // Missing images don't prevent the render here, whereas `start` refuses without them.
  if (tooling.images != nullptr)
    for (const auto& [id, image] : tooling.images->images) images.push_back(image);
  Event::Frames job{std::vector<std::vector<std::uint8_t>>{}, call.id, std::move(text), tooling.studio->session().id,
                    s.run->id};
  Dispatch::run_blocking(dispatch, [slides = std::move(slides), images = std::move(images), job = std::move(job)]() mutable {
    std::vector<std::vector<std::uint8_t>> pngs;
    for (const auto& slide : slides) {
      auto png = tsr_export_render::render::render_png(slide, images, visual::kWidth, visual::kHeight);
      if (!png) {
        job.frames = std::move(png.error());
        return Event{std::move(job)};
      }
      pngs.push_back(std::move(*png));
    }
    job.frames = std::move(pngs);
    return Event{std::move(job)};
  });
  s.phase.value = Rendering{};
}

}  // namespace tessarine::agent::session
