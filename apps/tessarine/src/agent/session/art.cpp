// Art generation: the request built for review, the checked preview of what
// the cloud returns, the job an approval starts, refinements of a shown
// result and the panel's art actions.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "deck_runtime/assets.hpp"
#include "deck_sources/poster.hpp"
#include "internal.hpp"
#include "json_text/nlohmann.hpp"
#include "net/asio.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace/history.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_svg/animation.hpp"
#include "tsr_svg/svg.hpp"
#include "ui/editable.hpp"

namespace tessarine::agent::session {

namespace {

using tsr_agent::Action;
using tsr_agent::Mode;
using Cloud = tsr_cloud_client::cloud::Cloud;

// Sets key, replacing an earlier value.
void set(json_text::Value::Object& object, std::string_view key, json_text::Value value) {
  // The scan keeps members in the order they were first added and lets a key appear once.
  // generation() relies on this when a later aspect ratio has to win over an earlier one.
  for (json_text::Member& m : object)
    if (m.key == key) {
      m.value = std::move(value);
      return;
    }
  object.push_back(json_text::Member{std::string(key), {}, {}, std::move(value)});
}

json_text::Value text(std::string_view value) { return json_text::Value::string(std::string(value)); }

// The first bytes of each picture format the cloud may name.
bool has_signature(std::string_view bytes, std::string_view extension) {
  if (extension == "png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (extension == "jpg") return bytes.starts_with("\xff\xd8\xff");
  // Every extension other than png and jpg lands here, so callers must have narrowed the format
  // first, as accepts() does. A RIFF container holds its length in bytes 4 to 7, which puts the
  // form name at offset 8 and makes 12 bytes the least that can match.
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

// The span borrows the caller's bytes, so the string behind the view must stay alive and unchanged
// while the span is in use.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Pixels are four bytes each with no row padding: 640 by 360 needs exactly 921600 bytes. Width is
// widened to size_t before the multiplication, because a 32-bit product could wrap and match a
// buffer that is far too small.
bool complete(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  return width > 0 && height > 0 && bytes == std::size_t{width} * height * 4;
}

// The stored size is the one fit() returned, not the source size, so preview and its dimensions
// describe the same buffer. Call it only with pixels that passed complete().
void set_preview(Artwork& art, std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  Fitted fitted = fit(rgba, width, height, kPreviewWidth, kPreviewHeight);
  art.preview_width = fitted.width;
  art.preview_height = fitted.height;
  art.preview = std::move(fitted.rgba);
}

// Returns the error text, or nothing on success, and edits the artwork in place. The signature is
// tested first, so bytes that don't match their extension never reach the decoder.
std::optional<std::string> picture(Artwork& art) {
  if (!has_signature(art.bytes, art.extension)) return std::string(kInvalidImage);
  // The decoder refuses a side above 8192 and more than 128 MiB of pixels.
  auto decoded = deck_runtime::assets::decode_image(deck_model::AssetId{}, as_bytes(art.bytes));
  // HDR pictures are refused because the code below and complete() count on four bytes a pixel.
  if (!decoded || decoded->hdr || !decoded->bytes || !complete(decoded->width, decoded->height, decoded->bytes->size()))
    return std::string(kInvalidImage);
  // WebP is stored as PNG from here on. Bytes and extension must change together, since insertion,
  // refinement and show_result() pass on or pick a decoder by the extension.
  if (art.extension == "webp") {
    tsr_export_render::render::Picture still;
    still.width = decoded->width;
    still.height = decoded->height;
    // This copies the pixels instead of moving them, because the preview below is still made from
    // the decoded picture.
    still.bytes = *decoded->bytes;
    auto png = tsr_export_render::render::png(still);
    if (!png) return std::string(kStoreFailed);
    art.bytes.assign(png->begin(), png->end());
    art.extension = "png";
  }
  set_preview(art, *decoded->bytes, decoded->width, decoded->height);
  return std::nullopt;
}

// An MP4 file opens with a four-byte box size followed by the box type, so "ftyp" is expected at
// offset 4. The size test comes first and keeps substr within range.
std::optional<std::string> video(Artwork& art) {
  if (art.bytes.size() < 16 || art.bytes.substr(4, 4) != "ftyp") return std::string(kInvalidMp4);
  // The poster reader takes shared ownership of its input, so it gets a copy and art.bytes stays
  // whole for insertion.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(art.bytes.begin(), art.bytes.end());
  const auto poster =
      deck_sources::poster::extract(deck_sources::software::Input::memory("AI Video.mp4", std::move(shared)), 640);
  // A video without a frame to show is still a video.
  if (poster && *poster) {
    const auto& frame = (*poster)->picture;
    // With no usable frame the preview stays empty and the result still counts as good;
    // show_result() checks for an empty preview before it builds a poster.
    if (complete(frame.width, frame.height, frame.pixels.size())) set_preview(art, frame.pixels, frame.width, frame.height);
  }
  return std::nullopt;
}

// The animation test has to be separate, because a still SVG also rasterizes and would otherwise
// pass as an animated one. An error from the rasterizer is handed on in its own words.
std::optional<std::string> vector(Artwork& art, bool animated) {
  if (animated && !tsr_svg::animation::Animation::read(art.bytes)) return std::string(kNoAnimation);
  auto drawn = tsr_svg::rasterize(art.bytes);
  if (!drawn) return drawn.error();
  if (!complete(drawn->width, drawn->height, drawn->bytes.size())) return std::string(kInvalidSvgPreview);
  set_preview(art, drawn->bytes, drawn->width, drawn->height);
  return std::nullopt;
}

// Extensions are compared exactly, so "PNG" or "jpeg" is refused. The two vector modes leave the
// switch and share the svg test at the end, while Design takes no media at all.
bool accepts(Mode mode, std::string_view extension) {
  switch (mode.value()) {
    case Mode::Design: return false;
    case Mode::GenerateImage: return extension == "png" || extension == "jpg" || extension == "webp";
    case Mode::GenerateVideo: return extension == "mp4";
    case Mode::GenerateVector:
    case Mode::GenerateAnimatedVector: break;
  }
  return extension == "svg";
}

// Decoding a picture or a video frame may take a while: never on a
// network worker.
void prepare(Dispatch dispatch, Media media, Mode mode, SessionId session, common::Uuid generation) {
  // The lambda is const, so it could not move from a Media it captured by value. Going through the
  // shared pointer allows the move, which also empties the media: the task is good for one run.
  auto held = std::make_shared<Media>(std::move(media));
  Dispatch::run_pooled(std::move(dispatch), [held, mode, session, generation]() -> Event {
    // The error text is in place before any work starts, and the catch sets it again, so the
    // Generated event has a valid result to carry on each path.
    Result<Artwork> result = std::string(kNoPreview);
    try {
      result = preview(std::move(*held), mode);
    } catch (const std::exception&) {
      // Out of memory while decoding: the task failed, not the media.
      result = std::string(kNoPreview);
    }
    return Event{Event::Generated{std::move(result), session, generation}};
  });
}

void accepted(Dispatch dispatch, common::Uuid generation, common::Uuid job, SessionId session) {
  dispatch.emit(Event{Event::GenerationStarted{generation, job, session}});
}

// A failure uses the same Generated event as a finished preview, told apart by the result's second
// alternative. Index 1 is named outright so that the string becomes the error.
void failed(Dispatch dispatch, std::string error, common::Uuid generation, SessionId session) {
  dispatch.emit(Event{Event::Generated{Result<Artwork>(std::in_place_index<1>, std::move(error)), session, generation}});
}

// Parameters of a coroutine live in its frame, so everything the job needs
// outlives the lambda that started it.
net::Task execute(Cloud cloud, common::Uuid generation, std::vector<json_text::Value> inputs, CancelFlag cancel,
                  Mode mode, Dispatch dispatch, SessionId session) {
  // The sink keeps its own copies of dispatch, generation and session; only the job id is filled
  // in when the cloud calls it.
  tsr_cloud_client::cloud::OperationSink sink = std::bind(&accepted, dispatch, generation, std::placeholders::_1, session);
  // The coroutine waits here until the cloud is done. A failure is reported at once, while media
  // goes through prepare(), so the decoding happens on the pool and not where this coroutine
  // resumes.
  auto made = co_await cloud.generate(generation, std::move(inputs), cancel, std::move(sink));
  if (!made) {
    failed(dispatch, std::move(made.error()), generation, session);
    co_return;
  }
  prepare(dispatch, Media{std::move(made->bytes), std::move(made->extension)}, mode, session, generation);
}

bool signed_in(const State& state) { return state.account.has_value(); }

// The open studio's session wins over the current one in the state. With neither, the id is a
// default one.
SessionId session_of(const Front& f) {
  if (f.studio != nullptr) return f.studio->session().id;
  return f.state.current.value_or(SessionId{});
}

// Works only from Reviewing, with a cloud and a signed-in account; otherwise the phase is left as
// it is.
void approve(Front& f) {
  Session& s = f.session;
  auto* reviewing = std::get_if<Reviewing>(&s.phase.value);
  if (!f.cloud || !signed_in(f.state) || reviewing == nullptr) return;
  // From here the Reviewing phase holds a moved-from request, so nothing may return before the
  // phase is replaced at the end. The fresh id is the one that the job's later events carry back.
  Generation request = std::move(reviewing->generation);
  request.id = common::Uuid::new_v4();
  // The job and the Generating phase share this one flag, so setting it through the phase is seen
  // by the running job.
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  // The job must start before the next line moves request and cancel into the phase; afterwards
  // there would be no inputs left to send.
  authorize(*f.cloud, request.id, execution_inputs(request), cancel, request.mode, f.dispatch, session_of(f));
  s.phase.value = Generating{std::move(request), std::move(cancel), false, std::nullopt};
}

void insert(Front& f) {
  Session& s = f.session;
  auto* showing = std::get_if<Showing>(&s.phase.value);
  if (f.blocked || showing == nullptr || f.studio == nullptr || f.editor == nullptr) return;
  state::Studio& studio = *f.studio;
  tsr_blocks::Editor& editor = *f.editor;
  // The mark has to be taken before the insertion, since record_edit() is given it as the state
  // before the change.
  const workspace::history::Mark before = workspace::history::Mark::capture(studio, editor);
  const Artwork& art = showing->artwork;
  const workspace::Art media{std::vector<std::uint8_t>(art.bytes.begin(), art.bytes.end()), art.extension};
  const tsr_agent::tools::Target target = showing->generation.target;
  // A failed insertion returns with the phase still Showing, so the artwork is kept and can be
  // inserted again.
  if (auto placed = workspace::insert_art(target.session, target.slide, studio, editor, media); !placed) {
    s.tool_row(tsr_agent::transcript::kError, std::move(placed.error()), {}, false);
    return;
  }
  // The request is moved out before the phase is reset, because the reset destroys the object that
  // showing and art point into. Neither may be used below.
  const Generation request = std::move(showing->generation);
  if (request.call) s.tools.record_edit(before, studio, editor);
  s.phase = Phase{};
  s.tool_row(tsr_agent::transcript::kAgent,
             std::string("Inserted ") + (request.mode == Mode::GenerateVideo ? "video" : "artwork") +
                 " on the requested slide",
             {}, false);
  // The run's seen revision moves up to include this insertion, so the run's own artwork does not
  // look like a change it has yet to see.
  if (s.run) s.run->seen_revision = workspace::rev(studio, editor);
  // The rest answers a tool call. Artwork that no call asked for is finished once its row is
  // written.
  if (!request.call) return;
  const nlohmann::json answer{{"outcome", "changed"},
                              {"summary", std::string(kInsertedSummary)},
                              {"slide_id", target.slide}};
  // These are the stand-by tools for when the front brings none. They only point at the studio,
  // editor and preferences, and live until this function returns.
  Tooling own;
  own.studio = &studio;
  own.editor = &editor;
  own.preferences = &f.preferences;
  visual::finish_mutation(s, f.dispatch, f.cloud, *request.call, json_text::dump(answer),
                          f.tooling != nullptr ? *f.tooling : own);
}

// Acts on a request under review or a shown result; a running generation is left alone. The call
// is moved out before the phase is reset, and then gets a dismissal as its answer so that it does
// not stay open.
void dismiss(Front& f) {
  Session& s = f.session;
  std::optional<tsr_cloud_client::cloud::ToolCall> call;
  if (auto* reviewing = std::get_if<Reviewing>(&s.phase.value))
    call = std::move(reviewing->generation.call);
  else if (auto* showing = std::get_if<Showing>(&s.phase.value))
    call = std::move(showing->generation.call);
  else
    return;
  s.phase = Phase{};
  if (call) finish_tool_content(s, f.dispatch, f.cloud, tool_text(call->id, kDismissed), false);
}

void refine_composer(Front& f) {
  if (!f.cloud || !signed_in(f.state) || f.composer == nullptr) return;
  const std::string wanted(trimmed(f.composer->text));
  if (wanted.empty()) {
    f.session.tool_row(tsr_agent::transcript::kAgent, std::string(kDescribeRefinement), {}, false);
    return;
  }
  if (auto failed = refine(f.state, f.session, f.dispatch, f.cloud, f.preferences, wanted)) {
    f.session.tool_row(tsr_agent::transcript::kError, std::move(*failed), {}, false);
    return;
  }
  // The text is cleared only after refine() reports no error, so a refused request stays in the
  // composer to be changed.
  clear(*f.composer);
}

}  // namespace

Generation generation(const State& state, tsr_agent::tools::Target target, std::string_view prompt, Mode mode,
                      const Choice& choice, std::optional<Reference> reference,
                      std::optional<tsr_cloud_client::cloud::ToolCall> call) {
  Generation out;
  std::string asked(prompt);
  // Only the text sent to the cloud gets the animation guidance. out.prompt keeps the words as
  // they were given, so a later refinement does not quote the guidance back.
  if (mode == Mode::GenerateAnimatedVector) asked += std::string(kAnimationRequest) + std::string(workspace::kSvgGuidance);
  json_text::Value::Object input;
  set(input, "prompt", text(asked));
  set(input, "output_count", json_text::Value::unsigned_integer(1));
  // Models and sizes belong to generating a picture from nothing.
  if (mode == Mode::GenerateImage && !reference && state.capabilities) {
    set(input, "capability_revision", text(state.capabilities->revision));
    if (choice.model) {
      set(input, "image_model_route", text(choice.model->to_string()));
      // The lookup only finds a name for the route. If the model is no longer listed, the route is
      // still sent and route_name stays at its default.
      for (const auto& model : state.capabilities->custom_models)
        if (model.id == *choice.model) {
          out.route_name = model.model;
          break;
        }
    }
    if (choice.output) {
      set(input, "output_width", json_text::Value::unsigned_integer(choice.output->width));
      set(input, "output_height", json_text::Value::unsigned_integer(choice.output->height));
      set(input, "output_aspect_ratio", text(choice.output->aspect_ratio));
    }
  }
  // This comes after the output size on purpose, and applies in each mode. If the chosen output
  // says 16:9 and the choice itself says 1:1, set() replaces the value and 1:1 is sent.
  if (choice.aspect_ratio) set(input, "output_aspect_ratio", text(*choice.aspect_ratio));
  out.call = std::move(call);
  out.prompt = std::string(prompt);
  // The reference may be moved only now, since the test for models and sizes above still had to
  // see whether there was one.
  out.reference = std::move(reference);
  out.input = json_text::Value::object(std::move(input));
  out.target = target;
  out.aspect_ratio = choice.aspect_ratio;
  out.effort = choice.effort;
  out.mode = mode;
  // The choice is kept whole because refine() rebuilds its selection from it.
  out.choice = choice;
  return out;
}

// The request object comes first and the reference picture, if there is one, second, so the list
// has one or two entries. The input is copied, which leaves the generation whole for the phase
// that keeps it.
std::vector<json_text::Value> execution_inputs(const Generation& g) {
  json_text::Value::Object request;
  set(request, "role", text("request"));
  set(request, "output_kind", text(g.mode.id()));
  set(request, "input", g.input);
  std::vector<json_text::Value> out{json_text::Value::object(std::move(request))};
  if (g.reference) out.push_back(g.reference->input());
  return out;
}

// The format is checked before any decoding. The helpers then fill the preview in place and return
// an error text or nothing, and the bytes in the result may differ from those received when WebP
// became PNG.
Result<Artwork> preview(Media media, Mode mode) {
  if (!accepts(mode, media.extension)) return std::string(kDifferentFormat);
  Artwork art;
  art.bytes = std::move(media.bytes);
  art.extension = std::move(media.extension);
  art.id = common::Uuid::new_v4();
  std::optional<std::string> failed;
  switch (mode.value()) {
    case Mode::GenerateImage: failed = picture(art); break;
    case Mode::GenerateVideo: failed = video(art); break;
    case Mode::GenerateVector: failed = vector(art, false); break;
    case Mode::GenerateAnimatedVector: failed = vector(art, true); break;
    // accepts() has already turned Design away; the case keeps the switch complete.
    case Mode::Design: failed = std::string(kDifferentFormat); break;
  }
  if (failed) return std::move(*failed);
  return art;
}

void authorize(Cloud cloud, common::Uuid generation, std::vector<json_text::Value> inputs, CancelFlag cancel,
               Mode mode, Dispatch dispatch, SessionId session) {
  tsr_cloud_client::runtime::spawn([cloud = std::move(cloud), generation, inputs = std::move(inputs),
                                    cancel = std::move(cancel), mode, dispatch = std::move(dispatch), session] {
    // Captures are const inside this lambda, so the call copies them into the coroutine's own
    // parameters.
    return execute(cloud, generation, inputs, cancel, mode, dispatch, session);
  });
}

// Sends nothing itself: it puts a new request in Reviewing, which needs its own approval. All
// checks that can fail come before the phase changes, so an error leaves the shown result in
// place. With no result showing it returns without an error.
std::optional<std::string> refine(State& state, Session& s, Dispatch&, const std::optional<Cloud>&,
                                  const tsr_agent::Preferences& preferences, std::string_view wanted) {
  // The limit counts bytes, not characters, so accented or non-Latin text reaches it sooner.
  if (wanted.size() > kRefinementLimit) return std::string(kRefinementTooLong);
  auto* showing = std::get_if<Showing>(&s.phase.value);
  if (showing == nullptr) return std::nullopt;
  const Generation& shown = showing->generation;
  const Artwork& art = showing->artwork;
  std::optional<Reference> picture;
  std::string prompt;
  if (shown.mode == Mode::GenerateImage) {
    const auto decoded = engine::decode_image("AI Artwork." + art.extension, as_bytes(art.bytes));
    if (!decoded) return std::string(kUnreadableResult);
    if (!complete(decoded->width, decoded->height, decoded->rgba.size())) return std::string(kInvalidResult);
    // The picture is scaled to fit the reference box before it is packed, so the size of the
    // reference does not follow the size of the result.
    const Fitted fitted = fit(decoded->rgba, decoded->width, decoded->height, kReferenceSide, kReferenceSide);
    Result<Reference> made = make_reference(fitted.rgba, fitted.width, fitted.height);
    if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
    picture = std::move(std::get<Reference>(made));
    prompt = std::string(wanted);
  } else {
    // Without a picture to edit, the text must carry the context. "A fox" refined with "make it
    // blue" becomes "Original request: A fox", then "Refinement: make it blue" on the next line. A
    // further refinement wraps that whole text again.
    prompt = "Original request: " + shown.prompt + "\nRefinement: " + std::string(wanted);
  }
  // The result's own choices, with the picture as the one to edit.
  Selection selection;
  selection.mode = shown.mode;
  selection.image_model = shown.choice.model ? ImageModel::Custom : ImageModel::Default;
  selection.custom_model = shown.choice.model;
  if (shown.choice.output)
    selection.output = shown.choice.output->id;
  else
    selection.output = shown.choice.aspect_ratio;
  selection.edit_picture = picture.has_value();
  // The old choices are resolved again against the present state and preferences, so they may no
  // longer give a valid choice; the request then stops here.
  const std::optional<Choice> choice = state.choose(preferences, selection, shown.mode);
  if (!choice) return std::string(kNoRefineEffort);
  s.tool_row(tsr_agent::transcript::kYou, prompt, {}, false);
  Generation next = generation(state, shown.target, prompt, shown.mode, *choice, std::move(picture), std::nullopt);
  // The assignment destroys the Showing phase that shown and art refer to, so the next request has
  // to be complete before this line.
  s.phase.value = Reviewing{std::move(next)};
  return std::nullopt;
}

// True means that the action was an art action, even if its handler found nothing to do. False
// leaves it to the caller.
bool art_action(const Action& action, Front& f) {
  const Action::Kind& kind = action.kind;
  if (std::holds_alternative<Action::Insert>(kind))
    insert(f);
  else if (std::holds_alternative<Action::Dismiss>(kind))
    dismiss(f);
  else if (std::holds_alternative<Action::Refine>(kind))
    refine_composer(f);
  else if (std::holds_alternative<Action::Authorize>(kind))
    approve(f);
  else
    return false;
  return true;
}

void apply_intent(tsr_agent::GenerationIntent intent, Front& f) {
  if (f.composer == nullptr) return;
  const auto [mode, opening] = tsr_agent::intent_composer(intent);
  Session& s = f.session;
  s.chat_edit.reset();
  s.selection.set_mode(mode);
  if (mode == Mode::Design && s.phase.idle()) s.scripting = false;
  s.selection.mention_agent = true;
  clear(*f.composer);
  f.composer->text = std::string(opening);
  // Cursor and anchor are both set to the end, counted in bytes, so typing continues after the
  // opening and nothing is selected.
  f.composer->cursor = f.composer->anchor = static_cast<std::uint32_t>(f.composer->text.size());
  f.focus_composer = true;
  // Keys go to the composer now, not to the text editor.
  if (f.studio != nullptr) f.studio->session().editor_focus = false;
}

// Requests are counted into memory first and served one a run, so those that arrive together are
// spread over later runs.
void show_result(ecs::World& world, ecs::Local<ShowMemory> memory) {
  if (const auto* queue = world.messages<Action>())
    memory->actions.read(*queue, [&](const Action& a) {
      if (std::holds_alternative<Action::ShowResult>(a.kind)) ++memory->waiting;
    });
  // One a run: a second request in the same frame is the next run's.
  if (memory->waiting == 0) return;
  // The request is used up before the checks below, so one that finds nothing to show is dropped
  // and not tried again.
  --memory->waiting;
  auto* state = world.get_resource<State>();
  if (state == nullptr || !state->current) return;
  const auto found = state->sessions.find(*state->current);
  if (found == state->sessions.end()) return;
  const auto* showing = std::get_if<Showing>(&found->second.phase.value);
  if (showing == nullptr) return;
  const Artwork& art = showing->artwork;
  std::optional<media_editor::RgbaPicture> poster;
  if (!art.preview.empty())
    poster = media_editor::RgbaPicture{art.preview_width, art.preview_height,
                                       std::make_shared<const std::vector<std::uint8_t>>(art.preview)};
  media_editor::ShowMedia shown;
  // A video is sent as its encoded bytes, with the preview as an optional poster, and skips the
  // decoding below.
  if (art.extension == "mp4") {
    shown.content = media_editor::ShowMedia::Video{
        std::make_shared<const std::vector<std::uint8_t>>(art.bytes.begin(), art.bytes.end()), std::move(poster)};
    world.write_message(std::move(shown));
    return;
  }
  // The stored preview was fitted to a small box, so the picture is drawn again from the artwork's
  // bytes at its own size.
  std::optional<media_editor::RgbaPicture> full;
  if (art.extension == "svg") {
    if (auto drawn = tsr_svg::rasterize(art.bytes); drawn && complete(drawn->width, drawn->height, drawn->bytes.size()))
      full = media_editor::RgbaPicture{drawn->width, drawn->height,
                                       std::make_shared<const std::vector<std::uint8_t>>(std::move(drawn->bytes))};
  } else if (auto decoded = deck_runtime::assets::decode_image(deck_model::AssetId{}, as_bytes(art.bytes));
             decoded && !decoded->hdr && decoded->bytes) {
    full = media_editor::RgbaPicture{decoded->width, decoded->height, decoded->bytes};
  }
  // If that fails, the small preview is shown instead. With no preview either, no message is
  // written.
  if (!full) full = std::move(poster);
  if (!full) return;
  shown.content = std::move(*full);
  world.write_message(std::move(shown));
}

}  // namespace tessarine::agent::session
