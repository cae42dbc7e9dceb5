// The tour's machinery: the resource, the frame count within each stop,
// the capture at the stop's frame (and the extra captures of three stops),
// the frame-time summary, the advance and the end; and the stops' set-ups
// and per-frame actions, each through the messages a user's input sends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "deck_runtime/measure.hpp"
#include "deck_runtime/present_systems.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tsr_inspector_ui/project_tab.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/shots.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace tessarine::shots {

namespace {

namespace session = tsr_document_session::document;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Frames after the capture frame before the next stop, so the picture is
// taken before anything changes.
constexpr std::uint32_t kSettle = 6;
// Frames after the last stop before the tour ends.
constexpr std::uint32_t kEndFrames = 20;

// Two more pictures of a stop, taken on either side of the command that starts a movement. Stop
// 99o sends PresentNext at frame 161, between its captures at 160 and 163; 99p sends it at 151,
// between 150 and 153; 99q sends NextSlide at 41, between 40 and 43. Moving one of those commands
// in act() means moving the pair here as well.
struct Extra {
  std::string_view stop;
  std::uint32_t before, after;
};
constexpr Extra kExtras[] = {
    {"99o-velodrift-flight-start", 160, 163},
    {"99p-velodrift-pane-transition-start", 150, 153},
    {"99q-velodrift-3d-flight-start", 40, 43},
};

// The effect-library stops: the block, the effects and frame 8's edits.
struct Param {
  // The effect is matched against the kind of a stack entry, the name becomes the last part of a
  // form field, and the value is sent as text even where it is a number.
  std::string_view effect, name, value;
};
// The block is a text prefix that places the caret, and so picks the element that gets the
// effects. The effects are added in the order listed.
struct Library {
  std::string_view stop, block;
  std::vector<std::string_view> effects;
  std::vector<Param> params;
};
// Built on the first call and constant from then on. library_stop() hands out pointers into it, so
// the list has to live as long as the program and must not grow or be rebuilt.
const std::vector<Library>& library() {
  static const std::vector<Library> list = {
      {"99r-fx-gradient-stroke", "Two columns", {"linear_gradient", "stroke"}, {{"stroke", "position", "center"}}},
      {"99s-fx-distort-halftone", "Right: the inspector", {"twirl", "dot_screen"}, {}},
      {"99t-fx-noise-dark", "Left: the editor", {"noise"}, {}},
      {"99u-fx-tessera-liquify", "Right: the inspector", {"tessera", "liquify"}, {}},
      {"99v-fx-gradient-map-dither", "Left: the editor", {"gradient_map", "dither"}, {{"dither", "palette", "color16"}}},
      {"99w-fx-ascii-dark", "Right: the inspector", {"ascii"}, {}},
      {"99x-fx-signal", "Two columns", {"signal"}, {}},
      {"99y-fx-image-inputs",
       "Right: the inspector",
       {"displacement_map", "lut"},
       {{"displacement_map", "map", "landscape.png"}, {"lut", "table", "warm.cube"}}},
      {"99z-fx-zoom-title", "Tessarine, drawn", {"zoom_blur"}, {}},
      {"99za-fx-dither-mask", "Right: the inspector", {"dither"}, {{"dither", "mask", "black"}, {"dither", "size", "6"}}},
      {"99zb-fx-noise-mask", "Tessarine, drawn", {"noise"}, {{"noise", "mask", "dark"}, {"noise", "contrast", "2.5"}}},
  };
  return list;
}
// Matches the whole name, not a prefix. Null tells act() that the stop is not an effect-library
// stop and that the other tables and branches should be tried.
const Library* library_stop(std::string_view stop) {
  for (const auto& l : library())
    if (l.stop == stop) return &l;
  return nullptr;
}

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void info(const std::string& line) { ecs::log::info("tour: " + line); }

// What one frame of a stop works with.
struct Frame {
  ecs::World& world;
  Shots& shots;
  std::string_view name;
  // The frame within the stop, counted from 1, because drive() raises the counter before it builds
  // this struct. The struct is made anew every frame, so anything a stop must remember until a
  // later frame goes into shots.
  std::uint32_t f;

