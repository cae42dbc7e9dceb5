// Art generation of the agent session: the request, the checked preview,
// the execution against the loopback cloud, prompts and refinements in a
// generate mode, and the panel's Insert and Dismiss.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloud_fixture.hpp"
#include "video_fixtures.hpp"
#include "common/base64.hpp"
#include "deck_runtime/assets.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_export_render/render.hpp"
#include "ui/editable.hpp"

namespace agent_art_test {

namespace session = tessarine::agent::session;
namespace cloud = tsr_cloud_client::cloud;
using nlohmann::json;
using tsr_agent::Mode;
using tsr_cloud_client::Effort;
using tsr_cloud_client::testing::Side;
using tsr_cloud_client::testing::StreamScript;

// Goes through text so the checks can use nlohmann's deep equality, in which the order of object
// keys does not matter and a failing test prints readable JSON.
json plain(const json_text::Value& v) { return json::parse(json_text::write(v)); }

// A reproducible picture, row by row: red is the pixel's index modulo 251, so pixel 250 has red
// 250 and pixel 251 starts again at 0. Moved, swapped or cropped pixels therefore show up in a
// comparison. Alpha is 255 throughout because lossless WebP may discard the colour under
// transparent pixels.
std::vector<std::uint8_t> rgba_of(std::uint32_t w, std::uint32_t h) {
  // The width is widened first, so the product is computed in size_t and not in 32 bits.
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    out[i] = static_cast<std::uint8_t>(i / 4 % 251);
    out[i + 1] = 40;
    out[i + 2] = 90;
    out[i + 3] = 255;
  }
  return out;
}

// Returns an empty string when encoding fails. The failure is recorded with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string png_of(std::uint32_t w, std::uint32_t h) {
  tsr_export_render::render::Picture picture;
  picture.width = w;
  picture.height = h;
  picture.bytes = rgba_of(w, h);
  auto png = tsr_export_render::render::png(picture);
  EXPECT_TRUE(png.has_value());
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// Encodes without loss, so that a later decode can be compared byte for byte with rgba_of for the
// same size.
std::string webp_of(std::uint32_t w, std::uint32_t h) {
  const std::vector<std::uint8_t> rgba = rgba_of(w, h);
  std::uint8_t* data = nullptr;
  // The fourth argument is the stride, the bytes from one row to the next: four per pixel with no
  // padding. The library allocates the output buffer and hands over its ownership.
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(w), static_cast<int>(h),
                                                  static_cast<int>(w * 4), &data);
  // The bytes are copied out before the library's buffer is released with its own WebPFree.
  std::string out(reinterpret_cast<const char*>(data), size);
  WebPFree(data);
  return out;
}

// Twice as wide as high and without motion: valid as a vector, but refused where an animated one
// was asked for.
constexpr std::string_view kStill =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
    R"(<rect width="40" height="20" fill="#f00"/></svg>)";
// The same canvas with a SMIL animation of the rectangle's x, which is what sets it apart from
// kStill for the animated mode.
constexpr std::string_view kMoving =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
    R"(<rect width="20" height="20" fill="#f00"><animate attributeName="x" from="0" to="20" dur="1s")"
    R"( repeatCount="indefinite"/></rect></svg>)";

// ---- The request

TEST(AgentArt, TheInputCarriesWhatTheKindAndTheChoiceAsk) {
  // Starts without capabilities and with an empty choice, so the first input can hold only the
  // prompt and the count.
  session::State state;
  const tsr_agent::tools::Target target{4, 9};
  session::Choice choice;
  auto g = session::generation(state, target, "a fox", Mode::GenerateAnimatedVector, choice, std::nullopt, std::nullopt);
  EXPECT_EQ(g.prompt, "a fox") << "the request keeps what was written";
  // The animation instructions are added to the input alone; the prompt in the generation stays "a
  // fox", which is what later rows and refinements build on.
  EXPECT_EQ(plain(g.input),
            (json{{"prompt",
                   "a fox\n\nInclude a visible animation in the SVG. Use standalone, script-free SVG with a viewBox. "
                   "For motion, use SMIL <animate> or <animateTransform> with dur and either from/to or values."},
                  {"output_count", 1}}));
  EXPECT_EQ(g.target, target);
  EXPECT_EQ(g.mode, Mode::GenerateAnimatedVector);

  // A picture from nothing names the capabilities, the model and the size.
  const common::Uuid model = common::Uuid::new_v4();
  state.capabilities.emplace();
  state.capabilities->revision = "rev-7";
  // The model must be listed here for its name to be found: the input carries the model's id as
  // the route, while route_name becomes "Flux".
  state.capabilities->custom_models.push_back({model, "Flux", "acme", {}});
  choice.model = model;
  // One output choice turns into three input fields: width 1920, height 1080 and the ratio "16:9".
  // Its id and label are not sent.
  choice.output = cloud::Output{"wide", "Wide", "16:9", 1920, 1080};
  choice.effort = Effort::High;
  g = session::generation(state, target, "a fox", Mode::GenerateImage, choice, std::nullopt, std::nullopt);
  EXPECT_EQ(plain(g.input), (json{{"prompt", "a fox"},
                                  {"output_count", 1},
                                  {"capability_revision", "rev-7"},
                                  {"image_model_route", model.to_string()},
                                  {"output_width", 1920},
                                  {"output_height", 1080},
                                  {"output_aspect_ratio", "16:9"}}));
  EXPECT_EQ(g.route_name, "Flux");
  EXPECT_EQ(g.effort, Effort::High);

  // Editing a picture: only the prompt and the count; the picture travels
  // as the execution's second input.
  session::Reference picture{std::vector<std::uint8_t>{1, 2, 3}, "source", 2, 1};
  // The choice still holds a model and a size from above, which shows that a given picture leaves
  // them out of the input.
  g = session::generation(state, target, "make it blue", Mode::GenerateImage, choice, picture, std::nullopt);
  EXPECT_EQ(plain(g.input), (json{{"prompt", "make it blue"}, {"output_count", 1}}));
  // The order matters: the request comes first and the picture second, and the request wraps the
  // input with its role and the kind of output.
  const auto inputs = session::execution_inputs(g);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(plain(inputs[0]), (json{{"role", "request"},
                                    {"output_kind", "generate_image"},
                                    {"input", {{"prompt", "make it blue"}, {"output_count", 1}}}}));
  EXPECT_EQ(plain(inputs[1]), plain(picture.input()));

  // A video's aspect ratio is its label.
  session::Choice video;
  // A fresh choice, so the model and the wide size of the picture do not leak in. The capabilities
  // are still set in the state, yet a video's input names no revision.
  video.aspect_ratio = "9:16";
  g = session::generation(state, target, "waves", Mode::GenerateVideo, video, std::nullopt, std::nullopt);
  EXPECT_EQ(plain(g.input), (json{{"prompt", "waves"}, {"output_count", 1}, {"output_aspect_ratio", "9:16"}}));
  // Without a picture there is no second input.
  EXPECT_EQ(session::execution_inputs(g).size(), 1u);
}

