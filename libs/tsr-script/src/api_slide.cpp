// The slide bindings.
#include "tsr_script/api/slide.hpp"

#include <algorithm>
#include <cmath>

#include "api_doc_texts.hpp"
#include "common/quote.hpp"
#include "tsr_script/api/element.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::slide {

namespace {

// Binds the slide handle's part of the script API. Each registrar installs one property or method
// on the engine, and entries() lists the registrars in table order together with their reference
// texts. A handle carries a transaction pointer and a slide id, so reads and writes go through the
// transaction instead of through slide data held by the script. The adding methods share one path:
// read the options, work out a box with frame, build a single layer, and let add hand it to the
// transaction. Bad input comes back to the script as an error result.
std::string no_view(std::uint64_t slide) {
  return "slide " + std::to_string(slide) + " is not available to this script";
}

// The result is null when the transaction has no view for this slide id, so callers test it before
// use and answer with no_view.
const transaction::SlideView* view_of(const Slide& s) { return s.tx->view(s.slide); }

// Wraps the id without checking it. Callers pass ids the transaction has just returned or that
// has_element has confirmed.
rhai::Dynamic element_of(const Slide& s, std::uint64_t id) {
  return rhai::Dynamic::host(Element{s.tx, s.slide, id});
}

// The placement shared by the adding methods: x and y are the centre.
rhai::Result<deck_model::Transform2d> frame(const Slide& s, const Options& options,
                                            rhai::FLOAT default_width, rhai::FLOAT default_height) {
  // The slide's size is needed for the default centre, so a slide without a view fails here even
  // when the script gives x and y.
  const auto* view = view_of(s);
  if (view == nullptr) return err(no_view(s.slide));
  const auto size = view->base.size;
  auto width = options.num("width", default_width);
  if (!width) return std::unexpected(width.error());
  auto height = options.num("height", default_height);
  if (!height) return std::unexpected(height.error());
  // Without x and y the box is centred on the slide: a size of 1920 by 1080 gives 960 and 540.
  auto x = options.num("x", size.x * 0.5F);
  if (!x) return std::unexpected(x.error());
  auto y = options.num("y", size.y * 0.5F);
  if (!y) return std::unexpected(y.error());
  // Turns the centre into the corner that rect takes: x 960 with width 800 gives 560.
  return deck_model::Transform2d::rect(*x - *width * 0.5F, *y - *height * 0.5F, *width, *height);
}

// Adds an element made of exactly one layer. The box is the element's placement; callers build the
// layer with the same box, so the two agree.
rhai::Result<Element> add(const Slide& s, const deck_model::Transform2d& box,
                          deck_model::Layer layer) {
  std::vector<deck_model::Layer> layers;
  layers.push_back(std::move(layer));
  auto id = s.tx->add_element(s.slide, box, std::move(layers), std::nullopt);
  if (!id) return err(id.error());
  // The new id goes straight into a handle, so the script can go on to change the element it has
  // just added.
  return Element{s.tx, s.slide, *id};
}

void register_index(rhai::Engine& engine) {
  engine.register_get("index", [](Slide& s) -> rhai::Result<rhai::INT> {
    const auto* v = view_of(s);
    if (v == nullptr) return err(no_view(s.slide));
    return static_cast<rhai::INT>(v->index);
  });
}

void register_title(rhai::Engine& engine) {
  engine.register_get("title", [](Slide& s) -> rhai::Result<std::string> {
    const auto* v = view_of(s);
    if (v == nullptr) return err(no_view(s.slide));
    return v->title;
  });
}

void register_size(rhai::Engine& engine) {
  engine.register_get("size", [](Slide& s) -> rhai::Result<rhai::Map> {
    const auto* v = view_of(s);
    if (v == nullptr) return err(no_view(s.slide));
    return vec2_map(v->base.size.x, v->base.size.y);
  });
}

// Builds a fresh array of handles on each read. An array the script keeps is a snapshot and does
// not grow when elements are added later.
void register_elements(rhai::Engine& engine) {
  engine.register_get("elements", [](Slide& s) {
    rhai::Array out;
    for (const auto id : s.tx->elements(s.slide)) out.push_back(element_of(s, id));
    return out;
  });
}

void register_element(rhai::Engine& engine) {
  engine.register_fn("element", [](Slide& s, rhai::INT id) -> rhai::Dynamic {
    // Script integers are signed and ids are not, so a negative id wraps to a huge one (-1 becomes
    // 18446744073709551615) and the lookup below decides. An unknown id gives () and not an error.
    const auto raw = static_cast<std::uint64_t>(id);
    if (!s.tx->has_element(s.slide, raw)) return {};
    return element_of(s, raw);
  });
}

// No match gives (), so a script can test the result before using it.
void register_find(rhai::Engine& engine) {
  engine.register_fn("find", [](Slide& s, std::string text) -> rhai::Dynamic {
    const auto id = s.tx->find(s.slide, text);
    if (!id) return {};
    return element_of(s, *id);
  });
}

void register_background(rhai::Engine& engine) {
  engine.register_get("background", [](Slide& s) -> rhai::Result<rhai::Dynamic> {
    // The colour is read from the shown slide, not from the view that the other getters use.
    const auto* shown = s.tx->shown(s.slide);
    if (shown == nullptr) return err(no_view(s.slide));
    return color_value(shown->background);
  });
  engine.register_set("background",
                      [](rhai::CallContext& call, Slide& s, rhai::Dynamic v) -> rhai::Result<void> {
                        // The value is converted before anything is pushed, so a bad colour leaves
                        // the transaction as it was.
                        auto c = color_arg(call.engine(), v, "background");
                        if (!c) return std::unexpected(c.error());
                        auto r = s.tx->push(s.slide, overlay::Op{overlay::Op::SetBackground{*c}});
                        if (!r) return err(r.error());
                        return {};
                      });
}

// Shares the element property code; the nullopt stands where an element id would go, so the key
// applies to the slide itself.
void register_prop(rhai::Engine& engine) {
  engine.register_fn("prop", [](Slide& s, std::string key) {
    return element::get_prop(s.tx, s.slide, std::nullopt, key);
  });
}

void register_set_prop(rhai::Engine& engine) {
  engine.register_fn(
      "set_prop", [](rhai::CallContext& call, Slide& s, std::string key, rhai::Dynamic value) {
        return element::set_prop(call.engine(), s.tx, s.slide, std::nullopt, key, value);
      });
}

// An absent option means Start. Names must match exactly, so "Center" with a capital is an error,
// while left, right and centre are accepted as other spellings.
rhai::Result<deck_model::TextAlign> align_of(const std::optional<std::string>& text) {
  if (!text || *text == "start" || *text == "left") return deck_model::TextAlign::Start;
  if (*text == "center" || *text == "centre") return deck_model::TextAlign::Center;
  if (*text == "end" || *text == "right") return deck_model::TextAlign::End;
  if (*text == "justify") return deck_model::TextAlign::Justify;
  return err("add_text.align: " + common::debug_quoted(*text) +
             " is not one of start, center, end, justify");
}

void register_add_text(rhai::Engine& engine) {
  engine.register_fn(
      "add_text", [](rhai::CallContext& call, Slide& s, rhai::Map map) -> rhai::Result<Element> {
        // The keys handed to Options::create as accepted. An option read further down needs its
        // name here too.
        static constexpr std::string_view allowed[] = {"text",   "x",      "y",     "width",
                                                       "height", "size",   "color", "font",
                                                       "weight", "italic", "align"};
        auto options = Options::create(call.engine(), map, "add_text", allowed);
        if (!options) return std::unexpected(options.error());
        auto text = options->text("text");
        // The result holds two answers: the outer one is a read error, the inner one tells whether
        // the key was given. Both are checked, because text is required here.
        if (!text) return std::unexpected(text.error());
        if (!*text) return err("add_text needs a 'text' option");
        deck_model::TextStyle style;
        auto align_text = options->text("align");
        if (!align_text) return std::unexpected(align_text.error());
        auto align = align_of(*align_text);
        if (!align) return std::unexpected(align.error());
        // Must be a real bool: 1 or "true" is refused, not converted. An absent key keeps the
        // style's own default.
        if (const auto it = map.find("italic"); it != map.end()) {
          if (!it->second.is_bool())
            return err("add_text.italic must be true or false, not " +
                       call.engine().value_type_name(it->second));
          style.italic = it->second.as_bool();
        }
        auto font = options->text("font");
        if (!font) return std::unexpected(font.error());
        if (*font) style.family = **font;
        // The style's current values serve as the fallbacks, so leaving out size or weight keeps
        // the model's defaults without repeating them here.
        auto size = options->num("size", style.size);
        if (!size) return std::unexpected(size.error());
        auto weight = options->num("weight", style.weight);
        if (!weight) return std::unexpected(weight.error());
        auto color = options->color("color");
        if (!color) return std::unexpected(color.error());
        style.size = *size;
        style.weight = *weight;
        if (*color) style.color = **color;
        // With no placement on a 1920 by 1080 slide this box runs from 560 to 1360 across and from
        // 440 to 640 down.
        auto box = frame(s, *options, 800, 200);
        if (!box) return std::unexpected(box.error());
        // The style must be complete by now, since plain builds the block from it. Alignment
        // belongs to the block and is set afterwards.
        auto block = deck_model::TextBlock::plain(**text, style);
        block.align = *align;
        return add(s, *box,
                   deck_model::Layer::new_("Script text",
                                           deck_model::LayerKind::text(std::move(block)), *box));
      });
}

void register_add_shape(rhai::Engine& engine) {
  engine.register_fn(
      "add_shape", [](rhai::CallContext& call, Slide& s, rhai::Map map) -> rhai::Result<Element> {
        static constexpr std::string_view allowed[] = {
            "shape", "x", "y", "width", "height", "fill", "border_color", "border_width", "radius"};
        auto options = Options::create(call.engine(), map, "add_shape", allowed);
        if (!options) return std::unexpected(options.error());
        auto shape_name = options->text("shape");
        if (!shape_name) return std::unexpected(shape_name.error());
        deck_model::Shape shape;
        const auto& name = *shape_name;
        if (!name || *name == "rect" || *name == "rectangle") {
          shape.geometry = deck_model::ShapeGeometry::rect(0);
        } else if (*name == "rounded") {
          // The radius is read in this branch alone; a plain rect uses 0.
          auto radius = options->num("radius", 24);
          if (!radius) return std::unexpected(radius.error());
          shape.geometry = deck_model::ShapeGeometry::rect(*radius);
        } else if (*name == "ellipse" || *name == "circle") {
          // A circle is just an ellipse filling its box, so width 300 with height 200 gives an
          // oval.
          shape.geometry = deck_model::ShapeGeometry::ellipse();
        } else {
          return err("add_shape.shape: " + common::debug_quoted(*name) +
                     " is not one of rect, rounded, ellipse");
        }
        // Three cases: an empty string means no fill, an absent key means opaque white, and
        // anything else must read as a colour. The empty string is caught first so that it never
        // reaches the colour reader.
        const auto fill_it = map.find("fill");
        if (fill_it != map.end() && fill_it->second.is_string() && fill_it->second.str().empty()) {
          shape.fill = std::nullopt;
        } else {
          auto fill = options->color("fill");
          if (!fill) return std::unexpected(fill.error());
          shape.fill = fill->value_or(deck_model::Color::rgba(1, 1, 1, 1));
        }
        auto border = options->color("border_color");
        if (!border) return std::unexpected(border.error());
        // The colour switches the border on; border_width without border_color draws nothing.
        if (*border) {
          auto width = options->num("border_width", 4);
          if (!width) return std::unexpected(width.error());
          shape.stroke = deck_model::Stroke{*width, **border};
        }
        auto box = frame(s, *options, 200, 200);
        if (!box) return std::unexpected(box.error());
        return add(s, *box,
                   deck_model::Layer::new_("Script shape",
                                           deck_model::LayerKind::shape(std::move(shape)), *box));
      });
}

void register_add_image(rhai::Engine& engine) {
  engine.register_fn(
      "add_image",
      [](rhai::CallContext& call, Slide& s, std::string name,
         rhai::Map map) -> rhai::Result<Element> {
        static constexpr std::string_view allowed[] = {"x", "y", "width", "height"};
        auto options = Options::create(call.engine(), map, "add_image", allowed);
        if (!options) return std::unexpected(options.error());
        const auto& images = s.tx->deck.images;
        const transaction::ImageInfo* info = nullptr;
        // A deck without an image table is treated like an unknown name, and both end in the error
        // below.
        if (images)
          if (const auto it = images->find(name); it != images->end()) info = &it->second;
        if (info == nullptr)
          return err("add_image: no document picture named " + common::debug_quoted(name) +
                     "; use its stored name or a unique filename");
        const auto asset = info->asset;
        const auto w0 = static_cast<rhai::FLOAT>(info->width);
        const auto h0 = static_cast<rhai::FLOAT>(info->height);
        rhai::FLOAT dw = w0, dh = h0;
        const auto wit = map.find("width"), hit = map.find("height");
        // When one side is given, the other follows the picture's proportions: a 1600 by 900
        // picture with width 800 has k 0.5 and height 450. With both sides given, frame uses them
        // as they are; with neither, the stored size applies.
        if (wit != map.end() && hit == map.end()) {
          auto width = num(call.engine(), wit->second, "add_image.width");
          if (!width) return std::unexpected(width.error());
          // A stored width of 0 makes k infinite or NaN, which the finite check below catches.
          const rhai::FLOAT k = *width / w0;
          dw = w0 * k;
          dh = h0 * k;
        } else if (hit != map.end() && wit == map.end()) {
          auto height = num(call.engine(), hit->second, "add_image.height");
          if (!height) return std::unexpected(height.error());
          const rhai::FLOAT k = *height / h0;
          dw = w0 * k;
          dh = h0 * k;
        }
        auto box = frame(s, *options, dw, dh);
        if (!box) return std::unexpected(box.error());
        // Testing the smaller side covers both at once. The negated comparison also fails for NaN,
        // and the check comes before add so that a refused picture adds nothing.
        const float smaller = std::min(box->size.x, box->size.y);
        if (!std::isfinite(box->size.x) || !std::isfinite(box->size.y) || !(smaller > 0))
          return err("add_image: width and height must be positive, finite numbers");
        return add(s, *box,
                   deck_model::Layer::new_(name, deck_model::LayerKind::image(asset), *box));
      });
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. Keep the registrars in the order of texts::kSlide, and change the count along with
// the list.
std::span<const Entry> entries() {
  static const auto table = texts::entries<12>(
      texts::kSlide,
      {register_index, register_title, register_size, register_elements, register_element,
       register_find, register_background, register_prop, register_set_prop, register_add_text,
       register_add_shape, register_add_image});
  return table;
}

}  // namespace tsr_script::api::slide
