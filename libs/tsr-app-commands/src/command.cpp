/*
 * Builds small command values, answers questions about them and prints them for debugging. A
 * command pairs a kind with a payload: the factories fill in the payload they are given, while
 * construction from a bare kind takes its payload from zero_payload. Text does not fit in a
 * trivially copyable value, so Payload::new_ parks it in a process-wide store behind a mutex, and
 * the command carries a key that Payload::take redeems once. Names and flags come from one table
 * indexed by kind, and debug output joins that name with what Printer writes for the payload.
 */
#include "tsr_app_commands/command.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <sstream>
#include <type_traits>
#include <utility>

#include "ecs/app.hpp"
#include "ecs/log.hpp"

namespace tsr_app_commands::command {

// A std::string or other owning member in a payload would break this check, which is why script
// text travels as a store key.
static_assert(std::is_trivially_copyable_v<Command>, "commands are copied freely between queues");
// CommentAction is also registered as a message of its own in add_messages, so it is checked apart
// from Command.
static_assert(std::is_trivially_copyable_v<payloads::CommentAction>);

// ---------------------------------------------------------------- payload store

namespace {

// Upper bound on texts waiting to be taken. Without it, commands dropped before anyone calls take
// would leave their texts in memory until the process ends.
constexpr std::size_t kStoreLimit = 64;

// Texts in the order they were stored, oldest at the front, each beside its key. The deque is read
// and changed only while the mutex is held.
struct Store {
  std::mutex lock;
  std::deque<std::pair<std::uint64_t, std::string>> texts;
};

// A local static is built on the first call, and the language guarantees that two threads arriving
// together still construct it once.
Store& store() {
  static Store s;
  return s;
}

// Starts at 1, so key 0 is not handed out, and it only counts up: a key is not given to another
// text after its own was taken or evicted.
std::atomic<std::uint64_t> next_key{1};

}  // namespace

// Stores the text under a fresh key and returns the key. With 64 texts already waiting, the oldest
// is dropped, so a later take of that key finds nothing; whoever redeems a key has to handle that
// outcome.
Payload Payload::new_(std::string text) {
  // Relaxed order is enough because only the uniqueness of the number matters here; the mutex
  // orders access to the texts. The key is drawn before locking, so two threads may append keys 8
  // and 7 in that order.
  const std::uint64_t key = next_key.fetch_add(1, std::memory_order_relaxed);
  std::string evicted;  // dropped after the lock is released
  {
    Store& s = store();
    const std::lock_guard guard(s.lock);
    // Evicting before the append keeps the deque at 64 entries or fewer. Moving the front string
    // out first means pop_front destroys an emptied string, and the large buffer is freed outside
    // the lock.
    if (s.texts.size() >= kStoreLimit) {
      evicted = std::move(s.texts.front().second);
      s.texts.pop_front();
    }
    s.texts.emplace_back(key, std::move(text));
  }
  return Payload{key};
}

// Moves the text out and erases its entry, so a key works once. Copies of a command share one key:
// the first to redeem it gets the text, and later calls get nullopt, as does a key that was
// evicted.
std::optional<std::string> Payload::take(Payload payload) {
  Store& s = store();
  const std::lock_guard guard(s.lock);
  // A linear search over at most 64 entries. The position cannot be computed from the key, because
  // earlier takes leave gaps and concurrent writers may append keys out of order.
  for (auto it = s.texts.begin(); it != s.texts.end(); ++it) {
    if (it->first == payload.key) {
      std::string text = std::move(it->second);
      s.texts.erase(it);
      return text;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- variants

namespace {

struct Row {
  std::string_view name;
  bool flush;
  bool content;
};

// The variant list is expanded into one row per variant: the identifier becomes the printed name
// and the two flag arguments become bools.
constexpr Row kRows[] = {
#define TSR_APP_COMMANDS_ROW(name, flush, content) {#name, flush != 0, content != 0},
    TSR_APP_COMMANDS_VARIANTS(TSR_APP_COMMANDS_ROW)
#undef TSR_APP_COMMANDS_ROW
};
// This compares the number of rows alone. Since row() indexes by the numeric value of the kind,
// the list must also follow the order of Kind, or names and flags would belong to the wrong
// command.
static_assert(std::size(kRows) == Command::kCount);

const Row& row(Command::Kind kind) { return kRows[static_cast<std::size_t>(kind)]; }

// The payload a variant carries, at its zero value.
payload::Any zero_payload(Command::Kind kind) {
  using K = Command::Kind;
  // A kind that gains a payload needs a case here as well as a factory. Otherwise it falls to the
  // default, and a command built from the bare kind holds monostate where readers expect the
  // payload type.
  switch (kind) {
    case K::Comment:
      return payloads::CommentAction{};
    case K::PlayWindowed:
      return payload::PlayWindowed{};
    case K::PlayConfigured:
      return payload::PlayConfigured{};
    case K::SetPresentationFramerate:
      return presentation::FrameRateLimit::Off;
    case K::ClearPaneOverrides:
    case K::ShowPane:
      return tsr_document_session::Pane::Element;
    case K::OpenShared:
    case K::OpenOfflineCopy:
      return payload::DocumentUuid{};
    case K::OpenRecent:
    case K::BuildStep:
    case K::PresentJump:
      return payload::Index{};
    case K::ChooseImage:
      return ImageFor{};
    case K::FocusWindow:
      return payload::WindowNumber{};
    case K::WindowTab:
      return payloads::TabCommand::Previous;
    // Reached by the plain ids, such as "duplicate-slide"; the form with a number,
    // "duplicate-slide:3", goes through the factory instead.
    case K::DuplicateSlide:
    case K::DeleteSlide:
    case K::SkipSlide:
      return payload::SlideIndex{};
    case K::SetAppearance:
      return payloads::Appearance::Light;
    case K::Align:
      return payload::OptionalAlign{};
    case K::AlignElements:
      return tsr_model::arrange::Align::Left;
    case K::Distribute:
      return tsr_model::arrange::Axis::Horizontal;
    case K::Order:
      return tsr_model::arrange::ZMove::Forward;
    case K::Lock:
    case K::Hide:
      return payload::ElementId{};
    case K::SelectElement:
    case K::DeletePreset:
      return payload::Id{};
    // The plain ids "edit-mask" and "pick-matte" get this default flag, while the two group ids
    // call the factories with true.
    case K::EditMask:
    case K::PickMatte:
      return payload::GroupFlag{};
    case K::PickKeyColor:
      return payload::PickKeyColor{};
    case K::Insert:
      return InsertKind{};
    case K::Grid:
      return GridEdit::AddRow;
    case K::GridAt:
      return payload::GridAt{};
    case K::TableMergeAt:
      return payload::TableMergeAt{};
    case K::Effect:
      return payload::Effect{};
    case K::SaveEffectStack:
      return EffectTarget{};
    case K::Walkthrough:
      return walkthrough::CodeCommand{};
    case K::RemoveEmphasis:
      return payload::RemoveEmphasis{};
    case K::MoveSlide:
      return payload::MoveSlide{};
    case K::GoTo:
      return payload::GoTo{};
    case K::Preview:
      return payload::Preview{};
    case K::ReorderBuild:
      return payload::ReorderBuild{};
    case K::Script:
      return payload::Script{};
    case K::ScriptAdd:
      return Payload{};
    case K::ScriptAskAgent:
      return payload::ScriptOwner{};
    default:
      return std::monostate{};
  }
}

}  // namespace

Command::Command(Kind kind) : kind_(kind), payload_(zero_payload(kind)) {}

std::string_view name(Command::Kind kind) { return row(kind).name; }

using K = Command::Kind;

// Each factory must use the payload type that zero_payload gives for the same kind, so that a kind
// implies one type however the command was built. Change both places together.
Command Command::Comment(payloads::CommentAction action) { return {K::Comment, action}; }
Command Command::PlayWindowed(tsr_document_session::SessionId session, std::uint64_t slide) {
  return {K::PlayWindowed, payload::PlayWindowed{session, slide}};
}
Command Command::PlayConfigured(tsr_document_session::SessionId session,
                                presentation::PresentationOptions options) {
  return {K::PlayConfigured, payload::PlayConfigured{session, options}};
}
Command Command::SetPresentationFramerate(presentation::FrameRateLimit limit) {
  return {K::SetPresentationFramerate, limit};
}
Command Command::ClearPaneOverrides(tsr_document_session::Pane pane) {
  return {K::ClearPaneOverrides, pane};
}
Command Command::OpenShared(common::Uuid document) {
  return {K::OpenShared, payload::DocumentUuid{document}};
}
Command Command::OpenOfflineCopy(common::Uuid document) {
  return {K::OpenOfflineCopy, payload::DocumentUuid{document}};
}
Command Command::OpenRecent(std::size_t index) { return {K::OpenRecent, payload::Index{index}}; }
Command Command::ChooseImage(ImageFor target) { return {K::ChooseImage, target}; }
Command Command::FocusWindow(std::uint32_t number) {
  return {K::FocusWindow, payload::WindowNumber{number}};
}
Command Command::WindowTab(payloads::TabCommand command) { return {K::WindowTab, command}; }
// The index is optional: 3 prints as "DuplicateSlide(Some(3))" and an empty one as
// "DuplicateSlide(None)".
Command Command::DuplicateSlide(std::optional<std::size_t> index) {
  return {K::DuplicateSlide, payload::SlideIndex{index}};
}
Command Command::DeleteSlide(std::optional<std::size_t> index) {
  return {K::DeleteSlide, payload::SlideIndex{index}};
}
Command Command::SkipSlide(std::optional<std::size_t> index) {
  return {K::SkipSlide, payload::SlideIndex{index}};
}
Command Command::SetAppearance(payloads::Appearance appearance) {
  return {K::SetAppearance, appearance};
}
Command Command::ShowPane(tsr_document_session::Pane pane) { return {K::ShowPane, pane}; }
// An empty value is what "align:auto" decodes to.
Command Command::Align(std::optional<BlockAlign> align) {
  return {K::Align, payload::OptionalAlign{align}};
}
Command Command::AlignElements(tsr_model::arrange::Align align) {
  return {K::AlignElements, align};
}
Command Command::Distribute(tsr_model::arrange::Axis axis) { return {K::Distribute, axis}; }
Command Command::Order(tsr_model::arrange::ZMove move) { return {K::Order, move}; }
Command Command::Lock(std::optional<std::uint64_t> element) {
  return {K::Lock, payload::ElementId{element}};
}
Command Command::Hide(std::optional<std::uint64_t> element) {
  return {K::Hide, payload::ElementId{element}};
}
Command Command::SelectElement(std::uint64_t element) {
  return {K::SelectElement, payload::Id{element}};
}
Command Command::EditMask(bool group) { return {K::EditMask, payload::GroupFlag{group}}; }
Command Command::PickMatte(bool group) { return {K::PickMatte, payload::GroupFlag{group}}; }
Command Command::PickKeyColor(tsr_document_session::SessionId session, std::uint64_t element,
                              std::uint64_t item) {
  return {K::PickKeyColor, payload::PickKeyColor{session, element, item}};
}
Command Command::Insert(InsertKind kind) { return {K::Insert, kind}; }
Command Command::Grid(GridEdit edit) { return {K::Grid, edit}; }
Command Command::GridAt(payload::GridAt at) { return {K::GridAt, at}; }
Command Command::TableMergeAt(payload::TableMergeAt at) { return {K::TableMergeAt, at}; }
Command Command::Effect(EffectTarget scope, EffectOperation operation, std::uint64_t item) {
  return {K::Effect, payload::Effect{scope, operation, item}};
}
Command Command::SaveEffectStack(EffectTarget target) { return {K::SaveEffectStack, target}; }
Command Command::Walkthrough(walkthrough::CodeCommand command) { return {K::Walkthrough, command}; }
Command Command::RemoveEmphasis(tsr_document_session::SessionId session, std::uint64_t element,
                                std::optional<std::uint64_t> item) {
  return {K::RemoveEmphasis, payload::RemoveEmphasis{session, element, item}};
}
Command Command::BuildStep(std::size_t index) { return {K::BuildStep, payload::Index{index}}; }
Command Command::MoveSlide(std::size_t from, std::size_t to) {
  return {K::MoveSlide, payload::MoveSlide{from, to}};
}
Command Command::GoTo(std::ptrdiff_t slide, std::optional<std::uint64_t> element) {
  return {K::GoTo, payload::GoTo{slide, element}};
}
Command Command::Preview(std::uint64_t element, tsr_model::anim::Phase phase) {
  return {K::Preview, payload::Preview{element, phase}};
}
// The delta is signed: decoding passes -1 for "order-up" and +1 for "order-down".
Command Command::ReorderBuild(std::uint64_t element, std::ptrdiff_t delta) {
  return {K::ReorderBuild, payload::ReorderBuild{element, delta}};
}
Command Command::DeletePreset(std::uint64_t preset) {
  return {K::DeletePreset, payload::Id{preset}};
}
Command Command::PresentJump(std::size_t index) { return {K::PresentJump, payload::Index{index}}; }
Command Command::Script(ScriptOp op, tsr_model::props::Owner owner, std::uint64_t item) {
  return {K::Script, payload::Script{op, owner, item}};
}
// Copying this command copies the key, not the text, which stays in the store until it is taken or
// evicted.
Command Command::ScriptAdd(Payload payload) { return {K::ScriptAdd, payload}; }
Command Command::ScriptAskAgent(tsr_model::props::Owner owner) {
  return {K::ScriptAskAgent, payload::ScriptOwner{owner}};
}

// ---------------------------------------------------------------- queries

bool Command::needs_flush() const { return row(kind_).flush; }
bool Command::edits_content() const { return row(kind_).content; }

// A hand-kept list, separate from the flags in the row table. A new kind that changes the slide
// order or set answers false until it is added here.
bool Command::arranges_slides() const {
  switch (kind_) {
    case K::InsertSlide:
    case K::NewSlide:
    case K::DuplicateSlide:
    case K::DeleteSlide:
    case K::SkipSlide:
    case K::MoveSlide:
      return true;
    default:
      return false;
  }
}

// Maps five formatting kinds to their style flag. Other kinds give nullopt, including InlineLink.
std::optional<tsr_blocks::Style> Command::inline_style() const {
  using S = tsr_blocks::Style;
  switch (kind_) {
    case K::Bold:
      return S(S::Bold);
    case K::Italic:
      return S(S::Italic);
    case K::Underline:
      return S(S::Underline);
    case K::Strikethrough:
      return S(S::Strikethrough);
    case K::InlineCode:
      return S(S::Code);
    default:
      return std::nullopt;
  }
}

// ---------------------------------------------------------------- debug text

namespace {

// Writes "Some(7)" or "None"; the value type needs a stream operator.
template <class T>
void optional_field(std::ostream& os, const std::optional<T>& value) {
  if (value)
    os << "Some(" << *value << ")";
  else
    os << "None";
}

std::string owner_text(const tsr_model::props::Owner& owner) {
  return tsr_model::props::debug_text(owner);
}

// Visitor that appends the payload to the command's name. A non-template overload wins over the
// template at the end when both match exactly, so a payload type needs its own overload only when
// streaming it directly is impossible or not the wanted form.
struct Printer {
  std::ostream& os;
  void operator()(std::monostate) const {}
  void operator()(const payload::Index& p) const { os << "(" << p.index << ")"; }
  void operator()(const payload::SlideIndex& p) const {
    os << "(";
    optional_field(os, p.index);
    os << ")";
  }
  void operator()(const payload::ElementId& p) const {
    os << "(";
    optional_field(os, p.id);
    os << ")";
  }
  void operator()(const payload::Id& p) const { os << "(" << p.id << ")"; }
  void operator()(const payload::WindowNumber& p) const { os << "(" << p.number << ")"; }
  void operator()(const payload::DocumentUuid& p) const { os << "(" << p.uuid.to_string() << ")"; }
  void operator()(const payload::GroupFlag& p) const {
    os << " { group: " << (p.group ? "true" : "false") << " }";
  }
  void operator()(const payload::OptionalAlign& p) const {
    os << "(";
    optional_field(os, p.align);
    os << ")";
  }
  void operator()(const payload::PlayWindowed& p) const {
    os << " { session: " << p.session.debug() << ", slide: " << p.slide << " }";
  }
  void operator()(const payload::PlayConfigured& p) const {
    os << " { session: " << p.session.debug() << ", options: " << p.options << " }";
  }
  void operator()(const payload::PickKeyColor& p) const {
    os << " { session: " << p.session.debug() << ", element: " << p.element << ", item: " << p.item
       << " }";
  }
  void operator()(const payload::GridAt& p) const {
    os << " { session: " << p.session.debug() << ", block: " << p.block << ", embed: " << p.embed
       << ", revision: " << p.revision << ", edit: " << p.edit << ", index: " << p.index << " }";
  }
  void operator()(const payload::TableMergeAt& p) const {
    os << " { session: " << p.session.debug() << ", revision: " << p.revision
       << ", cell: " << p.cell << ", edit: " << p.edit << " }";
  }
  void operator()(const payload::Effect& p) const {
    os << " { scope: " << p.scope << ", operation: " << p.operation << ", item: " << p.item << " }";
  }
  void operator()(const payload::RemoveEmphasis& p) const {
    os << " { session: " << p.session.debug() << ", element: " << p.element << ", item: ";
    optional_field(os, p.item);
    os << " }";
  }
  void operator()(const payload::MoveSlide& p) const {
    os << " { from: " << p.from << ", to: " << p.to << " }";
  }
  void operator()(const payload::GoTo& p) const {
    os << " { slide: " << p.slide << ", element: ";
    optional_field(os, p.element);
    os << " }";
  }
  void operator()(const payload::Preview& p) const {
    os << " { element: " << p.element << ", phase: " << tsr_model::anim::key(p.phase) << " }";
  }
  void operator()(const payload::ReorderBuild& p) const {
    os << " { element: " << p.element << ", delta: " << p.delta << " }";
  }
  void operator()(const payload::Script& p) const {
    os << " { op: " << p.op << ", owner: " << owner_text(p.owner) << ", item: " << p.item << " }";
  }
  void operator()(const payload::ScriptOwner& p) const { os << "(" << owner_text(p.owner) << ")"; }
  // Two-way choice: a value other than Element prints as "Slide".
  void operator()(tsr_document_session::Pane p) const {
    os << "(" << (p == tsr_document_session::Pane::Element ? "Element" : "Slide") << ")";
  }
  void operator()(tsr_model::arrange::Align p) const {
    os << "(" << tsr_model::arrange::id(p) << ")";
  }
  void operator()(tsr_model::arrange::Axis p) const {
    os << "(" << tsr_model::arrange::id(p) << ")";
  }
  void operator()(tsr_model::arrange::ZMove p) const {
    os << "(" << tsr_model::arrange::id(p) << ")";
  }
  // Prints the key and leaves the stored text alone, so logging a command does not use up its
  // payload.
  void operator()(const Payload& p) const { os << "(Payload(" << p.key << "))"; }
  // Catches the remaining payloads, such as GridEdit, InsertKind and the walkthrough command,
  // through their stream operators.
  template <class T>
  void operator()(const T& value) const {
    os << "(" << value << ")";
  }
};

}  // namespace

// Lock with element 5 gives "Lock(Some(5))", EditMask(true) gives "EditMask { group: true }", and
// a kind without a payload gives its bare name.
std::string Command::debug() const {
  std::ostringstream os;
  os << name(kind_);
  std::visit(Printer{os}, payload_);
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const Command& command) { return os << command.debug(); }

// CommentAction is registered in its own right besides being a payload of Command, so it can also
// travel as a separate message.
void add_messages(ecs::App& app) {
  app.add_message<Command>();
  app.add_message<payloads::CommentAction>();
}

}  // namespace tsr_app_commands::command
