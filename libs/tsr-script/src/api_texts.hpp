// The reference texts of the context's and the global functions' entries,
// in table order.
#pragma once

#include <array>
#include <string_view>

namespace tsr_script::api::texts {

// Holds the reference texts for the context's members and the global functions as compile-time
// tables. Each entry is four string views: the name, the signature as a script author reads it, a
// description and a short script example. The views refer to string literals, which last as long
// as the program, so entries can be copied and passed on without owning anything. The tables are
// inline, so several source files can include this header and share one copy. Order carries
// meaning, so an entry should not be moved on its own.
struct Text {
  std::string_view name, signature, description, example;
};

// The count must follow the list: one entry too many does not compile, but one too few compiles
// and leaves a last entry with empty views. In the signatures, (get) and (get/set) mark
// properties, an argument list marks a method, and "| ()" warns that the value may be missing,
// which is why the examples for target, previous_slide and next_slide compare with () first.
// Neighbouring literals are joined without a gap, so a text split over lines needs its space
// inside the quotes. The newline in the state example separates two script statements.
inline constexpr std::array<Text, 18> kCtx = {{
    {"Ctx.element", "element: Element | () (get)",
     "The element the script is attached to; () for a slide script.", "ctx.element.opacity = 0.5;"},
    {"Ctx.target", "target: Element | () (get)",
     "The element the event is about (the one that appeared, the one clicked); () when the event "
     "is not about an element.",
     "if ctx.target != () { ctx.target.color = \"#ff0000\"; }"},
    {"Ctx.slide", "slide: Slide (get)", "The slide the script runs on.",
     "ctx.slide.background = \"#000000\";"},
    {"Ctx.previous_slide", "previous_slide: Slide | () (get)",
     "The slide before this one; () on the first slide.",
     "if ctx.previous_slide != () { ctx.log(ctx.previous_slide.title); }"},
    {"Ctx.next_slide", "next_slide: Slide | () (get)",
     "The slide after this one; () on the last slide.",
     "if ctx.next_slide != () { ctx.log(ctx.next_slide.title); }"},
    {"Ctx.deck", "deck: Map (get)",
     "The deck, read only: #{ slides: [titles], slide_count: INT, size: #{ x, y }, theme: string "
     "}.",
     "ctx.log(`${ctx.deck.slide_count} slides`);"},
    {"Ctx.scene", "scene: Scene (get)",
     "The presentation's 3D scene: the camera, the theme's objects and lights, the slides' "
     "surfaces; spawn meshes and lights. Its changes stay until the presenter goes back past the "
     "call (also from frame).",
     "ctx.scene.camera.transform = #{ translation: vec3(0, 0, 0.3) };"},
    {"Ctx.event", "event: Map (get)",
     "What fired the script: #{ kind, x, y, direction } (kind: enter, leave, build-in, build-out, "
     "appear, disappear, click, swipe; x and y in slide pixels for a click; direction for a "
     "swipe).",
     "if ctx.event.kind == \"click\" { ctx.log(`clicked at ${ctx.event.x}`); }"},
    {"Ctx.time", "time: FLOAT (get)", "Seconds since run was called (0 in run).",
     "let p = clamp(ctx.time / 2.0, 0.0, 1.0);"},
    {"Ctx.dt", "dt: FLOAT (get)", "Seconds since the last frame call.",
     "ctx.state.angle += 90.0 * ctx.dt;"},
    {"Ctx.state", "state: Map (get/set)",
     "An object map kept between the calls of this script (run, then every frame); restored when "
     "the presenter goes back. Write fields directly.",
     "ctx.state.count = 0;\nctx.state.count += 1;"},
    {"Ctx.params", "params: Dynamic (get)",
     "The attachment's parameters (usually an object map), so one library script can serve several "
     "targets.",
     "let speed = ctx.params.speed ?? 1.0;"},
    {"Ctx.stop", "stop()",
     "Ends the script: frame is not called again until the trigger fires again. What it wrote "
     "stays.",
     "if ctx.time > 2.0 { ctx.stop(); }"},
    {"Ctx.advance", "advance()", "Goes to the next build or slide after the script, as Next would.",
     "if ctx.event.kind == \"click\" { ctx.advance(); }"},
    {"Ctx.go_back", "go_back()",
     "Goes to the previous build or slide after the script, as Back would.", "ctx.go_back();"},
    {"Ctx.go_to", "go_to(index: INT)",
     "Jumps to the slide at index (0 is the first slide) after the script. The last navigation a "
     "call asks for wins.",
     "ctx.go_to(0);"},
    {"Ctx.log", "log(value)",
     "Writes a line to the script log (the dump, the script modal, the agent's test_script). At "
     "most 200 lines per call.",
     "ctx.log(`x is ${ctx.element.x}`);"},
    {"Ctx.random", "random() -> FLOAT",
     "A number in 0..1 from a generator seeded by the script and how often it fired: the same "
     "presentation gives the same numbers.",
     "let x = 1920.0 * ctx.random();"},
}};

// These names have no prefix, since scripts call the functions directly. An entry stands for a
// name and not for an overload: hex takes text or a number, yet has one entry with both signatures
// separated by a slash, so the count of ten is a count of names. The examples should agree with
// the descriptions when edited. In the one for lerp, a time of 1 gives t 0.5 and so x 500; in the
// one for noise, a value in 0..1 less 0.5, times 100, keeps y between 490 and 590.
inline constexpr std::array<Text, 10> kGlobals = {{
    {"vec2", "vec2(x: number, y: number) -> #{ x, y }", "A 2D vector (an object map with x and y).",
     "ctx.element.layers[0].position = vec2(100, 200);"},
    {"vec3", "vec3(x: number, y: number, z: number) -> #{ x, y, z }",
     "A 3D vector (an object map with x, y and z).", "let p = vec3(0, 1.5, -4);"},
    {"quat_euler", "quat_euler(x: number, y: number, z: number) -> #{ x, y, z, w }",
     "A rotation as a quaternion (an object map x, y, z, w) from angles in degrees about x, then "
     "y, then z (intrinsic).",
     "let turn = quat_euler(0, 45, 0);"},
    {"rgb", "rgb(r: number, g: number, b: number) -> colour",
     "A colour from red, green and blue, 0 to 255: \"#rrggbb\".",
     "ctx.element.color = rgb(255, 136, 0);"},
    {"rgba", "rgba(r: number, g: number, b: number, a: number) -> colour",
     "A colour from red, green and blue (0 to 255) and opacity (0 to 1): \"#rrggbbaa\" "
     "(\"#rrggbb\" when opaque).",
     "ctx.element.fill = rgba(0, 0, 0, 0.5);"},
    {"hex", "hex(text: string) -> colour / hex(rgb: INT) -> colour",
     "A colour from hex text (\"#f80\", \"ff8800\", \"#ff880080\") or a number (0xff8800), as "
     "\"#rrggbb\" / \"#rrggbbaa\"; fails on anything else.",
     "ctx.slide.background = hex(0x101018);"},
    {"lerp", "lerp(a, b, t: number) -> number | colour",
     "The value t of the way from a to b (t = 0 gives a, 1 gives b): numbers, or two colours.",
     "ctx.element.x = lerp(100, 900, ctx.time / 2.0);\nctx.element.color = lerp(\"#ff0000\", "
     "\"#0000ff\", 0.5);"},
    {"clamp", "clamp(x: number, low: number, high: number) -> FLOAT", "x limited to low..high.",
     "let p = clamp(ctx.time / 1.2, 0, 1);"},
    {"ease", "ease(name: string, t: number) -> FLOAT",
     "The eased progress at t (0 to 1; clamped). Names: linear, ease-in, ease-out, ease-in-out, "
     "back, elastic, bounce; in-/out-/in-out- with sine, quad, cubic, quart, quint, expo, circ; "
     "out-back, out-elastic, out-bounce; cubic-bezier(x1,y1,x2,y2), spring(stiffness,damping), "
     "steps(n). Case, _ and camel case do not matter (easeOutCubic). back, elastic and spring "
     "overshoot past 1.",
     "let p = ease(\"out-cubic\", clamp(ctx.time / 1.2, 0, 1));"},
    {"noise", "noise(x: number, y: number) -> FLOAT",
     "Smooth deterministic value noise in 0..1: nearby points give nearby values, whole numbers "
     "apart vary freely.",
     "ctx.element.y = 540 + 100 * (noise(ctx.time, 0) - 0.5);"},
}};

}  // namespace tsr_script::api::texts
