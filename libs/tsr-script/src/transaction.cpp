// One script call's writable picture of its slides.
#include "tsr_script/transaction.hpp"

#include <algorithm>
#include <array>

#include "deck_model/hash.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_script/overlay_apply.hpp"

namespace tsr_script::transaction {

namespace {

// The conversion drops the upper half of the 128-bit hash.
std::uint64_t low64(deck_model::u128 n) { return static_cast<std::uint64_t>(n); }

std::string no_view(std::uint64_t slide) {
  return "slide " + std::to_string(slide) + " is not available to this script";
}

}  // namespace

// ---- views ------------------------------------------------------------------

SlideView::SlideView(std::uint64_t slide_id, std::uint64_t slide_index, std::string slide_title,
                     deck_model::Slide slide, tsr_deck::SlideMap slide_map,
                     overlay::SlideOverlay committed)
    : overlay(std::move(committed)),
      base(std::move(slide)),
      title(std::move(slide_title)),
      map(std::move(slide_map)),
      id(slide_id),
      index(slide_index) {}

// Persistent writes come before frame writes, and in both groups the committed ones precede those
// of this call. The pointers lead into this view, so they must not outlive it or a change to its
// set of frame lists.
overlay::Lists SlideView::lists() const {
  overlay::Lists out{&overlay.ops, &persistent};
  for (const auto& [key, list] : overlay.frames) out.push_back(&list);
  out.push_back(&frame_ops);
  return out;
}

// Builds the slide on first use by applying the lists to a copy, which leaves base untouched.
// While the cache is filled, a different now has no effect, and whoever changes the lists must
// call forget_shown, as write and commit do.
const deck_model::Slide& SlideView::shown(double now) const {
  if (!cache_) {
    cache_ = base;
    overlay::apply_lists(lists(), *cache_, map, now);
  }
  return *cache_;
}

// ---- creation and commit ----------------------------------------------------

Transaction::Transaction(ScriptKey script, bool frame_call, std::uint64_t slide_id,
                         std::vector<SlideView> slide_views)
    : key(script),
      frame(frame_call),
      slide(slide_id),
      views(std::move(slide_views)),
      random_state(seed(script, 0)) {}

// Depends on nothing but the key and n, so a script starts with the same random sequence each time
// a transaction is created for it.
std::uint64_t Transaction::seed(const ScriptKey& key, std::uint32_t n) {
  return low64(
      deck_model::hash::stable_id("tsr-script-random:" + key.display() + ":" + std::to_string(n)));
}

// Moves the pending writes out of the views and into the overlay. Call it once: on a frame call, a
// second commit would find frame_ops empty and erase the frame list the first one stored.
void Transaction::commit(overlay::Overlay& target_overlay) {
  for (auto& view : views) {
    // A frame call goes on even without writes, because the list its previous frame left behind
    // has to go.
    if (view.persistent.empty() && view.frame_ops.empty() && !frame) continue;
    auto& slide_overlay = target_overlay.slide_mut(view.id);
    // Persistent writes join those already committed, through the same overlay::push that write
    // uses.
    for (auto& op : view.persistent) overlay::push(slide_overlay.ops, std::move(op));
    view.persistent.clear();
    if (!view.frame_ops.empty()) {
      // Frame writes replace the script's earlier frame list as a whole, so anything the script
      // does not write again in this frame disappears.
      slide_overlay.frames[key] = std::move(view.frame_ops);
      view.frame_ops.clear();
    } else if (frame) {
      // Only a frame call clears the list; another kind of call without frame writes leaves the
      // script's last frame standing.
      slide_overlay.frames.erase(key);
    }
    view.forget_shown();
  }
  // Erasing a frame list can leave a slide with nothing in it, so this runs after all views are
  // done.
  target_overlay.drop_empty();
}

// ---- writing ----------------------------------------------------------------

Result Transaction::write(std::vector<SlideView>& views, std::uint64_t slide, bool to_frame,
                          Op op) {
  // All checks come before the push, so a refused write leaves the view and its cached slide
  // unchanged.
  const auto view =
      std::find_if(views.begin(), views.end(), [&](const SlideView& v) { return v.id == slide; });
  if (view == views.end()) return std::unexpected(no_view(slide));
  const auto lists = view->lists();
  // The layers held by committed and pending operations count together, and reaching exactly
  // kMaxOwnedLayers is still allowed. Operations that own no layers skip the count.
  if (const std::size_t n = op.owned_layers(); n > 0) {
    std::size_t held = 0;
    overlay::all(lists, [&](const Op& o) { held += o.owned_layers(); });
    if (n + held > kMaxOwnedLayers)
      return std::unexpected("too many script-owned layers on the slide (at most " +
                             std::to_string(kMaxOwnedLayers) + ")");
  }
  OpList& list = to_frame ? view->frame_ops : view->persistent;
  // A write that takes the place of an earlier one adds nothing to hold.
  const bool replacing =
      std::any_of(list.begin(), list.end(), [&](const Op& o) { return overlay::replaces(o, op); });
  // At the limit a script can therefore still update what it has written, while a write that needs
  // a new entry fails.
  if (!replacing && overlay::op_count(lists) + 1 > kMaxWrites)
    return std::unexpected("too many script writes on the slide (at most " +
                           std::to_string(kMaxWrites) + ")");
  overlay::push(list, std::move(op));
  // Without this, the next read would return the slide as it looked before the write.
  view->forget_shown();
  return {};
}

// The id follows from the element and the layer's number alone, so the same pair gives the same id
// in every run.
deck_model::LayerId Transaction::layer_id(std::uint64_t element_id, std::uint64_t k) {
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(
      "tsr-script-layer:" + std::to_string(element_id) + ":" + std::to_string(k)));
}