  // Only writes the message. Stops that log or build on the outcome do so some frames later, which
  // is why their actions are spread over frame numbers.
  void command(Command c) { world.write_message(std::move(c)); }
  void form(std::string_view field, PropValue value) {
    // The tour names fields as scripts do, so they carry their bindings.
    auto bound = tsr_inspector_ui::bindings::Binding::external_field(field);
    world.write_message(tsr_design::form::spec::FormEdit{bound ? std::move(*bound) : tsr_design::form::field::FieldId(field),
                                                         std::move(value), {}});
  }
  void pane(std::string_view name_) { form("ui.pane", PropValue::text(std::string(name_))); }
  void subtab(std::string_view name_) { form("ui.subtab", PropValue::text(std::string(name_))); }
  // The tab the Project Settings sheet shows (the deck pane opens the sheet).
  void project_tab(tsr_inspector_ui::project_tab::Tab tab) {
    // Looks through read() first, so the layout resource is written only when the tab really
    // changes.
    if (auto chrome = world.resource_mut<layout::Chrome>(); chrome && chrome->read().project_tab != tab)
      (*chrome)->project_tab = tab;
  }
  void picker(std::string_view field) {
    world.write_message(tsr_design::form::spec::OpenPickerFor{tsr_design::form::field::FieldId(field)});
  }
  void dismiss() {
    if (auto* popover = world.get_resource<tsr_design::popover::PopoverState>()) popover->dismiss();
  }
  void dark(bool on) {
    if (auto* chrome = world.get_resource<layout::Chrome>())
      chrome->appearance = on ? tsr_app_commands::payloads::Appearance::Dark : tsr_app_commands::payloads::Appearance::Light;
  }
  void fold(std::string_view key, bool open) { layout::PanelFolds{world}.set(std::string(key), open); }
  preview::Playback* playback() { return world.get_resource<preview::Playback>(); }
  // The editor of the active document, or null when there is no active document or it has no such
  // component. The helpers below look it up on each call instead of keeping the pointer from frame
  // to frame.
  session::EditorDocument* document() {
    const auto e = session::active_document_entity(world);
    if (!e) return nullptr;
    auto doc = world.get_mut<session::EditorDocument>(*e);
    return doc ? &doc->get() : nullptr;
  }
  state::Studio* studio() {
    const auto e = session::active_document_entity(world);
    if (!e) return nullptr;
    auto studio = world.get_mut<state::Studio>(*e);
    return studio ? &studio->get() : nullptr;
  }
  void caret(std::string_view prefix, std::size_t offset = 0) {
    // A prefix that no block starts with moves the caret to the first block, because find_block()
    // answers 0 then. The caret does not stay where it was.
    if (auto* doc = document()) doc->editor.move_cursor(find_block(doc->editor.blocks(), prefix), offset, false);
  }
  // The selection follows the caret now, as it would in this frame's
  // derive step, for a stop that acts on the element the caret moved to.
  void follow_caret() {
    const auto e = session::active_document_entity(world);
    if (!e) return;
    const auto* doc = world.get<session::EditorDocument>(*e);
    auto studio = world.get_mut<state::Studio>(*e);
    if (doc && studio) state::derive_document(doc->editor, *studio);
  }
  // The id of the separator that opens the slide holding the block.
  std::optional<std::uint64_t> slide_of(std::string_view prefix) {
    auto* doc = document();
    if (!doc) return std::nullopt;
    const auto& blocks = doc->editor.blocks();
    const std::size_t at = find_block(blocks, prefix);
    // Walks back from the block itself to position 0. Testing i before lowering it keeps the
    // unsigned counter from wrapping: with the block at 3, the body sees 3, 2, 1 and 0. The first
    // separator met is the nearest one above the block, hence the one that opens its slide.
    for (std::size_t i = at + 1; i-- > 0;)
      if (blocks[i].is_separator()) return blocks[i].id;
    return std::nullopt;
  }
  // The id of the first block whose text starts with the prefix.
  std::optional<std::uint64_t> block_id(std::string_view prefix) {
    // Unlike find_block(), this tells a missing block from the first one: no match gives an empty
    // result. Stops use that to skip an element, or to ask which deck is open.
    auto* doc = document();
    if (!doc) return std::nullopt;
    for (const auto& b : doc->editor.blocks())
      if (b.text.starts_with(prefix)) return b.id;
    return std::nullopt;
  }
  // Straight into the property store.
  void set(std::optional<Target> target, std::string_view key, std::optional<PropValue> value) {
    auto* s = studio();
    // An empty target is skipped quietly, so a stop can pass element() or slide() straight in even
    // if the deck lacks that block. After a write the session is told through props_edited(),
    // since this path goes around the form messages.
    if (!s || !target) return;
    (void)(*s)->props.set(*target, key, std::move(value));
    (*s).session().props_edited();
  }
  std::optional<Target> element(std::string_view prefix) {
    const auto id = block_id(prefix);
    return id ? std::optional(Target::element(*id)) : std::nullopt;
  }
  std::optional<Target> slide(std::string_view prefix) {
    const auto id = slide_of(prefix);
    return id ? std::optional(Target::slide(*id)) : std::nullopt;
  }
  void background(bool animate, std::optional<float> pinned) {
    // Both values are written together, so a stop does not inherit half of the previous stop's
    // setting. An empty pinned value takes away a fixed time set earlier.
    if (auto* p = playback()) {
      p->animate_background = animate;
      p->frozen_background = pinned;
    }
  }
  std::optional<std::uint64_t> current_element() {
    auto* s = studio();
    if (!s) return std::nullopt;
    const auto* element = (*s)->current_element();
    return element ? std::optional(element->id) : std::nullopt;
  }
  void capture(const std::filesystem::path& file) { capture_of(window::Screenshot::primary_window(), file); }
  void capture_of(window::Screenshot target, const std::filesystem::path& file) {
    // The screenshot is an entity of its own, and the observer attached to it writes the file once
    // the picture has been taken. That can be later than this call, so the scene has to stay
    // unchanged for some frames; kSettle allows for it.
    const ecs::Entity shot = world.spawn(std::move(target));
    world.observe(shot, window::save_to_disk(shots.dir / file));
  }
  // The open presenter windows.
  std::vector<ecs::Entity> presenter_windows() {
    std::vector<ecs::Entity> out;
    // With no window storage at all the list is simply empty. The PresenterUi component is what
    // sets a presenter window apart from the other windows.
    if (const auto* windows = world.storage_if<window::Window>())
      for (const ecs::Entity e : windows->entities)
        if (world.has<deck_runtime::present::PresenterUi>(e)) out.push_back(e);
    return out;
  }
  StageTour stage() { return StageTour{world}; }
  // The session's state behind the active document.
  tsr_document_session::SessionState* session_state() {
    auto* s = studio();
    return s ? &s->session() : nullptr;
  }
  // A value as the log lines show it.
  static std::string shown(const std::optional<PropValue>& value) {
    return value ? value->display() : std::string("none");
  }
  std::string prop(std::optional<Target> target, std::string_view key) {
    auto* s = session_state();
    return s && target ? shown(s->props.get(*target, key)) : std::string("none");
  }
  // The "master" of the session's slide at a position.
  std::string master(std::size_t position) {
    auto* s = session_state();
    // Positions count from 0, and one past the last slide gives "none" instead of an error, so the
    // log lines can ask for a slide that a short deck does not have.
    if (!s || position >= s->deck.slides.size()) return "none";
    return shown(s->props.get(Target::slide(s->deck.slides[position].key), "master"));
  }
  // The current slide's issues.
  std::vector<tsr_deck::Warning> current_issues() {
    auto* s = studio();
    const auto* engine = world.get_resource<engine::Engine>();
    std::vector<tsr_deck::Warning> out;
    const auto* slide = s ? (*s)->current_slide() : nullptr;
    if (!slide || !engine) return out;
    for (auto& w : engine->issues(slide->key))
      if (w.slide == slide->key) out.push_back(std::move(w));
    return out;
  }
  // The same as the log lines show them.
  std::string slide_issues() {
    std::string out;
    for (const auto& w : current_issues()) out += (out.empty() ? "" : ", ") + w.message;
    return "[" + out + "]";
  }
  // The converted current slide's map.
  const tsr_deck::SlideMap* map() {
    auto* s = studio();
    const auto* engine = world.get_resource<engine::Engine>();
    return s && engine ? engine->displayed_map(*s) : nullptr;
  }
  // The layers of the converted current slide, nested ones included, that
  // pass `keep`.
  template <class Keep>
  std::size_t count_layers(Keep keep) {
    const auto* engine = world.get_resource<engine::Engine>();
    if (!engine || !engine->current_slide) return 0;
    std::size_t n = 0;
    // The lambda gets itself as an argument so that it can call itself for nested layers. The
    // return type has to be written out, because the recursive call is compiled before it could be
    // deduced. A layer that passes the test is counted and its children are still visited: a group
    // with two children counts as 3 under a test that accepts everything.
    const auto walk = [&](const auto& self, const std::vector<deck_model::Layer>& layers) -> void {
      for (const auto& l : layers) {
        n += keep(l) ? 1 : 0;
        if (const auto* children = l.kind.children()) self(self, *children);
      }
    };
    walk(walk, engine->current_slide->first.layers);
    return n;
  }
  // Drag reordering in one of the lists the dispatcher owns: the drag state
  // on the list's row, or the drop itself.
  void reorder_drag(tsr_app_commands::reorder::ReorderTarget list, std::size_t from, std::size_t to) {
    using namespace tsr_design::reorder;
    const std::uint64_t id = list.id();
    // Looks for the row that the list shows for position `from` and builds the drag state around
    // that entity. If the list is not on screen there is no such row and nothing happens, so the
    // pane that shows the list has to be open some frames earlier.
    for (auto [e, item, up] : world.query<ecs::Entity, const Reorderable, const ecs::ChildOf>())
      if (item.list == id && item.index == from) {
        world.init_resource<Reorder>().drag = ReorderDrag{std::nullopt, to, e, up.parent, item};
        return;
      }
  }
  void reorder_clear() {
    if (auto* state = world.get_resource<tsr_design::reorder::Reorder>()) state->drag.reset();
  }
  void reordered(tsr_app_commands::reorder::ReorderTarget list, std::size_t from, std::size_t to) {
    // Sends the drop alone; no drag state is needed for it. `to` is a gap counted before the row
    // is taken out: a move from 0 to 3 leaves the slide at position 2, which is how stop 26 reads
    // it back.
    world.write_message(tsr_design::reorder::Reordered{std::nullopt, list.id(), from, to});
  }
  void presenter(tsr_document_session::Presenter mode) {
    if (auto* s = session_state()) s->presenter = mode;
  }
  void fit() {
    if (auto* st = world.get_resource<stage::Stage>()) st->fit(stage::ZoomClock::now(world));
  }
  // The theme preview sample for a theme becomes the document, unless it
  // already is; the id counters carry over so new ids stay unique.
  void preview_sample(std::string_view theme) {
    auto* doc = document();
    auto* s = studio();
    // The block "Designing at the Speed" marks the sample as already open. Returning here keeps
    // the sample and its ids across the stops that share it, and those stops then change just the
    // theme and the caret.
    if (!doc || !s || block_id("Designing at the Speed")) return;
    auto editor = tsr_blocks::Editor::create(demo::theme_preview_blocks());
    // If the open document would next hand out 120 and the sample 40, reserve_id(119) is called,
    // 119 being the last id the open document can have used. Without it new blocks could get ids
    // that still stand for blocks of the replaced document.
    if (const std::uint64_t next = doc->editor.ids().next_id(); next > editor.ids().next_id()) editor.reserve_id(next - 1);
    // The revision goes one above the replaced document's, so whatever compares revisions sees a
    // change. The property store is treated the same way below.
    editor.raise_revision(doc->editor.revision() + 1);
    auto props = demo::theme_preview_props(editor.blocks(), theme);
    props.raise_revision((*s)->props.revision() + 1);
    // The session takes the properties first, and the blocks follow only if it accepted them. On a
    // refusal the old editor stays, so blocks and properties of two documents are never mixed.
    if (!s->start_document(std::move(props))) return;
    doc->editor = std::move(editor);
  }
  std::string chosen_theme() {
    auto* st = session_state();
    const auto* theme = st ? tsr_model::themes::chosen(st->props) : nullptr;
    return theme ? theme->id() : std::string("none");
  }
  // Each manual build of the presented slide, five frames apart.
  void build_stepping() {
    // Acts on frames 90, 95, 100 and so on up to 145, which is room for twelve builds. A stop that
    // calls this has to have started its presentation well before frame 90.
    if (f < 90 || f > 149 || (f - 90) % 5 != 0) return;
    const auto* presenting = world.get_resource<engine::Presenting>();
    if (!presenting || presenting->position >= presenting->slides.size()) return;
    const auto& steps = presenting->slides[presenting->position].steps;
    // A first step that starts by itself needs no command. With four steps of which the first is
    // such a one, three are manual, and PresentNext goes out at frames 90, 95 and 100. One more
    // would leave the slide, and the stop's picture would be of the next one.
    const std::size_t manual = steps.size() - (tsr_model::anim::slide_starts_by_itself(steps) ? 1 : 0);
    if ((f - 90) / 5 < manual) command(Command::Kind::PresentNext);
  }
};

void transition_step(Frame& s) {
  // Only the stops in tour_transition()'s table get past this line. drive() calls this on frame 1,
  // after act(), so the caret and pane set here override what act() chose.
  const auto kind = tour_transition(s.name);
  if (!kind) return;
  if (auto* playback = s.playback()) {
    // Takes away the transition and the hold that the stop before may have left; otherwise this
    // stop would begin with the old transition still held.
    playback->transition.reset();
    playback->hold_fraction.reset();
  }
  // Stop 34 presents: it starts from the title slide so that going forward runs into the
  // transition, and gives it 3 seconds so that a frame in the middle can be caught. The preview
  // stops stay on the slide itself with 0.8 seconds. In both cases the transition belongs to the
  // slide that holds "A block editor".
  const bool long_one = s.name.starts_with("34");
  s.caret(long_one ? "Tessarine, drawn" : "A block editor");
  s.pane("slide");
  auto* studio = s.studio();
  const auto slide = s.slide_of("A block editor");
  if (!studio || !slide) return;
  (void)(*studio)->props.set(Target::slide(*slide), "transition", PropValue::text(std::string(*kind)));
  (void)(*studio)->props.set(Target::slide(*slide), "transition.duration", PropValue::number(long_one ? 3.0 : 0.8));
  (*studio).session().props_edited();
}

// Every stop brings the caret it may have moved into the editor's view.
void reveal_caret(ecs::World& world) {
  // The entities are collected before any view is changed, so the query is not being walked while
  // its components are written.
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<editor::View>>()) views.push_back(e);
  for (ecs::Entity e : views)
    if (auto view = world.get_mut<editor::View>(e); view && !view->read().reveal_pending) view->get().reveal_pending = true;
}

