// Identifiers decode to their variants: every plain variant from its name,
// every value of every payload type through its form, and what is refused.
#include <gtest/gtest.h>

#include <limits>
#include <map>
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
using tsr_model::anim::Phase;
using tsr_model::props::Owner;
using K = Command::Kind;
namespace arrange = tsr_model::arrange;

// The id is a view, which is enough for the string literals in the tables below. A bare kind such
// as K::Unknown converts to a Command, so the tables can list either.
struct Case {
  std::string_view id;
  Command want;
};

// Owns its id, because payload_forms() builds the texts by concatenation and a view of such a
// temporary would dangle once the vector is returned.
struct Form {
  std::string id;
  Command want;
};

// Sets the kind and leaves the other fields at their defaults, which is what an identifier without
// further data must decode to. Equality compares those fields too.
ImageFor image_for(ImageFor::Kind kind) {
  ImageFor target;
  target.kind = kind;
  return target;
}

// "TogglePresentationCamera" → "toggle-presentation-camera", "Zoom100" →
// "zoom-100", "H1" → "h1": the convention most plain identifiers follow.
std::string kebab(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool upper = c >= 'A' && c <= 'Z';
    // True at the first digit of a run only, so "Zoom100" gets one hyphen before the 1 and none
    // between the zeros.
    const bool digit_run =
        c >= '0' && c <= '9' && i > 0 && !(name[i - 1] >= '0' && name[i - 1] <= '9');
    // Position 0 never gets a hyphen, so names do not start with one. A digit after H gets none
    // either, which keeps "H1" as "h1", while "ToggleProject3d" becomes "toggle-project-3d".
    if (i > 0 && (upper || (digit_run && name[i - 1] != 'H'))) out += '-';
    // Plain ASCII arithmetic, so the result does not depend on the locale.
    out += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Plain variants whose identifier is not their name in kebab case.
const std::map<K, std::string_view>& renamed() {
  // An entry here takes the place of the kebab form in the plain-variant test; without the one for
  // NewDocument the test would try "new-document". The map is a static returned by reference, so
  // find() and end() from two separate calls belong to the same map and can be compared.
  static const std::map<K, std::string_view> ids = {
      {K::OpenPalette, "command-palette"}, {K::InsertSlide, "insert:slide"},
      {K::VersionHistory, "versions"},     {K::NewDocument, "new"},
      {K::ToggleFullScreen, "fullscreen"}, {K::ShortcutsHelp, "shortcuts"},
      {K::DeleteElement, "delete"},        {K::ToggleRulers, "rulers"},
      {K::ToggleGuides, "guides"},         {K::ToggleSnap, "snap"},
  };
  return ids;
}

// Variants that no identifier makes: the program builds them in code.
const std::set<K>& code_only() {
  // Membership makes the plain-variant test skip the kind. A new variant with no identifier has to
  // be added here, or that test will try its kebab name and fail. ScriptAdd is reached in a test
  // of its own at the end.
  static const std::set<K> kinds = {K::None,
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
  return kinds;
}

// Variants that only an identifier with a payload makes.
const std::set<K>& payload_only() {
  // These 25 kinds are skipped by the plain-variant test and must be reached by the payload test
  // instead. Variants that work with and without a payload, such as Lock and DuplicateSlide, stay
  // out of this set so that their bare form is tested as well.
  static const std::set<K> kinds = {
      K::Comment,         K::OpenRecent,    K::ChooseImage,  K::FocusWindow,   K::WindowTab,
      K::SetAppearance,   K::ShowPane,      K::Align,        K::AlignElements, K::Distribute,
      K::Order,           K::SelectElement, K::Insert,       K::Grid,          K::Effect,
      K::SaveEffectStack, K::Walkthrough,   K::BuildStep,    K::MoveSlide,     K::GoTo,
      K::Preview,         K::ReorderBuild,  K::DeletePreset, K::PresentJump,   K::Script};
  return kinds;
}

std::string number(std::uint64_t n) { return std::to_string(n); }

// Identifiers with payloads, spelt with the payload types' own ids, so every
// value of every payload type goes through its form.
std::vector<Form> payload_forms() {
  using tsr_app_commands::command::id;
  using tsr_app_commands::payloads::script_owner_id;
  std::vector<Form> out;
  // Takes both arguments by value and moves them into the list, since most of the ids are
  // temporaries built on the spot.
  auto add = [&](std::string id_text, Command want) {
    out.push_back({std::move(id_text), std::move(want)});
  };
  for (const auto edit :
       {GridEdit::AddRow, GridEdit::RemoveRow, GridEdit::AddColumn, GridEdit::RemoveColumn})
    add("grid:" + std::string(id(edit)), Command::Grid(edit));
  for (const auto a : {Appearance::Light, Appearance::Dark, Appearance::Auto})
    add("appearance:" + std::string(tsr_app_commands::payloads::id(a)), Command::SetAppearance(a));
  for (const auto t :
       {TabCommand::Previous, TabCommand::Next, TabCommand::MoveToNewWindow, TabCommand::MergeAll})
    add("window-tab:" + std::string(tsr_app_commands::payloads::id(t)), Command::WindowTab(t));
  for (const auto pane : {tsr_document_session::Pane::Element, tsr_document_session::Pane::Slide})
    add("pane:" + std::string(tsr_document_session::id(pane)), Command::ShowPane(pane));
  for (const auto a : {BlockAlign::Left, BlockAlign::Center, BlockAlign::Right})
    add("align:" + std::string(id(a)), Command::Align(a));
  for (const auto a : {arrange::Align::Left, arrange::Align::Center, arrange::Align::Right,
                       arrange::Align::Top, arrange::Align::Middle, arrange::Align::Bottom})
    add("align-elements:" + std::string(arrange::id(a)), Command::AlignElements(a));
  for (const auto axis : {arrange::Axis::Horizontal, arrange::Axis::Vertical})
    add("distribute:" + std::string(arrange::id(axis)), Command::Distribute(axis));
  for (const auto move : {arrange::ZMove::Forward, arrange::ZMove::Backward, arrange::ZMove::Front,
                          arrange::ZMove::Back})
    add("order:" + std::string(arrange::id(move)), Command::Order(move));
  for (const auto scope :
       {EffectScope::Element, EffectScope::Slide, EffectScope::Group, EffectScope::Deck}) {
    // The preset form names only a scope, while the fx form below adds an operation and a number.
    add("fxstack-preset:" + std::string(id(scope)),
        Command::SaveEffectStack(EffectTarget::current(scope)));
    // Four scopes with five operations each give 20 identifiers, such as "fx:el:remove:7" for the
    // element scope. The 7 must come back as the last field of the command.
    for (const auto op :
         {EffectOperation::Duplicate, EffectOperation::SavePreset, EffectOperation::ReplaceNtsc,
          EffectOperation::Reset, EffectOperation::Remove})
      add("fx:" + std::string(id(scope)) + ":" + std::string(id(op)) + ":7",
          Command::Effect(EffectTarget::current(scope), op, 7));
  }
  // The operation is joined to "script-" with a hyphen here, where the fx form gives it a segment
  // of its own. Four operations on three kinds of owner make 12 forms, each ending in item 5.
  for (const auto op :
       {ScriptOp::Open, ScriptOp::Remove, ScriptOp::SaveToLibrary, ScriptOp::Detach})
    for (const Owner& owner : {Owner::deck(), Owner::slide(2), Owner::element(40)})
      add("script-" + std::string(id(op)) + ":" + script_owner_id(owner) + ":5",
          Command::Script(op, owner, 5));
  // The optional is dereferenced without a test, so each name in shape_names() must be one that
  // InsertKind::shape() accepts. The same holds for the chart names below.
  for (const auto name : tsr_app_commands::command::shape_names())
    add("insert:shape:" + std::string(name), Command::Insert(*InsertKind::shape(name)));
  for (const auto name : tsr_app_commands::command::chart_kinds())
    add("insert:chart:" + std::string(name), Command::Insert(*InsertKind::chart(name)));
  for (const auto phase : {Phase::In, Phase::Emphasis, Phase::Out})
    add("preview:4:" + std::string(tsr_model::anim::key(phase)), Command::Preview(4, phase));

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Zero, an ordinary number and the 64-bit maximum. Zero must count as a real id and not as a
  // missing one, and the maximum fails if the parser goes through a signed or narrower type.
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{7}, kMax}) {
    add("open-recent:" + number(n), Command::OpenRecent(n));
    add("duplicate-slide:" + number(n), Command::DuplicateSlide(n));
    add("delete-slide:" + number(n), Command::DeleteSlide(n));
    add("skip-slide:" + number(n), Command::SkipSlide(n));
    add("lock:" + number(n), Command::Lock(n));
    add("hide:" + number(n), Command::Hide(n));
    add("select:" + number(n), Command::SelectElement(n));
    // Moving up is a step of -1 and moving down is +1, so the sign comes from the identifier's
    // name and not from its number.
    add("order-up:" + number(n), Command::ReorderBuild(n, -1));
    add("order-down:" + number(n), Command::ReorderBuild(n, +1));
    add("preset:delete:" + number(n), Command::DeletePreset(n));
    add("build-step:" + number(n), Command::BuildStep(n));
    add("present-jump:" + number(n), Command::PresentJump(n));
    add("comment-resolve:" + number(n), Command::Comment(CommentAction::Resolve(n)));
    add("comment-remove:" + number(n), Command::Comment(CommentAction::Remove(n)));
    // Halving makes the two numbers differ, as in "move-slide:7:3", so a decoder that swapped them
    // would be caught.
    add("move-slide:" + number(n) + ":" + number(n / 2), Command::MoveSlide(n, n / 2));
    // Only the element runs through the large values; the slide before it is a signed number and
    // stays at 1.
    add("goto:1:" + number(n), Command::GoTo(1, n));
  }
  // Window ids have 32 bits, so this form stands outside the loop above: its 64-bit maximum would
  // be refused here.
  add("window:" + number(std::numeric_limits<std::uint32_t>::max()),
      Command::FocusWindow(std::numeric_limits<std::uint32_t>::max()));
  return out;
}

