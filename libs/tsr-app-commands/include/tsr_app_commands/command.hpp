// The application-wide command message. Menu items, shortcuts, toolbar
// buttons, agent tools and automation steps carry a `Command` to ask the
// application to do something; the dispatcher and the subsystems read it
// from the engine's message queue. A command is a small trivially copyable
// value: text it needs travels through the process-wide payload store and is
// referred to by its key. What each command does belongs to its handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "common/uuid.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_blocks/style.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/props.hpp"

namespace ecs {
// Turns a request to the application into one small value: a kind from a single macro list plus at
// most one typed payload. A sender picks a plain kind, calls a named factory or decodes an
// identifier; a reader switches on the kind and then asks for the payload by its type. Long text
// stays outside the value in a store with limited room and is fetched once by key, so such a
// command has to be handled before its text is pushed out. The macro list feeds the enum and
// records two flags beside each name, and registration with the engine has to come before these
// messages can be queued.
class App;
}

namespace tsr_app_commands::command {

// The key of a text in the process-wide payload store. The store keeps the
// 64 newest texts; a text can be taken once.
struct Payload {
  // Copying a `Payload` copies this number, not the text, so all copies compete for the same
  // stored text. With 64 texts held, a key survives 63 later stores and loses its text at the
  // 64th.
  std::uint64_t key = 0;

  // Stores a copy of the text; evicts the oldest when 64 are held.
  static Payload new_(std::string text);
  // Removes and returns the text; nothing when it was taken or evicted.
  static std::optional<std::string> take(Payload payload);
  // Const because the key itself is left as it was; what changes is the shared store. A second
  // call on this object or on a copy of it therefore gives nothing, even though the key looks
  // unchanged.
  std::optional<std::string> take() const { return take(*this); }