// ---- The preview

TEST(AgentArt, ThePreviewChecksTheMediaAgainstTheMode) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string extension;
    Mode mode;
    // Set: the preview must fail with exactly this text. Empty: it must give an artwork, and the
    // size below is checked.
    std::optional<std::string> error;
    std::pair<std::uint32_t, std::uint32_t> preview;  // {0, 0}: none
  };
  // The length is given because the text contains zero bytes, which would end it early. The
  // literal is split after \x10 because a hex escape takes in every hex digit that follows and
  // would swallow the f of "ftyp". The result is one whole box: 4 size bytes that say 16, "ftyp",
  // "isom" and 4 zero bytes.
  const std::string mp4_16("\0\0\0\x10" "ftypisom" "\0\0\0\0", 16);
  // One byte short of that box, to pin the lower limit from both sides.
  const std::string mp4_15 = mp4_16.substr(0, 15);
  // The extension is checked against the mode before the bytes are: the PNG named jpg fails as a
  // different format for a vector, but as an invalid image for a picture, where jpg is allowed.
  // Expected sizes keep the ratio: 32x16 grows 20 times to 640x320, and 100x400 shrinks by 0.95 to
  // 95x380.
  const Case cases[] = {
      {"a jpg for a vector", png_of(4, 4), "jpg", Mode::GenerateVector,
       "Vandrel Cloud returned a different media format than requested", {}},
      {"an svg for a picture", std::string(kStill), "svg", Mode::GenerateImage,
       "Vandrel Cloud returned a different media format than requested", {}},
      {"a design result", png_of(4, 4), "png", Mode::Design,
       "Vandrel Cloud returned a different media format than requested", {}},
      {"wider than 8192", png_of(9000, 10), "png", Mode::GenerateImage, "Vandrel Cloud returned an invalid image", {}},
      {"not a picture", "hello", "png", Mode::GenerateImage, "Vandrel Cloud returned an invalid image", {}},
      {"a PNG named jpg", png_of(4, 4), "jpg", Mode::GenerateImage, "Vandrel Cloud returned an invalid image", {}},
      {"a small picture grows", png_of(32, 16), "png", Mode::GenerateImage, std::nullopt, {640, 320}},
      {"a tall picture", png_of(100, 400), "png", Mode::GenerateImage, std::nullopt, {95, 380}},
      {"15 bytes of MP4", mp4_15, "mp4", Mode::GenerateVideo, "Vandrel Cloud returned an invalid MP4", {}},
      {"no ftyp", std::string(16, 'x'), "mp4", Mode::GenerateVideo, "Vandrel Cloud returned an invalid MP4", {}},
      {"16 bytes of MP4 without a frame", mp4_16, "mp4", Mode::GenerateVideo, std::nullopt, {0, 0}},
      {"a still vector", std::string(kStill), "svg", Mode::GenerateVector, std::nullopt, {640, 320}},
      {"a still vector asked to move", std::string(kStill), "svg", Mode::GenerateAnimatedVector,
       "The generated SVG has no animation Tessarine can play", {}},
      {"a moving vector", std::string(kMoving), "svg", Mode::GenerateAnimatedVector, std::nullopt, {640, 320}},
  };
  for (const Case& c : cases) {
    // The result is a variant: a string is the error shown to the user, an Artwork is a success.
    auto made = session::preview({c.bytes, c.extension}, c.mode);
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<std::string>(made)) << c.what;
      EXPECT_EQ(std::get<std::string>(made), *c.error) << c.what;
      continue;
    }
    // The text after the macro is evaluated only when the assertion fails. On success the variant
    // holds no string, and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<session::Artwork>(made)) << c.what << ": " << std::get<std::string>(made);
    const auto& art = std::get<session::Artwork>(made);
    // The original bytes are kept untouched; only the preview is scaled.
    EXPECT_EQ(art.bytes, c.bytes) << c.what;
    EXPECT_EQ(art.extension, c.extension) << c.what;
    EXPECT_EQ(std::pair(art.preview_width, art.preview_height), c.preview) << c.what;
    // The preview is raw RGBA with four bytes per pixel, so 640x320 needs 819200 bytes and a video
    // without a frame has an empty one.
    EXPECT_EQ(art.preview.size(), std::size_t{c.preview.first} * c.preview.second * 4) << c.what;
  }
  // Every artwork is a new one.
  const auto a = std::get<session::Artwork>(session::preview({png_of(4, 4), "png"}, Mode::GenerateImage));
  const auto b = std::get<session::Artwork>(session::preview({png_of(4, 4), "png"}, Mode::GenerateImage));
  // The bytes are the same in both, so the id cannot come from the content alone.
  EXPECT_NE(a.id, b.id);
}

