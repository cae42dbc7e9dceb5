// Applying build poses to a copy of a converted slide: opacity, transforms,
// looks as effect instances, scrambled text, letter motion, and the glow,
// caret and table-fire layers some builds draw.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_model/hash.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/pose.hpp"

namespace tsr_deck::pose {

namespace anim = tsr_model::anim;
using deck_model::Affine2;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::ParamValue;
using deck_model::Transform2d;
using deck_model::Vec2;

// Turns a look into named effects in the order they are to be appended. `K::None` gives an empty
// list, and `tint` matters to `ColorShift` alone. The parameters scale with the look's amount
// where the effect should grow with it: a blur of amount 0.5 gets sigma 18.
std::vector<std::pair<std::string, EffectInstance::Params>> look_effects(const anim::Look& look,
                                                                         deck_model::Color tint) {
  using K = anim::Look::Kind;
  const float a = look.amount;
  const float p2 = look.second;
  const float p3 = look.third;
  std::vector<std::pair<std::string, EffectInstance::Params>> out;
  const auto add = [&](std::string name, std::initializer_list<std::pair<const char*, float>> params) {
    EffectInstance::Params map;
    for (const auto& [key, value] : params) map.emplace(key, ParamValue::number(value));
    out.emplace_back(std::move(name), std::move(map));
  };
  switch (look.kind) {
    case K::None: break;
    case K::Blur: add("gaussian_blur", {{"sigma", 36 * a}}); break;
    // The cap takes hold once the amount passes about 1.78.
    case K::ZoomBlur: add("zoom_blur", {{"amount", std::min(0.45F * a, 0.8F)}}); break;
    case K::Smoke:
      add("displace", {{"amount", 0.07F * a}, {"frequency", 5}, {"detail", 4}});
      add("gaussian_blur", {{"sigma", 26 * a}});
      break;
    case K::Chroma: add("chromatic_aberration", {{"amount", 44 * a}, {"angle", 0}, {"radial", 0}}); break;
    case K::Scatter:
      if (look.variant != 0) {
        add("scatter", {{"amount", a}, {"size", 3}, {"distance", 320}, {"angle", -35}, {"spread", 0.3F}});
      } else {
        add("scatter", {{"amount", a}, {"size", 26}, {"distance", 460}, {"spread", 1}});
      }
      break;
    case K::Transporter:
      add("transporter", {{"amount", a}, {"size", 7}, {"phase", p2}});
      // The curve is 0 at both ends of the run, so the glow vanishes with the effect, and it peaks
      // at about 0.59 when the amount is 2/3. The clamp covers amounts outside 0 to 1, where the
      // curve leaves its range.
      add("glow", {{"threshold", 55}, {"radius", 14}, {"intensity", std::clamp(4 * a * a * (1 - a), 0.0F, 1.0F)}});
      break;
    case K::LiquidMetal: add("liquid_metal", {{"amount", a}, {"ripple", 10 * p2}, {"scale", 70}, {"flow", p3}}); break;
    case K::Wipe: add("linear_wipe", {{"completion", a}, {"angle", p2}, {"feather", 0.12F}}); break;
    case K::RadialWipe: add("radial_wipe", {{"completion", a}}); break;
    case K::Iris: add("iris_wipe", {{"completion", a}, {"feather", 0.08F}}); break;
    case K::Glow: add("glow", {{"threshold", 0}, {"radius", 22}, {"intensity", 1.4F * a}, {"basedOnAlpha", 1}}); break;
    // The remainder keeps the time small on long runs, where a large float would lose its fine
    // steps: 5000 becomes 904.
    case K::Fire: add("outline_fire", {{"amount", a}, {"time", std::fmod(p2, 4096.0F)}}); break;
    case K::ColorShift:
      add("fill", {{"red", tint.r}, {"green", tint.g}, {"blue", tint.b}, {"opacity", a}, {"mode", 1}});
      break;
  }
  return out;
}

namespace {

// `std::to_string` has no overload for a 128-bit integer. Digits come out lowest first and are
// reversed at the end; zero is handled apart because the loop would leave the string empty.
std::string decimal(deck_model::u128 n) {
  if (n == 0) return "0";
  std::string out;
  while (n != 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// 24 capitals without I and O, six symbols, ten digits.
constexpr std::string_view kGlyphs = "ABCDEFGHJKLMNPQRSTUVWXYZ#$%&*@0123456789";
// The glyph is picked by hash modulo this size, so changing the set changes the scrambled text of
// existing slides.
static_assert(kGlyphs.size() == 40);

// Inverts the two axes as a 2x2 matrix, then sends the old translation through the result and
// negates it. A map that can't be inverted, such as that of a layer scaled to zero, gives a
// default `Affine2`, which avoids infinite or NaN positions further on.
Affine2 inverse(const Affine2& m) {
  const float det = m.x_axis.x * m.y_axis.y - m.y_axis.x * m.x_axis.y;
  if (det == 0 || !std::isfinite(det)) return Affine2{};
  Affine2 inv;
  inv.x_axis = {m.y_axis.y / det, -m.x_axis.y / det};
  inv.y_axis = {-m.y_axis.x / det, m.x_axis.x / det};
  const Vec2 t = m.translation;
  inv.translation = {-(inv.x_axis.x * t.x + inv.y_axis.x * t.y), -(inv.x_axis.y * t.x + inv.y_axis.y * t.y)};
  return inv;
}

// The axes pass through the linear part of `second` alone, while the translation is a point and
// takes the full map. Swapping the arguments gives a different map, so callers must pass the outer
// step first when going down the tree.
Affine2 then(const Affine2& first, const Affine2& second) {  // second after first
  Affine2 out;
  const auto lin = [&](Vec2 v) {
    return Vec2{second.x_axis.x * v.x + second.y_axis.x * v.y, second.x_axis.y * v.x + second.y_axis.y * v.y};
  };
  out.x_axis = lin(first.x_axis);
  out.y_axis = lin(first.y_axis);
  out.translation = second.transform_point(first.translation);
  return out;
}

// Maps a direction or distance, which the translation of `m` must not shift.
Vec2 linear(const Affine2& m, Vec2 v) { return {m.x_axis.x * v.x + m.y_axis.x * v.y, m.x_axis.y * v.x + m.y_axis.y * v.y}; }

// Carries a frame through a map by moving its position, multiplying its scale by the lengths of
// the axes and adding the angle of the x axis. Shear and mirroring have no place in this, so the
// result is exact for maps that turn, move and scale evenly. `size` stays as it was, because the
// scale takes up the change.
Transform2d mapped(const Affine2& m, Transform2d t) {
  t.position = m.transform_point(t.position);
  t.scale.x *= std::hypot(m.x_axis.x, m.x_axis.y);
  t.scale.y *= std::hypot(m.y_axis.x, m.y_axis.y);
  t.rotation += std::atan2(m.x_axis.y, m.x_axis.x);
  return t;
}

// Searches the whole subtree, the layer itself included.
bool holds(const Layer& layer, LayerId id) {
  if (layer.id == id) return true;
  if (const auto* kids = layer.kind.children()) {
    return std::any_of(kids->begin(), kids->end(), [&](const Layer& k) { return holds(k, id); });
  }
  return false;
}

// The layer and the map from slide space into its parent's space.
template <class Layers>
auto* find_in(Layers& layers, LayerId id, Affine2& to_parent) {
  for (auto& layer : layers) {
    if (layer.id == id) return &layer;
    auto* kids = layer.kind.children();
    // `holds` is asked first so that `to_parent` changes on the branch that leads to the target
    // and nowhere else. A failed search leaves it untouched.
    if (kids != nullptr && holds(layer, id)) {
      // Entering a group undoes that group's transform after those of its ancestors. If a group
      // merely moves its children by (100, 0), the slide point (150, 20) becomes (50, 20) inside
      // it.
      to_parent = then(to_parent, inverse(layer.transform.affine()));
      return find_in(*kids, id, to_parent);
    }
  }
  return static_cast<decltype(&*layers.begin())>(nullptr);
}

// Puts `layer` directly before the target in the target's own list, so it shares the target's
// parent and comes just ahead of it in order. `to_parent` starts as the map into the space of
// `layers` and grows with each group entered. When the target isn't found, the result is false and
// `layer` is neither changed nor moved.
bool insert_in(std::vector<Layer>& layers, LayerId target, Layer& layer, const Affine2& to_parent) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].id == target) {
      layer.transform = mapped(to_parent, layer.transform);
      // The insert may reallocate the list and invalidates pointers into it, so the function
      // returns at once and callers must not keep older layer pointers.
      layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i), std::move(layer));
      return true;
    }
  }
  for (Layer& l : layers) {
    auto* kids = l.kind.children();
    if (kids != nullptr && holds(l, target)) {
      return insert_in(*kids, target, layer, then(to_parent, inverse(l.transform.affine())));
    }
  }
  return false;
}

