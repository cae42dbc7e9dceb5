// The slide, element, pose, effect and layer bindings through the engine,
// over one call's transaction on a hand-built slide.
#include <gtest/gtest.h>

#include <memory>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/runner.hpp"
#include "tsr_script/transaction.hpp"
#include "script_api.hpp"

namespace {

using namespace tsr_script;
using overlay::Op;
using transaction::SlideView;
using transaction::Transaction;

constexpr std::uint64_t kSlide = 7;
const overlay::ScriptKey kBindingKey(overlay::ScriptKey::Owner::Slide, kSlide, 1);

deck_model::TextStyle style_of(deck_model::Color color) {
  deck_model::TextStyle s;
  s.color = color;
  return s;
}

deck_model::Layer shape_layer(std::string name, std::optional<deck_model::Stroke> stroke,
                              deck_model::Transform2d box) {
  deck_model::Shape shape;
  shape.geometry = deck_model::ShapeGeometry::rect(0);
  shape.fill = deck_model::Color::rgba(0, 0, 1, 1);
  shape.stroke = stroke;
  return deck_model::Layer::new_(std::move(name), deck_model::LayerKind::shape(shape), box);
}

// Element 1: a level-2 heading of two runs, "total due" and "!", centred at
// (960, 540), 200 × 100. Element 2: a video's outlined shape, 2 px wide.
// Element 3: a shape without an outline. Element 4: a box with a glow under
// a text with a glow and a blur.
struct Fixture {
  deck_model::Slide slide = deck_model::Slide::new_("s");
  tsr_deck::SlideMap map;
  std::map<std::uint64_t, std::string> kinds{{1, "headline(2)"}, {2, "media(video)"}};

  Fixture() {
    auto block =
        deck_model::TextBlock::plain("total due", style_of(deck_model::Color::rgba(1, 1, 1, 1)));
    block.runs.push_back({"!", style_of(deck_model::Color::rgba(0, 1, 0, 1))});
    auto heading = deck_model::Layer::new_("heading", deck_model::LayerKind::text(block),
                                           deck_model::Transform2d::rect(860, 490, 200, 100));
    auto outlined =
        shape_layer("outlined", deck_model::Stroke{2, deck_model::Color::rgba(1, 0, 0, 1)},
                    deck_model::Transform2d::rect(100, 100, 100, 100));
    auto plain =
        shape_layer("plain", std::nullopt, deck_model::Transform2d::rect(300, 100, 100, 100));
    auto box = shape_layer("box", std::nullopt, deck_model::Transform2d::rect(500, 700, 300, 100));
    box.effects.emplace_back("glow");
    auto label = deck_model::Layer::new_(
        "label", deck_model::LayerKind::text(deck_model::TextBlock::plain("label", {})),
        deck_model::Transform2d::rect(500, 700, 300, 100));
    label.effects.emplace_back("glow");
    label.effects.emplace_back("blur");
    slide.layers = {heading, outlined, plain, box, label};
    map.slide = kSlide;
    const std::vector<std::vector<std::size_t>> layers_of = {{0}, {1}, {2}, {3, 4}};
    for (std::size_t i = 0; i < layers_of.size(); ++i) {
      tsr_deck::ElementMap e;
      e.id = i + 1;
      e.frame = slide.layers[layers_of[i][0]].transform;
      std::vector<deck_model::LayerId> ids;
      for (const auto k : layers_of[i]) ids.push_back(slide.layers[k].id);
      e.parts.push_back({ids, 0, e.frame, false});
      map.elements.push_back(e);
    }
  }