// Here the stored bytes do differ from the received ones, so the test compares decoded pixels
// instead of files.
TEST(AgentArt, AWebPPictureIsKeptAsPngOfTheSamePixels) {
  auto made = session::preview({webp_of(24, 12), "webp"}, Mode::GenerateImage);
  ASSERT_TRUE(std::holds_alternative<session::Artwork>(made)) << std::get<std::string>(made);
  const auto& art = std::get<session::Artwork>(made);
  EXPECT_EQ(art.extension, "png");
  // The signature is checked as well as the extension, so WebP bytes that merely carry a new name
  // would fail.
  ASSERT_TRUE(art.bytes.starts_with("\x89PNG"));
  const auto decoded = deck_runtime::assets::decode_image(
      {}, {reinterpret_cast<const std::uint8_t*>(art.bytes.data()), art.bytes.size()});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 24u);
  // Exact equality is possible because the WebP was lossless and PNG is too. With 288 pixels the
  // red ramp wraps once.
  EXPECT_EQ(*decoded->bytes, rgba_of(24, 12));
}

TEST(AgentArt, AVideoPreviewIsItsPosterFrame) {
  // One second of plain red at 320x180 and ten frames a second, so whichever frame becomes the
  // poster looks the same.
  const std::string path = deck_sources_test::make_video(
      "agent-red.mp4", "-f lavfi -i color=c=red:size=320x180:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  // The poster cache stays in the fixture folder.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv. An
  // empty optional means the variable was not set, which is not the same as set to nothing.
  const std::optional<std::string> kept = cache ? std::optional<std::string>(cache) : std::nullopt;
  ::setenv("XDG_CACHE_HOME", (deck_sources_test::fixture_folder() / "cache").c_str(), 1);
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto made = session::preview({bytes, "mp4"}, Mode::GenerateVideo);
  // The environment is restored before the first assertion, since a failing ASSERT returns at once
  // and would leave the changed cache folder to later tests.
  if (kept)
    ::setenv("XDG_CACHE_HOME", kept->c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(std::holds_alternative<session::Artwork>(made)) << std::get<std::string>(made);
  const auto& art = std::get<session::Artwork>(made);
  EXPECT_EQ(art.bytes, bytes);
  // 320x180 is doubled to fill the width of 640.
  ASSERT_EQ(std::pair(art.preview_width, art.preview_height), std::pair(640u, 360u));
  // Red, give or take the video's colour conversion.
  const std::size_t middle = (std::size_t{180} * 640 + 320) * 4;
  EXPECT_GT(art.preview[middle], 200);
  EXPECT_LT(art.preview[middle + 1], 60);
  EXPECT_LT(art.preview[middle + 2], 60);
}

// ---- Against the loopback cloud

constexpr std::string_view kOperation = "0f0e0d0c-0b0a-4908-8706-050403020100";

// One server-sent event. The blank line at the end completes it, and the data must not contain a
// line break because only its first line gets the "data:" prefix.
std::string event(std::string_view name, std::string_view data) {
  return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}
// One piece of a result. The index gives its place and chunks the total, so pieces can be sent in
// any order; base64 lets binary bytes travel inside JSON. Each piece also names the operation.
std::string chunk(std::size_t index, std::size_t chunks, std::string_view bytes, std::string_view type = "image/png") {
  return event("result_chunk", R"({"operation_id":")" + std::string(kOperation) + R"(","chunks":)" +
                                   std::to_string(chunks) + R"(,"index":)" + std::to_string(index) +
                                   R"(,"content_type":")" + std::string(type) + R"(","data_base64":")" +
                                   common::base64_encode(bytes) + R"("})");
}
// Ends a result and repeats the number of pieces. The tests append it to the last piece, so both
// arrive in one write.
std::string completion(std::size_t chunks) { return event("completion", R"({"chunks":)" + std::to_string(chunks) + "}"); }

// The editor must stay declared before the studio: members are initialised in the order of
// declaration, and the studio's initialiser reads the editor's blocks.
struct DemoDeck {
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  tessarine::state::Studio studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  DemoDeck() { studio.rederive(editor); }
};