// Effect ids are built from the layer id and a running index, so posing the same slide again gives
// the same ids from frame to frame. The caller owns `index` and must carry it through all calls
// for one layer; starting again at 0 would repeat ids.
void add_effects(Layer& layer, const anim::Look& look, deck_model::Color tint, std::size_t& index) {
  for (auto& [name, params] : look_effects(look, tint)) {
    EffectInstance e(name);
    e.id = deck_model::EffectId::from_u128(
        deck_model::hash::stable_id("tsr-build:" + layer.id.debug() + ":" + std::to_string(index++)));
    e.params = std::move(params);
    layer.effects.push_back(std::move(e));
  }
}

// The id depends on `key` alone, so the key must be unique within the slide and stay the same
// between frames.
Layer rect_layer(const std::string& key, std::string name, const Transform2d& frame, float radius,
                 std::optional<deck_model::Color> fill) {
  Layer layer = Layer::new_(std::move(name),
                            deck_model::LayerKind::shape(deck_model::Shape{
                                deck_model::ShapeGeometry::rect(radius), fill, std::nullopt}),
                            frame);
  return std::move(layer).with_id(LayerId::from_u128(deck_model::hash::stable_id(key)));
}

// Counts code points that are neither whitespace nor malformed UTF-8, for which `U8_NEXT` yields a
// negative value. Layers without text or without extrusion give 0 and so take no part in letter
// motion.
std::size_t letters_in(const Layer& layer) {
  const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
  if (text == nullptr || !layer.extrusion) return 0;
  std::size_t n = 0;
  for (const auto& run : text->text.runs) {
    const std::string& s = run.text;
    std::int32_t i = 0;
    const auto len = static_cast<std::int32_t>(s.size());
    while (i < len) {
      UChar32 c = 0;
      U8_NEXT(s.data(), i, len, c);
      if (c >= 0 && !u_isUWhiteSpace(c)) ++n;
    }
  }
  return n;
}

