// The dock's agent page: its body mounted once per `AgentPanel` node and
// kept in line with the agent session each frame by `native::fill`.
#include <algorithm>

#include "common/quote.hpp"
#include "internal.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/registry.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/session/conversations.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/registry_ui.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"

namespace tessarine::agent::panel {

namespace {

namespace c = tsr_agent::composer;
namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using native::ConversationTitle;
using native::HistoryButton;
using tsr_agent::Action;
using tsr_agent::Mode;

// These values are positions in the session's phase variant: `fill` stores `phase.value.index()`
// in the snapshot and the rules below compare against them. Reordering the variant's alternatives
// still compiles but shifts every comparison, so the two lists must move together.
constexpr std::size_t kIdle = 0, kThinking = 1, kRendering = 2, kPicking = 3, kReviewing = 4, kGenerating = 5,
                      kShowing = 6;
// Names one value in two places: the picker opened by `open_history` and the history button's own
// values written by `fill`. The current conversation is ticked because both use this id.
constexpr std::string_view kHistoryField = "ai.conversation-history";
// Counted in code points, not bytes, since `first_chars` does the cutting.
constexpr std::size_t kExcerpt = 90;

using c::marked;
using c::set_display;
using c::set_flag;

// The result is a view into the argument, so the caller must keep that text alive. For "  hi \n"
// the first kept byte is 2 and the last is 3, giving a length of 2.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\r\f\v";
  const auto start = text.find_first_not_of(kWhite);
  // Text that is empty or all white space ends here; passing `npos` on to `substr` would throw.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kWhite) - start + 1);
}

// The first `n` code points of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  // `at` is a byte offset that rests on a code point boundary after each round: one step over the
  // leading byte, then over the continuation bytes (10xxxxxx). In "éa" with n = 1 the é takes two
  // bytes, so `at` ends at 2 and no character is split.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  // When the text has fewer than `n` code points the loop stops at its end and the whole text is
  // returned.
  return std::string(text.substr(0, at));
}

// Phases in which no work is under way. `fill` takes the opposite as `busy`, so waiting for a file
// choice counts as busy, while a request in review or a shown result does not.
bool settled(std::size_t phase) { return phase == kIdle || phase == kReviewing || phase == kShowing; }

// The pointer is borrowed from the studio and is null when there is no studio, so callers test it
// before reading the threads.
const session::conversations::Conversations* saved(const state::Studio* studio) {
  return studio ? &studio->media.conversations : nullptr;
}

// The saved conversations, newest first, as a picker ticking the current
// one (the history button's own value). The shared chat's entry comes
// with the shared chat (docs/gaps.md).
void open_history(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  // Keeps the click from travelling on to the button's ancestors.
  t.propagate(false);
  auto studio = editor::document::DocumentWorld(world).studio();
  const auto* list = studio ? saved(*studio) : nullptr;
  std::vector<spec::Choice> choices;
  // The shared chat is offered first and carries an empty id; the value "shared" is the same word
  // `fill` stores on the button while that chat is open.
  if (studio && sync::chat::shared(**studio))
    choices.push_back(spec::Choice::new_("shared", "Shared chat")
                          .with_action(tsr_design::action::Action::message(Action{Action::OpenConversation{std::nullopt}})));
  // Walking backwards gives newest first as long as the newest thread is kept at the end of
  // `threads`. Each choice's value is the conversation id as text, which must match what `fill`
  // writes to the button for the tick to appear.
  if (list != nullptr)
    for (auto it = list->threads.rbegin(); it != list->threads.rend(); ++it)
      choices.push_back(spec::Choice::new_(it->id.to_string(), it->title())
                            .with_action(tsr_design::action::Action::message(Action{Action::OpenConversation{it->id}})));
  // Nothing to choose means no picker. `fill` disables the button under the same condition, so the
  // two tests should change together.
  if (choices.empty()) return;
  tsr_design::popover::OpenPicker picker;
  picker.groups = {tsr_agent::settings::group(std::move(choices))};
  picker.anchor = t.target();
  picker.field = spec::FieldId(std::string(kHistoryField));
  world.write_message(std::move(picker));
}

// The route's name wins when the request has one; otherwise the mode's label stands in, followed
// by the effort.
std::string review_text(const session::Generation& g) {
  const std::string label = g.route_name ? *g.route_name : std::string(g.mode.label());
  return label + " \u00b7 " + std::string(g.effort.label());
}

// Video and animated vector results get their own wording and the remaining modes share the last
// line. The prompt is cut at `kExcerpt` code points with no mark to show the cut.
std::string result_text(const session::Generation& g) {
  const std::string excerpt = first_chars(g.prompt, kExcerpt);
  if (g.mode == Mode::GenerateVideo) return "Video ready to insert \u00b7 " + excerpt;
  if (g.mode == Mode::GenerateAnimatedVector) return "Animated SVG ready to insert \u00b7 " + excerpt;
  return "Ready to insert \u00b7 " + excerpt;
}