// Fixture that drives a session without the panel's widgets. A test sets a phase, sends an action
// through act, and lets until apply what the background job posted to the network queue.
class AgentArtCloud : public tsr_cloud_client::cloud::testing::CloudTest {
 public:
  void SetUp() override {
    CloudTest::SetUp();
    // Signs in once per test and keeps the result, so fresh can bring the client back after a case
    // has reset it. It must run before fresh, which copies it.
    signed_client = signed_in(fake_->issue());
    fresh();
  }
  // A signed-in session with nothing to do.
  void fresh() {
    // Replaces the session state, the composer and the client. The deck, the network queue and the
    // requests the fake cloud has recorded stay, so a test that loops over cases sees what earlier
    // ones left there.
    state = session::State{};
    composer = ui::EditableText{};
    client = signed_client;
    state.cloud = client;
    state.cloud_ready = true;
    state.account.emplace();
    state.account->account = cloud::AccountIdentity{common::Uuid::new_v4(), "Ada"};
    state.account->efforts = {Effort::Light, Effort::Medium};
    state.capabilities.emplace();
    // This revision reappears in the request bodies of pictures made from nothing.
    state.capabilities->revision = "rev-1";
    state.capabilities->efforts.push_back({Effort::Medium, "", {}});
    id = deck.studio.session().id;
    state.current = id;
    // The index operator creates the empty session. Without it s(), which uses at, would throw.
    state.sessions[id];
  }
  session::Session& s() { return state.sessions.at(id); }
  // Built anew for every action. It points to the fixture's own studio, editor and composer, so an
  // action changes the members that the test then looks at.
  session::Front front() {
    session::Front f{state, s(), dispatch, client, preferences};
    f.studio = &deck.studio;
    f.editor = &deck.editor;
    f.composer = &composer;
    return f;
  }
  void act(tsr_agent::Action::Kind kind) {
    session::Front f = front();
    session::apply_action(tsr_agent::Action{std::move(kind)}, f);
  }
  // Puts a request straight into the state that waits for approval, without going through the
  // composer. It replaces whatever phase was there, and uses an empty choice, no picture and no
  // model call.
  void review(Mode mode, std::string prompt = "a soft gradient") {
    const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture(deck.studio.session());
    s().phase.value = session::Reviewing{session::generation(state, target, prompt, mode, {}, std::nullopt, std::nullopt)};
  }
  // Applies events until the job ended or `done` holds; its events, in order.
  std::vector<session::Event> until(const std::function<bool()>& done) {
    std::vector<session::Event> seen;
    // A bounded wait, so a job that never ends becomes a test failure and not a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (session::Event& e : network.drain()) {
        // Copied first, because the handler takes the event by move.
        seen.push_back(copy_of(e));
        session::handle_event(std::move(e), state, id, dispatch);
      }
      // Checked after a whole batch has been applied, so the events returned may go on past the
      // one that made the condition true.
      if (done()) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Records the failure but still returns, so the caller's own checks can show what state the
    // session was left in.
    ADD_FAILURE() << "the generation did not finish";
    return seen;
  }
  bool generating() const { return std::holds_alternative<session::Generating>(state.sessions.at(id).phase.value); }
  // What the test looks at again: acceptance ids and results' texts.
  static session::Event copy_of(const session::Event& e) {
    if (const auto* started = std::get_if<session::Event::GenerationStarted>(&e.value)) return {*started};
    if (const auto* made = std::get_if<session::Event::Generated>(&e.value))
      return {session::Event::Generated{made->result, made->session, made->request}};
    return {session::Event::SignedOut{}};
  }
  // Method and path of each request on the cloud side, in the order of the fixture's record.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& seen : fake_->requests(Side::Cloud)) out.push_back(seen.request.method + " " + seen.request.target);
    return out;
  }

  DemoDeck deck;
  session::State state;
  session::SessionId id;
  // Tests may reset client to act without one; signed_client is the copy that fresh restores it
  // from.
  std::optional<cloud::Cloud> client, signed_client;
  session::Network network;
  // Built from the network's event sender, so it must stay declared after network.
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  tsr_agent::Preferences preferences;
  ui::EditableText composer;
};

TEST_F(AgentArtCloud, AuthorizeSendsTheRequestAndShowsThePicture) {
  const std::string png = png_of(64, 32);
  // The pieces arrive in the wrong order, index 1 before index 0, so joining them as they come
  // would put the first 20 bytes last and break the PNG.
  fake_->script_generation(StreamScript::of({event("started", R"({"operation_id":")" + std::string(kOperation) + "\"}"),
                                             chunk(1, 2, png.substr(20)), chunk(0, 2, png.substr(0, 20)) + completion(2)}));
  review(Mode::GenerateImage);
  EXPECT_TRUE(fake_->requests(Side::Cloud).empty()) << "nothing reaches the cloud before the approval";
  act(tsr_agent::Action::Authorize{});
  ASSERT_TRUE(generating());
  // Read now, because the phase no longer holds a Generating once the result is shown.
  const common::Uuid generation = std::get<session::Generating>(s().phase.value).generation.id;
  // No race with the job: events are applied only inside until, so acceptance cannot be recorded
  // before that runs.
  EXPECT_FALSE(std::get<session::Generating>(s().phase.value).accepted);

  const auto seen = until([&] { return !generating(); });
  ASSERT_FALSE(seen.empty());
  const auto* started = std::get_if<session::Event::GenerationStarted>(&seen.front().value);
  ASSERT_NE(started, nullptr) << "the first operation id is the acceptance";
  EXPECT_EQ(started->job.to_string(), kOperation);
  // The event names the request as well as the session, which ties it to this one generation.
  EXPECT_EQ(started->request, generation);

  const auto* showing = std::get_if<session::Showing>(&s().phase.value);
  ASSERT_NE(showing, nullptr) << s().rows.back().text;
  EXPECT_EQ(showing->artwork.bytes, png);
  EXPECT_EQ(showing->artwork.extension, "png");
  EXPECT_EQ(std::pair(showing->artwork.preview_width, showing->artwork.preview_height), std::pair(640u, 320u));
  EXPECT_EQ(s().phase.text(), "showing a result");

  const auto requests = fake_->requests(Side::Cloud);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request.method + " " + requests[0].request.target, "POST /v1/operations/execute");
  // The key comes from the generation's id, so sending the same generation again would carry the
  // same key.
  EXPECT_EQ(requests[0].request.header("idempotency-key"), "tessarine-execute-" + generation.to_string());
  // The whole body is compared, so an extra field fails too. The empty choice adds no model and no
  // size, which leaves just the revision set in fresh.
  EXPECT_EQ(json::parse(requests[0].request.body),
            (json{{"input",
                   {{{"role", "request"},
                     {"output_kind", "generate_image"},
                     {"input", {{"prompt", "a soft gradient"}, {"output_count", 1}, {"capability_revision", "rev-1"}}}}}}}));
}