// Spreads one letter animation over the text layers of an element as if they were a single line.
// `letter_offset` is the delay between the first and the last letter, shared out over the gaps.
// Two layers of 3 and 2 letters with an offset of 0.4 get a step of 0.1 and delays of {0, 0.2} and
// {0.3, 0.4}.
void pose_letters(deck_model::Slide& slide, const ElementMap& entry, const anim::LetterFrame& spec) {
  using LK = deck_model::LetterMotionKind;
  LK kind = LK::RotateX;
  if (spec.letters == anim::Letters::Jump) {
    kind = spec.letter_style == 0 ? LK::JumpSine : spec.letter_style == 1 ? LK::JumpSmooth : LK::JumpArc;
  } else {
    kind = spec.letter_style == 1 ? LK::RotateY : spec.letter_style == 2 ? LK::RotateZ : LK::RotateX;
  }
  if (spec.letter_amount == 0) return;
  // These pointers stay good because nothing is inserted into the slide between the two loops. The
  // total must be known before the first delay can be set, hence two passes.
  std::vector<std::pair<Layer*, std::size_t>> counted;
  std::size_t total = 0;
  for (const LayerId id : entry.layers()) {
    Affine2 ignored;
    Layer* layer = find_in(slide.layers, id, ignored);
    if (layer == nullptr) continue;
    const std::size_t n = letters_in(*layer);
    // Skipping empty layers also keeps `before + n - 1` below from wrapping around.
    if (n == 0) continue;
    counted.emplace_back(layer, n);
    total += n;
  }
  // With a single letter there are no gaps, and the floor of 1 avoids a division by zero.
  const float step = spec.letter_offset / static_cast<float>(std::max<std::size_t>(total > 0 ? total - 1 : 0, 1));
  std::size_t before = 0;
  for (auto& [layer, n] : counted) {
    deck_model::LetterMotion m;
    m.kind = kind;
    m.amount = spec.letter_amount;
    m.time = spec.time;
    m.period = spec.duration;
    m.repeat = 1;
    m.delays = {step * static_cast<float>(before), step * static_cast<float>(before + n - 1)};
    layer->letter_motion = m;
    before += n;
  }
}

}  // namespace

