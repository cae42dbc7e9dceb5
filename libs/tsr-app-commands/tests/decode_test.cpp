// Every identifier of the vocabulary decodes to its variant, and the edge
// cases of the payload forms.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_app_commands/command.hpp"

namespace {

using tsr_app_commands::command::BlockAlign;
using tsr_app_commands::command::Command;
using tsr_app_commands::command::EffectOperation;
using tsr_app_commands::command::EffectScope;
using tsr_app_commands::command::EffectTarget;
using tsr_app_commands::command::GridEdit;
using tsr_app_commands::command::ImageFor;
using tsr_app_commands::command::InsertKind;
using tsr_app_commands::command::Payload;
using tsr_app_commands::command::ScriptOp;
using tsr_app_commands::payloads::Appearance;
using tsr_app_commands::payloads::CommentAction;
using tsr_app_commands::payloads::TabCommand;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_model::props::Owner;
using K = Command::Kind;
namespace arrange = tsr_model::arrange;

struct Case {
  std::string_view id;
  Command want;
};

ImageFor image_for(ImageFor::Kind kind) {
  ImageFor target;
  target.kind = kind;
  return target;
}

// One identifier (with a sample payload where it takes one) for every
// identifier the vocabulary lists.
const std::vector<Case>& table() {
  static const std::vector<Case> cases = {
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
      {"comment-add", Command::Comment(CommentAction(CommentAction::Kind::Add))},
      {"comment-resolve:12", Command::Comment(CommentAction::Resolve(12))},
      {"comment-remove:+13", Command::Comment(CommentAction::Remove(13))},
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
      {"open-recent:2", Command::OpenRecent(2)},
      {"clear-recents", K::ClearRecents},
      {"choose-image:caret", Command::ChooseImage(image_for(ImageFor::Caret))},
      {"choose-image:inline", Command::ChooseImage(image_for(ImageFor::Inline))},
      {"choose-image:background", Command::ChooseImage(image_for(ImageFor::Background))},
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
      {"window:4", Command::FocusWindow(4)},
      {"window-tab:previous", Command::WindowTab(TabCommand::Previous)},
      {"window-tab:next", Command::WindowTab(TabCommand::Next)},
      {"window-tab:move-to-new-window", Command::WindowTab(TabCommand::MoveToNewWindow)},
      {"window-tab:merge-all", Command::WindowTab(TabCommand::MergeAll)},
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
      {"duplicate-slide", Command::DuplicateSlide(std::nullopt)},
      {"duplicate-slide:1", Command::DuplicateSlide(1)},
      {"delete-slide", Command::DeleteSlide(std::nullopt)},
      {"delete-slide:2", Command::DeleteSlide(2)},
      {"skip-slide", Command::SkipSlide(std::nullopt)},
      {"skip-slide:3", Command::SkipSlide(3)},
      {"appearance:light", Command::SetAppearance(Appearance::Light)},
      {"appearance:dark", Command::SetAppearance(Appearance::Dark)},
      {"appearance:auto", Command::SetAppearance(Appearance::Auto)},
      {"pane:element", Command::ShowPane(tsr_document_session::Pane::Element)},
      {"pane:slide", Command::ShowPane(tsr_document_session::Pane::Slide)},
      {"align:auto", Command::Align(std::nullopt)},
      {"align:left", Command::Align(BlockAlign::Left)},
      {"align:center", Command::Align(BlockAlign::Center)},
      {"align:right", Command::Align(BlockAlign::Right)},
      {"align-elements:left", Command::AlignElements(arrange::Align::Left)},
      {"align-elements:center", Command::AlignElements(arrange::Align::Center)},
      {"align-elements:right", Command::AlignElements(arrange::Align::Right)},
      {"align-elements:top", Command::AlignElements(arrange::Align::Top)},
      {"align-elements:middle", Command::AlignElements(arrange::Align::Middle)},
      {"align-elements:bottom", Command::AlignElements(arrange::Align::Bottom)},
      {"distribute:horizontal", Command::Distribute(arrange::Axis::Horizontal)},
      {"distribute:vertical", Command::Distribute(arrange::Axis::Vertical)},
      {"order:forward", Command::Order(arrange::ZMove::Forward)},
      {"order:backward", Command::Order(arrange::ZMove::Backward)},
      {"order:front", Command::Order(arrange::ZMove::Front)},
      {"order:back", Command::Order(arrange::ZMove::Back)},
      {"lock", Command::Lock(std::nullopt)},
      {"lock:4", Command::Lock(4)},
      {"hide", Command::Hide(std::nullopt)},
      {"hide:5", Command::Hide(5)},
      {"select:6", Command::SelectElement(6)},
      {"copy-style", K::CopyStyle},
      {"paste-style", K::PasteStyle},
      {"edit-media", K::EditMedia},
      {"crop", K::Crop},
      {"crop-apply", K::CropApply},
      {"crop-cancel", K::CropCancel},
      {"reset-crop", K::ResetCrop},
      {"edit-mask", Command::EditMask(false)},
      {"edit-group-mask", Command::EditMask(true)},
      {"pick-matte", Command::PickMatte(false)},
      {"pick-group-matte", Command::PickMatte(true)},
      {"mask-apply", K::MaskApply},
      {"mask-key", K::MaskKey},
      {"mask-cancel", K::MaskCancel},
      {"remove-mask", K::RemoveMask},
      {"rulers", K::ToggleRulers},
      {"guides", K::ToggleGuides},
      {"snap", K::ToggleSnap},
      {"clear-guides", K::ClearGuides},
      {"insert:heading", Command::Insert(InsertKind::Heading)},
      {"insert:paragraph", Command::Insert(InsertKind::Paragraph)},
      {"insert:list", Command::Insert(InsertKind::List)},
      {"insert:quote", Command::Insert(InsertKind::Quote)},
      {"insert:code", Command::Insert(InsertKind::Code)},
      {"insert:table", Command::Insert(InsertKind::Table)},
      {"insert:image", Command::Insert(InsertKind::Image)},
      {"insert:video", Command::Insert(InsertKind::Video)},
      {"insert:window", Command::Insert(InsertKind::Window)},
      {"insert:screen", Command::Insert(InsertKind::Screen)},
      {"insert:webcam", Command::Insert(InsertKind::Webcam)},
      {"insert:webpage", Command::Insert(InsertKind::Webpage)},
      {"insert:model", Command::Insert(InsertKind::Model)},
      {"insert:shape:star", Command::Insert(*InsertKind::shape("star"))},
      {"insert:shape:arrow-right", Command::Insert(*InsertKind::shape("arrow-right"))},
      {"insert:chart:donut", Command::Insert(*InsertKind::chart("donut"))},
      {"grid:add-row", Command::Grid(GridEdit::AddRow)},
      {"grid:remove-row", Command::Grid(GridEdit::RemoveRow)},
      {"grid:add-column", Command::Grid(GridEdit::AddColumn)},
      {"grid:remove-column", Command::Grid(GridEdit::RemoveColumn)},
      {"fx:el:dup:7",
       Command::Effect(EffectTarget::current(EffectScope::Element), EffectOperation::Duplicate, 7)},
      {"fx:sl:preset:8",
       Command::Effect(EffectTarget::current(EffectScope::Slide), EffectOperation::SavePreset, 8)},
      {"fx:gr:ntsc:9",
       Command::Effect(EffectTarget::current(EffectScope::Group), EffectOperation::ReplaceNtsc, 9)},
      {"fx:dk:reset:10",
       Command::Effect(EffectTarget::current(EffectScope::Deck), EffectOperation::Reset, 10)},
      {"fx:el:remove:+11",
       Command::Effect(EffectTarget::current(EffectScope::Element), EffectOperation::Remove, 11)},
      {"fxstack-preset:dk", Command::SaveEffectStack(EffectTarget::current(EffectScope::Deck))},
      {"code-snapshot", Command::Walkthrough(CodeCommand::Kind::Snapshot)},
      {"code-animations", K::CodeAnimations},
      {"close-code-animations", K::CloseCodeAnimations},
      {"build-step:2", Command::BuildStep(2)},
      {"move-slide:0:3", Command::MoveSlide(0, 3)},
      {"goto:2:9", Command::GoTo(2, 9)},
      {"preview:4:animate-in", Command::Preview(4, tsr_model::anim::Phase::In)},
      {"preview:4:emphasis", Command::Preview(4, tsr_model::anim::Phase::Emphasis)},
      {"preview:4:animate-out", Command::Preview(4, tsr_model::anim::Phase::Out)},
      {"order-up:5", Command::ReorderBuild(5, -1)},
      {"order-down:5", Command::ReorderBuild(5, 1)},
      {"preset:delete:6", Command::DeletePreset(6)},
      {"present-jump:7", Command::PresentJump(7)},
      {"script-open:deck:1", Command::Script(ScriptOp::Open, Owner::deck(), 1)},
      {"script-remove:slide-2:3", Command::Script(ScriptOp::Remove, Owner::slide(2), 3)},
      {"script-save-to-library:element-4:5",
       Command::Script(ScriptOp::SaveToLibrary, Owner::element(4), 5)},
      {"script-detach:element-+6:7", Command::Script(ScriptOp::Detach, Owner::element(6), 7)},
  };
  return cases;
}

TEST(Decode, EveryIdentifierGivesItsVariant) {
  std::set<K> reached;
  for (const auto& c : table()) {
    const Command got = Command::decode(c.id);
    EXPECT_EQ(got, c.want) << c.id << " gave " << got.debug();
    reached.insert(got.kind());
  }
  // The variants without identifiers are made only in code.
  const std::set<K> code_only = {K::None,
                                 K::ToggleSpelling,
                                 K::ToggleGrammar,
                                 K::ToggleAutocomplete,
                                 K::CancelProjectSettings,
                                 K::PlayWindowed,
                                 K::PlayConfigured,
                                 K::SetPresentationFramerate,
                                 K::ClearPaneOverrides,
                                 K::CopyMarkdown,
                                 K::OpenShared,
                                 K::OpenOfflineCopy,
                                 K::RefreshShared,
                                 K::RevealInFinder,
                                 K::PickKeyColor,
                                 K::GridAt,
                                 K::TableMergeAt,
                                 K::RemoveEmphasis,
                                 K::ScriptAdd,
                                 K::ScriptAskAgent,
                                 K::Unknown};
  for (std::size_t i = 0; i < Command::kCount; ++i) {
    const K kind = static_cast<K>(i);
    if (code_only.contains(kind)) continue;
    EXPECT_TRUE(reached.contains(kind))
        << "no identifier reached " << tsr_app_commands::command::name(kind);
  }
}

TEST(Decode, EdgeCases) {
  const std::size_t max_size = std::numeric_limits<std::size_t>::max();
  const std::string size_max = std::to_string(max_size);
  const Case cases[] = {
      {"", K::None},
      {":", K::Unknown},
      {"Undo", K::Unknown},
      {"undo ", K::Unknown},
      {" undo", K::Unknown},
      {"h7", K::Unknown},
      {"build-step:+3", Command::BuildStep(3)},
      {"build-step:", K::Unknown},
      {"build-step:-1", K::Unknown},
      {"build-step:+", K::Unknown},
      {"build-step:3x", K::Unknown},
      {"present-jump:", K::Unknown},
      {"comment-resolve:x", K::Unknown},
      {"lock", Command::Lock(std::nullopt)},
      {"lock:4", Command::Lock(4)},
      {"lock:", K::Unknown},
      {"lock:-1", K::Unknown},
      {"lock:18446744073709551615", Command::Lock(18446744073709551615ull)},
      {"lock:18446744073709551616", K::Unknown},
      {"window:4294967295", Command::FocusWindow(4294967295u)},
      {"window:4294967296", K::Unknown},
      {"goto:-1:", Command::GoTo(-1, std::nullopt)},
      {"goto:3:5", Command::GoTo(3, 5)},
      {"goto:+3:", Command::GoTo(3, std::nullopt)},
      {"goto:3", K::Unknown},
      {"goto:3:-5", K::Unknown},
      {"goto:-:", K::Unknown},
      {"goto:3:5:7", K::Unknown},
      {"move-slide:+1:2", Command::MoveSlide(1, 2)},
      {"move-slide:1:-2", K::Unknown},
      {"move-slide:1", K::Unknown},
      {"insert:shape", Command::Insert(*InsertKind::shape("rectangle"))},
      {"insert:chart", Command::Insert(*InsertKind::chart("bar"))},
      {"insert:shape:hexagon", K::Unknown},
      {"insert:chart:radar", K::Unknown},
      {"insert:slide:x", K::Unknown},
      {"insert:Heading", K::Unknown},
      {"appearance:system", K::Unknown},
      {"appearance:", K::Unknown},
      {"pane:document", K::Unknown},
      {"align:auto", Command::Align(std::nullopt)},
      {"align:justify", K::Unknown},
      {"fx:xx:dup:1", K::Unknown},
      {"fx:el:dup", K::Unknown},
      {"fx:el:copy:1", K::Unknown},
      {"script-open:Deck:1", K::Unknown},
      {"script-run:deck:1", K::Unknown},
      {"preview:4:fade", K::Unknown},
      {"open-recent:x", K::Unknown},
      {"script-add:[]", K::Unknown},
      {"script-add:\"x\"", K::Unknown},
      {"script-add:null", K::Unknown},
      {"script-add:{", K::Unknown},
      {"script-add:", K::Unknown},
      {"code-step:add", Command::Walkthrough(CodeCommand::Kind::AddStep)},
      {"code-edit:", K::Unknown},
  };
  for (const auto& c : cases) {
    const Command got = Command::decode(c.id);
    EXPECT_EQ(got, c.want) << "\"" << c.id << "\" gave " << got.debug();
  }
  EXPECT_EQ(Command::decode("open-recent:" + size_max), Command::OpenRecent(max_size));
}

TEST(Decode, ScriptAddStoresTheTextAsWritten) {
  struct Json {
    std::string_view id;
    std::string_view stored;
  };
  const Json cases[] = {
      {"script-add:{}", "{}"},
      {"script-add:{ \"name\" : \"Spin\",\"code\":\"a:b\" }",
       "{ \"name\" : \"Spin\",\"code\":\"a:b\" }"},
  };
  for (const auto& c : cases) {
    const Command got = Command::decode(c.id);
    ASSERT_EQ(got.kind(), K::ScriptAdd) << c.id;
    const Payload* payload = got.get<Payload>();
    ASSERT_NE(payload, nullptr) << c.id;
    EXPECT_EQ(payload->take(), std::optional<std::string>(c.stored)) << c.id;
  }
}

}  // namespace