  // Compares keys only. Two entries that were stored separately are told apart by their keys,
  // whatever their texts say.
  friend bool operator==(const Payload&, const Payload&) = default;
};

// Every variant in declaration order with its `needs_flush` and
// `edits_content` flags.
#define TSR_APP_COMMANDS_VARIANTS(X) \
  X(None, 0, 0)                      \
  X(Issues, 0, 0)                    \
  X(InsertMenu, 0, 1)                \
  X(OpenPalette, 0, 0)               \
  X(ToggleNotes, 0, 1)               \
  X(InsertSlide, 1, 1)               \
  X(Undo, 0, 0)                      \
  X(Redo, 0, 0)                      \
  X(UndoAgent, 0, 0)                 \
  X(Bold, 0, 1)                      \
  X(Italic, 0, 1)                    \
  X(Underline, 0, 1)                 \
  X(Strikethrough, 0, 1)             \
  X(InlineCode, 0, 1)                \
  X(InlineLink, 0, 1)                \
  X(LineBreak, 0, 1)                 \
  X(H1, 0, 1)                        \
  X(H2, 0, 1)                        \
  X(H3, 0, 1)                        \
  X(H4, 0, 1)                        \
  X(H5, 0, 1)                        \
  X(H6, 0, 1)                        \
  X(Text, 0, 1)                      \
  X(List, 0, 1)                      \
  X(Quote, 0, 1)                     \
  X(Code, 0, 1)                      \
  X(NewSlide, 1, 1)                  \
  X(Comment, 0, 1)                   \
  X(Vim, 0, 0)                       \
  X(Find, 0, 1)                      \
  X(ToggleEditorCables, 0, 0)        \
  X(FindReplace, 0, 1)               \
  X(FindNext, 0, 1)                  \
  X(FindPrevious, 0, 1)              \
  X(ToggleSpelling, 0, 0)            \
  X(ToggleGrammar, 0, 0)             \
  X(ToggleAutocomplete, 0, 0)        \
  X(ToggleNav, 0, 0)                 \
  X(Keyframes, 0, 0)                 \
  X(ToggleNavigatorAlignment, 0, 0)  \
  X(ToggleInspector, 0, 0)           \
  X(InspectorSearch, 0, 0)           \
  X(ToggleStatusBar, 0, 0)           \
  X(ToggleNotesBar, 0, 0)            \
  X(CancelProjectSettings, 0, 0)     \
  X(ToggleLayers, 0, 0)              \
  X(TogglePreview, 0, 0)             \
  X(ToggleHideSkipped, 0, 0)         \
  X(ProjectSettings, 0, 0)           \
  X(LightTable, 0, 0)                \
  X(Settings, 0, 0)                  \
  X(Theme, 0, 0)                     \
  X(Play, 0, 0)                      \
  X(RefreshVideoPoster, 1, 1)        \
  X(PreviewVideo, 1, 1)              \
  X(PlaySlide, 0, 0)                 \
  X(Present, 1, 0)                   \
  X(PlayCurrent, 1, 0)               \
  X(PlayStart, 1, 0)                 \
  X(PresentFullscreen, 1, 0)         \
  X(PlayWindowed, 1, 0)              \
  X(PlayConfigured, 1, 0)            \
  X(TogglePresenter, 0, 0)           \
  X(TogglePresentationCamera, 0, 0)  \
  X(SetPresentationFramerate, 0, 0)  \
  X(PresentNext, 0, 0)               \
  X(PresentPrevious, 0, 0)           \
  X(PresentOverview, 0, 0)           \
  X(PresentHud, 0, 0)                \
  X(PresentStep, 0, 0)               \
  X(BuildPrev, 0, 0)                 \
  X(ToggleBuilds, 0, 0)              \
  X(Reset, 0, 0)                     \
  X(ZoomIn, 0, 0)                    \
  X(ZoomOut, 0, 0)                   \
  X(ZoomFit, 0, 0)                   \
  X(Zoom100, 0, 0)                   \
  X(PrevSlide, 1, 0)                 \
  X(NextSlide, 1, 0)                 \
  X(PreviewTransition, 0, 0)         \
  X(PreviewNextTransition, 0, 0)     \
  X(ToggleBackgroundAnimation, 0, 0) \
  X(TogglePresentationView, 0, 0)    \
  X(ToggleProject3d, 0, 0)           \
  X(ToggleProjectBackground, 0, 0)   \
  X(ClearOverrides, 0, 0)            \
  X(ClearPaneOverrides, 0, 1)        \
  X(Save, 1, 0)                      \
  X(Load, 1, 0)                      \
  X(BrowseDocuments, 0, 0)           \
  X(OpenBrowserCopy, 0, 0)           \
  X(ImportMarkdown, 1, 0)            \
  X(Export, 1, 0)                    \
  X(ExportSheet, 0, 0)               \
  X(Print, 1, 0)                     \
  X(ExportMarkdownSheet, 0, 0)       \
  X(CopyMarkdown, 0, 0)              \
  X(Publish, 1, 0)                   \
  X(Collaborate, 0, 0)               \
  X(OpenShared, 0, 0)                \
  X(OpenOfflineCopy, 0, 0)           \
  X(RefreshShared, 0, 0)             \
  X(VersionHistory, 0, 0)            \
  X(SaveVersion, 0, 0)               \
  X(CopyShareLink, 0, 0)             \
  X(StopSharing, 0, 0)               \
  X(ExportRun, 1, 0)                 \
  X(ExportCancel, 0, 0)              \
  X(SaveAs, 1, 0)                    \
  X(ExportCopy, 1, 0)                \
  X(RevealInFinder, 0, 0)            \
  X(OpenRecent, 1, 0)                \
  X(ClearRecents, 0, 0)              \
  X(ChooseImage, 0, 1)               \
  X(ReplaceMedia, 0, 1)              \
  X(ImportChartData, 1, 1)           \
  X(ConfirmSave, 1, 0)               \
  X(ConfirmDiscard, 0, 0)            \
  X(ConfirmCancel, 0, 0)             \
  X(Group, 0, 1)                     \
  X(Ungroup, 0, 1)                   \
  X(Duplicate, 0, 1)                 \
  X(NewDocument, 1, 0)               \
  X(Quit, 1, 0)                      \
  X(CloseWindow, 1, 0)               \
  X(CloseFocusedWindow, 1, 0)        \
  X(CloseTabbedWindow, 1, 0)         \
  X(FocusWindow, 0, 0)               \
  X(WindowTab, 0, 0)                 \
  X(ToggleFullScreen, 0, 0)          \
  X(MainMenu, 0, 0)                  \
  X(ShortcutsHelp, 0, 0)             \
  X(UserGuide, 0, 0)                 \
  X(AddEffect, 0, 1)                 \
  X(Cut, 0, 1)                       \
  X(Copy, 0, 0)                      \
  X(Paste, 0, 1)                     \
  X(SelectAll, 0, 0)                 \
  X(DeleteElement, 1, 1)             \
  X(DuplicateSlide, 1, 1)            \
  X(DeleteSlide, 1, 1)               \
  X(SkipSlide, 1, 1)                 \
  X(SetAppearance, 0, 0)             \
  X(ShowPane, 0, 0)                  \
  X(Align, 0, 1)                     \
  X(AlignElements, 0, 1)             \
  X(Distribute, 0, 1)                \
  X(Order, 0, 1)                     \
  X(Lock, 0, 1)                      \
  X(Hide, 0, 1)                      \
  X(SelectElement, 0, 1)             \
  X(CopyStyle, 0, 0)                 \
  X(PasteStyle, 0, 1)                \
  X(EditMedia, 1, 1)                 \
  X(Crop, 0, 1)                      \
  X(CropApply, 0, 1)                 \
  X(CropCancel, 0, 1)                \
  X(ResetCrop, 0, 1)                 \
  X(EditMask, 0, 1)                  \
  X(PickMatte, 0, 1)                 \
  X(PickKeyColor, 0, 1)              \
  X(MaskApply, 0, 1)                 \
  X(MaskKey, 0, 1)                   \
  X(MaskCancel, 0, 1)                \
  X(RemoveMask, 0, 1)                \
  X(ToggleRulers, 0, 0)              \
  X(ToggleGuides, 0, 0)              \
  X(ToggleSnap, 0, 0)                \
  X(ClearGuides, 0, 1)               \
  X(Insert, 0, 1)                    \
  X(Grid, 1, 1)                      \
  X(GridAt, 1, 1)                    \
  X(TableMergeAt, 1, 1)              \
  X(Effect, 0, 1)                    \
  X(SaveEffectStack, 0, 1)           \
  X(Walkthrough, 1, 1)               \
  X(CodeAnimations, 1, 0)            \
  X(CloseCodeAnimations, 1, 0)       \
  X(RemoveEmphasis, 1, 1)            \
  X(BuildStep, 0, 0)                 \
  X(MoveSlide, 1, 1)                 \
  X(GoTo, 1, 0)                      \
  X(Preview, 0, 1)                   \
  X(ReorderBuild, 0, 1)              \
  X(DeletePreset, 0, 0)              \
  X(PresentJump, 0, 0)               \
  X(Script, 1, 0)                    \
  X(ScriptAdd, 1, 0)                 \
  X(ScriptAskAgent, 0, 0)            \
  X(Unknown, 0, 0)

// Payloads of the variants that carry one. Each variant has exactly one
// payload type; `Command` pairs them.
namespace payload {
// Shared by several kinds, so finding an `Index` in a command does not tell which list it counts
// in; the kind has to be checked first.
struct Index {  // OpenRecent, BuildStep, PresentJump
  std::size_t index = 0;
  friend bool operator==(const Index&, const Index&) = default;
};
// An absent index and index 0 are different requests: `DeleteSlide(std::nullopt)` names no slide,
// while `DeleteSlide(0)` names the one at position 0. Code that reads this must test the optional
// before using the number.
struct SlideIndex {  // DuplicateSlide, DeleteSlide, SkipSlide
  std::optional<std::size_t> index;
  friend bool operator==(const SlideIndex&, const SlideIndex&) = default;
};
// Kept apart from `Id`, which has no way to say "none". An id of 0 here is still an explicit id
// and does not stand for the selection.
struct ElementId {  // Lock, Hide: none means the selection
  std::optional<std::uint64_t> id;
  friend bool operator==(const ElementId&, const ElementId&) = default;
};
// The number belongs to a different id space for each of the two kinds, so it must not be passed
// on without looking at the kind.
struct Id {  // SelectElement (element id), DeletePreset (preset item id)
  std::uint64_t id = 0;
  friend bool operator==(const Id&, const Id&) = default;
};
// A wrapper of its own rather than a bare integer, so that `get<WindowNumber>()` cannot match an
// index or an element id held by another kind.
struct WindowNumber {
  std::uint32_t number = 0;
  friend bool operator==(const WindowNumber&, const WindowNumber&) = default;
};
struct DocumentUuid {  // OpenShared, OpenOfflineCopy
  common::Uuid uuid;
  friend bool operator==(const DocumentUuid&, const DocumentUuid&) = default;
};
struct GroupFlag {  // EditMask, PickMatte
  bool group = false;
  friend bool operator==(const GroupFlag&, const GroupFlag&) = default;
};
struct OptionalAlign {  // Align: none is automatic
  std::optional<BlockAlign> align;
  friend bool operator==(const OptionalAlign&, const OptionalAlign&) = default;
};
// Holds the session as well as the slide, because a command waits in a queue and the session in
// front may be another one by the time it is read.
struct PlayWindowed {
  tsr_document_session::SessionId session;
  std::uint64_t slide = 0;
  friend bool operator==(const PlayWindowed&, const PlayWindowed&) = default;
};
struct PlayConfigured {
  tsr_document_session::SessionId session;
  presentation::PresentationOptions options;
  friend bool operator==(const PlayConfigured&, const PlayConfigured&) = default;
};
// `element` and `item` are ids within `session` and mean nothing without it.
struct PickKeyColor {
  tsr_document_session::SessionId session;
  std::uint64_t element = 0;
  std::uint64_t item = 0;
  friend bool operator==(const PickKeyColor&, const PickKeyColor&) = default;
};
// The fully addressed counterpart of the `Grid` command, which carries a bare `GridEdit` and no
// place. `revision` travels with the address, so the reader can tell which state of the content
// the block, embed and index were taken from.
struct GridAt {
  tsr_document_session::SessionId session;
  std::uint64_t block = 0;
  std::uint64_t embed = 0;
  std::uint64_t revision = 0;
  GridEdit edit = GridEdit::AddRow;
  std::size_t index = 0;
  friend bool operator==(const GridAt&, const GridAt&) = default;
};
// Has no block or embed field of its own, unlike `GridAt`: both ids are inside `cell`, next to the
// row and column.
struct TableMergeAt {
  tsr_document_session::SessionId session;
  std::uint64_t revision = 0;
  payloads::TableCellTarget cell;
  payloads::MergeEdit edit = payloads::MergeEdit::Right;
  friend bool operator==(const TableMergeAt&, const TableMergeAt&) = default;
};
// `scope` is a whole `EffectTarget`, not just an `EffectScope`. A `Current` target is resolved
// against the selection when the command runs; a `Bound` one keeps its owner and resolves to
// nothing in another session.
struct Effect {
  EffectTarget scope;
  EffectOperation operation = EffectOperation::Duplicate;
  std::uint64_t item = 0;
  friend bool operator==(const Effect&, const Effect&) = default;
};
// `item` is optional while `element` is not, so a command without an item still names its session
// and element.
struct RemoveEmphasis {
  tsr_document_session::SessionId session;
  std::uint64_t element = 0;
  std::optional<std::uint64_t> item;
  friend bool operator==(const RemoveEmphasis&, const RemoveEmphasis&) = default;
};
struct MoveSlide {
  std::size_t from = 0;
  std::size_t to = 0;
  friend bool operator==(const MoveSlide&, const MoveSlide&) = default;
};
// `slide` is signed, unlike the indexes of the other slide commands, and negative values do
// arrive: "goto:-1:" decodes to slide -1 with no element. Check the sign before converting it to
// `std::size_t`, where -1 would become the largest value.
struct GoTo {
  std::ptrdiff_t slide = 0;
  std::optional<std::uint64_t> element;
  friend bool operator==(const GoTo&, const GoTo&) = default;
};
struct Preview {
  std::uint64_t element = 0;
  tsr_model::anim::Phase phase = tsr_model::anim::Phase::In;
  friend bool operator==(const Preview&, const Preview&) = default;
};
// `delta` is a signed distance, not a target position, so the result depends on where the build
// stands when the command is handled. Two queued commands with delta 1 add up, whereas two equal
// absolute positions would not.
struct ReorderBuild {
  std::uint64_t element = 0;
  std::ptrdiff_t delta = 0;
  friend bool operator==(const ReorderBuild&, const ReorderBuild&) = default;
};
// `item` stays 0 when the kind is built without a payload, and `op` is then `Open`, the first
// enumerator.
struct Script {
  ScriptOp op = ScriptOp::Open;
  tsr_model::props::Owner owner;
  std::uint64_t item = 0;
  friend bool operator==(const Script&, const Script&) = default;
};
struct ScriptOwner {  // ScriptAskAgent
  tsr_model::props::Owner owner;
  friend bool operator==(const ScriptOwner&, const ScriptOwner&) = default;
};

using Any =
    std::variant<std::monostate, Index, SlideIndex, ElementId, Id, WindowNumber, DocumentUuid,
                 GroupFlag, OptionalAlign, PlayWindowed, PlayConfigured, PickKeyColor, GridAt,
                 TableMergeAt, Effect, RemoveEmphasis, MoveSlide, GoTo, Preview, ReorderBuild,
                 Script, ScriptOwner, presentation::FrameRateLimit, tsr_document_session::Pane,
                 payloads::Appearance, payloads::TabCommand, payloads::CommentAction, ImageFor,
                 InsertKind, GridEdit, tsr_model::arrange::Align, tsr_model::arrange::Axis,
                 tsr_model::arrange::ZMove, EffectTarget, walkthrough::CodeCommand, Payload>;
}  // namespace payload

// Keeps kind and payload in step: the two-part constructor is private, so outside code can only
// use the plain constructor, a factory or `decode`. There are no setters; a different request is a
// new `Command`, though a variable may be assigned over.
class Command {
 public:
  // Values follow the order of the macro list, from `None` at 0 to `Unknown` at 189, which fits
  // the 8-bit type with room up to 255. A new entry in the middle renumbers every later one, so a
  // number should not be kept anywhere that outlives the build.
  enum class Kind : std::uint8_t {
// Uses only the name and drops both flags. The helper macro is undefined right after the list is
// expanded, so another expansion can define its own version with the same name.
#define TSR_APP_COMMANDS_KIND(name, flush, content) name,
    TSR_APP_COMMANDS_VARIANTS(TSR_APP_COMMANDS_KIND)
#undef TSR_APP_COMMANDS_KIND
  };
  // Written by hand and not derived from the macro list: it must be changed together with the
  // list. It equals the value of `Unknown` plus one, 189 + 1, as long as `Unknown` stays last.
  static constexpr std::size_t kCount = 190;
  // A literal, so renaming or moving the class does not update it.
  static constexpr std::string_view ecs_type_name = "tsr_app_commands::command::Command";