// Replaces letters and digits with glyphs chosen by hashing the seed with the character's
// position, so equal input gives equal output. Anything else is copied, which keeps spaces and
// punctuation in place. The number of characters stays the same, but the byte length may shrink,
// since "é" takes two bytes and a glyph one.
std::string scrambled(std::string_view text, deck_model::u128 seed) {
  const std::string prefix = decimal(seed) + ":";
  std::string out;
  out.reserve(text.size());
  std::int32_t i = 0;
  const auto len = static_cast<std::int32_t>(text.size());
  std::size_t position = 0;
  while (i < len) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, len, c);
    if (c >= 0 && (u_isdigit(c) || u_isalpha(c))) {
      const deck_model::u128 h = deck_model::hash::stable_id(prefix + std::to_string(position));
      char glyph = kGlyphs[static_cast<std::size_t>(h % kGlyphs.size())];
      // Lower case survives when the glyph is a letter; symbols and digits have no case to follow.
      if (u_islower(c) && glyph >= 'A' && glyph <= 'Z') glyph = static_cast<char>(glyph - 'A' + 'a');
      out.push_back(glyph);
    } else {
      // Copying the original bytes passes malformed UTF-8 through unchanged.
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // Copied characters advance the position too, so a glyph depends on its place in the whole
    // text.
    ++position;
  }
  return out;
}

// Finds the layer at any depth and gives `frame`, which is in slide space, in the space of that
// layer's parent. The pointer refers into `layers` and is good until that list changes.
std::optional<std::pair<const Layer*, Transform2d>> find_layer(const std::vector<Layer>& layers, LayerId id,
                                                               Transform2d frame) {
  Affine2 to_parent;
  const Layer* layer = find_in(layers, id, to_parent);
  if (layer == nullptr) return std::nullopt;
  return std::pair{layer, mapped(to_parent, frame)};
}

bool insert_before(std::vector<Layer>& layers, LayerId target, Layer layer, const Transform2d& frame) {
  // `frame.affine()` serves as the starting map, so the layer's own transform is read relative to
  // `frame` and then carried down into the target's group.
  return insert_in(layers, target, layer, frame.affine());
}