// Looks at every mounted prompt and stops at the first with something other than white space, so a
// prompt of blanks does not enable sending.
bool any_prompt_text(ecs::World& world) {
  for (const auto& [prompt, field] : world.query<const c::Prompt, const ui::EditableText>()) {
    (void)prompt;
    if (!trimmed(field.text).empty()) return true;
  }
  return false;
}

// Makes a texture from the artwork's RGBA preview. It gives nothing when there is no render
// device, when a side is zero, when the pixels are too few, or when the device refuses the texture
// or the write.
std::optional<gpu::Texture> upload(ecs::World& world, const session::Artwork& art) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  // Four bytes per pixel, widened to `size_t` before multiplying so a large picture does not wrap
  // in 32 bits. A 200 by 100 preview needs 80,000 bytes; a longer buffer is accepted and its tail
  // ignored.
  const std::size_t bytes = std::size_t{art.preview_width} * art.preview_height * 4;
  if (!rd || art.preview_width == 0 || art.preview_height == 0 || art.preview.size() < bytes) return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = "agent result preview";
  d.size = {art.preview_width, art.preview_height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  // `CopyDst` is needed for the write below, `TextureBinding` for drawing the picture afterwards.
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) return std::nullopt;
  // The layout is an offset of 0, then the bytes in a row, then the rows. Rows are tightly packed,
  // so a width of 200 gives 800 bytes per row.
  if (!rd->queue.write_texture({*texture}, std::span<const std::uint8_t>(art.preview.data(), bytes),
                               {0, art.preview_width * 4, art.preview_height},
                               {art.preview_width, art.preview_height, 1}))
    return std::nullopt;
  return *texture;
}

// Runs each frame, so every preview node remembers in `key` the id of the artwork it holds, and
// the pixels are sent to the device again only when that id changes.
void fill_preview(ecs::World& world, const session::Session& s) {
  const auto* showing = std::get_if<session::Showing>(&s.phase.value);
  const bool picture = showing != nullptr && !showing->artwork.preview.empty();
  const std::string key = picture ? showing->artwork.id.to_string() : std::string();
  for (ecs::Entity e : marked<c::Preview>(world)) {
    set_display(world, e, picture);
    const auto* held = world.get<c::Preview>(e);
    if (!picture) {
      // The key tells whether there is anything to let go of. On leaving the result the texture is
      // replaced by an empty one and the key cleared, and later frames skip both writes.
      if (held->key) {
        world.get_mut<c::Preview>(e)->get().key.reset();
        world.get_mut<ui::ImageNode>(e)->get().texture = gpu::Texture{};
      }
      continue;
    }
    if (held->key == key) continue;
    // Set before the upload, so an artwork is tried once per node while it stays shown, not on
    // every frame.
    world.get_mut<c::Preview>(e)->get().key = key;
    if (auto texture = upload(world, showing->artwork)) world.get_mut<ui::ImageNode>(e)->get().texture = *texture;
    auto n = world.get_mut<ui::Node>(e);
    // The cast comes before the division so the ratio keeps its fraction: 1200 by 800 gives 1.5,
    // where whole numbers would give 1. With automatic width and a 100 percent maximum, the
    // picture keeps its shape and stays within its parent.
    n->get().aspect_ratio =
        static_cast<float>(showing->artwork.preview_width) / static_cast<float>(showing->artwork.preview_height);
    n->get().width = ui::Val::auto_();
    n->get().max_width = ui::Val::percent(100);
    n->get().align_self = ui::Align::Center;
  }
}

// Rebuilds the chips only when a text key of what they show differs from `memory`, which the
// caller keeps between frames.
void fill_chips(ecs::World& world, const session::Session& s, std::string& memory) {
  const auto& sel = s.selection;
  const bool design = sel.mode == Mode::Design, image = sel.mode == Mode::GenerateImage;
  // Attachments enter the key in Design mode alone, because no other mode draws them. Names are
  // quoted so that a comma inside a name does not read as two names.
  std::string names = "[";
  if (design)
    for (std::size_t i = 0; i < sel.attachments.size(); ++i)
      names += (i ? ", " : "") + common::debug_quoted(sel.attachments[i].name);
  names += "]";
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  // The two flags are masked by mode in the same way, so a setting that the current mode does not
  // show causes no rebuild. Image mode with a selected picture gives "false true []".
  const std::string key = flag(design && sel.attach_selection) + " " + flag(image && sel.edit_picture) + " " + names;
  for (const auto& [e, added] : world.query<ecs::Entity, ecs::Added<c::AttachmentChips>>()) {
    (void)added;
    // A row mounted this frame is still empty even if the selection has not changed. Clearing the
    // memory forces a rebuild, since the key itself is never empty.
    memory.clear();
    (void)e;
  }
  if (key == memory) return;
  memory = key;
  for (ecs::Entity row : marked<c::AttachmentChips>(world)) {
    // Copied first, because despawning a child alters the very list being walked.
    const std::vector<ecs::Entity> old(world.children(row).begin(), world.children(row).end());
    for (ecs::Entity child : old) world.despawn(child);
    if (design) {
      if (sel.attach_selection) (void)c::attachment_chip(world, row, "pointer", "Selection", Action{Action::AttachSelection{}});
      // The remove action carries a position in the list, not a name. That position stays right
      // because the key holds the names in order, so adding, removing or moving a differently
      // named attachment rebuilds the chips with new positions.
      for (std::size_t i = 0; i < sel.attachments.size(); ++i)
        (void)c::attachment_chip(world, row, sel.attachments[i].is_image() ? "image" : "doc", sel.attachments[i].name,
                                 Action{Action::RemoveAttachment{i}});
    } else if (image && sel.edit_picture) {
      (void)c::attachment_chip(world, row, "image", "Selected image", Action{Action::EditSelectedImage{}});
    }
  }
}