void hold_transition(Frame& s, float fraction) {
  // The fraction is set before the preview is asked for, so the preview already finds it when it
  // starts. 0.4 stands for a transition stopped at 40 percent of its way.
  if (auto* playback = s.playback()) playback->hold_fraction = fraction;
  s.command(Command::Kind::PreviewTransition);
}

void effect_library(Frame& s, const Library& l) {
  // The work is spread over four moments: frame 1 sets the scene, frame 3 adds the effects, frame
  // 8 changes their parameters and frame 20 logs the result. The gaps are needed because each step
  // reads what the messages of the step before have brought about.
  if (s.f == 1) {
    s.dismiss();
    // Only names that end in "dark" switch the appearance, and the others switch it back to light.
    // "99zb-fx-noise-mask" therefore stays light although one of its values is "dark".
    s.dark(s.name.ends_with("dark"));
    s.caret(l.block);
    s.pane("element");
    s.subtab("style");
    for (const char* key : {"el-text", "el-appearance", "notes"}) s.fold(key, false);
    s.fold("el-effects", true);
    if (auto* studio = s.studio(); studio)
      if (const auto element = s.current_element()) {
        auto& store = (*studio)->props;
        const auto owner = tsr_model::props::Owner::element(*element);
        // Several stops use the same block, so effects added by an earlier one are removed here.
        // Otherwise they would pile up, and the search by kind at frame 8 could meet an old entry
        // first. Built-in entries stay.
        for (const auto& entry : tsr_model::effects::stack(store, owner))
          if (!entry.builtin()) tsr_model::effects::remove(store, owner, entry.id);
        // This block gets a gradient fill, white text and rounded corners, so that the effects
        // have colour and edges to work on. The values persist in the document for the later stops
        // on the same block.
        if (l.block == "Right: the inspector") {
          const auto target = Target::element(*element);
          if (s.name != "99s-fx-distort-halftone") (void)store.set(target, "size", PropValue::number(260));
          (void)store.set(target, "fill.kind", PropValue::text("gradient"));
          (void)store.set(target, "fill.color", PropValue::text("#2E6BFF"));
          (void)store.set(target, "fill.color2", PropValue::text("#7CE0C3"));
          (void)store.set(target, "color", PropValue::text("#FFFFFF"));
          (void)store.set(target, "rounded", PropValue::number(18));
        }
        (*studio).session().props_edited();
      }
  }
  if (s.f == 3)
    for (const auto effect : l.effects) s.form("el.fx-add", PropValue::text(std::string(effect)));
  // Reads the stack afresh on each call, as it differs between frame 3, before the additions are
  // handled, and frames 8 and 20. With no document or no current element it is empty.
  const auto stack = [&] {
    std::vector<tsr_model::effects::Entry> out;
    auto* studio = s.studio();
    const auto element = s.current_element();
    if (studio && element) out = tsr_model::effects::stack((*studio)->props, tsr_model::props::Owner::element(*element));
    return out;
  };
  if (s.f == 8) {
    const auto entries = stack();
    for (const auto& p : l.params) {
      // A field is addressed by the id the entry was given when it was added, which is known only
      // now. If the noise entry has id 7, its mask goes to "el.effects/7.mask". With two entries
      // of one kind the first is taken. A missing one is logged, and the remaining parameters are
      // still applied.
      const auto it = std::ranges::find_if(entries, [&](const auto& e) { return e.kind == p.effect; });
      if (it == entries.end()) {
        info("no " + std::string(p.effect) + " in the stack");
        continue;
      }
      s.form("el.effects/" + std::to_string(it->id) + "." + std::string(p.name), PropValue::text(std::string(p.value)));
    }
  }
  if (s.f == 20) {
    std::string names;
    for (const auto& e : stack()) names += (names.empty() ? "" : ", ") + e.kind;
    info(std::string(s.name) + " stack [" + names + "]");
  }
}

// The effect preview and preset stops, 49 to 52.
void effect_presets(Frame& s) {
  using tsr_app_commands::command::EffectScope;
  using tsr_app_commands::command::EffectTarget;
  const std::string_view n = s.name;
  const std::uint32_t f = s.f;
  // The studio, document and element are looked up once at the top, and the helpers below share
  // them. A caret moved in this same frame does not change the element they use.
  auto* studio = s.studio();
  auto* doc = s.document();
  const auto element = s.current_element();
  const auto stack = [&] {
    std::vector<tsr_model::effects::Entry> out;
    if (studio && element) out = tsr_model::effects::stack((*studio)->props, tsr_model::props::Owner::element(*element));
    return out;
  };
  const auto names = [&] {
    std::string out;
    for (const auto& e : stack()) out += (out.empty() ? "" : ", ") + e.kind;
    return "[" + out + "]";
  };
  // Sums up the property store in numbers that would change with any real edit: its revision, the
  // two lengths of its history and whether the document counts as edited. Comparing the values
  // from before and after shows whether a hover preview left a trace.
  const auto store_state = [&] {
    StoreState state;
    if (studio) {
      state.revision = (*studio)->props.revision();
      state.history = (*studio)->props.history_len();
      state.edited = doc && studio->dirty(doc->editor.revision());
    }
    return state;
  };
  const auto shown_state = [](const StoreState& st) {
    return "(" + std::to_string(st.revision) + ", (" + std::to_string(st.history.first) + ", " +
           std::to_string(st.history.second) + "), " + (st.edited ? "true" : "false") + ")";
  };
  // The first preset that holds exactly one effect. Stop 50 saves the whole stack and the glow
  // alone, so with a stack of several effects this finds the glow. The result is a copy, so it
  // does not depend on the list it came from.
  const auto single = [&]() -> std::optional<tsr_model::effects::Preset> {
    if (!studio) return std::nullopt;
    for (auto& p : tsr_model::effects::presets((*studio)->props))
      if (p.entries.size() == 1) return p;
    return std::nullopt;
  };
  const auto highlight = [&] {
    // Moves the highlight two rows, which works only on a popover that is already open. The stops
    // therefore ask for the picker several frames earlier: at 8 for a move at 14, and at 10 for
    // one at 16.
    if (auto* popover = s.world.get_resource<tsr_design::popover::PopoverState>()) popover->move_highlight(2);
  };
  if (n == "49-add-effect-preview") {
    if (f == 1) {
      s.dismiss();
      s.dark(false);
      s.fold("notes", false);
      s.caret("Right: the inspector");
      s.pane("element");
      s.subtab("style");
      s.fold("el-text", false), s.fold("el-appearance", false), s.fold("el-effects", true);
    }
    // The state is recorded before the picker is requested, so it is from a moment without any
    // preview. It is kept in shots because stop 50 reads it.
    if (f == 8) s.shots.store_before = store_state(), s.picker("el.fx-add");
    if (f == 14) highlight();
    if (f == 30)
      info(std::string("previewing ") + (studio && (*studio)->fx_preview ? (*studio)->fx_preview->key + " " + (*studio)->fx_preview->value
                                                                          : std::string("nothing")) +
           "; stage stack " + names());
  } else if (n == "50-presets-group") {
    if (f == 1) s.dismiss();
    if (f == 4) {
      // The picker was dismissed at frame 1, so by now the preview should be gone. The log puts
      // the present state beside the one saved in stop 49; equal numbers mean the preview was
      // never written to the document.
      info(std::string("after the hover preview: preview ") + (studio && (*studio)->fx_preview ? "true" : "false") +
           ", store (revision, history, edited) " + shown_state(store_state()) + ", before " +
           (s.shots.store_before ? shown_state(*s.shots.store_before) : std::string("none")));
      s.command(Command::SaveEffectStack(EffectTarget::current(EffectScope::Element)));
      const auto entries = stack();
      const auto glow = std::ranges::find(entries, std::string_view("glow"), &tsr_model::effects::Entry::kind);
      // The whole stack has been sent for saving just above; this adds a second preset of the glow
      // alone, when there is one. Stops 51 and 52 rely on that one-effect preset.
      if (glow != entries.end())
        s.command(Command::Effect(EffectTarget::current(EffectScope::Element),
                                  tsr_app_commands::command::EffectOperation::SavePreset, glow->id));
    }
    if (f == 10) {
      std::string list;
      if (studio)
        for (const auto& p : tsr_model::effects::presets((*studio)->props))
          list += (list.empty() ? "" : ", ") + p.name + " (" + std::to_string(p.entries.size()) + ")";
      info("presets [" + list + "]");
      s.picker("el.fx-add");
    }
    if (f == 16) highlight();
  } else if (n == "51-preset-applied") {
    // The caret moves three frames before the preset is applied, because the field "el.fx-add"
    // acts on the current element and the selection has to reach "Two columns" first.
    if (f == 1) s.dismiss(), s.caret("Two columns"), s.pane("element"), s.subtab("style");
    if (f == 4) {
      if (const auto p = single()) s.form("el.fx-add", PropValue::text(tsr_model::effects::preset_choice(p->id)));
      s.fold("el-text", false), s.fold("el-appearance", false);
      info("applied: " + names());
    }
  } else if (n == "52-deck-presets") {
    if (f == 1) s.pane("deck"), s.project_tab(tsr_inspector_ui::project_tab::Tab::Presets);
    if (f == 4)
      if (const auto p = single()) {
        s.form("dkpre." + std::to_string(p->id) + ".name", PropValue::text("Soft Glow"));
        s.fold("dk.presets/" + std::to_string(p->id), true);
      }
  }
}