// Works on a copy of the slide and leaves the input alone. For each entry it sets letter motion,
// then a look on the whole element, then opacity, effects, text and movement part by part. Extra
// layers such as glows and carets are put aside and inserted at the end, once the poses are done.
// Transforms and opacities are multiplied onto the copy, so start from the converted slide, not
// from an already posed one.
deck_model::Slide pose_slide(const deck_model::Slide& input, const SlideMap& map, const BuildState& state) {
  deck_model::Slide slide = input;
  // Inserting at once would shift the lists while entries are still being looked up. Each layer
  // waits here with the id of the layer it goes before.
  std::vector<std::pair<LayerId, Layer>> queued;
  const auto pose_entry = [&](const ElementMap& entry) {
    // Part 0 stands for the whole element when it comes to letter motion and the shared look; the
    // first pose that has one decides.
    const PartPose whole = build_pose(state, entry.id, 0);
    const std::vector<anim::Pose> whole_poses = whole.poses();
    for (const anim::Pose& p : whole_poses) {
      if (p.letter_frame) {
        pose_letters(slide, entry, *p.letter_frame);
        break;
      }
    }
    std::optional<anim::Look> look;
    for (const anim::Pose& p : whole_poses) {
      if (p.look.kind != anim::Look::Kind::None) {
        look = p.look;
        break;
      }
    }
    std::optional<anim::Look> used;
    // A masked element's look goes on its wrapper, so the matte shapes it too.
    std::optional<LayerId> holder = mask::wrapper_for(slide.layers, mask::matte_id(entry.id));
    if (!holder) holder = entry.group_layer;
    if (look && holder) {
      Affine2 ignored;
      if (Layer* group = find_in(slide.layers, *holder, ignored)) {
        std::size_t index = 0;
        add_effects(*group, *look, map.accent, index);
        used = look;
      }
    }
    // A look that found no holder goes to one outline around the table instead, for entries with a
    // corner radius.
    std::optional<anim::Look> table_fire = !used && entry.corner_radius ? look : std::nullopt;
    // A single moving part carries the element's shape matte along with it.
    const auto moving = std::ranges::count_if(entry.parts, [](const PartMap& p) { return !p.is_static; });
    for (const PartMap& part : entry.parts) {
      // Index 0 was already worked out above, so its pose is reused.
      const PartPose own = part.index != 0 ? build_pose(state, entry.id, part.index) : whole;
      const std::vector<anim::Pose> poses = own.poses();
      float factor = 1;
      float glow = 0;
      for (const anim::Pose& p : poses) {
        // Opacities multiply, so poses of 0.5 and 0.8 leave 0.4. Highlights don't add up; the
        // strongest one counts.
        factor *= std::clamp(p.opacity, 0.0F, 1.0F);
        glow = std::max(glow, p.highlight);
      }
      std::optional<deck_model::Color> caret_colour;
      const auto move = [&](Layer& layer, const Affine2& to_parent) {
        const Vec2 size = part.frame.size;
        for (const anim::Pose& p : poses) {
          // The origin runs from -1 to 1 across the part, with 0 at its centre: -1 in x puts the
          // pivot on the left edge. The pivot is worked out in slide space from the unposed frame
          // and then mapped, because the layer may sit inside a group.
          const Vec2 centre = to_parent.transform_point(
              {part.frame.position.x + p.origin[0] * size.x / 2, part.frame.position.y + p.origin[1] * size.y / 2});
          // The offset is a distance in slide space, so it takes on the group's scale and turn but
          // not its position.
          const Vec2 offset = linear(to_parent, {p.offset_x, p.offset_y});
          // Poses apply one after another, an emphasis on top of the entrance or exit. The factor
          // turns degrees into radians.
          layer.transform = transform_about(layer.transform, centre.x, centre.y, offset.x, offset.y,
                                            p.scale * p.scale_x, p.scale * p.scale_y, p.rotation * 0.017453292F);
        }
      };
      // A part at rest without emphasis is left exactly as converted.
      if (!(is_identity(own.pose) && own.emphasis.empty())) {
        for (const LayerId id : part.layers) {
          Affine2 to_parent;
          Layer* layer = find_in(slide.layers, id, to_parent);
          if (layer == nullptr) continue;
          // Static parts fade along with the element but get no effects and no movement.
          layer->opacity *= factor;
          if (!part.is_static) {
            // The index runs on through all poses of this layer, which keeps the effect ids apart.
            std::size_t index = 0;
            for (const anim::Pose& p : poses) {
              // A look already placed on the holder covers its children, so adding it here would
              // apply it twice.
              if (p.look.kind == anim::Look::Kind::None || (used && p.look == *used)) continue;
              add_effects(*layer, p.look, map.accent, index);
            }
          }
          if (auto* text = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
              text != nullptr && !text->text.runs.empty()) {
            // The caret drawn further down takes the colour of the text it follows. If a part has
            // several text layers, the last one decides.
            caret_colour = text->text.runs.front().style.color;
            if (own.pose.scramble_frame != 0) {
              const deck_model::u128 lid = layer->id.as_u128();
              for (std::size_t r = 0; r < text->text.runs.size(); ++r) {
                // Multiplying the frame by 256 leaves the low eight bits for the run index, so up
                // to 256 runs of a layer get different seeds in one frame. Frame 3 and run 2 give
                // 770 before the layer id is mixed in. The upper half of the seed is the layer
                // id's own.
                const auto low = ((static_cast<std::uint64_t>(own.pose.scramble_frame) * 256U) ^
                                  static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(lid));
                const deck_model::u128 seed = ((lid >> 64) << 64) | low;
                text->text.runs[r].text = scrambled(text->text.runs[r].text, seed);
              }
            }
          }
          if (!part.is_static) move(*layer, to_parent);
        }
        if (moving == 1 && !part.is_static) {
          Affine2 to_parent;
          Layer* matte = find_in(slide.layers, mask::matte_id(entry.id), to_parent);
          // Only a visible-shape matte follows the part; a layer that isn't flagged as a matte, or
          // isn't a shape, stays where it is.
          if (matte != nullptr && matte->matte && std::holds_alternative<deck_model::LayerKind::Shape>(matte->kind.value))
            move(*matte, to_parent);
        }
      }
      if (part.layers.empty() || part.is_static) continue;
      const LayerId first = part.layers.front();
      if (table_fire) {
        const auto found = find_layer(slide.layers, first, part.frame);
        // The outline waits for the first part whose leading layer can be seen, after the opacity
        // above has been applied. It takes on that opacity, so it fades in with the part, and the
        // reset stops later parts from adding another.
        if (found && found->first->visible && found->first->opacity > 0) {
          Layer fire = rect_layer("tsr-table-fire:" + std::to_string(entry.id), "table-fire", entry.frame,
                                  *entry.corner_radius, std::nullopt);
          std::size_t index = 0;
          add_effects(fire, *table_fire, map.accent, index);
          fire.opacity = found->first->opacity;
          queued.emplace_back(first, std::move(fire));
          table_fire.reset();
        }
      }
      // Scaling by the opacity hides the glow along with its part. A highlight of 0.8 on a part at
      // 0.5 gives 0.4, and so a fill alpha of 0.1.
      const float g = std::clamp(std::max(0.0F, glow), 0.0F, 1.0F) * factor;
      if (g > 0) {
        Transform2d frame = part.frame;
        // The position is the centre of the box, so this adds 10 on the left and right and 4 above
        // and below.
        frame.size.x += 20;
        frame.size.y += 8;
        deck_model::Color fill = map.accent;
        fill.a = g * 0.25F;
        queued.emplace_back(first, rect_layer("tsr-glow:" + std::to_string(entry.id) + ":" + std::to_string(part.index), "glow",
                                              frame, 8, fill));
      }
      if (factor > 0 && own.pose.typewriter_lead) {
        const float h = part.frame.size.y;
        // The caret's width follows the line height but stays at 3 or more: a part 50 high gets
        // 3.5, one 40 high gets 3 instead of 2.8.
        const float w = std::max(0.07F * h, 3.0F);
        Transform2d frame = part.frame;
        frame.size = {w, 0.86F * h};
        // Placing the centre one caret width beyond the right edge leaves a gap of half that width
        // after the text.
        frame.position.x = part.frame.position.x + part.frame.size.x / 2 + w;
        queued.emplace_back(first, rect_layer("tsr-caret:" + std::to_string(entry.id) + ":" + std::to_string(part.index), "caret",
                                              frame, 0, caret_colour.value_or(map.accent)));
      }
    }
  };
  for (const ElementMap& entry : map.elements) pose_entry(entry);
  // Groups come second and build on what the element poses left, so a layer named by both carries
  // both.
  for (const ElementMap& entry : map.groups) pose_entry(entry);
  for (auto& [target, layer] : queued) {
    // `insert_in` may move the layer away, so the fallback needs its own copy. If the target is
    // missing, that copy goes first in the top-level list. Layers waiting on the same target each
    // land directly before it, so they keep their queue order.
    Layer copy = layer;
    if (!insert_in(slide.layers, target, layer, Affine2{})) {
      slide.layers.insert(slide.layers.begin(), std::move(copy));
    }
  }
  return slide;
}