TEST(Decode, EveryPlainVariantFromItsIdentifier) {
  for (std::size_t i = 0; i < Command::kCount; ++i) {
    const K kind = static_cast<K>(i);
    // With 21 kinds in one set and 25 in the other, 144 of the 190 kinds are left for this test. A
    // new variant lands here by default.
    if (code_only().contains(kind) || payload_only().contains(kind)) continue;
    const auto renamed_id = renamed().find(kind);
    const std::string id = renamed_id != renamed().end()
                               ? std::string(renamed_id->second)
                               : kebab(tsr_app_commands::command::name(kind));
    // The result is compared with the kind's zero payload, so "lock" must give a Lock without a
    // target.
    const Command got = Command::decode(id);
    EXPECT_EQ(got, Command(kind)) << "\"" << id << "\" gave " << got.debug();
  }
}

TEST(Decode, EveryPayloadValueThroughItsForm) {
  std::set<K> reached;
  for (const auto& c : payload_forms()) {
    const Command got = Command::decode(c.id);
    EXPECT_EQ(got, c.want) << "\"" << c.id << "\" gave " << got.debug();
    // Records the kind that was decoded and not the one that was wanted, so a form that decodes
    // wrongly does not count as coverage.
    reached.insert(got.kind());
  }
  // Forms whose payload types have no ids of their own.
  for (const std::string_view id :
       {"comment-add", "choose-image:caret", "insert:heading", "code-snapshot"})
    reached.insert(Command::decode(id).kind());
  // Guards the list of forms itself: a kind added to payload_only() without a matching form would
  // otherwise be tested nowhere.
  for (const K kind : payload_only())
    EXPECT_TRUE(reached.contains(kind))
        << "no form reached " << tsr_app_commands::command::name(kind);
}