// The theme stops, 65 to 89: the theme picker, each theme in the editor and
// presented, then the theme preview sample's slides presented.
std::optional<unsigned> stop_number(std::string_view name) {
  // Reads a leading plus sign as no part of the number, then at most two digits. "+65-x" gives 65,
  // "99zc-x" gives 99, and a name with a single digit gives nothing. The 99 stops thus fall
  // outside both ranges that act() tests and go on to the comparisons by name.
  if (name.starts_with('+')) name.remove_prefix(1);
  unsigned n = 0;
  std::size_t digits = 0;
  while (digits < name.size() && digits < 2 && name[digits] >= '0' && name[digits] <= '9')
    n = n * 10 + static_cast<unsigned>(name[digits++] - '0');
  return digits == 2 ? std::optional(n) : std::nullopt;
}

void theme_stop(Frame& s, unsigned number) {
  using K = Command::Kind;
  const std::string_view n = s.name;
  // The number and the name decide among four kinds: 65 is the picker, 66 to 74 show a theme in
  // the editor or presented, and 75 and up present the sample deck.
  enum class View { Picker, Edit, Present, Preview } view = View::Picker;
  std::optional<std::string> theme;
  std::string_view block = "Tessarine, drawn";
  if (number > 65) {
    // The theme is the first one in catalogue order whose id occurs anywhere in the stop's name.
    // An id that is contained in another theme's id would therefore depend on that order. If none
    // occurs, no theme is chosen.
    for (const auto& t : tsr_model::themes::catalog())
      if (n.find(t.id()) != std::string_view::npos) {
        theme = t.id();
        break;
      }
  }
  if (number >= 66 && number <= 74) {
    view = n.find("presenting") != std::string_view::npos ? View::Present : View::Edit;
    block = view == View::Present ? "Right: the inspector" : n.ends_with("-code") ? "fn main" : "Tessarine, drawn";
  } else if (number >= 75) {
    view = View::Preview;
    // The part after the last hyphen names the slide: a name ending in "-title2" leads to "Chapter
    // Two". An ending not listed goes to the code slide. Without a hyphen, rfind() gives npos,
    // adding 1 wraps it to 0, and the whole name is compared.
    const std::string_view part = n.substr(n.rfind('-') + 1);
    block = part == "title1"     ? "Designing at the Speed"
            : part == "title2"   ? "Chapter Two"
            : part == "regular1" ? "What a theme"
            : part == "regular2" ? "Simplicity is"
                                 : "struct Slide";
  }
  const bool presents = view == View::Present || view == View::Preview;
  if (s.f == 1) {
    s.dismiss();
    if (view == View::Picker) {
      // Present both starts and ends a presentation. Stop 64 leaves one running, so here it ends
      // it. The properties cleared below were set by stops 59, 61 and 63 and would otherwise
      // colour the theme pictures.
      s.command(K::Present);
      for (const char* key : {"theme.arrangement", "look.bloom", "look.dof"}) s.set(Target::deck(), key, std::nullopt);
      s.pane("deck");
      s.project_tab(tsr_inspector_ui::project_tab::Tab::Theme);
    }
    // The order matters: the sample may replace the whole document and its properties, so the
    // theme is compared only afterwards, and the caret goes into the document that is then open. A
    // sample newly opened has been made with this theme; one already open needs the form edit.
    if (view == View::Preview) s.preview_sample(theme.value_or(""));
    if (view != View::Picker && theme && s.chosen_theme() != *theme) s.form("theme.name", PropValue::text(*theme));
    s.caret(block);
  }
  if (s.f == 6 && presents) s.command(K::Present);
  if (s.f == 20)
    if (auto* st = s.session_state()) {
      const auto* slide = st->current_slide();
      const auto look = slide ? std::optional(tsr_deck::look::look(st->props, slide->key)) : std::nullopt;
      info("theme " + s.chosen_theme() + "; slide " + std::to_string(st->current) + "; master " +
           (look ? look->master : std::string("none")) + "; picture " +
           (look && look->background_image ? look->background_image->path : std::string("none")));
    }
  const auto list = stops();
  // The stop looks up its own capture frame so that it can end the presentation once the picture
  // is taken. With a capture at 120, Present goes out at 122, before drive() leaves the stop at
  // 126, and the next stop begins in the editor.
  const auto stop = std::ranges::find(list, n, &Stop::name);
  if (presents && stop != list.end() && s.f == stop->capture + 2) s.command(K::Present);
}

// The animated background stops, 90 to 94, on the theme preview sample in
// "fieldwork".
void background_stop(Frame& s) {
  const std::string_view n = s.name;
  if (s.f != 1) return;
  s.dismiss();
  s.preview_sample("fieldwork");
  // Chosen directly in the store, not through the form, so the theme is in place before the rest
  // of this frame's set-up. It is skipped when the theme is already chosen, which avoids a
  // needless edit.
  if (auto* st = s.session_state(); st && s.chosen_theme() != "fieldwork") {
    (void)tsr_model::themes::choose(st->props, "fieldwork");
    st->props_edited();
  }
  s.caret(n.starts_with("94") ? "What a theme" : n.starts_with("93") ? "Simplicity is" : "Designing at the Speed");
  s.pane("slide");
  if (auto* st = s.session_state()) st->slide_tab = 0;
  s.fold("sl-background", true);
  auto* playback = s.playback();
  // A fixed time makes the background the same in every run, however fast the frames come. Stop 92
  // uses a later time than the others, so its picture shows the same background further along.
  if (playback) playback->frozen_background = n.starts_with("92") ? 9.0F : 2.0F;
  // Stop 90 turns the animation off, and 91 turns it on through the command a user would send,
  // which is a toggle and so depends on 90 having run. Stops 92 to 94 set it directly and depend
  // on neither.
  if (n.starts_with("90") && playback) playback->animate_background = false;
  if (n.starts_with("91")) s.command(Command::Kind::ToggleBackgroundAnimation);
  if ((n.starts_with("92") || n.starts_with("93") || n.starts_with("94")) && playback) playback->animate_background = true;
  if (n.starts_with("94")) s.form("background-animation", PropValue::text("living-light"));
}