namespace {

// Sets the hold flag of every video under `layer`, the layer included.
void hold_videos(Layer& layer) {
  if (auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value)) {
    if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value)) video->poster_only = true;
  }
  if (auto* kids = layer.kind.children()) {
    for (Layer& kid : *kids) hold_videos(kid);
  }
}

// Each walkthrough's layers rewritten to its moment at `position`.
void walk(std::vector<Layer>& layers, const SlideMap& map, const code_motion::BuildPosition& position) {
  const auto walk_entry = [&](const ElementMap& entry) {
    if (!entry.walkthrough) return;
    const code_motion::WalkthroughLayers& record = **entry.walkthrough;
    code_motion::apply_moment(layers, record, code_motion::moment(record, entry.id, position));
  };
  for (const ElementMap& entry : map.elements) walk_entry(entry);
  for (const ElementMap& entry : map.groups) walk_entry(entry);
}

}  // namespace

// Changes the slide in place to the picture after the last build, by asking for a state in which
// all steps have started and finished. This suits a view that shows no animation.
void apply_walkthroughs(deck_model::Slide& slide, const SlideMap& map, std::span<const anim::Step> steps) {
  // Without steps nothing places the cues, and the slide already shows
  // each walkthrough's last state.
  if (steps.empty()) return;
  const auto steps_done = static_cast<std::uint32_t>(steps.size());
  walk(slide.layers, map, BuildState::at(steps, steps_done, kFinished).position());
}