std::expected<std::uint64_t, std::string> Transaction::add_element(
    std::uint64_t slide_id, deck_model::Transform2d frame_box,
    std::vector<deck_model::Layer> layers, std::optional<deck_model::LayerId> anchor) {
  // Checked before the counter moves, so a call for an unknown slide does not shift the ids of
  // later elements.
  if (!view(slide_id)) return std::unexpected(no_view(slide_id));
  // alloc_effect_id draws from the same counter, so the order of both kinds of calls decides the
  // ids.
  const std::uint64_t n = counter++;
  const std::uint64_t id =
      low64(deck_model::hash::stable_id("tsr-script:" + key.display() + ":" + std::to_string(n)));
  std::uint64_t k = 0;
  // Numbers a parent before its children and those before the next sibling: a group with two
  // children followed by a solid gets 0, 1, 2 and 3. A std::function is used because the lambda
  // calls itself.
  const std::function<void(std::vector<deck_model::Layer>&)> reid =
      [&](std::vector<deck_model::Layer>& list) {
        for (auto& layer : list) {
          // Overwrites whatever id came in; clone_element relies on this, since its copies would
          // otherwise share ids with their originals.
          layer.id = layer_id(id, k++);
          if (auto* children = layer.kind.children()) reid(*children);
        }
      };
  reid(layers);
  auto written_op = push(slide_id, Op{Op::AddElement{id, frame_box, std::move(layers), anchor}});
  if (!written_op) return std::unexpected(written_op.error());
  return id;
}

// Copies the element as it is shown now, script changes included, and hands the copies to
// add_element as a new script-owned element.
std::expected<std::uint64_t, std::string> Transaction::clone_element(std::uint64_t slide_id,
                                                                     std::uint64_t element_id) {
  const auto pose = element_pose(slide_id, Target::element(element_id));
  // This check also guards the dereference of shown below, which is null when the slide has no
  // view.
  if (!view(slide_id) || !pose)
    return std::unexpected("there is no element " + std::to_string(element_id) + " on the slide");
  const auto ids = layers_of(slide_id, Target::element(element_id));
  // The reference points into the view's cache, which a write discards, so all reading has to
  // finish before add_element.
  const auto& slide_shown = *shown(slide_id);
  const auto root_ids = overlay::roots(slide_shown, ids);
  std::vector<deck_model::Layer> copies;
  std::optional<deck_model::LayerId> anchor;
  std::optional<std::size_t> anchor_position;
  for (const auto& id : root_ids) {
    if (auto copy = overlay::slide_space_layer(slide_shown, id)) copies.push_back(std::move(*copy));
    const auto position = overlay::top_index(slide_shown.layers, id);
    // The topmost root becomes the anchor: with roots at positions 2 and 5, it is the one at 5.
    if (position && (!anchor_position || *position >= *anchor_position)) {
      anchor_position = position;
      anchor = id;
    }
  }
  return add_element(slide_id, pose->frame(), std::move(copies), anchor);
}