// The stops' set-ups (frame 1) and per-frame actions.
void act(Frame& s) {
  using K = Command::Kind;
  const std::string_view n = s.name;
  const std::uint32_t f = s.f;
  // The library stops are tried first, then the numbers 65 to 94, then single names. A name that
  // matches nothing has no actions, yet drive() still waits for its capture frame and takes the
  // picture.
  if (const auto* l = library_stop(n)) return effect_library(s, *l);
  if (const auto number = stop_number(n)) {
    if (*number >= 65 && *number <= 89) return theme_stop(s, *number);
    if (*number >= 90 && *number <= 94) return background_stop(s);
  }
  if (n == "01-element-title") {
    if (f == 1) s.presenter(tsr_document_session::Presenter::Off), s.caret("Tessarine, drawn", 3);
  } else if (n == "02-element-list-builds") {
    if (f == 1) s.caret("A block editor"), s.subtab("animate");
  } else if (n == "03-build-playing") {
    if (f == 1) s.caret("This line rises");
    if (f == 4) s.command(K::PlaySlide);
  } else if (n == "04-slide-pane") {
    if (f == 1) {
      // Stops what PlaySlide began in the stop before, so the slide is shown at rest.
      if (auto* playback = s.playback()) playback->reset();
      s.pane("slide");
    }
  } else if (n == "05-deck-pane") {
    if (f == 1) s.pane("deck");
  } else if (n == "06-two-columns") {
    if (f == 1) s.caret("Right: the inspector"), s.pane("element");
  } else if (n == "07-dark") {
    if (f == 1) s.dark(true), s.caret("fn main");
  } else if (n == "08-table") {
    if (f == 1) {
      s.dark(false);
      if (auto* doc = s.document()) {
        const auto& blocks = doc->editor.blocks();
        // Looks for the table by its kind, not by its text. Without a table the caret goes to the
        // first block.
        const auto table = std::ranges::find_if(blocks, [](const auto& b) { return b.kind.tag == tsr_blocks::BlockKind::Table; });
        doc->editor.move_cursor(table == blocks.end() ? 0 : static_cast<std::size_t>(table - blocks.begin()), 0, false);
      }
      s.pane("slide");
    }
  } else if (n == "10-transition-mid") {
    if (f == 1) s.caret("A block editor"), s.pane("element");
    if (f == 6) hold_transition(s, 0.4F);
  } else if (n == "11-presenting-build") {
    if (f == 1) {
      // The stop before holds a transition at 40 percent; both the transition and the hold have to
      // go before presenting. The presentation started here stays open: stop 12 sends the next
      // PresentNext and stop 13 ends it.
      if (auto* playback = s.playback()) playback->transition.reset(), playback->hold_fraction.reset();
      s.caret("Tessarine, drawn");
    }
    if (f == 4) s.command(K::Present);
    if (f == 85) s.command(K::PresentNext);
  } else if (n == "12-presenting-transition") {
    if (f == 1) s.command(K::PresentNext);
  } else if (n == "13-back-in-the-editor" || n == "35-after-presenting") {
    if (f == 1) s.command(K::Present);
  } else if (n == "14-effect-picker" || n == "15-effect-picker-dark") {
    if (f == 1) s.dark(n.ends_with("dark")), s.caret("A block editor"), s.pane("element"), s.subtab("animate");
    if (f == 12) s.picker("el.animate-in");
  } else if (n == "16-hud") {
    // The presentation started here serves the HUD, the overview and the jump, and is ended by the
    // first command of stop 19. Starting the tour at 17 or 18 would miss it.
    if (f == 1) s.dismiss(), s.dark(false), s.caret("Tessarine, drawn");
    if (f == 4) s.command(K::Present);
    if (f == 85) s.command(K::PresentNext), s.command(K::PresentHud);
  } else if (n == "17-overview") {
    if (f == 1) s.command(K::PresentOverview);
  } else if (n == "18-overview-jump") {
    if (f == 1) s.command(Command::PresentJump(2));
  } else if (n == "19-panes-resized" || n == "20-zoom-200-panned") {
    const bool resized = n.starts_with("19");
    if (f == 1) {
      if (resized) s.command(K::Present), s.dark(false);
      if (auto* chrome = s.world.get_resource<layout::Chrome>()) {
        // Stop 19 widens the panels and stop 20 puts other widths in place, so the zoom is
        // pictured in a layout that does not depend on 19.
        chrome->navigator_preferred_width = resized ? 250.0F : 176.0F;
        chrome->preview_split = resized ? 0.42F : 0.52F;
      }
      if (!resized) s.caret("Right: the inspector");
    }
    if (!resized && f == 6)
      if (auto* st = s.world.get_resource<stage::Stage>()) {
        // Done at frame 6, after the widths from frame 1 have reached the stage. The pan is
        // assigned after zoom_to(), so this is the value that counts, whatever the zoom did to it.
        st->zoom_to(stage::ZoomClock::now(s.world), 2.0F, {0, 0});
        st->pan = {-900, 480};
      }
  } else if (n == "21-drag-guides") {
    if (f == 1) s.fit();
    // The element's position is taken once and kept in shots. Reading it in each frame would give
    // a moving value, since the element follows the pointer.
    if (f == 10)
      if (const auto frame = s.stage().frame()) s.shots.anchor = std::array{frame->position.x, frame->position.y};
    if (f >= 10 && s.shots.anchor) {
      const ui::Vec2 anchor{(*s.shots.anchor)[0], (*s.shots.anchor)[1]};
      // Frames 10 and 11 press on the element, 12 and 13 pull it a little way, and from 14 on the
      // pointer rests at (965, 546). It stays pressed, so the picture shows a drag in progress;
      // stop 22 lets go at the same point.
      s.stage().point(f <= 11 ? anchor : f <= 13 ? anchor + ui::Vec2{-40, 30} : ui::Vec2{965, 546}, true);
    }
  } else if (n == "23-resized-and-rotated") {
    const auto* st = s.world.get_resource<stage::Stage>();
    const auto frame = s.stage().frame();
    // Two drags in one stop, both over by frame 18: the corner handle first, then the rotation
    // handle.
    if (f < 2 || f > 20 || !frame || !st) return;
    const float scale = st->scale;
    if (f == 2 || f == 12) {
      // The second anchor is read at frame 12, not together with the first, because the resize has
      // changed the frame and with it the place of the rotation handle. The scale is passed along
      // to both handle lookups.
      const auto at = f == 2 ? stage::handle_point(*frame, {1, 1}, scale) : stage::rotate_point(*frame, scale);
      s.shots.anchor = std::array{at.x, at.y};
    }
    if (!s.shots.anchor) return;
    const ui::Vec2 anchor{(*s.shots.anchor)[0], (*s.shots.anchor)[1]};
    const float k = static_cast<float>(f);
    if (f == 2 || f == 12) s.stage().point(anchor, true);
    // Five equal moves: at frame 3 the offset is (60, 15) and at frame 7 it is (300, 75). Frame 8
    // releases at that same offset, so the release adds no movement. The rotation does the same
    // from frame 13 to 17, ending at (-150, 20).
    if (f >= 3 && f <= 7) s.stage().point(anchor + ui::Vec2{60, 15} * (k - 2), true);
    if (f == 8) s.stage().point(anchor + ui::Vec2{300, 75}, false);
    if (f >= 13 && f <= 17) s.stage().point(anchor + ui::Vec2{-30, 4} * (k - 12), true);
    if (f == 18) s.stage().point(anchor + ui::Vec2{-150, 20}, false);
  } else if (n == "24-reorder-line") {
    // Lets go of the scripted pointer that stop 23 left behind, then shows only the drag state
    // with its line. The move itself, with the same 1 and 4, is sent by stop 25.
    if (f == 1) s.stage().release(), s.reorder_drag(tsr_app_commands::reorder::ReorderTarget::Slides, 1, 4);
  } else if (n == "25-reordered") {
    if (f == 1) {
      s.reorder_clear();
      if (auto* studio = s.studio()) info("slides before the move: " + titles(*studio));
      s.reordered(tsr_app_commands::reorder::ReorderTarget::Slides, 1, 4);
    }
    if (f == 6)
      if (auto* studio = s.studio()) info("slides after the move:  " + titles(*studio));
  } else if (n == "26-build-order-moved") {
    using tsr_app_commands::reorder::ReorderTarget;
    auto* studio = s.studio();
    if (f == 1) s.caret("This line rises"), s.pane("slide");
    // This move is logged at frame 5 and undone. The Undo at frame 9 then takes back the move from
    // stop 25, which shows that each drop is a single step in the history.
    if (f == 2) s.reordered(ReorderTarget::Slides, 0, 3);
    if (f == 5 && studio) {
      info("first slide moved to third: " + titles(*studio) + " (masters " + s.master(0) + " / " + s.master(2) + ")");
      s.command(K::Undo);
    }
    if (f == 9 && studio) {
      info("after one Undo: " + titles(*studio) + " (first slide's master " + s.master(0) + ")");
      s.command(K::Undo);
    }
    if (f == 14 && studio) {
      info("after a second Undo (the earlier move): " + titles(*studio));
      s.caret("This line rises");
    }
    // The caret returned to the block at frame 14, so the builds list belongs to its slide by now.
    // The drag at 34 comes after the drop has been handled and remains for the picture; stop 27
    // clears it.
    if (f == 24) s.reordered(ReorderTarget::Builds, 0, 3);
    if (f == 34) s.reorder_drag(ReorderTarget::Builds, 1, 2);
  } else if (n == "27-traffic-lights") {
    if (f == 1) s.reorder_clear(), s.caret("Tessarine, drawn"), s.pane("element");
    // The window manager draws the title bar here, so the window's own last
    // frame stands in for the window capture.
    if (f == 30) {
      s.capture("27-traffic-lights-window.png");
      info("title bar none; window capture saved");
    }
  } else if (n == "55-marquee") {
    if (f == 1) {
      s.caret("This line rises");
      s.pane("element");
      s.subtab("style");
      s.fold("el-text", false), s.fold("el-appearance", false);
      s.fold("gr-group", true), s.fold("gr-effects", true);
      s.fit();
    }
    // Looks the block up in every frame and keeps the last point found when the lookup fails. The
    // position is treated as the middle of the block, so half the scaled width plus 30 lies just
    // beyond its side, and half the scaled height less 20 lies just inside its edge.
    if (f >= 10) {
      const auto id = s.block_id("This line rises");
      if (const auto frame = id ? s.stage().frame_of(*id) : std::nullopt)
        s.shots.anchor = std::array{frame->position.x + frame->size.x * frame->scale.x / 2 + 30,
                                    frame->position.y - frame->size.y * frame->scale.y / 2 + 20};
      if (!s.shots.anchor) return;
      // Runs from 0 at frame 11 to 1 at frame 17, and frame 14 gives 0.5, half way between (20,
      // 1060) and the anchor. Clamping holds frame 10 at the start, where the pointer is not yet
      // pressed, and later frames at the end.
      const float t = std::clamp((static_cast<float>(f) - 11) / 6, 0.0F, 1.0F);
      const ui::Vec2 anchor{(*s.shots.anchor)[0], (*s.shots.anchor)[1]};
      s.stage().point(anchor * t + ui::Vec2{20, 1060} * (1 - t), f >= 11);
    }
  } else if (n == "56-grouped") {
    auto* session = s.session_state();
    // Releases the marquee of stop 55 at the point where it stood, which completes the selection.
    // Without that stop there is no anchor, and nothing is selected for Group.
    if (f == 1 && s.shots.anchor) s.stage().point({(*s.shots.anchor)[0], (*s.shots.anchor)[1]}, false);
    if (f == 4) {
      if (session) info("marquee selected " + std::to_string(session->selected().size()) + " elements");
      s.command(K::Group);
    }
    if (f == 8 && session) {
      const auto group = session->current_group();
      std::string members;
      for (const auto id : session->selected()) members += (members.empty() ? "" : ", ") + std::to_string(id);
      info("group " + (group ? std::to_string(*group) : std::string("none")) + " of [" + members + "]");
      // The group has to be the selected one before the two edits below, since the "gr." fields
      // name no id of their own.
      session->selected_group = group;
      s.form("gr.opacity", PropValue::number(70));
      s.form("gr.fx-add", PropValue::text("glow"));
    }
    // The anchor is replaced by the position of another member of the group, to show that dragging
    // one element moves the rest along.
    if (f == 12) {
      const auto id = s.block_id("This one drops");
      const auto frame = id ? s.stage().frame_of(*id) : std::nullopt;
      s.shots.anchor = frame ? std::optional(std::array{frame->position.x, frame->position.y}) : std::nullopt;
    }
    if (f >= 12 && f <= 24 && s.shots.anchor) {
      // Frame 12 hovers, 13 presses, and the pointer then travels 80 units by frame 20; at frame
      // 17 t is 0.5 and the offset 40. It is still held until 23 and released at 24.
      const float t = std::clamp((static_cast<float>(f) - 14) / 6, 0.0F, 1.0F);
      s.stage().point(ui::Vec2{(*s.shots.anchor)[0], (*s.shots.anchor)[1]} + ui::Vec2{80, 0} * t, f >= 13 && f <= 23);
    }
    if (f == 28 && session) {
      const auto xs = [&] {
        std::string out;
        for (const auto id : session->selected())
          out += (out.empty() ? "" : ", ") + Frame::shown(session->props.get(Target::element(id), "x"));
        return "[" + out + "]";
      };
      // Reads the positions, takes back one step, reads them again and redoes it. If the positions
      // from before the drag appear for all members, the group moved as one step. The redo brings
      // back the moved state, so the picture is not affected.
      const std::string moved = xs();
      (void)session->props.undo();
      const std::string undone = xs();
      (void)session->props.redo();
      const std::size_t layers = s.count_layers([](const deck_model::Layer& l) { return l.kind.is_group(); });
      info("group moved x " + moved + "; after one Undo " + undone + "; group layers on the slide " +
           std::to_string(layers));
    }
  } else if (n == "57-duplicated") {
    if (f == 2) s.command(K::Duplicate);
    if (f == 10)
      if (auto* session = s.session_state()) {
        const auto* slide = session->current_slide();
        const auto group = session->current_group();
        info("after Ctrl+D the slide has " + std::to_string(slide ? slide->elements.size() : 0) + " elements; selected " +
             std::to_string(session->selected().size()) + " in group " +
             (group ? std::to_string(*group) : std::string("none")));
        info("issues now " + s.slide_issues());
      }
  } else if (n == "22-drag-dropped") {
    // Releases where stop 21 was holding the pointer, so the drop lands exactly where the guides
    // were shown.
    if (f == 1) s.stage().point({965, 546}, false);
    if (f == 6) {
      auto* studio = s.studio();
      const auto element = s.current_element();
      if (!studio || !element) return;
      auto& store = (*studio)->props;
      const auto where = [&] {
        const auto x = store.get(Target::element(*element), "x");
        const auto y = store.get(Target::element(*element), "y");
        return (x ? x->display() : std::string("none")) + "," + (y ? y->display() : std::string("none"));
      };
      // Checks that the drag made one step of history: after one undo the old position must be
      // back, and the redo restores the dropped one for the stops that follow.
      const std::string dropped = where();
      (void)store.undo();
      const std::string undone = where();
      (void)store.redo();
      info("dropped at " + dropped + "; after one Undo " + undone + "; after Redo " + where());
    }
  } else if (tour_transition(n) && n != "34-presenting-cube") {
    // The transition was written to the slide on frame 1 by transition_step(). Five frames later
    // it is previewed and held at 40 percent for the picture.
    if (f == 6) hold_transition(s, 0.4F);
  } else if (n == "34-presenting-cube") {
    if (f == 4) s.command(K::Present);
    if (f == 85 || f == 110) s.command(K::PresentNext);
  } else if (n == "28-shadows-background") {
    if (f == 1) {
      s.dark(false);
      s.caret("Right: the inspector");
      s.pane("element");
      const auto slide = s.slide("Right: the inspector");
      s.set(slide, "background_image", PropValue::text("landscape.png"));
      s.set(slide, "background_image.opacity", PropValue::number(45));
      const auto right = s.element("Right: the inspector");
      // Stops 21 to 23 moved, resized and turned this block. Those values are cleared so that it
      // stands in its column again, beside the block on the left.
      for (const char* key : {"x", "y", "scale", "rotation"}) s.set(right, key, std::nullopt);
      s.set(right, "shadow.color", PropValue::text("#1A2A6C"));
      s.set(right, "shadow.y", PropValue::number(14));
      s.set(right, "shadow.blur", PropValue::number(36));
      const auto left = s.element("Left: the editor");
      s.set(left, "fill.kind", PropValue::text("gradient"));
      s.set(left, "fill.color", PropValue::text("#FF5F6D"));
      s.set(left, "fill.color2", PropValue::text("#FFC371"));
      s.set(left, "fill.angle", PropValue::number(90));
      s.set(left, "color", PropValue::text("#FFFFFF"));
      s.set(left, "rounded", PropValue::number(24));
      s.set(left, "shadow.color", PropValue::text("#000000"));
      s.set(left, "shadow.y", PropValue::number(10));
      s.set(left, "shadow.blur", PropValue::number(30));
      const auto columns = s.element("Two columns");
      s.set(columns, "shadow.color", PropValue::text("#007AFF"));
      s.set(columns, "shadow.x", PropValue::number(5));
      s.set(columns, "shadow.y", PropValue::number(5));
      s.set(columns, "shadow.blur", PropValue::number(6));
    }
  } else if (n == "29-syntax-colours") {
    if (f == 1) {
      s.caret("fn main");
      const auto code = s.element("fn main");
      s.set(code, "label", PropValue::text("main.rs"));
      s.set(code, "theme", PropValue::text("one-dark"));
    }
  } else if (n == "37-effects-stack" || n == "38-effects-stack-dark") {
    const bool dark = n.ends_with("dark");
    if (f == 1) {
      s.dark(dark);
      s.caret("Right: the inspector");
      s.subtab("style");
      s.fold("el-text", false);
      s.fold("el-appearance", false);
      // Only the light stop adds the glow. The dark one shows the same stack in the other
      // appearance, so it needs stop 37 to have run; adding the effect again would double it.
      if (!dark) s.form("el.fx-add", PropValue::text("glow"));
    }
    if (f == 4 && !dark) {
      std::vector<tsr_model::effects::Entry> entries;
      auto* studio = s.studio();
      const auto element = s.current_element();
      if (studio && element)
        entries = tsr_model::effects::stack((*studio)->props, tsr_model::props::Owner::element(*element));
      const auto glow = std::ranges::find_if(entries, [](const auto& e) { return e.kind == "glow"; });
      if (glow != entries.end()) {
        s.form("el.effects/" + std::to_string(glow->id) + ".radius", PropValue::text("24"));
        s.form("el.effects/" + std::to_string(glow->id) + ".intensity", PropValue::text("2"));
      }
      s.fold("el.effects/1", true);
      std::string names;
      for (const auto& e : entries) names += (names.empty() ? "" : ", ") + e.kind;
      info("effect stack [" + names + "]");
    }
  } else if (n == "47-notes" || n == "48-notes-dark") {
    if (f == 1) {
      s.dismiss();
      s.dark(n.ends_with("dark"));
      if (auto* studio = s.studio())
        if (const auto* slide = (**studio).current_slide())
          s.set(Target::slide(slide->key), "notes",
                PropValue::text("Two columns: the editor owns the text.\nPause here, then point at the inspector."));
      s.fold("notes", true);
    }
  } else if (n == "40-slide-effects") {
    if (f == 1) {
      s.dismiss();
      s.pane("slide");
      for (const char* key : {"sl-background", "sl-header", "sl-surface"}) s.fold(key, false);
      s.form("sl.fx-add", PropValue::text("hue_saturation"));
    }
    if (f == 4)
      if (auto* st = s.session_state())
        if (const auto* slide = st->current_slide()) {
          const auto entries = tsr_model::effects::stack(st->props, tsr_model::props::Owner::slide(slide->key));
          if (!entries.empty()) {
            // The last entry is taken as the effect added at frame 1. When it has not arrived by
            // frame 4 and the slide has no others, no edit is sent.
            const std::string field = "sl.effects/" + std::to_string(entries.back().id) + ".";
            s.form(field + "saturation", PropValue::text("-80"));
            s.form(field + "hue", PropValue::text("20"));
          }
        }
  } else if (n == "41-blend-picker") {
    if (f == 1) s.caret("Left: the editor"), s.pane("element"), s.subtab("style"), s.fold("el-text", false),
                    s.fold("el-appearance", true);
    if (f == 4) s.form("el.blend", PropValue::text("multiply"));
    if (f == 10) s.picker("el.blend");
  } else if (n == "42-issues") {
    if (f == 1) {
      s.dismiss();
      // Overlay blending and raw style text are put in place for the issue list to report on. The
      // blend of the left block, which stop 41 set, is cleared so that it adds nothing of its own.
      s.set(s.element("Right: the inspector"), "blend", PropValue::text("overlay"));
      s.set(s.element("This line rises"), "style", PropValue::text("text-shadow: 2px 2px red;"));
      s.set(s.element("Left: the editor"), "blend", std::nullopt);
    }
    if (f == 40) s.command(K::Issues);
  } else if (n == "43-issue-go-to") {
    if (f == 2) {
      s.dismiss();
      const auto issues = s.current_issues();
      // Goes to the second issue, so it needs at least two on the current slide, which stop 42
      // provides. With fewer, nothing is sent and the picture shows the slide as it is.
      if (issues.size() > 1) {
        info("going to " + issues[1].display());
        s.command(Command::GoTo(static_cast<std::ptrdiff_t>(issues[1].slide_position), issues[1].element));
      }
    }
  } else if (n == "45-inserted-table") {
    if (f == 1) s.dismiss(), s.command(Command::Insert({tsr_app_commands::command::InsertKind::Table}));
  } else if (n == "60-presenting-spatial-move" || n == "62-presenting-look-move") {
    if (f == 1) {
      if (n.starts_with("60")) s.presenter(tsr_document_session::Presenter::Off);
      s.caret("Right: the inspector");
      // The slide with the code is the one the move leads to, and 3 seconds leave time to catch it
      // on its way. Stop 62 does not set this again, because the value stays in the document.
      if (n.starts_with("60")) s.set(s.slide("fn main"), "transition.duration", PropValue::number(3.0));
    }
    if (f == 4) s.command(K::Present);
    if (f == 90) s.command(K::PresentNext);
  } else if (n == "61-look-section") {
    if (f == 1) {
      s.command(K::Present);
      s.pane("deck");
      s.fold("dk-theme", false), s.fold("dk-look", true);
      s.form("look.bloom", PropValue::boolean(true));
      s.form("look.dof", PropValue::boolean(true));
    }
  } else if (n == "63-presenting-bloom-on" || n == "64-presenting-bloom-off") {
    if (f == 1) {
      // Ends the presentation of the stop before and starts a new one at frame 6, after the look
      // has changed. Both stops use the same slide and turn depth of field off, so bloom is the
      // one thing that differs between the two pictures.
      s.command(K::Present);
      s.set(Target::deck(), "look.dof", PropValue::boolean(false));
      s.set(Target::deck(), "look.bloom", PropValue::boolean(n.starts_with("63")));
      s.caret("fn main");
    }
    if (f == 6) s.command(K::Present);
  } else if (n == "49-add-effect-preview" || n == "50-presets-group" || n == "51-preset-applied" ||
             n == "52-deck-presets") {
    effect_presets(s);
  } else if (n == "53-presenter-window") {
    if (f == 1) s.dismiss(), s.caret("Right: the inspector"), s.presenter(tsr_document_session::Presenter::On);
    if (f == 4) s.command(K::Present);
    if (f == 120) {
      const auto windows = s.presenter_windows();
      info("presenter windows open: " + std::to_string(windows.size()));
      // Captured only if exactly one presenter window is open. With none there is nothing to show,
      // and with several the picture would be of an arbitrary one.
      if (windows.size() == 1)
        s.capture_of(window::Screenshot::window(windows.front()), "53-presenter-window-presenter.png");
    }
  } else if (n == "54-presenter-closed") {
    if (f == 1) s.command(K::Present);
    if (f == 20)
      info("presenter windows after the presentation ended: " + std::to_string(s.presenter_windows().size()));
  } else if (n == "58-media") {
    if (f == 1) {
      s.dismiss();
      s.caret("Thank you");
      // insert_block() runs right now, within this frame, while the selection would not follow the
      // moved caret until the derive step. Without this call the video would be inserted relative
      // to the element selected before. The webpage goes through a command two frames later and
      // needs no such help.
      s.follow_caret();
      s.pane("element");
      auto* doc = s.document();
      auto* st = s.session_state();
      if (doc && st) (void)actions::insert_block(*st, doc->editor, {tsr_app_commands::command::InsertKind::Video}, std::nullopt);
    }
    if (f == 3) s.command(Command::Insert({tsr_app_commands::command::InsertKind::Webpage}));
    if (f == 6) s.subtab("style");
    if (f == 100) {
      const std::size_t sources =
          s.count_layers([](const deck_model::Layer& l) { return std::holds_alternative<deck_model::LayerKind::Source>(l.kind.value); });
      info("media sources on the slide " + std::to_string(sources) + "; issues " + s.slide_issues());
    }
  } else if (n == "59-theme-arrangement") {
    if (f == 1) s.dismiss(), s.pane("deck"), s.project_tab(tsr_inspector_ui::project_tab::Tab::Overrides),
                    s.fold("dk-defaults", false), s.fold("dk-theme", true),
                    s.form("theme.arrangement", PropValue::text("arc"));
    if (f == 20)
      if (auto* st = s.session_state())
        info("arrangement " + tsr_deck::spatial::arrangement(st->props).title() + "; issues " + s.slide_issues());
  } else if (n == "95-velodrift-editor") {
    if (f == 1) {
      s.dismiss();
      s.presenter(tsr_document_session::Presenter::Off);
      if (!s.block_id("Tessarine, drawn"))
        info("the Velodrift stops need the sample deck (start from 95 or run the whole tour)");
      // Stops 90 to 94 leave the background animated at a fixed time; both are undone before the
      // new theme is shown.
      s.background(false, std::nullopt);
      s.pane("deck");
      s.fold("dk-theme", true);
      s.form("theme.name", PropValue::text("velodrift"));
      s.caret("Tessarine, drawn");
    }
    if (f == 30) {
      std::string issues;
      if (const auto* engine = s.world.get_resource<engine::Engine>())
        for (const auto& w : engine->issues(std::nullopt)) issues += (issues.empty() ? "" : ", ") + w.message;
      info("Velodrift chosen " + s.chosen_theme() + "; issues [" + issues + "]");
    }
  } else if (n == "99k-velodrift-3d-drag") {
    if (f == 10) {
      // The grabbing point is read here, once, and also serves stop 99l, which compares the final
      // position with it.
      const auto frame = s.stage().frame();
      s.shots.anchor = frame ? std::optional(std::array{frame->position.x, frame->position.y}) : std::nullopt;
      const auto* view = s.world.get_resource<preview3d::View3d>();
      const bool on = view && view->shown;
      char scale[32];
      std::snprintf(scale, sizeof scale, "%.3f", view ? view->scale : 0.0F);
      info(std::string("the presentation view ") + (on ? "is on" : "is OFF") + " at scale " + scale + "; grabbing " +
           (s.shots.anchor ? "(" + Frame::shown(PropValue::number((*s.shots.anchor)[0])) + ", " +
                                 Frame::shown(PropValue::number((*s.shots.anchor)[1])) + ")"
                           : std::string("none")));
    }
    if (f >= 10 && s.shots.anchor) {
      // Moves an eighth of the way per frame: frame 11 gives 0, frame 15 gives 0.5 and the offset
      // (90, -55), and frame 19 gives the full (180, -110). The pointer then stays there, pressed,
      // until stop 99l releases it at that offset.
      const float t = std::clamp((static_cast<float>(f) - 11) * 0.125F, 0.0F, 1.0F);
      s.stage().point(ui::Vec2{(*s.shots.anchor)[0], (*s.shots.anchor)[1]} + ui::Vec2{180, -110} * t, true);
    }
  } else if (n == "99l-velodrift-3d-dropped") {
    if (f == 1 && s.shots.anchor) s.stage().point(ui::Vec2{(*s.shots.anchor)[0], (*s.shots.anchor)[1]} + ui::Vec2{180, -110}, false);
    if (f == 25) {
      const auto point = [](float x, float y) {
        return "(" + Frame::shown(PropValue::number(x)) + ", " + Frame::shown(PropValue::number(y)) + ")";
      };
      const auto frame = s.stage().frame();
      info("dragged in 3D from " + (s.shots.anchor ? point((*s.shots.anchor)[0], (*s.shots.anchor)[1]) : std::string("none")) +
           " to " + (frame ? point(frame->position.x, frame->position.y) : std::string("none")));
      // Gives the pointer back only now, after the result is logged, so that no later stop sees a
      // scripted one.
      s.stage().release();
    }
  } else if (n == "96-velodrift-editor-animated") {
    if (f == 1) s.caret("What this spike"), s.background(true, 3.0F), s.pane("element");
  } else if (n == "97-velodrift-title-build") {
    if (f == 1) s.background(false, std::nullopt), s.caret("Tessarine, drawn");
    // One presentation runs from here to stop 99h. The stops between them only step or jump within
    // it, so each depends on where the one before stopped.
    if (f == 6) s.command(K::Present);
    if (f == 85) s.command(K::PresentNext);
  } else if (n == "98-velodrift-flight" || n == "99b-velodrift-list-build" || n == "99c-velodrift-on-one-pane" ||
             n == "99e-velodrift-code-flight") {
    if (f == 1) s.command(K::PresentNext);
  } else if (n == "99d-velodrift-two-columns") {
    if (f == 1) s.command(Command::PresentJump(3));
  } else if (n == "99g-velodrift-end-flight") {
    if (f == 1) s.command(Command::PresentJump(5));
    if (f == 40) s.command(K::PresentNext);
  } else if (n == "99h-velodrift-end") {
    // An action has to come before the stop is left at its capture frame plus kSettle. A frame
    // number beyond that would never be reached, and the presentation would stay open.
    if (f == 155) s.command(K::Present);
  } else if (n == "99i-velodrift-stipple") {
    if (f == 1) s.dismiss(), s.caret("Tessarine, drawn"), s.background(true, 6.0F);
  } else if (n == "99j-velodrift-3d-preview") {
    // A toggle, so its uses have to pair up. It is switched on here, needed by the 3D drag and
    // flight stops, and switched off at frame 55 of stop 99n.
    if (f == 1) s.background(false, std::nullopt), s.caret("What this spike"), s.command(K::TogglePresentationView);
  } else if (n == "99m-velodrift-3d-flight") {
    // The Undo takes back the drag of stop 99l. Going one slide back makes room for the step
    // forward at frame 6, whose flight is the subject of the picture.
    if (f == 1) s.command(K::Undo), s.command(K::PrevSlide);
    if (f == 6) {
      // Set before NextSlide, so the flight stops at 45 percent. Stop 99n clears it; otherwise its
      // own scene would stay held.
      if (auto* playback = s.playback()) playback->hold_fraction = 0.45F;
      s.command(K::NextSlide);
    }
  } else if (n == "99n-velodrift-3d-animated") {
    if (f == 1) {
      if (auto* playback = s.playback()) playback->hold_fraction.reset();
      s.background(true, 5.0F);
    }
    if (f == 55) s.command(K::TogglePresentationView), s.background(false, std::nullopt);
  } else if (n == "99p-velodrift-pane-transition-start") {
    if (f == 1) s.caret("What this spike");
    if (f == 6) s.command(K::Present);
    // Plays the slide's manual builds, the last no later than frame 145. Only then does frame 151
    // leave the slide, between the two extra captures.
    s.build_stepping();
    if (f == 151) s.command(K::PresentNext);
    if (f == 165) s.command(K::Present);
  } else if (n == "99q-velodrift-3d-flight-start") {
    if (f == 1) s.caret("Tessarine, drawn"), s.background(true, 4.0F), s.command(K::TogglePresentationView);
    if (f == 41) s.command(K::NextSlide);
    if (f == 55) s.command(K::TogglePresentationView), s.background(false, std::nullopt);
  } else if (n == "36-subtab-arrange") {
    if (f == 1) s.caret("Right: the inspector"), s.pane("element"), s.subtab("arrange");
  } else if (n == "39-add-effect-picker") {
    if (f == 1) s.dark(false);
    if (f == 6) s.picker("el.fx-add");
  } else if (n == "44-insert-menu") {
    if (f == 1) s.dismiss(), s.caret("Left: the editor"), s.pane("element");
    if (f == 8) s.command(K::InsertMenu);
  } else if (n == "46-command-palette") {
    if (f == 1) s.command(K::OpenPalette);
  } else if (n == "99o-velodrift-flight-start") {
    if (f == 1) s.dismiss(), s.caret("Tessarine, drawn");
    if (f == 6) s.command(K::Present);
    // The second step, at frame 161, is the one the extra captures surround. The first, at 85, is
    // long over by then.
    if (f == 85 || f == 161) s.command(K::PresentNext);
    if (f == 180) s.command(K::Present);
  } else if (n == "99zc-nebula-slab") {
    if (f == 1) {
      s.dismiss();
      // Clears a fixed time from an earlier stop and turns the animation off. The presentation
      // begun at frame 6 is carried on by stop 99zd and ended by 99ze.
      if (auto* playback = s.playback()) playback->frozen_background.reset(), playback->animate_background = false;
      s.form("theme.name", PropValue::text("nebula"));
      s.caret("fn main");
    }
    if (f == 6) s.command(K::Present);
    s.build_stepping();
  } else if (n == "99zd-nebula-flight") {
    if (f == 1) s.command(K::PresentNext);
  } else if (n == "99ze-nebula-float") {
    // Ends the presentation left open by stop 99zd, moves the caret and presents again at frame 8,
    // so this one starts from the slide where the caret is.
    if (f == 1) s.command(K::Present);
    if (f == 3) s.caret("What this spike");
    if (f == 8) s.command(K::Present);
    s.build_stepping();
    if (f == 165) s.command(K::Present);
  }
}

}  // namespace