// Runs in a fixed order: poses first, then the walkthrough layers, then the videos that must wait.
// `still` skips the last stage, so a still picture sets no hold flags.
deck_model::Slide pose_builds(const deck_model::Slide& slide, const SlideMap& map, const BuildState& state,
                              bool still) {
  deck_model::Slide posed = pose_slide(slide, map, state);
  // A previewed build plays alone, so walkthroughs keep the picture they
  // were drawn with. An untimed forward state holds its steps finished; a
  // time before the current step's start counts as the step before it.
  if (!state.preview && !state.steps.empty()) {
    // A finite time, or a step running backward, can be placed exactly from the state as it is.
    if (std::isfinite(state.time) || state.direction == 1) {
      walk(posed.layers, map, state.position());
    } else {
      std::uint32_t s = state.step;
      // At step 3 a negative untimed value falls back to step 2 finished. The limit below does the
      // same for a count beyond the list: step 9 of 5 becomes 5.
      if (state.time < 0 && s > 0) --s;
      s = std::min(s, static_cast<std::uint32_t>(state.steps.size()));
      walk(posed.layers, map, BuildState::at(state.steps, s, kFinished).position());
    }
  }
  if (still) return posed;
  // Media of an element that a step still to come names waits on its
  // poster until that step starts.
  std::vector<std::uint64_t> waiting;
  // Steps below `state.step` have started, so the first one still to come has exactly that index.
  for (std::size_t i = state.step; i < state.steps.size(); ++i) {
    for (const std::uint64_t id : anim::Step::elements(state.steps[i])) waiting.push_back(id);
  }
  if (waiting.empty()) return posed;
  const auto hold_entry = [&](const ElementMap& entry) {
    if (std::find(waiting.begin(), waiting.end(), entry.id) == waiting.end()) return;
    std::vector<LayerId> ids = entry.layers();
    // The extra layer is not among those `layers()` returns, so it is added for its videos to be
    // held as well.
    if (entry.extra_layer) ids.push_back(*entry.extra_layer);
    for (const LayerId id : ids) {
      Affine2 unused;
      if (Layer* layer = find_in(posed.layers, id, unused)) hold_videos(*layer);
    }
  };
  for (const ElementMap& entry : map.elements) hold_entry(entry);
  for (const ElementMap& entry : map.groups) hold_entry(entry);
  return posed;
}

}  // namespace tsr_deck::pose