Result Transaction::set_prop(std::uint64_t slide_id, std::optional<std::uint64_t> element_id,
                             std::string_view key_text, OpValue value) {
  if (auto error = props::check_key(element_id.has_value(), key_text))
    return std::unexpected(*error);
  if (element_id) {
    // A slide without a view is not turned away here; the call goes on to push.
    if (const auto* v = view(slide_id); v && !v->map.element(*element_id)) {
      if (is_owned(slide_id, *element_id))
        return std::unexpected("set_prop works on the document's elements; element " +
                               std::to_string(*element_id) + " was added by a script");
      return std::unexpected("there is no element " + std::to_string(*element_id) + " on slide " +
                             std::to_string(slide_id));
    }
  } else if (props::between_slides(key_text)) {
    return std::unexpected(
        "'" + std::string(key_text) +
        "' takes effect between slides, which scripts do not change (prop reads it; to move on, "
        "use ctx.advance() or ctx.go_to(n))");
  }
  return push(slide_id, Op{Op::SetProp{element_id, std::string(key_text), std::move(value)}});
}

void Transaction::scene_write(api::scene::SceneOp op) {
  // The snapshot must be updated before the operation is moved into the list, as a moved-from
  // operation could no longer be applied.
  scene.apply(op);
  scene_ops.push_back(std::move(op));
}

void Transaction::log(std::string line) {
  // Lines past the limit are dropped without an error.
  if (log_lines.size() < kMaxLogLines) log_lines.push_back(std::move(line));
}

std::expected<std::uint64_t, std::string> Transaction::alloc_spawn_id() {
  // Two counters are at work: scene.spawned rises when a spawn operation is applied, spawns with
  // each id handed out. An id that is never used takes up a number but not a place under the
  // limit.
  if (scene.spawned >= kMaxSpawns)
    return std::unexpected("too many spawned meshes and lights (at most " +
                           std::to_string(kMaxSpawns) + " per presentation)");
  return api::scene::kSpawnedBase + spawns++;
}

deck_model::EffectId Transaction::alloc_effect_id() {
  const std::uint64_t n = counter++;
  return deck_model::EffectId::from_u128(
      deck_model::hash::stable_id("tsr-script-effect:" + key.display() + ":" + std::to_string(n)));
}

float Transaction::random() {
  // Unsigned overflow wraps by definition, so the state can keep advancing by this step. The top
  // 24 bits of the mix become the result: 8388608 gives 0.5, and the largest value, 16777215,
  // stays just under 1.
  random_state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = random_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  // 24 bits fit a float exactly, so the result stays below 1.
  return static_cast<float>(z >> 40) * (1.0F / 16777216.0F);
}

// ---- reading ----------------------------------------------------------------

SlideView* Transaction::view_mut(std::uint64_t slide_id) {
  // The pointer leads into the vector and goes stale if views are added or removed.
  const auto it = std::find_if(views.begin(), views.end(),
                               [&](const SlideView& v) { return v.id == slide_id; });
  return it == views.end() ? nullptr : &*it;
}

const SlideView* Transaction::view(std::uint64_t slide_id) const {
  // The cast lets both versions share one search; view_mut changes nothing itself, and the result
  // is const again.
  return const_cast<Transaction*>(this)->view_mut(slide_id);
}

// Null when the slide has no view. The pointer holds only until the next write to that slide.
const deck_model::Slide* Transaction::shown(std::uint64_t slide_id) const {
  const auto* v = view(slide_id);
  return v ? &v->shown(now) : nullptr;
}

std::optional<deck_model::Layer> Transaction::layer(std::uint64_t slide_id,
                                                    deck_model::LayerId id) const {
  const auto* s = shown(slide_id);
  if (!s) return std::nullopt;
  const auto* found = s->find_layer(id);
  // Returns a copy, which later writes do not affect.
  return found ? std::optional(*found) : std::nullopt;
}

