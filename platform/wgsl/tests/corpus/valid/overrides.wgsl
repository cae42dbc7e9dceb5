// verdict: valid
// Overrides become specialization constants with literal defaults; a private
// variable that reads one is initialised when the entry point starts.
override a = 2.0;
override b = 2 * 3;
const K = 4u;
override c: u32 = K + 1u;
override on: bool = !false;
var<private> g: f32 = a + 1.0;
@fragment fn fs() -> @location(0) vec4f { return vec4f(a, f32(b), f32(c), g) * select(0.0, 1.0, on); }