  std::shared_ptr<Transaction> call(double now = 0) const {
    std::vector<SlideView> views;
    views.emplace_back(kSlide, 0, "Bindings", slide, map, overlay::SlideOverlay{});
    views.back().kinds = kinds;
    auto tx = std::make_shared<Transaction>(kBindingKey, false, kSlide, std::move(views));
    tx->now = now;
    auto images = std::make_shared<transaction::Pictures>();
    (*images)["photo.png"] = {deck_model::AssetId::from_u128(42), 400, 300};
    tx->deck.images = images;
    return tx;
  }
};

using Api = test::ScriptApi;

const std::string kNotOn = " is not on slide 7 (removed, or not on this slide)";

struct BindingCase {
  const char* script;
  std::string want;
};

TEST(Bindings, AcceptanceValues) {
  const Fixture f;
  Api api;
  const BindingCase cases[] = {
      // Slides.
      {"ctx.slide.index", "0"},
      {"let s = ctx.slide.size; s.x == 1920.0 && s.y == 1080.0", "true"},
      {"ctx.slide.title", "Bindings"},
      {"let a = ctx.slide.add_shape(#{}); let l = ctx.slide.elements; "
       "`${l.len()} ${l[0].id} ${l[1].id} ${l[2].id} ${l[3].id} ${l[4].id == a.id}`",
       "5 1 2 3 4 true"},
      {"ctx.slide.find(\"Total\") == ()", "true"},
      {"ctx.slide.find(\"total\").id", "1"},
      {"ctx.slide.element(99) == ()", "true"},
      {"ctx.slide.background = \"#ffcc00\"; ctx.slide.background", "#ffcc00"},
      {"ctx.slide.background = 5",
       "error: background must be a colour text like \"#ff8800\", not i64"},
      {"ctx.slide.set_prop(\"transition.duration\", 1)",
       "error: 'transition.duration' takes effect between slides, which scripts do not change "
       "(prop reads it; to move on, use ctx.advance() or ctx.go_to(n))"},
      {"ctx.slide.set_prop(\"no-such-key\", [1])",
       "error: set_prop(\"no-such-key\") takes a bool, a number or text, not array"},
      {"let e = ctx.slide.add_text(#{ text: \"Hi\" }); let l = e.layers[0]; "
       "`${l.name} ${l.size.x} ${l.size.y} ${e.x} ${e.y} ${e.kind}`",
       "Script text 800.0 200.0 960.0 540.0 text"},
      {"ctx.slide.add_text(#{})", "error: add_text needs a 'text' option"},
      {"ctx.slide.add_text(#{ text: \"a\", colour: \"#fff\" })",
       "error: add_text: unknown option 'colour' (options: text, x, y, width, height, size, color, "
       "font, weight, italic, align)"},
      {"ctx.slide.add_text(#{ text: \"a\", align: \"Center\" })",
       "error: add_text.align: \"Center\" is not one of start, center, end, justify"},
      {"ctx.slide.add_text(#{ text: \"a\", align: \"centre\" }).kind", "text"},
      {"ctx.slide.add_shape(#{ shape: \"star\" })",
       "error: add_shape.shape: \"star\" is not one of rect, rounded, ellipse"},
      {"let e = ctx.slide.add_image(\"photo.png\", #{ width: 800 }); `${e.width} ${e.height}`",
       "800.0 600.0"},
      {"let e = ctx.slide.add_image(\"photo.png\", #{ height: 150 }); `${e.width} ${e.height}`",
       "200.0 150.0"},
      {"ctx.slide.add_image(\"photo.png\", #{ width: 0 })",
       "error: add_image: width and height must be positive, finite numbers"},
      {"ctx.slide.add_image(\"nope.png\", #{})",
       "error: add_image: no document picture named \"nope.png\"; use its stored name or a unique "
       "filename"},
      {"for i in 0..2001 { ctx.slide.add_shape(#{}); }",
       "error: too many script-owned layers on the slide (at most 2000)"},
      // Elements.
      {"ctx.slide.element(1).kind", "headline(2)"},
      {"ctx.slide.element(2).kind", "media(video)"},
      {"let e = ctx.slide.element(1); e.color = \"#ff8800\"; e.color", "#ff8800"},
      {"ctx.slide.element(3).color == ()", "true"},
      {"let e = ctx.slide.element(3); e.send_to_back(); e.z", "0"},
      {"let e = ctx.slide.element(1); e.bring_to_front(); e.z", "4"},
      {"let e = ctx.slide.element(1); e.fill = 3",
       "error: fill must be a colour text like \"#ff8800\", not i64"},
      {"let p = ctx.slide.element(1).parts; `${p.len()} ${p[0].index} ${p[0].element.id}`",
       "1 0 1"},
      {"ctx.slide.element(1).prop(\"sl.background\")",
       "error: 'sl.background' is not a property of an element (the keys are the inspector's: "
       "blend, shadow.blur, opacity, …)"},
      // Poses.
      {"let e = ctx.slide.element(1); e.y += 40; e.y += 40; e.y", "620.0"},
      {"let e = ctx.slide.element(1); e.scale = 2; `${e.width} ${e.height} ${e.scale}`",
       "200.0 100.0 2.0"},
      {"let e = ctx.slide.element(1); e.x = \"10\"", "error: x must be a number, not string"},
      {"let e = ctx.slide.element(1); e.x = 10; e.x", "10.0"},
      {"let e = ctx.slide.element(1); e.opacity = 3; e.opacity", "3.0"},
      {"let e = ctx.slide.element(1); e.text = 3.5; e.text", "3.5"},
      {"ctx.slide.element(3).text", ""},
      {"let e = ctx.slide.element(1); e.visible = false; `${e.visible} ${e.parts[0].visible}`",
       "false true"},
      {"ctx.slide.element(1).animate(#{ x: 1 }, -0.5)",
       "error: animate's seconds must be 0 or more, not -0.5"},
      {"ctx.slide.element(1).animate(#{ visible: 1 }, 1)",
       "error: animate: 'visible' cannot be animated (x, y, width, height, rotation, scale, "
       "opacity)"},
      {"ctx.slide.element(1).animate(#{ x: \"a\" }, 1)",
       "error: animate's x must be a number, not string"},
      {"let e = ctx.slide.element(1); e.animate(#{ x: 100 }, 0); e.x", "100.0"},
      // Effects and layers.
      {"let l = ctx.slide.element(4).effects; `${l.len()} ${l[0]} ${l[1]}`", "2 glow blur"},
      {"ctx.slide.element(4).effect(\"Glow\") == ()", "true"},
      {"ctx.slide.element(4).add_effect(\"  \", #{})", "error: add_effect needs an effect name"},
      {"ctx.slide.element(4).add_effect(\"glow\", #{ b: (), a: \"zz\" })",
       "error: add_effect's a: \"zz\" is not a colour"},
      {"let fx = ctx.slide.element(4).effect(\"glow\"); fx.enabled = false; fx.enabled", "false"},
      {"ctx.slide.element(4).effect(\"glow\").set(\"tint\", [1, 2, 3])",
       "error: glow.tint: an array must have 2 (a vector) or 4 (a colour) numbers"},
      {"ctx.slide.element(4).effect(\"glow\").set(\"radius\", ())",
       "error: glow.radius must be a bool, a number, a colour or a vector, not ()"},
      {"let l = ctx.slide.element(1).layers[0]; l.scale = 2; `${l.scale.x} ${l.scale.y}`",
       "2.0 2.0"},
      {"let l = ctx.slide.element(1).layers[0]; l.opacity = 1.5; l.opacity", "1.0"},
      {"let l = ctx.slide.element(1).layers[0]; l.blend = \"Screen\"",
       "error: Unknown blend mode \"Screen\""},
      {"let l = ctx.slide.element(1).layers[0]; l.blend = \" screen \"; l.blend", "screen"},
      {"let l = ctx.slide.element(1).layers[0]; l.blend = \"plus-lighter\"; l.blend", "add"},
      {"let l = ctx.slide.element(1).layers[0]; l.position = [1, 2, 3]",
       "error: position must have two numbers"},
      {"let l = ctx.slide.element(1).layers[0]; l.rotation = 30; l.rotation > 29.99 && "
       "l.rotation < 30.01",
       "true"},
      {"let l = ctx.slide.element(1).layers[0]; `${l.kind} ${l.name} ${l.id.len()}`",
       "text heading 36"},
  };
  for (const auto& c : cases) EXPECT_EQ(api.eval(f.call(), c.script), c.want) << c.script;

  // Messages that hold a derived id.
  const struct {
    const char* script;
    std::string prefix, suffix;
  } ended[] = {
      {"let a = ctx.slide.add_shape(#{}); a.remove(); a.x = 5", "error: element ", kNotOn},
      {"let a = ctx.slide.add_shape(#{}); a.remove(); a.kind", "error: element ", kNotOn},
      {"let a = ctx.slide.add_shape(#{}); a.set_prop(\"blend\", \"multiply\")",
       "error: set_prop works on the document's elements; element ", " was added by a script"},
      {"let a = ctx.slide.add_shape(#{}); let l = a.layers[0]; a.remove(); "
       "if l.id.len() != 36 { throw \"no id\" } l.name",
       "error: layer ", " is not on slide 7"},
  };
  for (const auto& c : ended) {
    const auto got = api.eval(f.call(), c.script);
    EXPECT_TRUE(got.starts_with(c.prefix) && got.ends_with(c.suffix)) << c.script << ": " << got;
  }
}

const deck_model::Layer& added_layer(const Transaction& tx, std::size_t k = 0) {
  std::size_t seen = 0;
  for (const auto& op : tx.views[0].persistent)
    if (const auto* add = op.as<Op::AddElement>())
      if (seen++ == k) return add->layers.at(0);
  throw std::out_of_range("no added element");
}

TEST(Bindings, AddedElementsAndWrites) {
  const Fixture f;
  Api api;
  {
    auto tx = f.call();
    ASSERT_EQ(api.eval(tx, "ctx.slide.add_text(#{ text: \"Hi\" }); ()"), "");
    const auto& layer = added_layer(*tx);
    const auto& text = std::get<deck_model::LayerKind::Text>(layer.kind.value).text;
    ASSERT_EQ(text.runs.size(), 1U);
    EXPECT_EQ(text.runs[0].text, "Hi");
    EXPECT_EQ(text.runs[0].style.family, "sans-serif");
    EXPECT_EQ(text.runs[0].style.size, 48.0F);
    EXPECT_EQ(text.runs[0].style.weight, 400.0F);
    EXPECT_EQ(text.runs[0].style.color, deck_model::Color::rgba(1, 1, 1, 1));
    EXPECT_FALSE(text.runs[0].style.italic);
    EXPECT_EQ(text.align, deck_model::TextAlign::Start);
  }
  {
    auto tx = f.call();
    ASSERT_EQ(api.eval(tx,
                       "ctx.slide.add_shape(#{ border_width: 10 }); "
                       "ctx.slide.add_shape(#{ shape: \"circle\" }); "
                       "ctx.slide.add_shape(#{ fill: \"\", border_color: \"#fff\" }); ()"),
              "");
    const auto& rect = std::get<deck_model::LayerKind::Shape>(added_layer(*tx, 0).kind.value).shape;
    EXPECT_EQ(rect.geometry, deck_model::ShapeGeometry::rect(0));
    EXPECT_EQ(rect.fill, deck_model::Color::rgba(1, 1, 1, 1));
    EXPECT_FALSE(rect.stroke);
    EXPECT_EQ(added_layer(*tx, 0).transform.size, (deck_model::Vec2{200, 200}));
    const auto& circle =
        std::get<deck_model::LayerKind::Shape>(added_layer(*tx, 1).kind.value).shape;
    EXPECT_EQ(circle.geometry, deck_model::ShapeGeometry::ellipse());
    const auto& outline =
        std::get<deck_model::LayerKind::Shape>(added_layer(*tx, 2).kind.value).shape;
    EXPECT_FALSE(outline.fill);
    ASSERT_TRUE(outline.stroke);
    EXPECT_EQ(outline.stroke->width, 4.0F);
  }
  {
    // Every run takes the colour; outlines are added 4 wide or keep their width.
    auto tx = f.call();
    ASSERT_EQ(api.eval(tx,
                       "let a = ctx.slide.element(1); a.color = \"#ff8800\"; "
                       "let b = ctx.slide.element(2); b.border_color = \"#ffffff\"; "
                       "let c = ctx.slide.element(3); c.border_color = \"#ffffff\"; ()"),
              "");
    const auto* shown = tx->shown(kSlide);
    const auto orange = deck_model::Color::rgba(1, 136 / 255.0F, 0, 1);
    for (const auto& run :
         std::get<deck_model::LayerKind::Text>(shown->find_layer(f.slide.layers[0].id)->kind.value)
             .text.runs)
      EXPECT_EQ(run.style.color, orange) << run.text;
    const auto stroke = [&](std::size_t k) {
      return std::get<deck_model::LayerKind::Shape>(
                 shown->find_layer(f.slide.layers[k].id)->kind.value)
          .shape.stroke;
    };
    ASSERT_TRUE(stroke(1) && stroke(2));
    EXPECT_EQ(stroke(1)->width, 2.0F);
    EXPECT_EQ(stroke(2)->width, 4.0F);
  }
  {
    // A failing pose write records nothing.
    auto tx = f.call();
    api.eval(tx, "let e = ctx.slide.element(1); e.x = \"10\"");
    EXPECT_TRUE(tx->views[0].persistent.empty());
  }
  {
    // A clone's id repeats on a re-run of the same script.
    auto first = f.call(), again = f.call();
    const std::string script = "ctx.slide.element(1).clone().id";
    const auto id = api.eval(first, script);
    EXPECT_NE(id.rfind("error", 0), 0U) << id;
    EXPECT_EQ(api.eval(again, script), id);
  }
  {
    // One copy per sibling layer, each with its own id; listed once.
    auto tx = f.call();
    ASSERT_EQ(api.eval(tx,
                       "let e = ctx.slide.element(4); "
                       "e.add_effect(\"glow\", #{ radius: 12, color: \"#ffcc00\" }); "
                       "e.effect(\"glow\").set(\"tint\", [255, 128, 0, 255]); "
                       "e.effects.len()"),
              "2");
    const auto* shown = tx->shown(kSlide);
    std::vector<deck_model::EffectId> ids;
    for (const std::size_t k : {3U, 4U}) {
      const auto& effects = shown->find_layer(f.slide.layers[k].id)->effects;
      const auto& added = effects.back();
      EXPECT_EQ(added.effect, "glow");
      EXPECT_EQ(added.params.at("radius"), deck_model::ParamValue::number(12));
      EXPECT_EQ(added.params.at("color"),
                deck_model::ParamValue::color(deck_model::Color::rgba(1, 0.8F, 0, 1)));
      ids.push_back(added.id);
      // The earlier glow of the layer takes the parameter, channels unchanged.
      EXPECT_EQ(effects.front().params.at("tint"),
                deck_model::ParamValue::color(deck_model::Color::rgba(255, 128, 0, 255)));
    }
    EXPECT_NE(ids[0], ids[1]);
  }
  {
    // The reference examples' chains assign through the context's element.
    auto tx = f.call();
    tx->element = 1;
    EXPECT_EQ(api.eval(tx,
                       "ctx.element.layers[0].scale = 2; ctx.element.y += 40; "
                       "`${ctx.element.layers[0].scale.x} ${ctx.element.y}`"),
              "2.0 580.0");
  }
  {
    // Layer scale 2 records the pair (2, 2).
    auto tx = f.call();
    ASSERT_EQ(api.eval(tx, "let l = ctx.slide.element(1).layers[0]; l.scale = 2;"), "");
    ASSERT_EQ(tx->views[0].persistent.size(), 1U);
    EXPECT_EQ(tx->views[0].persistent[0].as<Op::Set>()->value, overlay::OpValue::vec2(2, 2));
  }
}

TEST(Bindings, AnimateReadsTheEasedValueAtEachTime) {
  const Fixture f;
  Api api;
  auto tx = f.call(5.0);
  ASSERT_EQ(api.eval(tx,
                     "let e = ctx.slide.element(1); "
                     "e.animate(#{ x: 1200, opacity: 0.2 }, 0.8); e.x"),
            "960.0");
  const float eased = tsr_model::anim::Easing::eval(*api::globals::easing("ease-out"), 0.5F);
  const struct {
    double now;
    float x;
  } times[] = {{5.0, 960}, {5.4, 960 + eased * 240}, {5.8, 1200}, {9.0, 1200}};
  for (const auto& t : times) {
    tx->now = t.now;
    tx->views[0].forget_shown();
    EXPECT_NEAR(std::stof(api.eval(tx, "ctx.slide.element(1).x")), t.x, 0.01) << t.now;
  }
  // A bad key after "x" fails once x is recorded.
  auto bad = f.call();
  EXPECT_EQ(api.eval(bad, "ctx.slide.element(1).animate(#{ x: 1200, zoom: 2 }, 0.8)"),
            "error: animate: 'zoom' cannot be animated (x, y, width, height, rotation, scale, "
            "opacity)");
  EXPECT_EQ(bad->views[0].persistent.size(), 1U);
}

// The host's picture table reaches `add_image` through the runner: the
// static host's deck facts carry it into each call.
TEST(Bindings, AStaticHostHandsItsPicturesToAddImage) {
  const Fixture f;
  runner::StaticHost host;
  auto pictures = std::make_shared<transaction::Pictures>();
  (*pictures)["photo.png"] = {deck_model::AssetId::from_u128(42), 400, 300};
  host.deck_.images = pictures;
  host.slides.emplace_back(0, "Bindings", f.slide, f.map, std::span<const tsr_model::anim::Step>{});
  runner::Runner runner;
  runner::ScriptSource script;
  script.key = kBindingKey;
  script.trigger = tsr_model::scripts::TriggerSpec(tsr_model::scripts::Trigger::Enter);
  script.name = "Picture";
  script.source = "fn run(ctx) { ctx.slide.add_image(\"photo.png\", #{ width: 800, x: 500 }); }";
  script.slide = kSlide;
  ASSERT_TRUE(runner.load({script}).empty());
  const auto out = runner.jump(events::Moment(0, 0, 0), host);
  ASSERT_TRUE(out.errors.empty()) << out.errors[0].display();
  deck_model::Slide drawn = f.slide;
  runner.apply(kSlide, drawn, f.map, 0);
  ASSERT_EQ(drawn.layers.size(), f.slide.layers.size() + 1);
  const auto& picture = drawn.layers.back();
  const auto* image = std::get_if<deck_model::LayerKind::Image>(&picture.kind.value);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->asset, deck_model::AssetId::from_u128(42));
  EXPECT_EQ(picture.name, "photo.png");
  EXPECT_EQ(picture.transform.size, (deck_model::Vec2{800, 600}));
  EXPECT_EQ(picture.transform.position, (deck_model::Vec2{500, 540})) << "the centre";
}

}  // namespace
