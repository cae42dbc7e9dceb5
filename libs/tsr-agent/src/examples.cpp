// The example script library. Each source opens with its header, then a
// blank line, then fn run(ctx) and, for scripts that animate frame by
// frame, fn frame(ctx); bodies are indented by four spaces.
#include <array>

#include "tsr_agent/scripting.hpp"

namespace tsr_agent::scripting {

namespace {

constexpr std::array<Example, 10> kExamples = {{
    {"count-up", R"rhai(// title: Count up
// when: element build-in
// params: {"from": 0, "to": 100, "seconds": 2}
// The element's text counts from `from` to `to` while it builds in, easing out at the end.

fn run(ctx) {
    ctx.state.from = (ctx.params.from ?? 0) + 0.0;
    ctx.state.to = (ctx.params.to ?? 100) + 0.0;
    ctx.state.seconds = max((ctx.params.seconds ?? 2) + 0.0, 0.1);
    ctx.element.text = to_int(ctx.state.from);
}

fn frame(ctx) {
    let p = clamp(ctx.time / ctx.state.seconds, 0.0, 1.0);
    let value = lerp(ctx.state.from, ctx.state.to, ease("out-cubic", p));
    ctx.element.text = to_int(round(value));
    if p >= 1.0 {
        ctx.stop();
    }
}
)rhai"},
    {"typewriter", R"rhai(// title: Typewriter
// when: element build-in
// params: {"chars_per_second": 30}
// The element's text appears letter by letter, as if typed.

fn run(ctx) {
    ctx.state.full = ctx.element.text;
    ctx.state.speed = max((ctx.params.chars_per_second ?? 30) + 0.0, 1.0);
    ctx.element.text = " ";
}

fn frame(ctx) {
    let full = ctx.state.full;
    let n = to_int(floor(ctx.time * ctx.state.speed));
    if n >= full.len() {
        ctx.element.text = full;
        ctx.stop();
    } else if n > 0 {
        ctx.element.text = full.sub_string(0, n);
    }
}
)rhai"},
    {"wiggle-on-click", R"rhai(// title: Wiggle on click
// when: element click
// params: {"degrees": 6, "seconds": 0.6}
// A click on the element makes it wiggle and settle back where it was.

fn run(ctx) {
    ctx.state.base = ctx.element.rotation;
    ctx.state.degrees = (ctx.params.degrees ?? 6) + 0.0;
    ctx.state.seconds = max((ctx.params.seconds ?? 0.6) + 0.0, 0.1);
}

fn frame(ctx) {
    let t = ctx.time;
    if t >= ctx.state.seconds {
        ctx.element.rotation = ctx.state.base;
        ctx.stop();
    } else {
        let fade = 1.0 - t / ctx.state.seconds;
        ctx.element.rotation = ctx.state.base + ctx.state.degrees * fade * sin(t * 40.0);
    }
}
)rhai"},
    {"toggle-on-click", R"rhai(// title: Toggle visibility on click
// when: slide click
// params: {"find": "Answer"}
// Each click on the slide hides or shows the element whose text contains `find`
// (without `find`: the slide's last element). The click does not advance the slide.

fn run(ctx) {
    let wanted = ctx.params.find ?? "";
    let target = if wanted == "" { () } else { ctx.slide.find(wanted) };
    if target == () {
        let all = ctx.slide.elements;
        if all.len() == 0 {
            return;
        }
        target = all[all.len() - 1];
    }
    target.visible = !target.visible;
}
)rhai"},
    {"stagger-circle", R"rhai(// title: Stagger clones in a circle
// when: element appear
// params: {"count": 8, "radius": 320}
// When the element appears, copies of it fly out one after another and settle in a circle
// around it.

fn run(ctx) {
    let n = max(to_int(ctx.params.count ?? 8), 1);
    let r = (ctx.params.radius ?? 320) + 0.0;
    let cx = ctx.element.x;
    let cy = ctx.element.y;
    for i in 0..n {
        let a = 2.0 * PI() * i / n;
        let copy = ctx.element.clone();
        copy.scale = 0.2;
        copy.opacity = 0.0;
        copy.animate(#{ x: cx + r * cos(a), y: cy + r * sin(a), scale: 0.5, opacity: 1.0 },
            0.4 + 0.12 * i, "out-back");
    }
}
)rhai"},
    {"follow-click-highlight", R"rhai(// title: Highlight that follows the pointer's clicks
// when: slide click
// params: {"color": "#ffcc00", "size": 180}
// A ring marks where the presenter clicks and glides to each new click. Scripts see the
// pointer only when it clicks (ctx.event.x and ctx.event.y), not while it moves.

fn run(ctx) {
    let x = ctx.event.x ?? 960.0;
    let y = ctx.event.y ?? 540.0;
    let size = (ctx.params.size ?? 180) + 0.0;
    let ring = if ctx.state.ring == () { () } else { ctx.slide.element(ctx.state.ring) };
    if ring == () {
        ring = ctx.slide.add_shape(#{
            shape: "ellipse", x: x, y: y, width: size, height: size, fill: "",
            border_color: ctx.params.color ?? "#ffcc00", border_width: 6
        });
        ring.opacity = 0.0;
        ring.animate(#{ opacity: 1.0 }, 0.2);
        ctx.state.ring = ring.id;
    } else {
        ring.animate(#{ x: x, y: y }, 0.35, "out-cubic");
    }
}
)rhai"},
    {"swipe-to-reveal", R"rhai(// title: Swipe to reveal
// when: element swipe
// A swipe on the element slides it off in the swipe's direction and fades it out, revealing
// what lies under it. Going back brings it back.

fn run(ctx) {
    let direction = ctx.event.direction;
    let dx = switch direction { "left" => -1400.0, "right" => 1400.0, _ => 0.0 };
    let dy = switch direction { "up" => -900.0, "down" => 900.0, _ => 0.0 };
    let el = ctx.element;
    el.animate(#{ x: el.x + dx, y: el.y + dy, opacity: 0.0 }, 0.5, "in-cubic");
}
)rhai"},
    {"colour-cycle", R"rhai(// title: Colour cycle
// when: element appear
// params: {"colors": ["#ff3366", "#ffcc00", "#33ccff"], "seconds": 3}
// The element's colour (a shape's fill, else its text colour) blends through the colours,
// once every `seconds`, for as long as the slide is shown.

fn run(ctx) {
    ctx.state.colors = ctx.params.colors ?? ["#ff3366", "#ffcc00", "#33ccff"];
    ctx.state.period = max((ctx.params.seconds ?? 3) + 0.0, 0.1);
}

fn frame(ctx) {
    let colors = ctx.state.colors;
    let n = colors.len();
    if n == 0 {
        ctx.stop();
        return;
    }
    let f = (ctx.time / ctx.state.period * n) % n;
    let i = to_int(floor(f));
    let colour = lerp(colors[i], colors[(i + 1) % n], f - floor(f));
    if ctx.element.kind == "shape" {
        ctx.element.fill = colour;
    } else {
        ctx.element.color = colour;
    }
}
)rhai"},
    {"camera-nudge-on-enter", R"rhai(// title: Camera nudge on enter
// when: slide enter
// params: {"zoom": 0.04, "seconds": 1.2}
// When the slide arrives, everything on it eases in from slightly smaller and lower, like a
// camera pushing in. (Element motion: the 3D scene's camera is not used.)

fn run(ctx) {
    let zoom = (ctx.params.zoom ?? 0.04) + 0.0;
    let seconds = max((ctx.params.seconds ?? 1.2) + 0.0, 0.1);
    for el in ctx.slide.elements {
        let s = el.scale;
        let y = el.y;
        el.scale = s * (1.0 - zoom);
        el.y = y + 20.0;
        el.animate(#{ scale: s, y: y }, seconds, "out-cubic");
    }
}
)rhai"},
    {"prepare-next-on-leave", R"rhai(// title: Prepare the next slide on leave
// when: slide leave
// params: {"background": "#101820"}
// Just before the presenter moves on, the next slide gets the background colour given in
// the parameters, so it arrives ready. Going back undoes it.

fn run(ctx) {
    let next = ctx.next_slide;
    if next == () {
        return;
    }
    next.background = ctx.params.background ?? "#101820";
    ctx.log(`prepared slide ${next.index + 1}: ${next.title}`);
}
)rhai"},
}};

}  // namespace

// The span views kExamples itself and copies nothing. The array has static storage, so the span
// and the text inside it stay valid for the whole run, and callers see the entries in the order
// written above. The array's length is spelled out in its type, so it has to change along with the
// entries: one too many does not compile, while one too few leaves a value-initialised Example at
// the end of this span.
std::span<const Example> examples() { return kExamples; }

}  // namespace tsr_agent::scripting