std::optional<deck_model::Transform2d> StageTour::frame() const {
  const auto entity = session::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  // Needs an element in the current selection. Without one, or without an active document, there
  // is no frame, and the stops then skip their drags.
  if (!studio || !studio->session().element) return std::nullopt;
  return frame_of(*studio->session().element);
}

std::optional<deck_model::Transform2d> StageTour::frame_of(std::uint64_t id) const {
  const auto entity = session::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const auto* engine = world.get_resource<engine::Engine>();
  // Looks in the map the engine currently displays, so an element of another slide has no frame
  // here. The result is a copy and stays as it was when the element moves on.
  const auto* map = studio && engine ? engine->displayed_map(*studio) : nullptr;
  const auto* entry = map ? map->node(id) : nullptr;
  return entry ? std::optional(entry->frame) : std::nullopt;
}

void StageTour::point(ui::Vec2 slide, bool pressed) {
  auto* st = world.get_resource<stage::Stage>();
  if (!st) return;
  // Converts slide coordinates to window coordinates at the present zoom and pan, so the stops can
  // use the same numbers in any layout. If the conversion fails the pointer goes to the window's
  // corner.
  const ui::Vec2 at = script::to_window(world, slide, 0).value_or(ui::Vec2{0, 0});
  // Stays in effect until the next point() or release(). A stop that ends with the pointer pressed
  // therefore hands a running drag to the next one.
  st->scripted_pointer = stage::ScriptedPointer{at, pressed, false, false};
}