// Draws the private conversation into every transcript column. Two keys are kept: the content
// alone, which decides scrolling, and the content plus the expanded rows, which decides
// rebuilding.
void fill_transcript(ecs::World& world, const session::Session& s, bool busy, std::string_view phase_line,
                     native::FillMemory& memory) {
  std::optional<std::string> working;
  if (busy) working = std::string(phase_line);
  // Partial reply text exists only in the thinking phase and is empty in all others.
  std::string streamed;
  if (const auto* thinking = std::get_if<session::Thinking>(&s.phase.value)) streamed = thinking->text;
  std::string rows;
  for (const auto& r : s.rows) rows += std::to_string(r.id) + " " + r.label + " " + r.text + " " + r.detail + "\n";
  // "None" without quotes marks the absence of a working line, so it differs from a quoted line
  // that happens to say None.
  const std::string content =
      (working ? common::debug_quoted(*working) : std::string("None")) + "\n" + streamed + "\n" + rows;
  // Stands in when the world has no `Expanded` resource. It is a named local because `open` may
  // refer to it until the end of the function.
  const tsr_agent::transcript::Expanded none;
  const auto* expanded = world.get_resource<tsr_agent::transcript::Expanded>();
  const tsr_agent::transcript::Expanded& open = expanded ? *expanded : none;
  // Opening or closing a row changes this key but not `content`, so the column is rebuilt without
  // jumping to the end.
  std::string key = content + "[";
  for (std::uint64_t id : open.ids) key += std::to_string(id) + ",";
  key += "]";
  const std::vector<ecs::Entity> columns = marked<c::Transcript>(world);
  // A column with no children, such as one just mounted, must be built even when the key matches.
  // With no columns at all this is true.
  const bool filled =
      std::ranges::all_of(columns, [&](ecs::Entity e) { return !world.children(e).empty(); });
  // The shared chat draws into the same columns. Forgetting its key here, before the early return,
  // makes `fill_shared` rebuild when the user goes back to it.
  memory.shared_key.reset();
  if (key == memory.transcript_key && filled) return;
  // A copy, because `open` may point into a resource of the world that the loop below changes.
  const tsr_agent::transcript::Expanded kept = open;
  for (ecs::Entity column : columns) {
    const std::vector<ecs::Entity> old(world.children(column).begin(), world.children(column).end());
    for (ecs::Entity child : old) world.despawn(child);
    tsr_agent::transcript::transcript(world, column, s.rows, working, streamed, kept);
    // The offset is far larger than a usual conversation and stands for the end. The old content
    // is compared here, so `memory` must not be updated until the loop is done.
    if (content != memory.transcript_content && !s.rows.empty())
      if (auto scroll = world.get_mut<ui::ScrollPosition>(column)) scroll->get().offset.y = 1'000'000;
  }
  memory.transcript_key = std::move(key);
  memory.transcript_content = content;
}