std::vector<std::uint64_t> Transaction::elements(std::uint64_t slide_id) const {
  const auto* v = view(slide_id);
  if (!v) return {};
  std::vector<std::uint64_t> out;
  // The document's elements come before the script-added ones, and find searches in this order.
  for (const auto& e : v->map.elements) out.push_back(e.id);
  for (const auto& o : overlay::owned_elements(v->lists())) out.push_back(o.id);
  return out;
}

bool Transaction::has_element(std::uint64_t slide_id, std::uint64_t element_id) const {
  const auto* v = view(slide_id);
  return v && (v->map.element(element_id) || is_owned(slide_id, element_id));
}

bool Transaction::is_owned(std::uint64_t slide_id, std::uint64_t element_id) const {
  const auto* v = view(slide_id);
  // An id in the document's map counts as the document's, even if a script-added element had the
  // same one.
  if (!v || v->map.element(element_id)) return false;
  const auto owned = overlay::owned_elements(v->lists());
  return std::any_of(owned.begin(), owned.end(), [&](const auto& o) { return o.id == element_id; });
}

std::size_t Transaction::parts_of(std::uint64_t slide_id, std::uint64_t element_id) const {
  const auto* v = view(slide_id);
  if (!v) return 0;
  if (const auto* e = v->map.element(element_id)) return e->parts.size();
  // A script-added element counts as a single part, an unknown one as none.
  return has_element(slide_id, element_id) ? 1 : 0;
}

std::vector<deck_model::LayerId> Transaction::layers_of(std::uint64_t slide_id,
                                                        const Target& t) const {
  const auto* v = view(slide_id);
  if (!v) return {};
  // An unknown target and a missing view both give an empty list, so callers cannot tell them
  // apart.
  return overlay::target_layers(v->lists(), v->map, t).value_or(std::vector<deck_model::LayerId>{});
}

std::optional<ElementPose> Transaction::element_pose(std::uint64_t slide_id,
                                                     const Target& t) const {
  const auto* v = view(slide_id);
  if (!v) return std::nullopt;
  return overlay::pose_of(v->lists(), v->map, t, now);
}

bool Transaction::visible(std::uint64_t slide_id, const Target& t) const {
  const auto* v = view(slide_id);
  // Asks the written operations only, whereas visible_now looks at the layers of the resulting
  // slide.
  return v && overlay::visible_in(v->lists(), t);
}

bool Transaction::visible_now(std::uint64_t slide_id, const Target& t) const {
  const auto* s = shown(slide_id);
  if (!s) return false;
  // One layer that is switched on with an opacity above 0 is enough.
  for (const auto& id : layers_of(slide_id, t))
    if (const auto* layer = s->find_layer(id); layer && layer->visible && layer->opacity > 0)
      return true;
  return false;
}

std::optional<std::size_t> Transaction::z_of(std::uint64_t slide_id,
                                             std::uint64_t element_id) const {
  const auto* s = shown(slide_id);
  if (!s) return std::nullopt;
  std::optional<std::size_t> out;
  // The highest position wins: layers at 1 and 4 give 4.
  for (const auto& id : layers_of(slide_id, Target::element(element_id)))
    if (const auto i = overlay::top_index(s->layers, id); i && (!out || *i > *out)) out = i;
  return out;
}

std::string_view layer_kind(const deck_model::LayerKind& kind) {
  constexpr std::array<std::string_view, 9> names = {
      "solid", "gradient", "image", "text", "shape", "group", "source", "adjustment", "procedural"};
  // The names must stay in the order of the variant's alternatives, because its index selects
  // them.
  return names[kind.value.index()];
}

std::optional<std::string> Transaction::kind_of(std::uint64_t slide_id,
                                                std::uint64_t element_id) const {
  const auto* v = view(slide_id);
  if (!v) return std::nullopt;
  // A recorded kind takes precedence; otherwise the first layer found on the shown slide decides.
  if (const auto it = v->kinds.find(element_id); it != v->kinds.end()) return it->second;
  const auto& s = v->shown(now);
  for (const auto& id : layers_of(slide_id, Target::element(element_id)))
    if (const auto* layer = s.find_layer(id)) return std::string(layer_kind(layer->kind));
  return std::nullopt;
}