void StageTour::release() {
  if (auto* st = world.get_resource<stage::Stage>()) st->scripted_pointer.reset();
}

std::size_t start_index(std::optional<std::string_view> from) {
  if (!from) return 0;
  const auto list = stops();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name.starts_with(*from)) return i;
  return 0;
}

std::optional<Shots> Shots::from_args(std::span<const std::string> args, std::optional<std::string_view> from) {
  // The arguments decide whether there is a tour at all. Without a directory no Shots are made and
  // the application runs as usual.
  const auto dir = platform::native::tour(args);
  if (!dir) return std::nullopt;
  Shots s;
  s.dir = *dir;
  s.index = start_index(from);
  return s;
}

std::optional<Shots> Shots::from_args(std::span<const std::string> args) {
  const char* from = std::getenv("TSR_SHOTS_FROM");
  // The view refers to the environment's own text and is used only during this call; what remains
  // of it is the index.
  return from_args(args, from ? std::optional<std::string_view>(from) : std::nullopt);
}

std::size_t find_block(std::span<const tsr_blocks::Block> blocks, std::string_view prefix) {
  // Answers 0 both for a match at the start and for no match. Callers that must know the
  // difference use Frame::block_id().
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].text.starts_with(prefix)) return i;
  return 0;
}

std::string titles(const state::Studio& studio) {
  std::string out;
  for (const auto& slide : studio->deck.slides) out += (out.empty() ? "" : " | ") + slide.title();
  return out;
}