// The chat's messages, rebuilt when the chat's revision, the document or
// the editing flag changed; only the first two scroll to the end.
void fill_shared(ecs::World& world, state::Studio& studio, bool editing, native::FillMemory& memory) {
  tsr_sync_ui::chat::SharedChat* chat = sync::chat::get_mut(studio);
  // No chat gives 0 and a chat at revision 0 gives 1, so a chat that appears with nothing in it
  // still counts as a change. The document id keeps two documents at the same revision apart.
  const std::pair<std::uint64_t, std::uint64_t> key{studio.session().id.value, chat ? chat->revision() + 1 : 0};
  const std::vector<ecs::Entity> columns = marked<c::Transcript>(world);
  const bool filled = std::ranges::all_of(columns, [&](ecs::Entity e) { return !world.children(e).empty(); });
  if (memory.shared_key == std::pair(key, editing) && filled) return;
  std::vector<tsr_sync::chat::Message> messages;
  std::optional<std::pair<common::Uuid, std::string>> viewer;
  std::vector<tsr_agent::transcript::Participant> participants;
  std::optional<tsr_sync::chat::ChatScope> edit;
  if (chat) {
    // If the messages cannot be read the list stays empty and the columns are cleared of their old
    // rows.
    if (auto read = chat->messages()) messages = std::move(*read);
    if (chat->member()) viewer = std::pair{chat->member()->user, chat->member()->name};
    for (const auto& m : chat->members()) participants.push_back({m.user, m.colour});
    // While one message is being edited no scope is handed to the rows.
    if (!editing) edit = chat->scope();
  }
  // The editing flag is left out of this comparison. A missing key, as after a spell in the
  // private transcript, also scrolls.
  const bool scroll = !memory.shared_key || memory.shared_key->first != key;
  // Only the last `kSharedShown` messages are drawn. The size test comes first because the
  // subtraction is unsigned and would wrap for a short chat; five messages over the limit start at
  // index 5.
  const std::size_t first = messages.size() > native::kSharedShown ? messages.size() - native::kSharedShown : 0;
  for (ecs::Entity column : columns) {
    const std::vector<ecs::Entity> old(world.children(column).begin(), world.children(column).end());
    for (ecs::Entity child : old) world.despawn(child);
    for (std::size_t i = first; i < messages.size(); ++i)
      tsr_agent::transcript::shared_message(world, column, messages[i], viewer, participants, edit);
    if (scroll && !messages.empty())
      if (auto position = world.get_mut<ui::ScrollPosition>(column)) position->get().offset.y = 1'000'000;
  }
  memory.shared_key = std::pair(key, editing);
  // The columns now hold chat messages, so the private transcript must not mistake its old key for
  // what is on screen.
  memory.transcript_key.clear();
}

// Which composer buttons show, are disabled or selected, by action.
struct Rule {
  // Each answer below reads shown, disabled, selected, in that order. The snapshot is held by
  // reference, so a `Rule` must not outlive it; `button_state` builds one per call.
  const Snapshot& s;
  bool idle, reviewing, showing, calm;
  // A private conversation hides this while busy and enables it only when idle, so during review
  // it is visible but disabled. The shared chat keeps it in place and usable whatever the agent is
  // doing, as long as there is text and the chat is writable.
  ButtonState operator()(const Action::Submit&) const {
    return {(s.shared || !s.busy) && !s.editing, !(s.has_prompt && s.can_send && (idle || s.shared)), false};
  }
  // Takes the place of Submit while a shared message is edited: the two test `editing` in opposite
  // ways, so they do not show together.
  ButtonState operator()(const Action::SaveChatEdit&) const {
    return {s.editing, !(s.can_send && s.has_prompt), false};
  }
  ButtonState operator()(const Action::CancelChatEdit&) const { return {s.editing, false, false}; }
  // In a private conversation this and Submit swap on `busy`; in the shared chat both can be
  // visible.
  ButtonState operator()(const Action::Stop&) const { return {s.busy, false, false}; }
  // Stays visible in every phase and is disabled while work is running, as is deleting below.
  ButtonState operator()(const Action::Reset&) const { return {true, !calm, false}; }
  ButtonState operator()(const Action::DeleteConversation&) const { return {s.conversation, !calm, false}; }
  // A request in review is always ready to be authorised.
  ButtonState operator()(const Action::Authorize&) const { return {reviewing, !s.signed_in, false}; }
  ButtonState operator()(const Action::Insert&) const { return {showing, false, false}; }
  ButtonState operator()(const Action::Refine&) const { return {showing && !s.editing, !s.signed_in, false}; }
  ButtonState operator()(const Action::Dismiss&) const { return {reviewing || showing, false, false}; }
  // The third value draws the button as pressed while the selection is attached.
  ButtonState operator()(const Action::AttachSelection&) const {
    return {idle && s.mode == Mode::Design, !s.can_send, s.attach_selection};
  }
  ButtonState operator()(const Action::AttachFile&) const {
    return {idle && (s.mode == Mode::Design || s.mode == Mode::GenerateImage) && !s.editing, false, false};
  }
  // Disabled only when no picture is selected and the option is off. Once on, it stays clickable
  // after the picture is deselected, so the user can still reach it.
  ButtonState operator()(const Action::EditSelectedImage&) const {
    return {idle && s.mode == Mode::GenerateImage, !s.selected_picture && !s.use_selected_image,
            s.use_selected_image};
  }
  // The second half of the approval picks between the two allow buttons: false shows this one,
  // true shows the always-allow one. They are never both visible, and Deny accompanies either.
  ButtonState operator()(const Action::AcpAllow&) const { return {s.approval && !s.approval->second, false, false}; }
  ButtonState operator()(const Action::AcpAlwaysAllow&) const {
    return {s.approval && s.approval->second, false, false};
  }
  ButtonState operator()(const Action::AcpDeny&) const { return {s.approval.has_value(), false, false}; }
  ButtonState operator()(const Action::EndScripting&) const { return {s.scripting, !idle, true}; }
  // Catches each action without a rule of its own; the exact overloads above win over the
  // template. A newly added action therefore compiles without a rule and gets a default
  // `ButtonState`.
  template <class Other>
  ButtonState operator()(const Other&) const {
    return {};
  }
};


}  // namespace

