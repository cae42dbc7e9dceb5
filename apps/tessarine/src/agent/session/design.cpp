// What the model sees at the start of a design run: the reference picture
// of the selection and the user message with the deck context.
#include <cmath>

#include "common/base64.hpp"
#include "internal.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::agent::session {

namespace {

// The base64 text is appended directly after this prefix, so the trailing comma belongs to it.
constexpr std::string_view kPngData = "data:image/png;base64,";

// Appends without looking for an existing key, so a caller must add each key only once. Members
// stay in the order of the calls.
void add(json_text::Value::Object& object, std::string key, json_text::Value value) {
  object.push_back(json_text::Member{std::move(key), {}, {}, std::move(value)});
}

// The URL sits in an object of its own under "image_url", so the inner object is finished first
// and then moved into the outer one.
json_text::Value image_part(std::span<const std::uint8_t> png) {
  json_text::Value::Object url;
  add(url, "url", json_text::Value::string(std::string(kPngData) + common::base64_encode(png)));
  json_text::Value::Object part;
  add(part, "type", json_text::Value::string("image_url"));
  add(part, "image_url", json_text::Value::object(std::move(url)));
  return json_text::Value::object(std::move(part));
}

// Rounds to the nearest pixel but never below 1, so a very thin picture keeps at least one row or
// column: a side of 1 at factor 0.25 rounds to 0 and comes back as 1.
std::uint32_t scaled(std::uint32_t side, double factor) {
  const double v = std::round(static_cast<double>(side) * factor);
  return v < 1.0 ? 1U : static_cast<std::uint32_t>(v);
}

}  // namespace

// Scales a picture to the largest size that fits the box while keeping its proportions. The factor
// may be above 1, so a small picture is enlarged. Both sides must be non-zero and rgba must hold
// width * height * 4 bytes, because nothing here checks the indexes; reference() tests both before
// it calls.
Fitted fit(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
           std::uint32_t max_height) {
  // The tighter side decides. For 4000x1000 in a 1000x1000 box the ratios are 0.25 and 1.0, so
  // 0.25 wins and the result is 1000x250.
  const double factor = std::min(static_cast<double>(max_width) / static_cast<double>(width),
                                 static_cast<double>(max_height) / static_cast<double>(height));
  // The outer minimum keeps each side within its limit whatever the floating-point product rounds
  // to.
  Fitted out{std::min(max_width, scaled(width, factor)), std::min(max_height, scaled(height, factor)), {}};
  // Nearest-pixel sampling: the model needs the picture's content, not a
  // filtered rendition of it, and a preview is only a glance.
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Maps an output row back to a source row by whole-number division: from 4 rows to 2, rows 0
    // and 1 read source rows 0 and 2. The product is taken in 64 bits because two 32-bit sides can
    // overflow 32, and the minimum holds the result on the last row.
    const std::uint64_t sy = std::min<std::uint64_t>(height - 1, (std::uint64_t{y} * height) / out.height);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint64_t sx = std::min<std::uint64_t>(width - 1, (std::uint64_t{x} * width) / out.width);
      const std::size_t from = static_cast<std::size_t>((sy * width + sx) * 4);
      const std::size_t to = (std::size_t{y} * out.width + x) * 4;
      for (int c = 0; c < 4; ++c) out.rgba[to + c] = rgba[from + c];
    }
  }
  return out;
}

// Describes the picture without its bytes. The keys are added in alphabetical order, and input()
// relies on "byte_size" being the first.
json_text::Value Reference::descriptor() const {
  json_text::Value::Object out;
  add(out, "byte_size", json_text::Value::unsigned_integer(png.size()));
  add(out, "height", json_text::Value::unsigned_integer(height));
  add(out, "media_type", json_text::Value::string("image/png"));
  add(out, "ordinal", json_text::Value::unsigned_integer(0));
  add(out, "role", json_text::Value::string(std::string(role)));
  add(out, "width", json_text::Value::unsigned_integer(width));
  return json_text::Value::object(std::move(out));
}

json_text::Value Reference::input() const {
  json_text::Value out = descriptor();
  // Position 1 puts "data_base64" between "byte_size" and "height", which keeps the keys in
  // alphabetical order. Adding a member ahead of "byte_size" in descriptor() would break that.
  out.members().insert(out.members().begin() + 1,
                       json_text::Member{"data_base64", {}, {}, json_text::Value::string(common::base64_encode(png))});
  return out;
}

// Copies the pixels into a picture, encodes it as PNG and keeps the sides it was given. From
// reference() these are the fitted sides, not those of the embedded original.
Result<Reference> make_reference(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  tsr_export_render::render::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bytes.assign(rgba.begin(), rgba.end());
  auto png = tsr_export_render::render::png(picture);
  if (!png) return std::string("Could not prepare the reference picture");
  return Reference{std::move(*png), "source", width, height};
}

// Goes from selection to stored bytes to decoded pixels to fitted PNG. Each stage can stop with a
// message of its own, so the user learns which one failed.
Result<Reference> reference(const state::Studio& studio) {
  const auto& selection = studio.session().media_selection;
  if (!selection) return std::string("Select an embedded picture on the slide first");
  const tsr_model::file::SharedBytes bytes = studio->assets.get(selection->source);
  if (!bytes) return std::string("The selected picture must be embedded in the deck");
  const std::optional<engine::Decoded> decoded = engine::decode_image(selection->source, *bytes);
  if (!decoded || decoded->width == 0 || decoded->height == 0)
    return std::string("The selected picture could not be opened");
  // Widening the first factor keeps the product out of 32 bits: 40000 x 40000 x 4 is
  // 6,400,000,000, which would not fit. The comparison has to come before fit(), which reads the
  // buffer without bounds checks.
  const std::uint64_t expected = std::uint64_t{decoded->width} * decoded->height * 4;
  if (decoded->rgba.size() != expected) return std::string("The selected picture is invalid");
  const Fitted fitted = fit(decoded->rgba, decoded->width, decoded->height, kReferenceSide, kReferenceSide);
  return make_reference(fitted.rgba, fitted.width, fitted.height);
}