std::optional<std::string_view> tour_transition(std::string_view stop) {
  struct Row {
    std::string_view stop, kind;
  };
  // Compared by whole name. The rows hold views of string literals in static storage, so a
  // returned kind stays valid after the call.
  static constexpr Row kRows[] = {{"30-transition-cube", "cube"},
                                  {"31-transition-page-curl", "page-curl"},
                                  {"32-transition-shatter", "shatter"},
                                  {"33-transition-film-burn", "film_burn"},
                                  {"34-presenting-cube", "cube"}};
  for (const auto& r : kRows)
    if (r.stop == stop) return r.kind;
  return std::nullopt;
}

void drive(ecs::World& world) {
  auto* shots = world.get_resource<Shots>();
  if (!shots) return;
  // Raised before anything else, so the first frame of a stop is 1 and frame 0 is never acted on.
  ++shots->frame;
  const auto list = stops();
  if (shots->index >= list.size()) {
    // An equality test, so the exit message is written once while the counter runs on. The 20
    // frames give the last screenshot time to be saved.
    if (shots->frame == kEndFrames) world.write_message(ecs::AppExit::success());
    return;
  }
  const Stop stop = list[shots->index];
  Frame s{world, *shots, stop.name, shots->frame};
  if (s.f == 1) {
    act(s);
    // Runs after act() and before reveal_caret(), because it may move the caret again. The view is
    // asked to reveal the caret only when its place is final.
    transition_step(s);
    reveal_caret(world);
  } else {
    act(s);
  }
  shots = world.get_resource<Shots>();
  for (const auto& extra : kExtras) {
    if (extra.stop != stop.name) continue;
    if (shots->frame == extra.before) s.capture(std::string(stop.name) + "-before.png");
    if (shots->frame == extra.after) s.capture(std::string(stop.name) + "-after.png");
  }
  // The first 19 frames of a stop are left out, since the set-up's work falls there. With a
  // capture at frame 60 the summary covers 41 frames; a stop captured before frame 20 logs no
  // times.
  if (shots->frame >= 20)
    if (const auto* time = world.get_resource<ecs::Time>()) shots->frame_times.push_back(time->delta_secs() * 1000.0);
  if (shots->frame == stop.capture && !shots->frame_times.empty()) {
    const auto sum = deck_runtime::measure::summarize(shots->frame_times);
    info(std::string(stop.name) + " frame time p50 " + one_decimal(sum.p50) + " ms, p99 " + one_decimal(sum.p99) +
         " ms, max " + one_decimal(sum.max) + " ms over " + std::to_string(shots->frame_times.size()) + " frames");
  }
  // Times recorded after the last capture, while the stop was settling, are dropped here so that
  // they do not count for the next stop.
  if (shots->frame == 1) shots->frame_times.clear();
  // Comes after act(), so a capture requested in the same frame as an action has already seen that
  // action sent.
  if (shots->frame == stop.capture) s.capture(std::string(stop.name) + ".png");
  // With a capture at 60 the stop ends at frame 66: the index moves on, the counter returns to 0,
  // and the next call starts the new stop at frame 1.
  if (shots->frame >= stop.capture + kSettle) {
    ++shots->index;
    shots->frame = 0;
  }
}

void install(ecs::App& app, Shots shots) {
  app.insert_resource(std::move(shots));
  app.insert_resource(ecs::EventLoopSettings::game());
  // Runs before the deck is derived, so a caret or property changed by a stop shows up in the
  // derived deck in the same frame and not one frame late.
  app.add_systems(ecs::Update, ecs::system("tessarine::shots::drive", &drive).before("tessarine::state::derive_deck"));
}

}  // namespace tessarine::shots