// Gives the one line that describes the phase. `fill` uses it as the notice when idle, as the
// working line of the transcript when busy, and as the result panel's status in review or when a
// result is shown.
std::string phase_text(const session::State& state, const tsr_agent::Preferences& preferences,
                       const session::Session& s) {
  // One overload per phase and no fallback, so a phase added to the variant fails to compile until
  // it has a text here.
  struct Text {
    const session::State& state;
    const tsr_agent::Preferences& preferences;
    const session::Session& s;
    std::string operator()(const session::Idle&) const {
      // A value from `readiness` is the text to show, and it goes ahead of the note about the
      // source image. With neither, the empty string makes `fill` hide the notice.
      if (auto hint = state.readiness(preferences, s.selection.mode)) return *hint;
      if (s.selection.edit_picture) return "The selected image will be sent as the source.";
      return {};
    }
    std::string operator()(const session::Thinking&) const { return "Working"; }
    std::string operator()(const session::Rendering&) const { return "Looking at the slide"; }
    std::string operator()(const session::Picking&) const { return "Choose a file to continue"; }
    std::string operator()(const session::Reviewing& r) const { return review_text(r.generation); }
    std::string operator()(const session::Generating& g) const {
      return g.generation.mode == Mode::GenerateVideo ? "Generating video" : "Generating artwork";
    }
    std::string operator()(const session::Showing& r) const { return result_text(r.generation); }
  };
  return std::visit(Text{state, preferences, s}, s.phase.value);
}

// Depends on nothing but its two arguments, so the same action and snapshot give the same answer.
// `phase` must hold the variant's index for the comparisons to work.
ButtonState button_state(const Action& action, const Snapshot& s) {
  const bool idle = s.phase == kIdle, reviewing = s.phase == kReviewing, showing = s.phase == kShowing;
  const bool calm = settled(s.phase);
  return std::visit(Rule{s, idle, reviewing, showing, calm}, action.kind);
}

// The first condition that holds supplies the text, so the order of the tests is the order of
// importance: access and delivery problems, then the user's own editing, then what others are
// doing, then the general hint.
std::string native::shared_notice(state::Studio& studio, bool signed_in, bool editing) {
  tsr_sync_ui::chat::SharedChat* chat = sync::chat::get_mut(studio);
  // A chat that is already connected passes this test even without an account.
  if (!signed_in && !(chat && chat->connected())) return "Sign in to join shared chat";
  if (chat) {
    if (chat->access_denied()) return "Shared chat access ended";
    if (chat->unsent()) return "Some of your chat changes could not be sent";
    if (chat->connecting()) return "Connecting to shared chat\u2026";
  }
  if (editing) return "Editing message";
  // Only the first typing peer is named, and typing is reported ahead of a working agent.
  if (studio.sync)
    for (const auto& peer : studio.sync->peers())
      if (peer.typing) return peer.name + " is typing\u2026";
  if (chat) {
    const std::vector<common::Uuid> working = chat->working();
    for (const auto& m : chat->members()) {
      // The viewer's own agent is skipped, so the notice speaks only of other members.
      if (chat->member() && m.user == chat->member()->user) continue;
      if (std::ranges::find(working, m.user) != working.end()) return m.name + "\u2019s agent is working";
    }
    if (chat->connected()) return "Use @agent to ask your agent";
  }
  // Reached with no chat object, or with one that is not connected and matched no earlier test.
  return "Shared chat is offline";
}

// Gives token 19 when the session is idle, can send and has prompt text, and 13 if any of the
// three fails. `fill` writes it to the send button's background.
std::uint8_t send_token(const Snapshot& s) { return s.phase == kIdle && s.can_send && s.has_prompt ? 19 : 13; }