  // Gives `None` with `std::monostate`, the first alternative of the variant, so a default command
  // carries no payload.
  Command() = default;
  // The variant with its payload at its zero value (no index, no id, group
  // false, ...): the plain variants are written this way.
  Command(Kind kind);  // NOLINT: a plain command reads best as its variant

  // Decides the meaning of the payload. `DuplicateSlide`, `DeleteSlide` and `SkipSlide` all hold a
  // `SlideIndex`, and only the kind separates them.
  Kind kind() const { return kind_; }
  // The payload when the variant carries one of type T.
  template <class T>
  const T* get() const {
    // Yields null when another alternative is held. The pointer leads into this command, so it
    // must not be kept after the command is destroyed or assigned over. `std::get_if` by type
    // compiles only if T occurs exactly once in `payload::Any`, which is why each alternative
    // there needs a distinct type.
    return std::get_if<T>(&payload_);
  }
  // The accessor shares its name with the namespace. Uses such as `payload::GridAt` further down
  // still work because a name before `::` is looked up among namespaces and types only.
  const payload::Any& payload() const { return payload_; }

  // Variants with payloads, one constructor each.
  static Command Comment(payloads::CommentAction action);
  // The factories share their names with the enumerators without clashing, since `Kind` is a
  // scoped enum: `Command::PlayWindowed` is this function and `Command::Kind::PlayWindowed` is the
  // value.
  static Command PlayWindowed(tsr_document_session::SessionId session, std::uint64_t slide);
  static Command PlayConfigured(tsr_document_session::SessionId session,
                                presentation::PresentationOptions options);
  // The limit's numeric value is the rate itself, 24 for `Fps24`, so it must not be used as a
  // position in the list of offered limits.
  static Command SetPresentationFramerate(presentation::FrameRateLimit limit);
  static Command ClearPaneOverrides(tsr_document_session::Pane pane);
  static Command OpenShared(common::Uuid document);
  static Command OpenOfflineCopy(common::Uuid document);
  static Command OpenRecent(std::size_t index);
  // A surface target holds a raw pointer to its key. That text must be a literal or live as long
  // as the program, because the command is read from the queue after the caller has returned.
  static Command ChooseImage(ImageFor target);
  static Command FocusWindow(std::uint32_t number);
  static Command WindowTab(payloads::TabCommand command);
  // Passing `std::nullopt` gives the same command as the plain `Kind::DuplicateSlide`, whose zero
  // payload also has no index.
  static Command DuplicateSlide(std::optional<std::size_t> index);
  static Command DeleteSlide(std::optional<std::size_t> index);
  static Command SkipSlide(std::optional<std::size_t> index);
  static Command SetAppearance(payloads::Appearance appearance);
  static Command ShowPane(tsr_document_session::Pane pane);
  // Takes the text alignment of a block, not the arrangement of elements, which is
  // `AlignElements`. Inside the class the bare name `Align` now means this function, so the other
  // type is written with its full namespace.
  static Command Align(std::optional<BlockAlign> align);
  static Command AlignElements(tsr_model::arrange::Align align);
  static Command Distribute(tsr_model::arrange::Axis axis);
  static Command Order(tsr_model::arrange::ZMove move);
  // `std::nullopt` hands the choice to the selection at the time the command runs; an id fixes the
  // element now.
  static Command Lock(std::optional<std::uint64_t> element);
  static Command Hide(std::optional<std::uint64_t> element);
  static Command SelectElement(std::uint64_t element);
  static Command EditMask(bool group);
  static Command PickMatte(bool group);
  static Command PickKeyColor(tsr_document_session::SessionId session, std::uint64_t element,
                              std::uint64_t item);
  // For a shape or chart, build the kind with `InsertKind::shape` or `InsertKind::chart`. They
  // refuse names outside the fixed tables and store a pointer into those tables, so the command
  // stays free of owned text.
  static Command Insert(InsertKind kind);
  static Command Grid(GridEdit edit);
  static Command GridAt(payload::GridAt at);
  static Command TableMergeAt(payload::TableMergeAt at);
  // `item` is an id inside the stack that `scope` names, so the two must be taken from the same
  // stack.
  static Command Effect(EffectTarget scope, EffectOperation operation, std::uint64_t item);
  static Command SaveEffectStack(EffectTarget target);
  static Command Walkthrough(walkthrough::CodeCommand command);
  static Command RemoveEmphasis(tsr_document_session::SessionId session, std::uint64_t element,
                                std::optional<std::uint64_t> item);
  static Command BuildStep(std::size_t index);
  static Command MoveSlide(std::size_t from, std::size_t to);
  static Command GoTo(std::ptrdiff_t slide, std::optional<std::uint64_t> element);
  static Command Preview(std::uint64_t element, tsr_model::anim::Phase phase);
  static Command ReorderBuild(std::uint64_t element, std::ptrdiff_t delta);
  static Command DeletePreset(std::uint64_t preset);
  static Command PresentJump(std::size_t index);
  static Command Script(ScriptOp op, tsr_model::props::Owner owner, std::uint64_t item);
  // The argument should come straight from `Payload::new_`. Copies of the command share one key,
  // so only the first reader to take the text receives it.
  static Command ScriptAdd(Payload payload);
  static Command ScriptAskAgent(tsr_model::props::Owner owner);

