// Command identifiers: the forms with payloads, tried in a fixed order, then
// the walkthrough identifiers, then the plain identifiers.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "json_text/parse.hpp"
#include "numbers.hpp"
#include "tsr_app_commands/command.hpp"

namespace tsr_app_commands::command {

namespace {

using K = Command::Kind;
using detail::signed_number;
using detail::unsigned_number;

// Ids that must match in full, case included. Two ids may name one kind, as "keyframes" and
// "toggle-keyframes" do. Kinds that can carry a payload, such as Lock or SkipSlide, get their zero
// payload when reached from here; the forms with a value are handled by the part decoders.
constexpr std::pair<std::string_view, K> kPlain[] = {
    {"issues", K::Issues},
    {"insert-menu", K::InsertMenu},
    {"command-palette", K::OpenPalette},
    {"toggle-notes", K::ToggleNotes},
    {"insert:slide", K::InsertSlide},
    {"undo", K::Undo},
    {"redo", K::Redo},
    {"undo-agent", K::UndoAgent},
    {"bold", K::Bold},
    {"italic", K::Italic},
    {"underline", K::Underline},
    {"strikethrough", K::Strikethrough},
    {"inline-code", K::InlineCode},
    {"inline-link", K::InlineLink},
    {"line-break", K::LineBreak},
    {"h1", K::H1},
    {"h2", K::H2},
    {"h3", K::H3},
    {"h4", K::H4},
    {"h5", K::H5},
    {"h6", K::H6},
    {"text", K::Text},
    {"list", K::List},
    {"quote", K::Quote},
    {"code", K::Code},
    {"new-slide", K::NewSlide},
    {"vim", K::Vim},
    {"find", K::Find},
    {"toggle-editor-cables", K::ToggleEditorCables},
    {"find-replace", K::FindReplace},
    {"find-next", K::FindNext},
    {"find-previous", K::FindPrevious},
    {"toggle-nav", K::ToggleNav},
    {"keyframes", K::Keyframes},
    {"toggle-keyframes", K::Keyframes},
    {"toggle-navigator-alignment", K::ToggleNavigatorAlignment},
    {"toggle-inspector", K::ToggleInspector},
    {"inspector-search", K::InspectorSearch},
    {"toggle-status-bar", K::ToggleStatusBar},
    {"toggle-notes-bar", K::ToggleNotesBar},
    {"toggle-layers", K::ToggleLayers},
    {"toggle-preview", K::TogglePreview},
    {"toggle-hide-skipped", K::ToggleHideSkipped},
    {"project-settings", K::ProjectSettings},
    {"light-table", K::LightTable},
    {"settings", K::Settings},
    {"theme", K::Theme},
    {"play", K::Play},
    {"refresh-video-poster", K::RefreshVideoPoster},
    {"preview-video", K::PreviewVideo},
    {"play-slide", K::PlaySlide},
    {"present", K::Present},
    {"play-current", K::PlayCurrent},
    {"play-start", K::PlayStart},
    {"present-fullscreen", K::PresentFullscreen},
    {"toggle-presenter", K::TogglePresenter},
    {"toggle-presentation-camera", K::TogglePresentationCamera},
    {"present-next", K::PresentNext},
    {"present-previous", K::PresentPrevious},
    {"present-overview", K::PresentOverview},
    {"present-hud", K::PresentHud},
    {"present-step", K::PresentStep},
    {"build-prev", K::BuildPrev},
    {"toggle-builds", K::ToggleBuilds},
    {"reset", K::Reset},
    {"zoom-in", K::ZoomIn},
    {"zoom-out", K::ZoomOut},
    {"zoom-fit", K::ZoomFit},
    {"zoom-100", K::Zoom100},
    {"prev-slide", K::PrevSlide},
    {"next-slide", K::NextSlide},
    {"preview-transition", K::PreviewTransition},
    {"preview-next-transition", K::PreviewNextTransition},
    {"toggle-background-animation", K::ToggleBackgroundAnimation},
    {"toggle-presentation-view", K::TogglePresentationView},
    {"toggle-project-3d", K::ToggleProject3d},
    {"toggle-project-background", K::ToggleProjectBackground},
    {"clear-overrides", K::ClearOverrides},
    {"save", K::Save},
    {"load", K::Load},
    {"browse-documents", K::BrowseDocuments},
    {"open-browser-copy", K::OpenBrowserCopy},
    {"import-markdown", K::ImportMarkdown},
    {"export", K::Export},
    {"export-sheet", K::ExportSheet},
    {"print", K::Print},
    {"export-markdown-sheet", K::ExportMarkdownSheet},
    {"publish", K::Publish},
    {"collaborate", K::Collaborate},
    {"versions", K::VersionHistory},
    {"save-version", K::SaveVersion},
    {"copy-share-link", K::CopyShareLink},
    {"stop-sharing", K::StopSharing},
    {"export-run", K::ExportRun},
    {"export-cancel", K::ExportCancel},
    {"save-as", K::SaveAs},
    {"export-copy", K::ExportCopy},
    {"clear-recents", K::ClearRecents},
    {"replace-media", K::ReplaceMedia},
    {"import-chart-data", K::ImportChartData},
    {"confirm-save", K::ConfirmSave},
    {"confirm-discard", K::ConfirmDiscard},
    {"confirm-cancel", K::ConfirmCancel},
    {"group", K::Group},
    {"ungroup", K::Ungroup},
    {"duplicate", K::Duplicate},
    {"new", K::NewDocument},
    {"quit", K::Quit},
    {"close-window", K::CloseWindow},
    {"close-focused-window", K::CloseFocusedWindow},
    {"close-tabbed-window", K::CloseTabbedWindow},
    {"fullscreen", K::ToggleFullScreen},
    {"main-menu", K::MainMenu},
    {"shortcuts", K::ShortcutsHelp},
    {"user-guide", K::UserGuide},
    {"add-effect", K::AddEffect},
    {"cut", K::Cut},
    {"copy", K::Copy},
    {"paste", K::Paste},
    {"select-all", K::SelectAll},
    {"delete", K::DeleteElement},
    {"duplicate-slide", K::DuplicateSlide},
    {"delete-slide", K::DeleteSlide},
    {"skip-slide", K::SkipSlide},
    {"lock", K::Lock},
    {"hide", K::Hide},
    {"copy-style", K::CopyStyle},
    {"paste-style", K::PasteStyle},
    {"edit-media", K::EditMedia},
    {"crop", K::Crop},
    {"crop-apply", K::CropApply},
    {"crop-cancel", K::CropCancel},
    {"reset-crop", K::ResetCrop},
    {"edit-mask", K::EditMask},
    {"pick-matte", K::PickMatte},
    {"mask-apply", K::MaskApply},
    {"mask-key", K::MaskKey},
    {"mask-cancel", K::MaskCancel},
    {"remove-mask", K::RemoveMask},
    {"rulers", K::ToggleRulers},
    {"guides", K::ToggleGuides},
    {"snap", K::ToggleSnap},
    {"clear-guides", K::ClearGuides},
    {"code-animations", K::CodeAnimations},
    {"close-code-animations", K::CloseCodeAnimations},
};

// Compares against the model's own keys instead of repeating their spelling, so decoding agrees
// with the phase text that debug output prints. A phase absent from this list cannot be decoded.
std::optional<tsr_model::anim::Phase> phase_from_id(std::string_view text) {
  using tsr_model::anim::Phase;
  for (const Phase phase : {Phase::In, Phase::Emphasis, Phase::Out}) {
    if (tsr_model::anim::key(phase) == text) return phase;
  }
  return std::nullopt;
}

// For positions such as slides, build steps and recent documents; text that does not parse as a
// number gives nullopt.
std::optional<std::size_t> index(std::string_view text) {
  return unsigned_number<std::size_t>(text);
}
// For element, item and preset ids, which are 64 bits wide whatever the size of std::size_t.
std::optional<std::uint64_t> id64(std::string_view text) {
  return unsigned_number<std::uint64_t>(text);
}

// Decodes "head:rest". The head is compared as a whole, so "order" and "order-up" do not collide,
// and at most one branch runs. When the rest does not decode, control drops to the final nullopt
// and decode goes on to its later stages.
std::optional<Command> two_parts(std::string_view head, std::string_view rest) {
  if (head == "insert") {
    // Inserting a slide is a command kind of its own, so it is picked out before the rest is tried
    // as an InsertKind.
    if (rest == "slide") return Command(K::InsertSlide);
    if (const auto kind = insert_kind_from_id(rest)) return Command::Insert(*kind);
  } else if (head == "grid") {
    if (const auto edit = grid_edit_from_id(rest)) return Command::Grid(*edit);
  } else if (head == "pane") {
    if (const auto pane = tsr_document_session::pane_from_id(rest)) return Command::ShowPane(*pane);
  } else if (head == "lock") {
    // "lock:5" names element 5, while plain "lock" has no colon and gets its empty payload from
    // the table lookup.
    if (const auto id = id64(rest)) return Command::Lock(*id);
  } else if (head == "hide") {
    if (const auto id = id64(rest)) return Command::Hide(*id);
  } else if (head == "select") {
    if (const auto id = id64(rest)) return Command::SelectElement(*id);
  } else if (head == "align") {
    // "auto" becomes an empty alignment and not a BlockAlign value, so it is tested before the
    // alignment decoder sees the text.
    if (rest == "auto") return Command::Align(std::nullopt);
    if (const auto align = block_align_decode(rest)) return Command::Align(*align);
  } else if (head == "align-elements") {
    if (const auto align = tsr_model::arrange::align_from_id(rest))
      return Command::AlignElements(*align);
  } else if (head == "distribute") {
    if (const auto axis = tsr_model::arrange::axis_from_id(rest)) return Command::Distribute(*axis);
  } else if (head == "order") {
    if (const auto move = tsr_model::arrange::zmove_from_id(rest)) return Command::Order(*move);
  } else if (head == "appearance") {
    if (const auto appearance = payloads::appearance_decode(rest))
      return Command::SetAppearance(*appearance);
  } else if (head == "choose-image") {
    if (const auto target = image_for_from_id(rest)) return Command::ChooseImage(*target);
  } else if (head == "window") {
    if (const auto number = unsigned_number<std::uint32_t>(rest))
      return Command::FocusWindow(*number);
  } else if (head == "window-tab") {
    if (const auto tab = payloads::tab_command_decode(rest)) return Command::WindowTab(*tab);
  } else if (head == "open-recent") {
    if (const auto i = index(rest)) return Command::OpenRecent(*i);
  } else if (head == "duplicate-slide") {
    if (const auto i = index(rest)) return Command::DuplicateSlide(*i);
  } else if (head == "delete-slide") {
    if (const auto i = index(rest)) return Command::DeleteSlide(*i);
  } else if (head == "skip-slide") {
    if (const auto i = index(rest)) return Command::SkipSlide(*i);
  } else if (head == "order-up") {
    // Up means towards the start of the build order, hence -1: "order-up:12" becomes ReorderBuild
    // with element 12 and delta -1.
    if (const auto id = id64(rest)) return Command::ReorderBuild(*id, -1);
  } else if (head == "order-down") {
    if (const auto id = id64(rest)) return Command::ReorderBuild(*id, +1);
  } else if (head == "fxstack-preset") {
    if (const auto scope = effect_scope_from_id(rest))
      return Command::SaveEffectStack(EffectTarget::current(*scope));
  }
  return std::nullopt;
}

// Decodes "head:second:third". As in two_parts, a part that fails to decode leads to nullopt, so
// no command is made from half an id.
std::optional<Command> three_parts(std::string_view head, std::string_view second,
                                   std::string_view third) {
  if (head == "insert") {
    // Only shapes and charts take a third part; the other insert kinds come through two_parts.
    if (second == "shape") {
      if (const auto kind = InsertKind::shape(third)) return Command::Insert(*kind);
    } else if (second == "chart") {
      if (const auto kind = InsertKind::chart(third)) return Command::Insert(*kind);
    }
  } else if (head == "preset") {
    if (second == "delete") {
      if (const auto id = id64(third)) return Command::DeletePreset(*id);
    }
  } else if (head == "move-slide") {
    // Both positions must parse. "move-slide:2:5" gives from 2 and to 5, while "move-slide:2:x"
    // gives nothing.
    const auto from = index(second);
    const auto to = index(third);
    if (from && to) return Command::MoveSlide(*from, *to);
  } else if (head == "goto") {
    // The slide is parsed as a signed number, unlike the positions in "move-slide", because GoTo
    // holds a ptrdiff_t.
    const auto slide = signed_number<std::ptrdiff_t>(second);
    if (!slide) return std::nullopt;
    // An empty third part means the slide alone, with no element. A third part that is present but
    // not a number rejects the id and does not fall back to the slide.
    if (third.empty()) return Command::GoTo(*slide, std::nullopt);
    if (const auto element = id64(third)) return Command::GoTo(*slide, *element);
  } else if (head == "preview") {
    const auto element = id64(second);
    const auto phase = phase_from_id(third);
    if (element && phase) return Command::Preview(*element, *phase);
  } else if (head.starts_with("script-")) {
    // Drops the 7 characters of "script-" and decodes what remains as the operation. The owner
    // comes from the second part and the item from the third, and all three must decode.
    const auto op = script_op_decode(head.substr(7));
    const auto owner = payloads::decode_script_owner(second);
    const auto item = id64(third);
    if (op && owner && item) return Command::Script(*op, *owner, *item);
  }
  return std::nullopt;
}

// Decodes "fx:scope:operation:item", the one form with four parts. The caller has checked that
// there are exactly four, which the indexing below relies on.
std::optional<Command> four_parts(const std::vector<std::string_view>& parts) {
  if (parts[0] != "fx") return std::nullopt;
  const auto scope = effect_scope_from_id(parts[1]);
  const auto operation = effect_operation_from_id(parts[2]);
  const auto item = id64(parts[3]);
  if (scope && operation && item)
    return Command::Effect(EffectTarget::current(*scope), *operation, *item);
  return std::nullopt;
}

// The rest after `prefix` as an unsigned number, when the id has that prefix.
template <class T>
std::optional<T> after(std::string_view id, std::string_view prefix) {
  // The prefixes passed in include their colon, so "build-step:4" leaves "4". A matching prefix
  // followed by something that is not a number gives nullopt, the same as no match, and the caller
  // carries on.
  if (!id.starts_with(prefix)) return std::nullopt;
  return unsigned_number<T>(id.substr(prefix.size()));
}

}  // namespace

// Turns an id into a command and does not fail: an empty id gives None and an unrecognised one
// gives Unknown. The stages run from the most specific form to the plain table, and the first one
// that matches returns. Decoding is free of side effects except for "script-add:", which puts its
// text in the payload store on each call.
Command Command::decode(std::string_view id) {
  // These four prefixes carry a single number and are tested directly; their heads do not appear
  // in two_parts.
  if (const auto i = after<std::size_t>(id, "build-step:")) return BuildStep(*i);
  if (const auto i = after<std::size_t>(id, "present-jump:")) return PresentJump(*i);
  if (const auto c = after<std::uint64_t>(id, "comment-resolve:"))
    return Comment(payloads::CommentAction::Resolve(*c));
  if (const auto c = after<std::uint64_t>(id, "comment-remove:"))
    return Comment(payloads::CommentAction::Remove(*c));

  // Must come before the split at colons, because JSON has colons of its own. An id ending in
  // {"a":1} would split into three parts, and three_parts would then read "script-add" as a script
  // operation named "add".
  if (id.starts_with("script-add:")) {
    // 11 is the length of "script-add:".
    const std::string_view json = id.substr(11);
    const auto parsed = json_text::parse(json);
    // Text that fails to parse, or whose top level is an array, string or number, ends here as
    // Unknown without trying the later stages. The check runs before anything is stored, so bad
    // input does not take up a slot or evict a waiting text.
    if (!parsed || !parsed->is_object()) return Command(K::Unknown);
    // The text as written: the script runtime reads the author's JSON.
    return ScriptAdd(Payload::new_(std::string(json)));
  }

  // The number of parts picks the decoder. An id with five or more parts matches none of them and
  // goes straight on to the walkthrough decoder.
  if (id.find(':') != std::string_view::npos) {
    const auto parts = detail::split_colons(id);
    std::optional<Command> found;
    if (parts.size() == 2)
      found = two_parts(parts[0], parts[1]);
    else if (parts.size() == 3)
      found = three_parts(parts[0], parts[1], parts[2]);
    else if (parts.size() == 4)
      found = four_parts(parts);
    // No match is not yet an error: walkthrough ids such as "code-step:add" also contain colons,
    // pass through the part decoders without a result and are recognised below.
    if (found) return *found;
  }

  if (const auto code = walkthrough::CodeCommand::decode(id)) return Walkthrough(*code);

  // Nothing to run, kept distinct from Unknown, which means text that was given but not
  // recognised.
  if (id.empty()) return Command(K::None);

  // Adding needs no comment number, unlike resolving and removing above, so the action is built
  // from its kind alone.
  if (id == "comment-add")
    return Comment(payloads::CommentAction(payloads::CommentAction::Kind::Add));
  // The two group ids differ from "edit-mask" and "pick-matte" in the table only by a true flag;
  // table entries hold a kind and no payload, so these are written out.
  if (id == "edit-group-mask") return EditMask(true);
  if (id == "pick-group-matte") return PickMatte(true);
  // A linear scan that returns at the first equal text. The command is built from the bare kind,
  // so its payload is the zero one for that kind.
  for (const auto& [text, kind] : kPlain) {
    if (text == id) return Command(kind);
  }
  // Also the end for ids with a known head and a bad value: "lock:abc" fails in two_parts, and the
  // table has no such entry.
  return Command(K::Unknown);
}

}  // namespace tsr_app_commands::command