TEST_F(AgentArtCloud, FailuresBecomeErrorRows) {
  struct Case {
    const char* what;
    // What the fake cloud writes, one element per write. An element may hold several events.
    std::vector<std::string> chunks;
    Mode mode;
    std::string error;
  };
  // The second case delivers a complete PNG and still fails, since a result counts only after its
  // completion event. In the third the transfer succeeds, and the preview's check against the mode
  // refuses the picture.
  const Case cases[] = {
      {"a GIF", {chunk(0, 1, "GIF89a", "image/gif") + completion(1)}, Mode::GenerateImage,
       "Vandrel Cloud returned an unsupported media type"},
      {"no completion", {chunk(0, 1, png_of(4, 4))}, Mode::GenerateImage, "The Cloud result was not delivered"},
      {"a picture for a video", {chunk(0, 1, png_of(4, 4)) + completion(1)}, Mode::GenerateVideo,
       "Vandrel Cloud returned a different media format than requested"},
  };
  for (const Case& c : cases) {
    fake_->script_generation(StreamScript::of(c.chunks));
    // The same session is used for all cases: each failure leaves it idle, and review sets up the
    // next request. Rows pile up, so only the last one is checked.
    review(c.mode);
    act(tsr_agent::Action::Authorize{});
    (void)until([&] { return !generating(); });
    EXPECT_TRUE(s().phase.idle()) << c.what;
    ASSERT_FALSE(s().rows.empty()) << c.what;
    EXPECT_EQ(s().rows.back().label, "Error") << c.what;
    EXPECT_EQ(s().rows.back().text, c.error) << c.what;
  }
}

TEST_F(AgentArtCloud, StoppingMidStreamEndsTheJobAndCancelsTheOperation) {
  // Answers just the cancel request; an empty optional leaves other requests to the fake's normal
  // handling.
  fake_->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
    if (!r.target.ends_with("/cancel")) return std::nullopt;
    return net::testing::HttpReply::json(200, "{}");
  });
  // The stream waits after its first chunk until the session was stopped.
  std::promise<void> stopped;
  // A shared future, because the callback is stored where it must be copyable and a plain future
  // is not.
  auto stopped_seen = stopped.get_future().share();
  StreamScript script = StreamScript::of({chunk(0, 3, "a"), chunk(1, 3, "b"), chunk(2, 3, "c") + completion(3)});
  script.before_chunk = [stopped_seen](std::size_t i) {
    // Holds back only the second write. The wait is limited so the server's thread comes free even
    // if the test gives up before the signal.
    if (i == 1) stopped_seen.wait_for(std::chrono::seconds(20));
  };
  fake_->script_generation(script);
  review(Mode::GenerateImage);
  act(tsr_agent::Action::Authorize{});
  // The shared flag is copied out first, because stopping replaces the phase that holds it.
  const session::CancelFlag cancel = std::get<session::Generating>(s().phase.value).cancel;
  (void)until([&] { return generating() && std::get<session::Generating>(s().phase.value).accepted; });
  // Acceptance was awaited before this, since the operation's id must be known before a cancel can
  // name it. This script has no "started" event, so the id comes from the first piece.
  act(tsr_agent::Action::Stop{});
  EXPECT_TRUE(cancel->load());
  // The session goes idle at once, while the job is still blocked on the held-back stream.
  EXPECT_TRUE(s().phase.idle());
  EXPECT_EQ(s().rows.back().text, "Stopped");
  stopped.set_value();

  // The job's own end: "Stopped" after the next chunk, dropped by the idle session.
  std::optional<std::string> ended;
  // Reads the queue directly, not through until, to see the job's own result. Gives up after about
  // 20 seconds.
  for (int i = 0; i < 2000 && !ended; ++i) {
    for (session::Event& e : network.drain())
      if (const auto* made = std::get_if<session::Event::Generated>(&e.value))
        ended = std::get<std::string>(made->result);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ended, "Stopped");
  // The cancel request is not tied to the job's last event and may reach the server later, so it
  // is polled for.
  for (int i = 0; i < 2000 && targets().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto seen_targets = targets();
  // Exactly two: the execution and one cancel.
  ASSERT_EQ(seen_targets.size(), 2u);
  EXPECT_EQ(seen_targets[1], "POST /v1/operations/" + std::string(kOperation) + "/cancel");
}