// Identifiers as the program's menus, scripts and agent write them.
TEST(Decode, NamedIdentifiers) {
  // Some commands have a second spelling: "toggle-keyframes" gives the same command as
  // "keyframes". The group forms of the mask and matte commands set a flag to true. A leading plus
  // is accepted in numbers, even inside a script owner, so "element-+6" is element 6.
  const Case cases[] = {
      {"toggle-keyframes", K::Keyframes},
      {"comment-add", Command::Comment(CommentAction(CommentAction::Kind::Add))},
      {"choose-image:caret", Command::ChooseImage(image_for(ImageFor::Caret))},
      {"choose-image:inline", Command::ChooseImage(image_for(ImageFor::Inline))},
      {"choose-image:background", Command::ChooseImage(image_for(ImageFor::Background))},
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
      {"comment-remove:+13", Command::Comment(CommentAction::Remove(13))},
      {"duplicate-slide", Command::DuplicateSlide(std::nullopt)},
      {"lock", Command::Lock(std::nullopt)},
      {"hide", Command::Hide(std::nullopt)},
      {"edit-group-mask", Command::EditMask(true)},
      {"pick-group-matte", Command::PickMatte(true)},
      {"goto:-1:", Command::GoTo(-1, std::nullopt)},
      {"fx:el:remove:+11",
       Command::Effect(EffectTarget::current(EffectScope::Element), EffectOperation::Remove, 11)},
      {"script-detach:element-+6:7", Command::Script(ScriptOp::Detach, Owner::element(6), 7)},
      {"code-snapshot", Command::Walkthrough(CodeCommand::Kind::Snapshot)},
  };
  for (const auto& c : cases) {
    const Command got = Command::decode(c.id);
    EXPECT_EQ(got, c.want) << "\"" << c.id << "\" gave " << got.debug();
  }
}