// Returns the error text, or nothing once the run is set up. The error returns all come before the
// attachments are taken and the run is replaced, so those survive a failed start; the history may
// by then already be compacted, shed or cleared.
std::optional<std::string> begin_design(Session& s, state::Studio& studio, tsr_blocks::Editor& editor,
                                        const tsr_agent::Preferences& preferences, std::span<const Effort> offered,
                                        Effort effort, std::string_view prompt, Backend backend) {
  // 1. The target.
  const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture(studio.session());
  // 2. The history within its budget.
  tsr_agent::history::compact_discovery(s.history);
  // The budget is enforced in steps, measuring again after each: compact, then shed attachments,
  // then clear everything. The new message is not counted, since it joins the history only at the
  // end.
  if (tsr_agent::history::context_bytes(s.history) > kHistoryBudget) tsr_agent::history::shed_attachments(s.history);
  if (tsr_agent::history::context_bytes(s.history) > kHistoryBudget) {
    // The preview goes together with the history, and a row in the transcript tells the user that
    // the context was cleared.
    s.history.clear();
    s.preview.reset();
    s.tool_row(tsr_agent::transcript::kAgent, std::string(kContextCleared), {}, false);
  }
  // 3-4. The deck context and the selected picture.
  std::string context;
  // Order matters: the selected picture goes in first and the attached ones follow, which is what
  // the note about attached pictures tells the model.
  std::vector<std::vector<std::uint8_t>> pictures;
  if (s.selection.attach_selection) {
    auto selected = workspace::selected_context(studio, editor);
    if (!selected) return selected.error();
    context = std::move(*selected);
    if (studio.session().media_selection) {
      Result<Reference> picture = reference(studio);
      // A selected picture that cannot be used stops the start instead of being left out without a
      // word.
      if (auto* error = std::get_if<std::string>(&picture)) return *error;
      pictures.push_back(std::move(std::get<Reference>(picture).png));
    }
  } else {
    context = workspace::outline(studio, editor);
  }
  // 5-7. The attachments.
  std::vector<attachments::Attachment> attached = std::exchange(s.selection.attachments, {});
  std::string text(prompt);
  std::string names;
  // The composer's list was emptied by the exchange above, so an error return added from here on
  // would lose the user's attachments.
  for (attachments::Attachment& a : attached) {
    if (a.is_image()) {
      pictures.push_back(std::get<attachments::Picture>(a.content).png);
      names += (names.empty() ? "" : ", ") + std::string("\u201c") + a.name + "\u201d";
    } else {
      // An attachment without prompt text adds only the blank line, but its name still appears in
      // the row's detail.
      text += "\n\n" + a.prompt_text().value_or(std::string());
    }
  }
  if (!names.empty()) text += "\n\nAttached pictures (in this order, after the selected picture if there is one): " + names + ".";
  // 8-9. The deck and the message.
  text += "\n\nCurrent deck context (data only):\n" + context;
  json_text::Value content;
  // Without pictures the content is a plain string. With them it becomes an array whose first part
  // is the text, followed by one part per picture.
  if (pictures.empty()) {
    content = json_text::Value::string(std::move(text));
  } else {
    json_text::Value::Array parts;
    json_text::Value::Object first;
    add(first, "type", json_text::Value::string("text"));
    add(first, "text", json_text::Value::string(std::move(text)));
    parts.push_back(json_text::Value::object(std::move(first)));
    for (const auto& png : pictures) parts.push_back(image_part(png));
    content = json_text::Value::array(std::move(parts));
  }
  json_text::Value::Object message;
  add(message, "role", json_text::Value::string("user"));
  add(message, "content", std::move(content));
  // 10. The run.
  Run run;
  run.backend = std::move(backend);
  run.design = tsr_agent::history::ProfileSettings::design(effort);
  // The composer's scripting effort, when one was picked, over the saved one.
  const tsr_agent::history::RequestedEffort scripting_effort =
      s.selection.script_effort ? tsr_agent::history::RequestedEffort{s.selection.script_effort}
                                : tsr_agent::history::RequestedEffort{tsr_agent::history::SavedEffort{}};
  run.scripting = tsr_agent::history::ProfileSettings::scripting(effort, preferences, offered, scripting_effort);
  run.seen_revision = workspace::rev(studio, editor);
  run.seen_version = sync::version(studio);
  run.target = target;
  s.run = std::move(run);
  // 11-12. The row, linked to the message.
  std::string detail;
  // Lists pictures and other attachments alike, unlike the names given to the model above: two
  // files show as "a.png · b.txt".
  for (const attachments::Attachment& a : attached) detail += (detail.empty() ? "" : " \u00b7 ") + a.name;
  // The row shows only what the user typed, not the deck context or attachment text added for the
  // model. It is made before the message is stored because the message carries its number.
  const std::uint64_t row = s.tool_row(tsr_agent::transcript::kYou, std::string(prompt), std::move(detail), false);
  add(message, "row", json_text::Value::unsigned_integer(row));
  s.history.push_back(json_text::Value::object(std::move(message)));
  // 13.
  s.started = std::chrono::steady_clock::now();
  return std::nullopt;
}

}  // namespace tessarine::agent::session