std::optional<std::string> Transaction::text_of(std::uint64_t slide_id, const Target& t) const {
  const auto* s = shown(slide_id);
  if (!s) return std::nullopt;
  // Tells a target whose text layers are all empty, which gives "", from one without text layers,
  // which gives no value.
  bool any = false;
  std::string out;
  for (const auto& id : layers_of(slide_id, t)) {
    const auto* layer = s->find_layer(id);
    const auto* text =
        layer ? std::get_if<deck_model::LayerKind::Text>(&layer->kind.value) : nullptr;
    if (!text) continue;
    any = true;
    const auto piece = text->text.text();
    // Empty pieces add no line break: "A", "" and "B" become "A\nB".
    if (piece.empty()) continue;
    if (!out.empty()) out += "\n";
    out += piece;
  }
  return any ? std::optional(out) : std::nullopt;
}

std::optional<deck_model::Color> Transaction::color_of(std::uint64_t slide_id, const Target& t,
                                                       Paint paint) const {
  const auto* s = shown(slide_id);
  if (!s) return std::nullopt;
  // The first layer that has the requested paint decides; layers without it, such as a shape with
  // no fill, are passed over.
  for (const auto& id : layers_of(slide_id, t)) {
    const auto* layer = s->find_layer(id);
    if (!layer) continue;
    const auto& kind = layer->kind.value;
    switch (paint) {
      case Paint::Color:
        // Text with several colours reports that of its first run.
        if (const auto* text = std::get_if<deck_model::LayerKind::Text>(&kind);
            text && !text->text.runs.empty())
          return text->text.runs.front().style.color;
        break;
      case Paint::Fill:
        if (const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&kind);
            shape && shape->shape.fill)
          return *shape->shape.fill;
        if (const auto* solid = std::get_if<deck_model::LayerKind::Solid>(&kind))
          return solid->color;
        break;
      case Paint::BorderColor:
        if (const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&kind);
            shape && shape->shape.stroke)
          return shape->shape.stroke->color;
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Transaction::find(std::uint64_t slide_id,
                                               std::string_view needle) const {
  // The match is case-sensitive, and an empty needle matches the first element that has a text
  // layer.
  for (const auto id : elements(slide_id))
    if (const auto text = text_of(slide_id, Target::element(id));
        text && text->find(needle) != std::string::npos)
      return id;
  return std::nullopt;
}

std::optional<tsr_model::props::PropValue> Transaction::prop(
    std::uint64_t slide_id, std::optional<std::uint64_t> element_id,
    std::string_view key_text) const {
  const auto* v = view(slide_id);
  // A value written by a script wins over the resolved one. In front of "::" the name props means
  // the namespace, elsewhere in this method the member.
  if (v)
    if (auto own = props::written(v->lists(), element_id, key_text)) return own;
  if (!props) return std::nullopt;
  using tsr_model::props::Target;
  // From here on Target is the one from tsr_model::props, not the script's own.
  if (!element_id)
    return tsr_model::resolve::effective(*props, Target::slide(slide_id), key_text, "slide").value;
  // Stays "element" unless the recorded kind matches a catalog scope, ignoring ASCII case. The
  // "slide" scope is left out, so an element cannot resolve as a slide.
  std::string kind = "element";
  if (v)
    if (const auto it = v->kinds.find(*element_id); it != v->kinds.end()) {
      const auto equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                 const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                 };
                 return lower(x) == lower(y);
               });
      };
      for (const auto& [scope, options] : tsr_model::catalog::catalog().scopes)
        if (scope != "slide" && equal(scope, it->second)) {
          kind = scope;
          break;
        }
    }
  return tsr_model::resolve::effective(*props, Target::element(*element_id), key_text, kind).value;
}

// Lists each view's persistent writes before its frame writes. The pointers lead into the views,
// so use them before the next write or commit, which may move or clear the lists.
std::vector<std::pair<std::uint64_t, const Op*>> Transaction::written() const {
  std::vector<std::pair<std::uint64_t, const Op*>> out;
  for (const auto& v : views) {
    for (const auto& op : v.persistent) out.emplace_back(v.id, &op);
    for (const auto& op : v.frame_ops) out.emplace_back(v.id, &op);
  }
  return out;
}

}  // namespace tsr_script::transaction