// Numbers must fill their whole segment: an optional plus and then digits, so "+", "3x" and an
// empty segment are refused. Unsigned fields refuse a minus, while the slide of goto accepts it. A
// number that is too large is refused and does not wrap: 18446744073709551615 is the last valid
// lock target, and one more gives Unknown.
TEST(Decode, EdgeCases) {
  const std::size_t max_size = std::numeric_limits<std::size_t>::max();
  const std::string size_max = std::to_string(max_size);
  // An empty identifier means None, anything not recognised gives Unknown, and neither case nor
  // spaces are forgiven. The second colon of goto is required: "goto:-1:" has no element, but
  // "goto:3" is refused. A bare "insert:shape" falls back to the rectangle and "insert:chart" to
  // the bar. "align:auto" is valid and carries no alignment. Text after script-add must be a
  // complete JSON object, so arrays, strings, null and a lone brace are refused.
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
      {"zoom-fit:1", K::Unknown},
      {"grid:add-rows", K::Unknown},
      {"window-tab:", K::Unknown},
      {"order:up", K::Unknown},
      {"distribute:diagonal", K::Unknown},
      {"select:", K::Unknown},
      {"order-up:-1", K::Unknown},
      {"preset:delete:", K::Unknown},
      {"fxstack-preset:xx", K::Unknown},
  };
  for (const auto& c : cases) {
    const Command got = Command::decode(c.id);
    EXPECT_EQ(got, c.want) << "\"" << c.id << "\" gave " << got.debug();
  }
  // Kept out of the table because the text is built at run time: the maximum depends on the width
  // of size_t, and a Case would hold only a view of the temporary string. Here the temporary lives
  // until the call is done.
  EXPECT_EQ(Command::decode("open-recent:" + size_max), Command::OpenRecent(max_size));
}

// The text is checked as JSON but stored byte for byte, not written out again, so the spaces
// around the keys survive. The colon in "a:b" is part of the text and does not split the
// identifier.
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
    // The expected value cannot be a ready-made command as in the other tables, since the payload
    // holds a new key for each stored text. The kind and the text are checked separately instead.
    ASSERT_EQ(got.kind(), K::ScriptAdd) << c.id;
    const Payload* payload = got.get<Payload>();
    ASSERT_NE(payload, nullptr) << c.id;
    // Compared as an optional, so a missing text fails the test instead of being dereferenced.
    // Taking it also removes it from the store, so this can be done once for each decoded command.
    EXPECT_EQ(payload->take(), std::optional<std::string>(c.stored)) << c.id;
  }
}

}  // namespace