namespace native {

// Compares before writing because `fill` calls it for its labels on every frame; text that is
// already right is left untouched. An entity without `Text` is ignored.
void set_text(ecs::World& world, ecs::Entity e, std::string_view want) {
  const auto* t = world.get<ui::Text>(e);
  if (t != nullptr && t->text != want) world.get_mut<ui::Text>(e)->get().text = std::string(want);
}

// Builds the history button and the two square buttons once. What changes later is found by `fill`
// through the marker components inserted here.
void mount_header(ecs::World& world, ecs::Entity row) {
  const ecs::Entity history = buttons::spawn_button(world, row, tsr_design::action::Action{}, "",
                                                    spec::ButtonStyle::Plain());
  world.insert(history, tsr_design::tooltip::Tooltip::new_("Conversation history"));
  // `fill` reads this component from every `HistoryButton` without a null check, so it has to be
  // present.
  world.insert(history, spec::InstanceValues{});
  // The button was spawned with an empty action; the click is handled by this observer instead.
  world.observe(history, &open_history);
  ui::Node clip;
  // A zero minimum width lets the title shrink below its text, and clipping cuts what no longer
  // fits, so a long title does not push the other buttons out of the row.
  clip.min_width = ui::Val::zero();
  clip.overflow = ui::Overflow::clip();
  const ecs::Entity title = tsr_design::nodes::text(world, history, "Conversation history",
                                                    tokens::ty::small(), Tok(14), tsr_design::nodes::Wrap::No, clip);
  world.insert(title, ConversationTitle{});
  if (const auto down = tsr_design::icons::Icon::from_name("down"))
    (void)tsr_design::icons::spawn_icon(world, history, *down, Tok(15), 12);
  world.insert(history, HistoryButton{});
  if (auto n = world.get_mut<ui::Node>(history)) {
    // The history button takes the space the two fixed squares leave over. It needs the zero
    // minimum too, or its content would keep it from shrinking.
    n->get().flex_grow = 1;
    n->get().min_width = ui::Val::zero();
    n->get().justify_content = ui::Align::FlexStart;
    n->get().overflow = ui::Overflow::clip();
  }
  const auto square = spec::ButtonStyle::Icon(28);
  const ecs::Entity fresh = buttons::spawn_message_button(world, row, Action{Action::Reset{}}, "icon:compose", square);
  // The message button already sends the action; this second copy is what `fill` passes to
  // `button_state` to show or disable it.
  world.insert(fresh, c::ComposerButton{Action{Action::Reset{}}});
  world.insert(fresh, tsr_design::tooltip::Tooltip::new_("New conversation"));
  const ecs::Entity remove =
      buttons::spawn_message_button(world, row, Action{Action::DeleteConversation{}}, "icon:trash", square);
  world.insert(remove, c::ComposerButton{Action{Action::DeleteConversation{}}});
  world.insert(remove, tsr_design::tooltip::Tooltip::new_("Delete conversation"));
}

// Reads session, settings and document into one `Snapshot`, then brings each mounted part in line
// with it. Most steps compare before they write, since this runs every frame. Without session
// state or an active session it leaves the page as it is.
void fill(ecs::World& world, ecs::Local<FillMemory> memory) {
  auto state_ref = world.resource_mut<session::State>();
  if (!state_ref) return;
  // Asked before the bypass below, which hands out a mutable reference without marking the state
  // as changed. Marking it here would make the state look changed on later frames and refill the
  // values each time.
  const bool state_changed = state_ref->is_changed();
  session::State& state = state_ref->bypass_change_detection();
  const session::Session* found = state.active();
  if (found == nullptr) return;
  const session::Session& s = *found;
  const auto* settings = world.get_resource<settings::Settings>();
  const tsr_agent::Preferences preferences = settings ? settings->ai() : tsr_agent::Preferences{};
  // Reading the chat (its messages, its runs) needs it mutable; nothing
  // the panel does changes the document.
  auto studio_found = editor::document::DocumentWorld(world).studio_mut();
  // Null when no document is open; the steps below test it before use.
  state::Studio* studio = studio_found ? &studio_found->bypass_change_detection() : nullptr;
  bool settings_changed = false;
  // Taken mutably just to ask whether the settings changed; nothing is written through it.
  if (auto watched = world.resource_mut<settings::Settings>()) settings_changed = watched->is_changed();

  Snapshot snap;
  snap.phase = s.phase.value.index();
  snap.mode = s.selection.mode;
  snap.busy = !settled(snap.phase);
  snap.signed_in = state.account.has_value();
  snap.needs_cloud = state.needs_cloud(preferences, snap.mode);
  snap.shared = studio && s.is_shared(*studio);
  snap.editing = s.editing_shared_message();
  const tsr_sync_ui::chat::SharedChat* chat = studio ? sync::chat::get(*studio) : nullptr;
  // The shared chat needs only to exist and be writable. A private conversation needs `readiness`
  // to raise no objection and `choose` to find something for the current mode.
  if (snap.shared)
    snap.can_send = chat && chat->writable();
  else
    snap.can_send = !state.readiness(preferences, snap.mode) && state.choose(preferences, s.selection, snap.mode);
  snap.has_prompt = any_prompt_text(world);
  snap.scripting = s.scripting;
  snap.conversation = s.private_id.has_value();
  snap.attach_selection = s.selection.attach_selection;
  snap.use_selected_image = s.selection.edit_picture;
  snap.selected_picture = studio && (*studio)->media_selection.has_value();
  snap.approval = s.approval();

  // Header: title and history.
  const auto* list = saved(studio);
  // Stays null when the session's id is not among the saved threads, and the title then falls back
  // to the general one.
  const session::conversations::Conversation* current = nullptr;
  if (list && s.private_id)
    for (const auto& conv : list->threads)
      if (conv.id == *s.private_id) current = &conv;
  const std::string title = snap.shared ? std::string("Shared chat")
                            : current   ? current->title()
                                        : std::string("Conversation history");
  for (ecs::Entity e : marked<ConversationTitle>(world)) set_text(world, e, title);
  // Must be spelled as `open_history` spells its choices: the id as text, or "shared". An empty
  // value matches none of them, so nothing is ticked.
  const std::string wanted = s.private_id ? s.private_id->to_string()
                             : snap.shared ? std::string("shared")
                                           : std::string();
  const bool chat_document = studio && sync::chat::shared(*studio);
  for (ecs::Entity e : marked<HistoryButton>(world)) {
    if (world.get<spec::InstanceValues>(e)->values.get(kHistoryField).text() != wanted)
      world.get_mut<spec::InstanceValues>(e)->get().values.set(
          spec::FieldId(std::string(kHistoryField)), spec::Shown::own(spec::Value::Text(wanted)));
    set_flag<tokens::Disabled>(world, e, !chat_document && (list == nullptr || list->threads.empty()));
  }

  const std::string line = phase_text(state, preferences, s);
  // `shared` is true only with a studio present, which makes the dereference valid. In a private
  // conversation the notice is limited to the idle phase, because the other phases show their line
  // in the transcript or the result panel.
  const std::string notice = snap.shared ? shared_notice(*studio, snap.signed_in, snap.editing)
                             : snap.phase == kIdle ? line
                                                   : std::string();
  for (const auto& [e, part] : world.query<ecs::Entity, const c::Part>()) {
    // A part without a case below stays visible.
    bool shown = true;
    switch (part.value) {
      case c::Part::DesignIcon: shown = snap.mode == Mode::Design; break;
      case c::Part::ImageIcon: shown = snap.mode == Mode::GenerateImage; break;
      case c::Part::VideoIcon: shown = snap.mode == Mode::GenerateVideo; break;
      case c::Part::VectorIcon: shown = snap.mode == Mode::GenerateVector; break;
      case c::Part::AnimatedVectorIcon: shown = snap.mode == Mode::GenerateAnimatedVector; break;
      case c::Part::AccountNotice: shown = !notice.empty(); break;
      case c::Part::AccountButton: shown = snap.needs_cloud && !snap.signed_in; break;
      // The options give way when a selected picture is to be edited.
      case c::Part::ImageOptions: shown = snap.mode == Mode::GenerateImage && !snap.use_selected_image; break;
      case c::Part::AspectChip: shown = snap.mode == Mode::GenerateVideo; break;
      case c::Part::EffortChip: shown = snap.mode != Mode::GenerateVideo && snap.needs_cloud; break;
      case c::Part::ScriptEffortChip:
        shown = snap.mode == Mode::Design && preferences.provider == tsr_agent::Provider::Cloud;
        break;
      // The panel also hosts permission requests, which can arrive while the session is busy, so
      // an approval opens it in any phase.
      case c::Part::ResultPanel:
        shown = snap.phase == kReviewing || snap.phase == kShowing || snap.approval.has_value();
        break;
    }
    (void)part;
    set_display(world, e, shown);
  }
  for (ecs::Entity e : marked<c::ComposerButton>(world)) {
    const ButtonState b = button_state(world.get<c::ComposerButton>(e)->action, snap);
    set_display(world, e, b.shown);
    set_flag<tokens::Disabled>(world, e, b.disabled);
    set_flag<tokens::Selected>(world, e, b.selected);
  }
  fill_chips(world, s, memory->attachment_key);
  const Tok send{send_token(snap)};
  for (ecs::Entity e : marked<c::SendButton>(world))
    if (world.get<tokens::Bg>(e)->tok != send) world.get_mut<tokens::Bg>(e)->get().tok = send;

  // The first run fills the values even if nothing is marked as changed; after that it takes a
  // change in the session state, the settings or the composer's own values.
  bool values_changed = !memory->values_done;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<c::ComposerValues>, ecs::Changed<spec::InstanceValues>>()) {
    (void)e;
    values_changed = true;
  }
  if (state_changed || settings_changed || values_changed) {
    fill_values(world, state, s, preferences, state.choose(preferences, s.selection, snap.mode));
    memory->values_done = true;
  }
  // Two kinds of label are written here, and the rest are skipped so their own text is not wiped.
  for (const auto& [e, label] : world.query<ecs::Entity, const c::Label>()) {
    std::string text;
    if (std::holds_alternative<c::Label::AccountNotice>(label.value)) {
      text = notice;
    } else if (std::holds_alternative<c::Label::ResultStatus>(label.value)) {
      // A pending permission request takes the status line ahead of the phase. With neither, the
      // text stays empty and clears what was there.
      if (snap.approval)
        text = "ACP agent requests permission\n" + snap.approval->first;
      else if (snap.phase == kReviewing || snap.phase == kShowing)
        text = line;
    } else {
      continue;
    }
    set_text(world, e, text);
  }
  fill_preview(world, s);
  // Both branches draw into the same columns, and each one drops the other's key so that switching
  // leads to a rebuild.
  if (snap.shared)
    fill_shared(world, *studio, snap.editing, *memory);
  else
    fill_transcript(world, s, snap.busy, line, *memory);
}

}  // namespace native

