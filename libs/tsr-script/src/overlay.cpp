// The vocabulary of script writes, their replacement rule and the stores.
#include "tsr_script/overlay.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/quote.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/json.hpp"

namespace tsr_script::overlay {

namespace {

// Joins several lambdas into one visitor for std::visit: each base brings its call operator, and
// overload resolution picks the one for the variant's current type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string u64_text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

// ---- names --------------------------------------------------------------

std::string ScriptKey::display() const {
  // The prefix keeps the kinds apart even when their numbers are equal. A deck key has no owner
  // part, while the other two read kind, owner, script.
  switch (kind) {
    case Owner::Deck:
      return "deck:" + u64_text(script);
    case Owner::Slide:
      return "slide:" + u64_text(owner) + ":" + u64_text(script);
    case Owner::Element:
      return "element:" + u64_text(owner) + ":" + u64_text(script);
  }
  return {};
}

std::string Target::display() const {
  return std::visit(Overloaded{
                        [](const Element& e) { return "element " + u64_text(e.id); },
                        [](const Part& p) {
                          return "element " + u64_text(p.element) + " part " + u64_text(p.index);
                        },
                        [](const Layer& l) { return "layer " + l.id.display(); },
                    },
                    value);
}

namespace {
// Indexed by the enum's number, so the order must follow PoseField. The same holds for the two
// tables below with LayerField and Paint.
constexpr std::array<std::string_view, kPoseFieldCount> kPoseNames = {
    "x", "y", "width", "height", "rotation", "scale", "opacity"};
constexpr std::array<std::string_view, 8> kLayerNames = {"position", "size", "anchor",  "rotation",
                                                         "scale",    "skew", "opacity", "blend"};
constexpr std::array<std::string_view, 3> kPaintNames = {"color", "fill", "border_color"};
}  // namespace

std::string_view name(PoseField field) { return kPoseNames[static_cast<std::size_t>(field)]; }

// The inverse of name. The match is exact, so "X" or " x" gives nullopt.
std::optional<PoseField> parse_pose_field(std::string_view text) {
  for (std::size_t i = 0; i < kPoseNames.size(); ++i)
    if (kPoseNames[i] == text) return static_cast<PoseField>(i);
  return std::nullopt;
}

std::string_view name(LayerField field) { return kLayerNames[static_cast<std::size_t>(field)]; }
std::string_view name(Paint paint) { return kPaintNames[static_cast<std::size_t>(paint)]; }

std::string_view Field::display() const {
  // The variant's current type selects the matching overload of name, so a new kind of field needs
  // an overload too.
  return std::visit([](auto f) { return name(f); }, value);
}

// ---- numbers and colours ------------------------------------------------

float round3(float value) {
  // NaN and the infinities pass through, and plain_number spells them out. The rounding is done in
  // double to keep float error out of the multiplication: 1.23456 becomes 1.235.
  if (!std::isfinite(value)) return value;
  return static_cast<float>(std::round(static_cast<double>(value) * 1000.0) / 1000.0);
}

std::string plain_number(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 64> buffer{};
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

namespace {
std::string number3(float value) { return plain_number(round3(value)); }

std::uint8_t channel_byte(float c) {
  // NaN must go first: std::clamp would hand it on, and converting it to an integer is undefined.
  if (std::isnan(c)) c = 0;
  c = std::clamp(c, 0.0F, 1.0F);
  // Rounds instead of cutting off, so 0.5 gives 127.5 and then 128.
  const double scaled = std::round(static_cast<double>(c) * 255.0);
  return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

void append_byte(std::string& out, std::uint8_t b) {
  constexpr std::string_view digits = "0123456789abcdef";
  // High half first: 136 is 8 * 16 + 8 and gives "88".
  out.push_back(digits[b >> 4]);
  out.push_back(digits[b & 15]);
}
}  // namespace

std::string hex(const deck_model::Color& color) {
  std::string out = "#";
  append_byte(out, channel_byte(color.r));
  append_byte(out, channel_byte(color.g));
  append_byte(out, channel_byte(color.b));
  // Alpha is written only when the colour is not opaque. The negated test also catches a NaN
  // alpha, which channel_byte turns into "00".
  if (!(color.a >= 1.0F)) append_byte(out, channel_byte(color.a));
  return out;
}

std::string_view blend_name(deck_model::BlendMode mode) { return deck_model::name(mode); }

std::optional<deck_model::BlendMode> parse_blend(std::string_view text) {
  // Blank text, which includes empty text, is refused before the lookup by name.
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
  if (blank) return std::nullopt;
  return deck_model::blend_mode_from_name(text);
}

// ---- values -------------------------------------------------------------

std::string OpValue::display() const {
  return std::visit(
      Overloaded{
          [](float n) { return number3(n); },
          [](const deck_model::Vec2& v) { return "(" + number3(v.x) + ", " + number3(v.y) + ")"; },
          [](const deck_model::Color& c) { return hex(c); },
          [](const std::string& s) { return common::debug_quoted(s); },
          [](bool b) { return std::string(b ? "true" : "false"); },
          [](deck_model::BlendMode m) { return std::string(blend_name(m)); },
      },
      value);
}

// Blends two numbers, two colours, or any mix of numbers and vectors. t is not clamped here;
// written limits the time fraction before easing it.
OpValue OpValue::lerp(const OpValue& a, const OpValue& b, float t) {
  const auto* an = std::get_if<float>(&a.value);
  const auto* bn = std::get_if<float>(&b.value);
  if (an && bn) return number(*an + t * (*bn - *an));
  const auto* ac = std::get_if<deck_model::Color>(&a.value);
  const auto* bc = std::get_if<deck_model::Color>(&b.value);
  if (ac && bc)
    return color({ac->r + (bc->r - ac->r) * t, ac->g + (bc->g - ac->g) * t,
                  ac->b + (bc->b - ac->b) * t, ac->a + (bc->a - ac->a) * t});
  // A number counts as a vector with equal parts, so 2 and (4, 6) at t = 0.5 give (3, 4).
  const auto as_vec = [](const OpValue& v) -> std::optional<deck_model::Vec2> {
    if (const auto* n = std::get_if<float>(&v.value)) return deck_model::Vec2{*n, *n};
    if (const auto* p = std::get_if<deck_model::Vec2>(&v.value)) return *p;
    return std::nullopt;
  };
  const auto av = as_vec(a);
  const auto bv = as_vec(b);
  if (av && bv) return vec2(av->x * (1 - t) + bv->x * t, av->y * (1 - t) + bv->y * t);
  // Texts, flags, blend modes and mismatched types have no middle: a holds until t reaches 1, then
  // b takes over.
  return t >= 1 ? b : a;
}

// The switch has no default, so a compiler can warn when a new PoseField lacks a case. The same
// goes for set, and the two must stay in step.
float ElementPose::get(PoseField field) const {
  switch (field) {
    case PoseField::X:
      return x;
    case PoseField::Y:
      return y;
    case PoseField::Width:
      return width;
    case PoseField::Height:
      return height;
    case PoseField::Rotation:
      return rotation;
    case PoseField::Scale:
      return scale;
    case PoseField::Opacity:
      return opacity;
  }
  return 0;
}

void ElementPose::set(PoseField field, float value) {
  switch (field) {
    case PoseField::X:
      x = value;
      break;
    case PoseField::Y:
      y = value;
      break;
    case PoseField::Width:
      width = value;
      break;
    case PoseField::Height:
      height = value;
      break;
    case PoseField::Rotation:
      rotation = value;
      break;
    case PoseField::Scale:
      scale = value;
      break;
    case PoseField::Opacity:
      opacity = value;
      break;
  }
}

// Builds a transform around the middle of the element.
deck_model::Transform2d ElementPose::frame() const {
  deck_model::Transform2d t;
  t.position = {x, y};
  // The scale is folded into the size, which is why t.scale stays 1; setting both would apply it
  // twice. A width of 200 at scale 1.5 gives 300.
  t.size = {width * scale, height * scale};
  t.anchor = {0.5F, 0.5F};
  t.scale = {1, 1};
  t.skew = {0, 0};
  // The pose holds degrees and the transform radians; the factor is pi / 180.
  t.rotation = rotation * 0.017453292F;
  return t;
}

// ---- operations ---------------------------------------------------------

std::size_t count_layers(const deck_model::Layer& layer) {
  // Starts at 1 for the layer itself, then adds its descendants, so a group with two plain
  // children counts 3.
  std::size_t n = 1;
  if (const auto* children = layer.kind.children())
    for (const auto& child : *children) n += count_layers(child);
  return n;
}

// Which operations have a target is settled at compile time by looking for a member of that name.
// The others give null, so callers must test the result. The pointer refers into this Op and is
// valid only while its value is unchanged.
const Target* Op::target() const {
  return std::visit(
      [](const auto& op) -> const Target* {
        if constexpr (requires { op.target; })
          return &op.target;
        else
          return nullptr;
      },
      value);
}

// Only AddElement brings layers of its own; any other operation counts 0.
std::size_t Op::owned_layers() const {
  const auto* add = as<AddElement>();
  if (!add) return 0;
  std::size_t n = 0;
  for (const auto& layer : add->layers) n += count_layers(layer);
  return n;
}

// The end is exclusive: a tween from 2.0 over 0.5 s moves at 2.4 but not at 2.5. A tween that has
// not started yet also counts as moving.
bool Op::moving(double now) const {
  const auto* tween = as<Tween>();
  return tween && now < tween->start + static_cast<double>(tween->duration);
}

namespace {

std::string param_display(const deck_model::ParamValue& value) {
  using Kind = deck_model::ParamValue::Kind;
  switch (value.kind()) {
    case Kind::Bool:
      return std::get<bool>(value.value) ? "true" : "false";
    case Kind::Number:
      return number3(std::get<float>(value.value));
    case Kind::Vector: {
      const auto v = std::get<deck_model::Vec2>(value.value);
      return "(" + number3(v.x) + ", " + number3(v.y) + ")";
    }
    case Kind::Color:
      return hex(std::get<deck_model::Color>(value.value));
    case Kind::Text:
      return std::string(std::string_view(std::get<deck_model::SharedText>(value.value)));
    default:
      // Kinds without a short form here are shown as JSON.
      return deck_model::to_json_text(value);
  }
}

}  // namespace

std::string Op::display() const {
  return std::visit(
      Overloaded{
          [](const Set& o) {
            return o.target.display() + ": " + std::string(o.field.display()) + " " +
                   o.value.display();
          },
          [](const Tween& o) {
            return o.target.display() + ": " + std::string(o.field.display()) + " " +
                   o.from.display() + " → " + o.to.display() + " over " + number3(o.duration) + "s";
          },
          [](const SetText& o) {
            return o.target.display() + ": text " + common::debug_quoted(o.text);
          },
          [](const SetPaint& o) {
            return o.target.display() + ": " + std::string(name(o.paint)) + " " + hex(o.color);
          },
          [](const SetVisible& o) {
            return o.target.display() + ": visible " + (o.visible ? "true" : "false");
          },
          [](const SetBackground& o) { return "slide: background " + hex(o.color); },
          [](const SetEffectParam& o) {
            return o.target.display() + ": effect " + o.effect + " " + o.param + " " +
                   param_display(o.value);
          },
          [](const AddEffect& o) {
            return o.target.display() + ": added effect " + o.effect.effect;
          },
          [this](const AddElement& o) {
            // Needs this for owned_layers, which counts nested layers too and not just the entries
            // of o.layers.
            return "added element " + u64_text(o.id) + " (" + u64_text(owned_layers()) + " layers)";
          },
          [](const Remove& o) { return o.target.display() + ": removed"; },
          [](const Reorder& o) {
            return o.target.display() + ": to the " + (o.back ? "back" : "front");
          },
          [](const SetProp& o) {
            if (o.element)
              return "element " + u64_text(*o.element) + ": " + o.key + " = " + o.value.display();
            return "slide: " + o.key + " = " + o.value.display();
          },
      },
      value);
}

// Tells whether the incoming operation makes the existing one pointless. push relies on it to keep
// one entry for each thing written.
bool replaces(const Op& existing, const Op& incoming) {
  const auto field_write =
      [](const Op& op) -> std::optional<std::pair<const Target*, const Field*>> {
    // Set and Tween are treated as the same kind of write, so a Set ends a running Tween on the
    // same field, and a Tween displaces an earlier Set.
    if (const auto* s = op.as<Op::Set>()) return std::pair{&s->target, &s->field};
    if (const auto* t = op.as<Op::Tween>()) return std::pair{&t->target, &t->field};
    return std::nullopt;
  };
  if (const auto old = field_write(existing)) {
    const auto now = field_write(incoming);
    // Both the target and the field must match: a write to "x" leaves one to "y" alone.
    return now && *old->first == *now->first && *old->second == *now->second;
  }
  // Must precede the visit: std::get throws when the incoming operation holds another type.
  if (existing.value.index() != incoming.value.index()) return false;
  return std::visit(
      [&](const auto& old) -> bool {
        using T = std::decay_t<decltype(old)>;
        const T& now = std::get<T>(incoming.value);
        if constexpr (std::is_same_v<T, Op::SetText> || std::is_same_v<T, Op::SetVisible> ||
                      std::is_same_v<T, Op::Remove> || std::is_same_v<T, Op::Reorder>)
          return old.target == now.target;
        else if constexpr (std::is_same_v<T, Op::SetPaint>)
          return old.target == now.target && old.paint == now.paint;
        else if constexpr (std::is_same_v<T, Op::SetBackground>)
          return true;
        else if constexpr (std::is_same_v<T, Op::SetEffectParam>)
          return old.target == now.target && old.effect == now.effect && old.param == now.param;
        else if constexpr (std::is_same_v<T, Op::SetProp>)
          return old.element == now.element && old.key == now.key;
        else
          return false;  // added effects and elements accumulate
      },
      existing.value);
}

// The old entry is erased and the new one appended, not written in its place, so the list stays in
// the order of the latest writes. Looking for one match is enough as long as lists are filled
// through this function.
void push(OpList& list, Op op) {
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const Op& e) { return replaces(e, op); });
  if (found != list.end()) list.erase(found);
  list.push_back(std::move(op));
}

std::size_t op_count(const Lists& lists) {
  std::size_t n = 0;
  for (const OpList* list : lists) n += list->size();
  return n;
}

// The value an operation gives its field at the time now. Operations other than Set and Tween
// write no field and give nullopt.
std::optional<WrittenValue> written(const Op& op, double now) {
  if (const auto* s = op.as<Op::Set>()) return WrittenValue{s->target, s->field, s->value};
  if (const auto* t = op.as<Op::Tween>()) {
    // The starting 1.0 serves tweens with a duration of zero or less, which are at their end at
    // once.
    double p = 1.0;
    if (t->duration > 0) {
      // Start 2, duration 4 and now 3 give 0.25. Before the start the result is 0, after the end
      // 1; the negated comparison also turns NaN into 0.
      p = (now - t->start) / static_cast<double>(t->duration);
      if (!(p > 0)) p = 0;
      p = std::min(p, 1.0);
    }
    const float e = tsr_model::anim::Easing::eval(t->easing, static_cast<float>(p));
    return WrittenValue{t->target, t->field, OpValue::lerp(t->from, t->to, e)};
  }
  return std::nullopt;
}

// Removals are collected from all lists first, because an element may be added in one list and
// removed in another, whichever comes first. The result points at layers inside the lists, so it
// must not outlive them or a change to them.
OwnedSet owned(const Lists& lists) {
  OwnedSet out;
  all(lists, [&](const Op& op) {
    if (const auto* r = op.as<Op::Remove>())
      if (const auto* e = std::get_if<Target::Element>(&r->target.value)) out.removed.insert(e->id);
  });
  all(lists, [&](const Op& op) {
    if (const auto* add = op.as<Op::AddElement>(); add && !out.removed.contains(add->id))
      out.owned.push_back(Owned{&add->layers, add->id, add->frame, add->anchor});
  });
  return out;
}

// Copies the ids out, so unlike the result of owned this one does not hold pointers to the layers.
std::vector<OwnedElement> owned_elements(const Lists& lists) {
  std::vector<OwnedElement> out;
  for (const auto& o : owned(lists).owned) {
    OwnedElement e{o.id, o.frame, {}};
    for (const auto& layer : *o.layers) e.layers.push_back(layer.id);
    out.push_back(std::move(e));
  }
  return out;
}

// ---- slide overlays -----------------------------------------------------

Lists SlideOverlay::lists() const {
  // The slide's own operations come first, then the frame lists in the order of their map. The
  // pointers refer into this overlay and go stale when its frames change.
  Lists out{&ops};
  for (const auto& [key, list] : frames) out.push_back(&list);
  return out;
}

bool SlideOverlay::moving(double now) const {
  bool any = false;
  all(lists(), [&](const Op& op) { any = any || op.moving(now); });
  return any;
}

bool SlideOverlay::is_empty() const {
  // A frame key with an empty list still counts as empty.
  return ops.empty() &&
         std::all_of(frames.begin(), frames.end(), [](const auto& f) { return f.second.empty(); });
}

std::size_t SlideOverlay::op_count() const { return overlay::op_count(lists()); }

// Null means that no entry exists for the slide. Reading never creates one, unlike slide_mut.
const SlideOverlay* Overlay::get(std::uint64_t slide) const {
  const auto it = slides_.find(slide);
  return it == slides_.end() ? nullptr : it->second.get();
}

// The gate for changes, with copy on write: a slide shared with another Overlay is cloned before
// it is handed out, so the other one keeps its state. Don't hold the reference across a copy of
// the Overlay, since later writes through it would reach both.
SlideOverlay& Overlay::slide_mut(std::uint64_t slide) {
  auto& held = slides_[slide];
  if (!held)
    held = std::make_shared<SlideOverlay>();
  else if (held.use_count() > 1)
    held = std::make_shared<SlideOverlay>(*held);
  return *held;
}

void Overlay::apply(std::uint64_t slide_id, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                    double now) const {
  if (const auto* s = get(slide_id)) s->apply(slide, map, now);
}

PropOverrides Overlay::props(std::uint64_t slide) const {
  const auto* s = get(slide);
  return s ? s->props() : PropOverrides{};
}

bool Overlay::moving(double now) const {
  // Stops at the first slide with a tween that has not ended.
  return std::any_of(slides_.begin(), slides_.end(),
                     [&](const auto& s) { return s.second->moving(now); });
}

std::size_t Overlay::op_count() const {
  std::size_t n = 0;
  for (const auto& [id, s] : slides_) n += s->op_count();
  return n;
}

// Moves the start of each tween by dt, so that a jump of the clock leaves its progress alone: with
// start 2 and dt 3, a tween at time 6 stands where it stood at time 3.
void Overlay::shift_time(double dt) {
  for (auto& [id, held] : slides_) {
    bool has_tween = false;
    // Looks through the const lists first, because slide_mut would clone a shared slide even if
    // nothing in it had to change.
    all(held->lists(),
        [&](const Op& op) { has_tween = has_tween || op.as<Op::Tween>() != nullptr; });
    if (!has_tween) continue;  // untouched slides stay shared with checkpoints
    // The id is already in the map, so this swaps the held pointer at most and the loop over
    // slides_ stays valid.
    SlideOverlay& s = slide_mut(id);
    const auto shift = [&](OpList& list) {
      for (auto& op : list)
        if (auto* t = op.as<Op::Tween>()) t->start += dt;
    };
    shift(s.ops);
    for (auto& [key, list] : s.frames) shift(list);
  }
}

void Overlay::clear_frame(const ScriptKey& key) {
  for (auto& [id, held] : slides_)
    if (held->frames.contains(key)) slide_mut(id).frames.erase(key);
}

void Overlay::drop_empty() {
  std::erase_if(slides_, [](const auto& s) { return s.second->is_empty(); });
}

std::vector<std::uint64_t> Overlay::slide_ids() const {
  std::vector<std::uint64_t> out;
  for (const auto& [id, s] : slides_) out.push_back(id);
  return out;
}

bool Overlay::shares(const Overlay& other, std::uint64_t slide) const {
  const auto a = slides_.find(slide);
  const auto b = other.slides_.find(slide);
  return a != slides_.end() && b != other.slides_.end() && a->second == b->second;
}

bool operator==(const Overlay& a, const Overlay& b) {
  if (a.slides_.size() != b.slides_.size()) return false;
  for (auto ia = a.slides_.begin(), ib = b.slides_.begin(); ia != a.slides_.end(); ++ia, ++ib)
    if (ia->first != ib->first || !(ia->second == ib->second || *ia->second == *ib->second))
      return false;
  return true;
}

}  // namespace tsr_script::overlay