  // One identifier ("new-slide", "build-step:3", "goto:-1:") as a command;
  // "" is `None` and anything unrecognised `Unknown`.
  static Command decode(std::string_view id);

  // Pending inspector and on-stage text edits must reach the document
  // before the command runs.
  bool needs_flush() const;
  // The command changes the document's blocks or properties.
  bool edits_content() const;
  // The command adds, removes, skips or moves slides.
  bool arranges_slides() const;
  // The inline style a formatting command toggles.
  std::optional<tsr_blocks::Style> inline_style() const;

  // The variant's name and its payload fields: "GoTo { slide: -1, element: None }".
  std::string debug() const;

  // Compares kind, held alternative and value. For insert kinds and image targets the names are
  // compared as text, so equal words at different addresses still match; for a `Payload` only the
  // key counts.
  friend bool operator==(const Command&, const Command&) = default;

 private:
  // Takes both parts as given and does not check that they belong together, so each caller must
  // pass the payload type of that kind. `PresentJump` with index 4, for example, needs
  // `Kind::PresentJump` and `Index{4}`.
  Command(Kind kind, payload::Any payload) : kind_(kind), payload_(payload) {}

  Kind kind_ = Kind::None;
  // Holds `std::monostate` for a kind without a payload. Every alternative must stay trivially
  // copyable, since a single `std::string` in one of them would take that property from the whole
  // command.
  payload::Any payload_;
};

// "None", "Issues", ...
std::string_view name(Command::Kind kind);
std::ostream& operator<<(std::ostream& os, const Command& command);

// Registers `Command` and `CommentAction` as engine messages: every menu,
// shortcut, automation step and agent tool writes into these queues.
void add_messages(ecs::App& app);

}  // namespace tsr_app_commands::command