TEST_F(AgentArtCloud, ArtActionsWaitForTheirPreconditions) {
  struct Case {
    const char* what;
    std::function<void(AgentArtCloud&)> set;
    tsr_agent::Action::Kind action;
    std::string phase;
  };
  const auto reviewing = [](AgentArtCloud& t) { t.review(Mode::GenerateImage); };
  // Builds a shown result without the cloud. The generation is moved into a local first, because
  // the assignment replaces the phase it lives in.
  const auto showing = [](AgentArtCloud& t) {
    t.review(Mode::GenerateImage);
    session::Generation g = std::move(std::get<session::Reviewing>(t.s().phase.value).generation);
    t.s().phase.value =
        session::Showing{std::move(g), std::get<session::Artwork>(session::preview({png_of(4, 4), "png"}, Mode::GenerateImage))};
  };
  // Each case removes one precondition and expects the phase to stay as it was.
  const Case cases[] = {
      {"Authorize signed out", [&](AgentArtCloud& t) { reviewing(t); t.state.account.reset(); },
       tsr_agent::Action::Authorize{}, "waiting for a review"},
      {"Authorize without a client", [&](AgentArtCloud& t) { reviewing(t); t.client.reset(); },
       tsr_agent::Action::Authorize{}, "waiting for a review"},
      {"Authorize while idle", [](AgentArtCloud&) {}, tsr_agent::Action::Authorize{}, "idle"},
      {"Insert before a result", reviewing, tsr_agent::Action::Insert{}, "waiting for a review"},
      {"Refine signed out",
       [&](AgentArtCloud& t) {
         showing(t);
         t.state.account.reset();
         // Text is filled in so that the refusal can only come from the missing account and not
         // from an empty composer.
         t.composer.text = "warmer";
       },
       tsr_agent::Action::Refine{}, "showing a result"},
  };
  for (const Case& c : cases) {
    fresh();
    c.set(*this);
    act(c.action);
    EXPECT_EQ(s().phase.text(), c.phase) << c.what;
    // A refused action is silent: it leaves no row, not even an error.
    EXPECT_TRUE(s().rows.empty()) << c.what;
  }
  // A sheet over the document keeps the result where it is.
  fresh();
  showing(*this);
  // Built by hand because act makes its own Front and offers no way to set blocked.
  session::Front f = front();
  f.blocked = true;
  session::apply_action(tsr_agent::Action{tsr_agent::Action::Insert{}}, f);
  EXPECT_EQ(s().phase.text(), "showing a result");
  // Covers all the cases above as well, since the fake's record is not cleared between them.
  EXPECT_TRUE(fake_->requests(Side::Cloud).empty());
}

TEST_F(AgentArtCloud, AFailedGenerationAnswersTheModelsCall) {
  s().run.emplace();
  s().run->backend.value = session::Backend::Mcp{};
  // Filled by hand with only the id and the call, the two things this path needs: one to match the
  // event, the other to address the answer.
  session::Generation g;
  g.id = common::Uuid::new_v4();
  g.call = cloud::ToolCall::replay("art-3", "generate_art", "{}");
  s().phase.value = session::Generating{std::move(g), std::make_shared<std::atomic<bool>>(false), true, std::nullopt};
  // Read back from the phase because g has been moved from. The event must carry this id to be
  // taken as this generation's result.
  const common::Uuid request = std::get<session::Generating>(s().phase.value).generation.id;
  // Handed straight to the handler, without a job or the network. A string as the result means
  // failure.
  session::handle_event({session::Event::Generated{std::string("No credits"), id, request}}, state, id, dispatch);
  EXPECT_TRUE(s().phase.idle());
  EXPECT_EQ(s().rows.back().label, "Error");
  EXPECT_EQ(s().rows.back().text, "No credits");
  ASSERT_EQ(s().history.size(), 1u);
  EXPECT_EQ(s().history[0].find("tool_call_id")->as_string(), "art-3");
  // The content is JSON inside a JSON string, so it is parsed a second time. The default makes a
  // missing outcome fail the comparison instead of throwing.
  EXPECT_EQ(json::parse(s().history[0].find("content")->as_string()).value("outcome", ""), "failed");
}

// ---- Prompts and refinements in a generate mode

TEST_F(AgentArtCloud, AGeneratePromptWaitsForReview) {
  struct Case {
    const char* what;
    std::function<void(AgentArtCloud&)> set;
    std::vector<std::pair<std::string, std::string>> rows;  // label, text
    std::string phase;
  };
  const std::string you = "a lighthouse at dusk";
  // The expected rows also pin the order of the checks: signed out or without a picture the prompt
  // is never listed, while a missing client is noticed only after the "You" row was added.
  const Case cases[] = {
      {"ready", [](AgentArtCloud&) {}, {{"You", you}}, "waiting for a review"},
      {"signed out", [](AgentArtCloud& t) { t.state.account.reset(); },
       {{"Error", "Sign in to Vandrel Cloud in Settings → Account."}}, "idle"},
      {"no client", [](AgentArtCloud& t) { t.client.reset(); }, {{"You", you}, {"Error", "Vandrel Cloud is unavailable"}},
       "idle"},
      {"no picture selected",
       [](AgentArtCloud& t) {
         t.s().selection.set_mode(Mode::GenerateImage);
         t.s().selection.edit_picture = true;
       },
       {{"Error", "Select an embedded picture on the slide first"}}, "idle"},
  };
  for (const Case& c : cases) {
    fresh();
    // The default for the cases; it is set before the case's own changes so that one of them can
    // switch to pictures.
    s().selection.set_mode(Mode::GenerateVector);
    c.set(*this);
    // The spaces around the prompt must not show up in the row.
    composer.text = "  " + you + " ";
    act(tsr_agent::Action::Submit{});
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& r : s().rows) rows.emplace_back(r.label, r.text);
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(s().phase.text(), c.phase) << c.what;
    // A prompt in a generate mode starts no run of the model; it only prepares a request.
    EXPECT_FALSE(s().run) << c.what;
  }
  EXPECT_TRUE(fake_->requests(Side::Cloud).empty());
}