void mount(ecs::World& world) {
  // Collected before mounting, because building a body spawns entities and would disturb a query
  // still being walked.
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<inspector::panel::AgentPanel>>()) added.push_back(e);
  for (ecs::Entity e : added) {
    c::MountHooks hooks;
    // The hooks are the places where `c::mount` lets this page add its own pieces: the header row,
    // the prompt's key handling, the attach button, the model controls and the action that opens
    // the account settings.
    hooks.header = &native::mount_header;
    hooks.prompt = [](ecs::World& w, ecs::Entity prompt) { w.observe(prompt, &native::prompt_keys); };
    hooks.attach = &native::attach_button;
    hooks.model_controls = &tsr_agent::registry_ui::mount_model_controls;
    hooks.open_account = tsr_design::action::Action::message(settings::OpenAccount{});
    c::mount(world, e, std::move(hooks));
  }
}

// Sums up the page as one line of text, taken from the components themselves and not from the
// session, so it shows what `fill` actually applied.
std::string describe(ecs::World& world) {
  const std::size_t bodies = marked<c::ComposerValues>(world).size();
  if (bodies == 0) return "agent panel none";
  std::string prompt;
  for (const auto& [p, field] : world.query<const c::Prompt, const ui::EditableText>()) {
    (void)p;
    prompt = field.text;
  }
  std::string shown;
  for (ecs::Entity e : marked<c::ComposerButton>(world)) {
    const auto* n = world.get<ui::Node>(e);
    // Buttons hidden by `fill` are left out, and disabled ones are listed with "(off)".
    if (n == nullptr || n->display == ui::Display::None) continue;
    const auto* d = world.get<tokens::Disabled>(e);
    shown += " " + world.get<c::ComposerButton>(e)->action.debug() + (d && d->value ? "(off)" : "");
  }
  // The chips a user sees, and the completion popup's rows.
  std::string chips;
  for (const auto& [e, label] : world.query<ecs::Entity, const c::Label>()) {
    if (!std::holds_alternative<c::Label::FieldValue>(label.value)) continue;
    bool visible = true;
    // A chip can be hidden through any ancestor, so the walk climbs the parents until it meets one
    // that is not displayed. The top node has no `ChildOf`, which yields the null entity and ends
    // the loop.
    for (ecs::Entity at = e; visible && !at.is_null();) {
      const auto* n = world.get<ui::Node>(at);
      visible = n == nullptr || n->display != ui::Display::None;
      const auto* up = world.get<ecs::ChildOf>(at);
      at = up ? up->parent : ecs::Entity{};
    }
    if (const auto* t = world.get<ui::Text>(e); visible && t) chips += " " + common::debug_quoted(t->text);
  }
  std::string popup;
  // Reported only while a popup is mounted, since the `Slash` resource exists from `install`
  // onwards.
  if (const auto* slash = world.get_resource<native::Slash>(); slash && !marked<native::SlashPopup>(world).empty()) {
    std::size_t rows = 0;
    // A row is an entity with a `Selected` component whose direct parent is a popup; the flag's
    // value does not matter, so unselected rows count as well.
    for (const auto& [e, row] : world.query<ecs::Entity, const tokens::Selected>()) {
      (void)row;
      for (ecs::Entity root : marked<native::SlashPopup>(world))
        if (const auto* up = world.get<ecs::ChildOf>(e); up && up->parent == root) ++rows;
    }
    popup = " \u00b7 popup " + std::to_string(rows) + " rows, row " + std::to_string(slash->selected);
  }
  return "agent panel " + std::to_string(bodies) + " \u00b7 prompt " + common::debug_quoted(prompt) + " \u00b7 buttons" +
         shown + " \u00b7 chips" + chips + popup;
}

void install(ecs::App& app) {
  install_settings(app);
  registry::ui::install(app);
  windows::state::window_resource<tsr_agent::transcript::Expanded>(app, +[] { return tsr_agent::transcript::Expanded{}; });
  app.world().init_resource<tsr_agent::transcript::Expanded>();
  const auto shell = tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell);
  app.world().init_resource<native::Slash>();
  // Chained so that a page mounted in this frame is filled in the same frame, and the popup and
  // animation systems run after the fill.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::agent::panel::mount", &mount),
                             ecs::system("tessarine::agent::panel::native::fill", &native::fill),
                             ecs::system("tessarine::agent::panel::native::slash_popup", &native::slash_popup),
                             ecs::system("tessarine::agent::panel::native::animate", &native::animate),
                             ecs::system("tessarine::agent::panel::native::shimmer", &native::shimmer))
                      .in_set(shell));
  app.add_message<spec::FormEdit>();
  // Sits in its own set outside the chain, so its order relative to `fill` comes from the two
  // phases and not from this call.
  app.add_systems(ecs::Update, ecs::system("tessarine::agent::panel::native::edits", &native::edits)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

}  // namespace tessarine::agent::panel
