// The reference texts of the slide, element, part, effect and layer
// entries, in table order.
#pragma once

#include <array>

#include "api_texts.hpp"
#include "tsr_script/api/registry.hpp"

namespace tsr_script::api::texts {

// Holds, as compile-time tables, what scripters read about the slide, element, part, effect and
// layer members; the template at the end joins such a table with an equally long array of
// registration functions into registry entries. Data goes one way: Text rows become Entry values,
// which table() collects for binding and for reference(). A row's place is its link to its
// function, so rows and functions must be reordered together. The part of a name before the dot is
// data too, since ApiDoc::type_name() groups members by it. Signatures are for reading and do not
// drive the binding.
inline constexpr std::array<Text, 12> kSlide = {{
    {"Slide.index", "index: INT (get)", "Where the slide is in the deck (0 is the first).",
     "ctx.log(`slide ${ctx.slide.index + 1}`);"},
    {"Slide.title", "title: string (get)", "The slide's title.", "ctx.log(ctx.slide.title);"},
    {"Slide.size", "size: #{ x, y } (get)",
     "The slide's size in slide pixels (usually 1920 × 1080).",
     "let centre_x = ctx.slide.size.x / 2.0;"},
    {"Slide.elements", "elements: array of Element (get)",
     "Every element of the slide: the document's in drawing order (back to front), then the ones "
     "scripts added.",
     "for el in ctx.slide.elements { el.opacity = 0.5; }"},
    {"Slide.element", "element(id: INT) -> Element | ()",
     "The element with this id (the id the inspector and the dump show); () when the slide has "
     "none.",
     "let logo = ctx.slide.element(14);"},
    {"Slide.find", "find(text: string) -> Element | ()",
     "The first element (in drawing order) whose text contains the given text; () when none does.",
     "let total = ctx.slide.find(\"Total\");\nif total != () { total.color = \"#ffcc00\"; }"},
    {"Slide.background", "background: colour (get/set)", "The slide's background colour.",
     "ctx.slide.background = rgb(10, 10, 30);"},
    {"Slide.prop", "prop(key: string) -> bool | FLOAT | string | ()",
     "An inspector property of the slide by its key (the inspector's keys without \"sl.\": "
     "background, background-animation, transition, …): what scripts set, else the document's "
     "value (the slide's own, the deck's default, the catalog's); () when none has one. An unknown "
     "key fails the call.",
     "ctx.log(ctx.slide.prop(\"transition\"));"},
    {"Slide.set_prop", "set_prop(key: string, value: bool | number | string)",
     "Sets an inspector property of the slide for the presentation: the slide is converted again "
     "with it (its background, its animated background, …). Going back past the script converts "
     "back. Converting happens only when the slide's set of properties changes: called from frame "
     "with a value that changes, it converts the slide every frame. The keys read between slides "
     "(transition, auto-advance, skip, flat) cannot be set: the call fails.",
     "ctx.slide.set_prop(\"background-animation\", \"sine-grid\");"},
    {"Slide.add_text", "add_text(options: Map) -> Element",
     "Adds a script-owned text element on top of the slide. Options: text (required), x, y "
     "(centre; default the slide's centre), width (800), height (200), size (font size, 48), color "
     "(\"#ffffff\"), font (family name), weight (400), italic (false), align (\"start\", "
     "\"center\", \"end\", \"justify\"). Goes away when the presenter goes back past the script.",
     "let label = ctx.slide.add_text(#{ text: \"Hello\", x: 960, y: 200, size: 72, color: "
     "\"#ffcc00\" });"},
    {"Slide.add_shape", "add_shape(options: Map) -> Element",
     "Adds a script-owned shape on top of the slide. Options: shape (\"rect\", \"rounded\", "
     "\"ellipse\"; default \"rect\"), x, y (centre; default the slide's centre), width (200), "
     "height (200), fill (\"#ffffff\"; \"\" for none), border_color, border_width (4 when "
     "border_color is given), radius (corner radius of \"rounded\", 24).",
     "let dot = ctx.slide.add_shape(#{ shape: \"ellipse\", x: 300, y: 540, width: 80, height: 80, "
     "fill: \"#ff3366\" });"},
    {"Slide.add_image", "add_image(name: string, options: Map) -> Element",
     "Adds a picture used in the deck by its stored name or unique filename. Options: x and y "
     "(centre, default the slide centre), width and height (slide pixels). With neither dimension "
     "the image uses its native size; with one it keeps its aspect ratio. An unknown name fails "
     "the call.",
     "let photo = ctx.slide.add_image(\"photo.png\", #{ x: 960, y: 540, width: 640, height: 360 "
     "});"},
}};

// The members an element has beyond its pose; the pose members follow in a table of their own
// under the same "Element." prefix, so members_of() lists both groups as one type. The size is
// written out: an extra row fails to compile, but a missing one leaves an empty Text at the end,
// so change the number together with the rows. The limit of 2000 layers in the clone text repeats
// transaction::kMaxOwnedLayers by hand and has to be changed with it. An escaped line break in an
// example starts a new line of the script shown.
inline constexpr std::array<Text, 18> kElement = {{
    {"Element.id", "id: INT (get)",
     "The element's id (the inspector's and the dump's; scripts' own elements get derived ids).",
     "ctx.log(`id ${ctx.element.id}`);"},
    {"Element.kind", "kind: string (get)",
     "What the element is: text, shape, image, chart, table, … (the host's kind, else its first "
     "layer's: solid, gradient, image, text, shape, group, source, adjustment, procedural).",
     "if ctx.element.kind == \"text\" { ctx.element.color = \"#ffffff\"; }"},
    {"Element.visible_now", "visible_now: bool (get)",
     "Whether any layer of the element is drawn right now: its build has shown it, scripts have "
     "not hidden it and its opacity is above 0.",
     "if !ctx.element.visible_now { ctx.stop(); }"},
    {"Element.color", "color: colour | () (get/set)",
     "The text colour (every run of its text); () when the element has no text.",
     "ctx.element.color = \"#ff8800\";"},
    {"Element.fill", "fill: colour | () (get/set)",
     "A shape's fill (a solid's colour); () when it has none.",
     "ctx.element.fill = rgba(255, 0, 0, 0.5);"},
    {"Element.border_color", "border_color: colour | () (get/set)",
     "A shape's outline colour; setting it on a shape without an outline adds one 4 px wide.",
     "ctx.element.border_color = \"#ffffff\";"},
    {"Element.parts", "parts: array of Part (get)",
     "The element's animated parts (lines, list items, words when its build splits it; else one "
     "part, the whole element). Parts have the same pose members.",
     "let i = 0;\nfor p in ctx.element.parts { p.y += 10 * i; i += 1; }"},
    {"Element.layers", "layers: array of Layer (get)",
     "The element's drawn layers (a text element may have several: its box, its text, a mask), for "
     "what the pose members cannot reach.",
     "for l in ctx.element.layers { l.blend = \"screen\"; }"},
    {"Element.effects", "effects: array of string (get)",
     "The names of the effects on the element's layers, in order.",
     "ctx.log(ctx.element.effects);"},
    {"Element.effect", "effect(name: string) -> Effect | ()",
     "The element's effect with this registry name (glow, blur, …: the names the inspector's "
     "Effects list uses); () when it has none.",
     "let glow = ctx.element.effect(\"glow\");\nif glow != () { glow.set(\"radius\", 20); }"},
    {"Element.add_effect", "add_effect(name: string, params: Map) -> Effect",
     "Adds an effect to every layer of the element, with these parameters (numbers, bools, "
     "colours, vectors). Names and parameters are the effect registry's, as in the inspector's "
     "Effects list; this version does not check them, so a wrong name draws nothing.",
     "let fx = ctx.element.add_effect(\"glow\", #{ radius: 12, color: \"#ffcc00\" });"},
    {"Element.clone", "clone() -> Element",
     "Adds a script-owned copy of the element as it is shown now, right above it. At most 2000 "
     "script-owned layers per slide; more fails the call.",
     "for i in 0..8 { let c = ctx.element.clone(); c.rotation = 45 * i; }"},
    {"Element.remove", "remove()",
     "Hides the element; one a script added is deleted. Going back past the script brings it back.",
     "ctx.element.remove();"},
    {"Element.bring_to_front", "bring_to_front()",
     "Draws the element above everything else on the slide.", "ctx.element.bring_to_front();"},
    {"Element.send_to_back", "send_to_back()",
     "Draws the element below everything else on the slide.", "ctx.element.send_to_back();"},
    {"Element.z", "z: INT (get)",
     "Where the element is in the drawing order: 0 is the back, larger is in front.",
     "if ctx.element.z == 0 { ctx.element.bring_to_front(); }"},
    {"Element.prop", "prop(key: string) -> bool | FLOAT | string | ()",
     "An inspector property of the element by its key (the inspector's keys without \"el.\": "
     "blend, shadow.blur, opacity, fill.color, animate-in, …): what scripts set, else the "
     "document's value (its own, the deck's default, the catalog's); () when none has one. An "
     "unknown key fails the call.",
     "if ctx.element.prop(\"blend\") != \"multiply\" { ctx.log(\"normal blend\"); }"},
    {"Element.set_prop", "set_prop(key: string, value: bool | number | string)",
     "Sets an inspector property of the element (a document element; not one a script added), as "
     "the inspector would but only for the presentation: the slide is converted again with it, so "
     "it changes what the converter makes of the element (blend, shadow, fill, font, its build, "
     "…). Going back past the script converts back. Converting costs a few milliseconds and "
     "happens only when the slide's set of properties changes: call it from run, or once; called "
     "from frame with a value that changes, it converts the slide every frame. Use the pose "
     "members, color or effect(...).set for animation.",
     "ctx.element.set_prop(\"blend\", \"multiply\");\nctx.element.set_prop(\"shadow.blur\", 30);"},
}};

// These ten rows run parallel to kPartPose, in the same order, so a change to a member's wording
// or behaviour usually belongs in both. Positions are centres: on a slide 1920 wide, x = 960 puts
// the element in the middle whatever its width, and setting a width of 400 there makes it span 760
// to 1160. Scale and opacity are factors on what the build shows, with 1 meaning unchanged. The
// animate row lists two overloads separated by a slash, because one entry stands for one member
// name; it takes the first seven members, not visible or text.
inline constexpr std::array<Text, 10> kElementPose = {{
    {"Element.x", "x: FLOAT (get/set)", "The element's centre x, slide pixels.",
     "ctx.element.x = 960;"},
    {"Element.y", "y: FLOAT (get/set)", "The element's centre y, slide pixels (down is positive).",
     "ctx.element.y += 40;"},
    {"Element.width", "width: FLOAT (get/set)",
     "The element's width, slide pixels; setting it stretches the element about its centre.",
     "ctx.element.width = 400;"},
    {"Element.height", "height: FLOAT (get/set)",
     "The element's height, slide pixels; setting it stretches the element about its centre.",
     "ctx.element.height = 300;"},
    {"Element.rotation", "rotation: FLOAT (get/set)",
     "The element's rotation in degrees, clockwise, about its centre.",
     "ctx.element.rotation = 15;"},
    {"Element.scale", "scale: FLOAT (get/set)",
     "A factor on the element's size about its centre (1: as is).", "ctx.element.scale = 1.5;"},
    {"Element.opacity", "opacity: FLOAT (get/set)",
     "A factor on the element's opacity, 0 to 1 (1: as the build shows it).",
     "ctx.element.opacity = 0.2;"},
    {"Element.visible", "visible: bool (get/set)",
     "Whether scripts leave the element shown (false hides it; its build still decides when it "
     "appears). See visible_now for what is drawn.",
     "ctx.element.visible = false;"},
    {"Element.text", "text: string (get/set)",
     "The element's text as shown, lines joined by \"\n\" (\"\" without text). Setting it keeps "
     "the first run's style; numbers are written as text.",
     "ctx.element.text = \"Done\";"},
    {"Element.animate",
     "animate(props: Map, seconds: number, easing: string) / animate(props: Map, seconds: number)",
     "Animates pose members (x, y, width, height, rotation, scale, opacity) from their current "
     "values to the ones in props over seconds, eased (default \"ease-out\"; see ease for the "
     "names). The host plays it; it holds the end values and is undone when the presenter goes "
     "back. Call it once (from run), not every frame.",
     "ctx.element.animate(#{ x: 1200, opacity: 0.2 }, 0.8, \"out-back\");"},
}};

// What a part has besides its pose: its place and the way back to its element. Indexes count from
// 0, so the example's remainder test gives parts 0, 2 and 4 full opacity and parts 1, 3 and 5 an
// opacity of 0.4. An element whose build does not split it still has one part, which stands for
// the whole element; its index is 0. Both members are read-only, as the signatures say, so a
// script reaches another part through the element's parts array.
inline constexpr std::array<Text, 2> kPart = {{
    {"Part.index", "index: INT (get)", "Which part of its element this is (0 is the first).",
     "for p in ctx.element.parts { p.opacity = if p.index % 2 == 0 { 1.0 } else { 0.4 }; }"},
    {"Part.element", "element: Element (get)", "The element the part belongs to.",
     "let el = ctx.element.parts[0].element;"},
}};

// The pose members again, this time for parts. They need rows of their own because the full name
// is stored in each row: ApiDoc::type_name() takes "Part" from "Part.x", and rows shared with
// kElementPose would be listed under Element. Keep the order equal to that table, so that the two
// can be compared row by row. The examples use parts[0], which is there even when the build does
// not split the element, since the whole element then counts as its one part. Coordinates are
// slide pixels here too, not offsets from the element.
inline constexpr std::array<Text, 10> kPartPose = {{
    {"Part.x", "x: FLOAT (get/set)", "The part's centre x, slide pixels.",
     "ctx.element.parts[0].x = 960;"},
    {"Part.y", "y: FLOAT (get/set)", "The part's centre y, slide pixels (down is positive).",
     "ctx.element.parts[0].y += 40;"},
    {"Part.width", "width: FLOAT (get/set)",
     "The part's width, slide pixels; setting it stretches the part about its centre.",
     "ctx.element.parts[0].width = 400;"},
    {"Part.height", "height: FLOAT (get/set)",
     "The part's height, slide pixels; setting it stretches the part about its centre.",
     "ctx.element.parts[0].height = 300;"},
    {"Part.rotation", "rotation: FLOAT (get/set)",
     "The part's rotation in degrees, clockwise, about its centre.",
     "ctx.element.parts[0].rotation = 15;"},
    {"Part.scale", "scale: FLOAT (get/set)",
     "A factor on the part's size about its centre (1: as is).",
     "ctx.element.parts[0].scale = 1.5;"},
    {"Part.opacity", "opacity: FLOAT (get/set)",
     "A factor on the part's opacity, 0 to 1 (1: as the build shows it).",
     "ctx.element.parts[0].opacity = 0.2;"},
    {"Part.visible", "visible: bool (get/set)",
     "Whether scripts leave the part shown (false hides it; its build still decides when it "
     "appears). See visible_now for what is drawn.",
     "ctx.element.parts[0].visible = false;"},
    {"Part.text", "text: string (get/set)",
     "The part's text as shown, lines joined by \"\n\" (\"\" without text). Setting it keeps the "
     "first run's style; numbers are written as text.",
     "ctx.element.parts[0].text = \"Done\";"},
    {"Part.animate",
     "animate(props: Map, seconds: number, easing: string) / animate(props: Map, seconds: number)",
     "Animates pose members (x, y, width, height, rotation, scale, opacity) from their current "
     "values to the ones in props over seconds, eased (default \"ease-out\"; see ease for the "
     "names). The host plays it; it holds the end values and is undone when the presenter goes "
     "back. Call it once (from run), not every frame.",
     "ctx.element.parts[0].animate(#{ x: 1200, opacity: 0.2 }, 0.8, \"out-back\");"},
}};

// An effect is found by its registry name and acts on the element, not on a single layer: set
// reaches the effect on every layer of the element. The value in that signature has no type
// because numbers, bools, colour texts and vectors are all accepted. The example for set animates
// a radius from the time: 8 + 4 * sin(ctx.time * 3.0) swings between 4 and 12 and repeats about
// every 2.1 seconds, which is 2π divided by 3. It has to be called again for each new value, so it
// suits a frame function.
inline constexpr std::array<Text, 3> kEffect = {{
    {"Effect.name", "name: string (get)", "The effect's registry name.", "ctx.log(fx.name);"},
    {"Effect.enabled", "enabled: bool (get/set)", "Whether the effect is drawn.",
     "let glow = ctx.element.effect(\"glow\");\nglow.enabled = false;"},
    {"Effect.set", "set(param: string, value)",
     "Sets a parameter of the effect (on every layer of the element): a number, a bool, a colour "
     "text, a vector #{ x, y } or [x, y].",
     "ctx.element.effect(\"glow\").set(\"radius\", 8 + 4 * sin(ctx.time * 3.0));"},
}};

// Layer members set the layer's own values, where the element's scale and opacity are factors on
// top: a layer opacity of 0.5 under an element opacity of 0.2 draws at 0.1. Position places the
// anchor, not the centre. With a box 600 wide, no scaling or rotation and position x = 960, an
// anchor x of 0.5 makes the layer span 660 to 1260, while an anchor x of 0 makes it span 960 to
// 1560. Position is also relative to the parent, so the same numbers land elsewhere inside a
// group. The id is a string here, but an INT for elements.
inline constexpr std::array<Text, 12> kLayer = {{
    {"Layer.id", "id: string (get)", "The layer's id.", "ctx.log(ctx.element.layers[0].id);"},
    {"Layer.name", "name: string (get)", "The layer's name.",
     "ctx.log(ctx.element.layers[0].name);"},
    {"Layer.kind", "kind: string (get)",
     "What the layer draws: solid, gradient, image, text, shape, group, source, adjustment, "
     "procedural.",
     "for l in ctx.element.layers { if l.kind == \"text\" { l.opacity = 0.5; } }"},
    {"Layer.position", "position: #{ x, y } (get/set)",
     "Where the layer's anchor is, in its parent's space (the slide's, unless the layer is in a "
     "group), slide pixels.",
     "let l = ctx.element.layers[0];\nl.position = vec2(200, 300);"},
    {"Layer.size", "size: #{ x, y } (get/set)",
     "The layer's box, slide pixels (a text layer rewraps to the new width).",
     "ctx.element.layers[0].size = vec2(600, 200);"},
    {"Layer.anchor", "anchor: #{ x, y } (get/set)",
     "The point of the box that position places and rotation turns about, 0 to 1 in the box (0.5, "
     "0.5 is the centre).",
     "ctx.element.layers[0].anchor = vec2(0, 0);"},
    {"Layer.rotation", "rotation: FLOAT (get/set)",
     "The layer's rotation in degrees, clockwise, about its anchor.",
     "ctx.element.layers[0].rotation = 30;"},
    {"Layer.scale", "scale: #{ x, y } (get/set)",
     "The layer's scale per axis; a number scales both.", "ctx.element.layers[0].scale = 2;"},
    {"Layer.skew", "skew: #{ x, y } (get/set)", "The layer's skew per axis in degrees.",
     "ctx.element.layers[0].skew = vec2(10, 0);"},
    {"Layer.opacity", "opacity: FLOAT (get/set)",
     "The layer's own opacity, 0 to 1 (replaces it; the element's opacity still multiplies).",
     "ctx.element.layers[0].opacity = 0.5;"},
    {"Layer.visible", "visible: bool (get/set)",
     "Whether the layer is drawn (as shown now, builds included).",
     "ctx.element.layers[0].visible = false;"},
    {"Layer.blend", "blend: string (get/set)",
     "How the layer mixes with what is below, for example multiply, overlay, soft-light, or "
     "luminosity.",
     "ctx.element.layers[0].blend = \"screen\";"},
}};

using Register = void (*)(rhai::Engine&);

// A group's entries from its texts and registration functions.
template <std::size_t N>
std::array<Entry, N> entries(const std::array<Text, N>& texts,
                             const std::array<Register, N>& regs) {
  // Both parameters use the same N, so a table and a function list of different lengths do not
  // compile. That is the one mismatch the compiler catches: it cannot tell whether the functions
  // stand in the order of the rows. The texts in this file are string literals, which last for the
  // whole run of the program, so an entry may refer to them for as long as it exists.
  std::array<Entry, N> out{};
  // Row i is joined with function i. For kEffect, i = 2 takes the text of "Effect.set" and the
  // third function, so that function must be the one that binds set. If two functions were
  // swapped, both members would still be bound, since each function registers its own name, but
  // each entry would describe the other's member. The version is not part of a row: every entry
  // gets the same kVersion.
  for (std::size_t i = 0; i < N; ++i)
    out[i] = Entry{texts[i].name,    texts[i].signature, texts[i].description,
                   texts[i].example, kVersion,           regs[i]};
  // The array is returned by value, so the caller owns it. A caller that hands out a span over it
  // has to keep it in static storage first, as ctx::entries() does with its own table; a span over
  // a temporary would dangle once the statement ends.
  return out;
}

}  // namespace tsr_script::api::texts