TEST_F(AgentArtCloud, RefineBuildsANewRequestFromTheShownResult) {
  // An idle session has nothing to refine, and says nothing.
  EXPECT_EQ(session::refine(state, s(), dispatch, client, preferences, "brighter"), std::nullopt);
  EXPECT_TRUE(s().rows.empty());

  // Puts a finished result of the given mode on show. An ASSERT in here leaves only the lambda,
  // not the test.
  const auto show = [&](Mode mode, std::string bytes, std::string extension) {
    review(mode, "a soft gradient");
    session::Generation g = std::move(std::get<session::Reviewing>(s().phase.value).generation);
    auto art = session::preview({std::move(bytes), std::move(extension)}, mode);
    ASSERT_TRUE(std::holds_alternative<session::Artwork>(art));
    s().phase.value = session::Showing{std::move(g), std::get<session::Artwork>(art)};
  };
  show(Mode::GenerateVector, std::string(kStill), "svg");
  // The limit is inclusive: 12001 bytes are refused and 12000 pass. The second call works on the
  // same result, so a refusal keeps it on show.
  EXPECT_EQ(session::refine(state, s(), dispatch, client, preferences, std::string(12'001, 'a')),
            "Shorten the refinement to 12,000 bytes or less");
  ASSERT_EQ(session::refine(state, s(), dispatch, client, preferences, std::string(12'000, 'a')), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<session::Reviewing>(s().phase.value));

  show(Mode::GenerateVideo, std::string("\0\0\0\x10" "ftypisom" "\0\0\0\0", 16), "mp4");
  ASSERT_EQ(session::refine(state, s(), dispatch, client, preferences, "slower"), std::nullopt);
  // Refers into the phase, so it is valid only until the next show replaces it.
  const auto& video = std::get<session::Reviewing>(s().phase.value).generation;
  // A video cannot be sent back, so the new prompt has to repeat the original request along with
  // the change.
  EXPECT_EQ(video.prompt, "Original request: a soft gradient\nRefinement: slower");
  EXPECT_FALSE(video.reference) << "no picture for a video";
  EXPECT_EQ(s().rows.back().label, "You");
  EXPECT_EQ(s().rows.back().text, "Original request: a soft gradient\nRefinement: slower");

  // A picture goes back as the one to edit, with the refinement as its prompt.
  show(Mode::GenerateImage, png_of(64, 32), "png");
  ASSERT_EQ(session::refine(state, s(), dispatch, client, preferences, "warmer"), std::nullopt);
  const auto& picture = std::get<session::Reviewing>(s().phase.value).generation;
  EXPECT_EQ(picture.prompt, "warmer");
  ASSERT_TRUE(picture.reference);
  // The picture is enlarged 24 times, from 64x32 to 1536x768, with its ratio kept.
  EXPECT_EQ(std::pair(picture.reference->width, picture.reference->height), std::pair(1536u, 768u));
  // As with any edit of a picture, the capability revision is left out although the state has one.
  EXPECT_EQ(plain(picture.input), (json{{"prompt", "warmer"}, {"output_count", 1}}));

  // Through the panel: an empty composer asks for the changes.
  show(Mode::GenerateImage, png_of(64, 32), "png");
  // Spaces alone count as empty.
  composer.text = "   ";
  act(tsr_agent::Action::Refine{});
  EXPECT_EQ(s().rows.back().label, "Agent");
  EXPECT_EQ(s().rows.back().text, "Describe the changes you want, then click Refine.");
  EXPECT_TRUE(std::holds_alternative<session::Showing>(s().phase.value));
  composer.text = "warmer";
  act(tsr_agent::Action::Refine{});
  // The composer is emptied only when the text was used.
  EXPECT_TRUE(composer.text.empty());
  EXPECT_TRUE(std::holds_alternative<session::Reviewing>(s().phase.value));
}

// Follows a refinement through to the bytes on the wire, where the test before stops at the
// prepared request.
TEST_F(AgentArtCloud, ARefinedPictureTravelsAsTheReferenceInput) {
  review(Mode::GenerateImage);
  session::Generation shown = std::move(std::get<session::Reviewing>(s().phase.value).generation);
  s().phase.value = session::Showing{
      std::move(shown), std::get<session::Artwork>(session::preview({png_of(64, 32), "png"}, Mode::GenerateImage))};
  ASSERT_EQ(session::refine(state, s(), dispatch, client, preferences, "warmer"), std::nullopt);
  fake_->script_generation(StreamScript::of({chunk(0, 1, png_of(8, 8)) + completion(1)}));
  act(tsr_agent::Action::Authorize{});
  (void)until([&] { return !generating(); });
  const auto requests = fake_->requests(Side::Cloud);
  ASSERT_EQ(requests.size(), 1u);
  const json body = json::parse(requests[0].request.body);
  ASSERT_EQ(body["input"].size(), 2u);
  EXPECT_EQ(body["input"][0]["input"], (json{{"prompt", "warmer"}, {"output_count", 1}}));
  const json& picture = body["input"][1];
  EXPECT_EQ(picture["role"], "source");
  EXPECT_EQ(picture["media_type"], "image/png");
  EXPECT_EQ(picture["width"], 1536);
  EXPECT_EQ(picture["height"], 768);
  // Decoded again so that the declared fields can be checked against the real content.
  const auto png = common::base64_decode(picture["data_base64"].get<std::string>());
  ASSERT_TRUE(png.has_value());
  // The size counts the PNG's own bytes, not the longer base64 text.
  EXPECT_EQ(picture["byte_size"], png->size());
  const auto decoded = deck_runtime::assets::decode_image({}, *png);
  ASSERT_TRUE(decoded.has_value());
  // The stated width and height must be those of the encoded picture, so the enlargement really
  // happened to the pixels.
  EXPECT_EQ(std::pair(decoded->width, decoded->height), std::pair(1536u, 768u));
}

// ---- The model's generate_art

TEST_F(AgentArtCloud, AGenerateArtCallWaitsForReviewOrAsksToSignIn) {
  // Sets up a new run on each use, because fresh discards the one before. Target and revision are
  // taken from the deck as it is now, so the call matches what the run has seen.
  const auto ask = [&] {
    s().run.emplace();
    s().run->backend.value = session::Backend::Mcp{};
    s().run->target = tsr_agent::tools::Target::capture(deck.studio.session());
    s().run->seen_revision = tessarine::agent::workspace::rev(deck.studio, deck.editor);
    session::Tooling tooling;
    tooling.studio = &deck.studio;
    tooling.editor = &deck.editor;
    // The tool's name for the output, "animated_vector", must arrive as the animated vector mode.
    const json arguments{{"prompt", "a cat"}, {"output", "animated_vector"}};
    session::execute_tool(cloud::ToolCall::replay("c1", "generate_art", arguments.dump()), false, state, s(),
                          dispatch, client, preferences, tooling);
  };
  ask();
  ASSERT_EQ(s().rows.size(), 1u);
  EXPECT_EQ(s().rows[0].label, "Tool");
  const auto* reviewing = std::get_if<session::Reviewing>(&s().phase.value);
  ASSERT_NE(reviewing, nullptr) << s().phase.text();
  // The call is kept in the generation so that a later insert, dismissal or failure can answer it.
  ASSERT_TRUE(reviewing->generation.call);
  EXPECT_EQ(reviewing->generation.call->id, "c1");
  EXPECT_EQ(reviewing->generation.mode, Mode::GenerateAnimatedVector);
  EXPECT_EQ(reviewing->generation.prompt, "a cat");
  EXPECT_EQ(reviewing->generation.target, s().run->target);
  EXPECT_TRUE(s().history.empty()) << "the call waits for the user";
  EXPECT_TRUE(fake_->requests(Side::Cloud).empty());

  fresh();
  state.account.reset();
  ask();
  EXPECT_TRUE(s().phase.idle());
  // Signed out, the call is answered at once with text the model can pass on, and no review is
  // left open.
  ASSERT_EQ(s().history.size(), 1u);
  EXPECT_EQ(s().history[0].find("content")->as_string(),
            "Sign in to Vandrel Cloud in Settings → Account to generate artwork.");
}

// ---- Insert and Dismiss

TEST_F(AgentArtCloud, InsertPlacesTheArtworkAndAnswersTheWaitingCall) {
  struct Case {
    Mode mode;
    std::string bytes, extension, row;
  };
  // The video has no frame to preview, which must not keep it from being inserted.
  const Case cases[] = {
      {Mode::GenerateImage, png_of(16, 8), "png", "Inserted artwork on the requested slide"},
      {Mode::GenerateVideo, std::string("\0\0\0\x10" "ftypisom" "\0\0\0\0", 16), "mp4",
       "Inserted video on the requested slide"},
  };
  for (const Case& c : cases) {
    fresh();
    // An outside agent's run: its answer needs no model request.
    s().run.emplace();
    s().run->backend.value = session::Backend::Mcp{};
    const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture(deck.studio.session());
    session::Generation g = session::generation(state, target, "a fox", c.mode, {}, std::nullopt,
                                                cloud::ToolCall::replay("art-1", "generate_art", "{}"));
    auto art = session::preview({c.bytes, c.extension}, c.mode);
    ASSERT_TRUE(std::holds_alternative<session::Artwork>(art));
    s().phase.value = session::Showing{std::move(g), std::get<session::Artwork>(art)};
    // Counted for each case, because fresh keeps the deck and the first artwork is still there in
    // the second round.
    const std::size_t blocks = deck.editor.blocks().size();
    act(tsr_agent::Action::Insert{});
    EXPECT_EQ(deck.editor.blocks().size(), blocks + 1) << c.row;
    EXPECT_EQ(s().rows.back().text, c.row);
    ASSERT_FALSE(s().history.empty()) << c.row;
    const json_text::Value& answer = s().history.back();
    EXPECT_EQ(answer.find("tool_call_id")->as_string(), "art-1");
    const json content = json::parse(answer.find("content")->as_string());
    EXPECT_EQ(content["outcome"], "changed");
    EXPECT_EQ(content["summary"], "The user inserted the generated artwork.");
    // The answer names the slide captured when the request was made, so the model learns where the
    // artwork went.
    EXPECT_EQ(content["slide_id"], target.slide);
  }
}

TEST_F(AgentArtCloud, DismissAnswersTheCallAndGoesIdle) {
  s().run.emplace();
  s().run->backend.value = session::Backend::Mcp{};
  const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture(deck.studio.session());
  s().phase.value = session::Reviewing{session::generation(state, target, "a fox", Mode::GenerateImage, {},
                                                           std::nullopt,
                                                           cloud::ToolCall::replay("art-2", "generate_art", "{}"))};
  act(tsr_agent::Action::Dismiss{});
  EXPECT_TRUE(s().phase.idle());
  ASSERT_FALSE(s().history.empty());
  EXPECT_EQ(s().history.back().find("tool_call_id")->as_string(), "art-2");
  // Plain text here, unlike the JSON answers for an insert or a failure.
  EXPECT_EQ(s().history.back().find("content")->as_string(), "The user dismissed the generation.");
  // Nothing to dismiss: nothing happens.
  const std::size_t answers = s().history.size();
  act(tsr_agent::Action::Dismiss{});
  // The second dismissal adds nothing, so a call is not answered twice.
  EXPECT_EQ(s().history.size(), answers);
}

}  // namespace agent_art_test
