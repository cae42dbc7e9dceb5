// The AI Models and Account settings pages in a world without a window:
// what each shows for a view, the edits of the AI Models fields, and the
// view the panel keeps from the settings and the agent session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/settings.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine_agent_pages_tests {

namespace views = tsr_agent::settings;
namespace spec = tsr_design::form::spec;
namespace session = tessarine::agent::session;
using tsr_agent::Action;

// Runs the settings page systems by hand over one world, so the tests can check the pages without
// an app or a window. A test mounts a page under `root`, replaces the whole view with `set()` or
// writes a message and calls `frame()`, then reads back the texts, buttons and fields that result.
// Mounting has to come first, because the queries look at the entities it spawned. The last tests
// leave this world aside: they call the edit and description functions directly, or run the view
// sync inside an `ecs::App` with a probe behind it.
struct Pages {
  ecs::World world;
  ecs::Entity root;
  // The two memories are the systems' `Local` state. They live as long as the world, so what a
  // system remembers in one `frame()` is there in the next.
  views::ValuesMemory values;
  views::TabsMemory tabs;
  Pages() {
    world.add_message<views::SelectModelsTab>();
    world.add_message<Action>();
    world.insert_resource(views::SettingsView{});
    world.insert_resource(views::ActiveModelsTab{});
    root = world.spawn(ui::Node{});
  }
  // One update of both pages, in a fixed order. The messages advance last, so a message written
  // before the call is still there when the systems run.
  void frame() {
    views::model_values(world, ecs::Local<views::ValuesMemory>(values));
    views::provider_fields_ui(world);
    views::models_tab_ui(world, ecs::Local<views::TabsMemory>(tabs));
    views::show_account_forms(world);
    world.update_messages();
  }
  // Replaces the view as a whole: a field the caller leaves out goes back to its default, so a
  // view without an account also takes away the one set before.
  void set(const views::SettingsView& v) {
    world.resource_mut<views::SettingsView>()->get() = v;
    frame();
  }
  // Walks from the node up to the root, because a node with its own display on is still invisible
  // under a hidden parent. An entity without a `ui::Node` hides nothing.
  bool shown(ecs::Entity e) {
    for (std::optional<ecs::Entity> at = e; at; at = world.parent(*at))
      if (const auto* n = world.get<ui::Node>(*at); n && n->display == ui::Display::None) return false;
    return true;
  }
  // Every text under the node that is shown, in tree order.
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    // A hidden node ends the walk here with its whole subtree. Ancestors are not looked at, so a
    // caller starting below the root checks `shown()` first, as `buttons()` does.
    if (const auto* n = world.get<ui::Node>(e); n && n->display == ui::Display::None) return out;
    if (const auto* t = world.get<ui::Text>(e)) out.push_back(t->text);
    for (const ecs::Entity c : world.children(e))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  // Compares whole texts, not parts of them: "Model ID" does not match a longer label that
  // contains it.
  bool shows(const std::string& text) {
    const auto all = texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  template <class C>
  std::vector<ecs::Entity> all() {
    // A component type without storage gives an empty list. Tests that take `.at(0)` from it then
    // fail with an exception instead of reading past the end.
    const auto* storage = world.storage_if<C>();
    return storage ? storage->entities : std::vector<ecs::Entity>{};
  }
  // The account buttons shown, with whether each is disabled.
  std::vector<std::pair<std::string, bool>> buttons() {
    std::vector<std::pair<std::string, bool>> out;
    for (const ecs::Entity b : all<views::AccountButton>()) {
      if (!shown(b)) continue;
      const auto labels = texts(b);
      // A button without the `Disabled` component counts as enabled, the same as one whose value
      // is false.
      const auto* disabled = world.get<tsr_design::tokens::Disabled>(b);
      // The "?" keeps a button without a label in the list, where it breaks the comparison,
      // instead of calling `front()` on an empty vector.
      out.emplace_back(labels.empty() ? "?" : labels.front(), disabled && disabled->value);
    }
    return out;
  }
};

// The three flags come in the order of the case tables below; everything else in the view keeps
// its default, so there is no account name and no account text.
views::SettingsView view(bool cloud_ready, bool signed_in, bool busy) {
  views::SettingsView v;
  v.cloud_ready = cloud_ready;
  v.signed_in = signed_in;
  v.busy = busy;
  return v;
}

TEST(AgentAccountPage, ButtonsAndFormsFollowTheView) {
  Pages p;
  views::mount_account(p.world, p.root);
  p.frame();
  EXPECT_TRUE(p.shows("Vandrel Cloud"));
  EXPECT_TRUE(p.shows("Sign in with your Vandrel account."));
  using B = std::vector<std::pair<std::string, bool>>;
  struct Case {
    bool cloud_ready, signed_in, busy;
    B buttons;
    bool code_form;
  };
  // Signed out, a cloud that is not ready disables both buttons and takes the code form away,
  // while busy disables all three and leaves the form. Signed in, the other three buttons replace
  // them and busy disables those.
  const Case cases[] = {
      {true, false, false, {{"Sign In", false}, {"Create Account", false}, {"Verify Code", false}}, true},
      {false, false, false, {{"Sign In", true}, {"Create Account", true}}, false},
      {true, false, true, {{"Sign In", true}, {"Create Account", true}, {"Verify Code", true}}, true},
      {true, true, false, {{"Refresh", false}, {"Sign Out", false}, {"Delete Account", false}}, false},
      {true, true, true, {{"Refresh", true}, {"Sign Out", true}, {"Delete Account", true}}, false},
  };
  // One page goes through all the cases, so each also checks that nothing of the previous state is
  // left behind, such as the code form after a signed-in view.
  for (const Case& c : cases) {
    p.set(view(c.cloud_ready, c.signed_in, c.busy));
    EXPECT_EQ(p.buttons(), c.buttons) << c.cloud_ready << c.signed_in << c.busy;
    EXPECT_EQ(p.shown(p.all<views::CodeForm>().at(0)), c.code_form) << c.cloud_ready << c.signed_in << c.busy;
  }
  // The button row's buttons are 28 px high and at least 144 px wide.
  std::size_t row = 0;
  // `all()` also returns hidden buttons. The last case is signed in, yet Sign In and Create
  // Account are measured here too.
  for (const ecs::Entity b : p.all<views::AccountButton>()) {
    const Action& action = p.world.get<views::AccountButton>(b)->action;
    if (std::holds_alternative<Action::VerifyEmailCode>(action.kind) ||
        std::holds_alternative<Action::SaveAccountName>(action.kind))
      continue;
    ++row;
    EXPECT_EQ(p.world.get<ui::Node>(b)->height, ui::Val::px(28));
    EXPECT_EQ(p.world.get<ui::Node>(b)->min_width, ui::Val::px(144));
  }
  // Sign In, Create Account, Refresh, Sign Out and Delete Account. The count also proves that the
  // loop did measure something.
  EXPECT_EQ(row, 5u);
}

// The field is filled from the view when the stored name changes, not on every frame; otherwise
// each refresh would wipe out what the user is typing.
TEST(AgentAccountPage, TheNameFieldKeepsTypingAndFollowsTheStoredName) {
  Pages p;
  views::mount_account(p.world, p.root);
  const common::Uuid ada = common::Uuid::new_v4();
  views::SettingsView v = view(true, true, false);
  v.account = std::pair{ada, std::string("Ada")};
  p.set(v);
  const ecs::Entity name = p.all<views::AccountName>().at(0);
  const auto text = [&] { return p.world.get<ui::EditableText>(name)->text; };
  EXPECT_TRUE(p.shown(p.all<views::AccountNameForm>().at(0)));
  EXPECT_EQ(text(), "Ada");
  // Stands in for typing: the component's text is changed directly while the view still says
  // "Ada".
  p.world.get_mut<ui::EditableText>(name)->get().text = "Ad";
  v.account_text = "ada@example.com";
  p.set(v);
  EXPECT_EQ(text(), "Ad") << "a refresh with the same name keeps the typing";
  // A new stored name wins over the unfinished "Ad" in the field.
  v.account->second = "Grace";
  p.set(v);
  EXPECT_EQ(text(), "Grace");
  // This view has no account, so the field is emptied, its `filled` mark is dropped and the form
  // is hidden.
  p.set(view(true, false, false));
  EXPECT_EQ(text(), "");
  EXPECT_FALSE(p.world.get<views::AccountName>(name)->filled);
  EXPECT_FALSE(p.shown(p.all<views::AccountNameForm>().at(0)));
}

// Enter verifies the code from the code field only, and never while an
// input method composes.
TEST(AgentAccountPage, EnterInTheCodeFieldVerifies) {
  Pages p;
  views::mount_account(p.world, p.root);
  p.set(view(true, false, false));
  ecs::Entity email{}, code{};
  for (const ecs::Entity e : p.all<views::CodeField>())
    (p.world.get<views::CodeField>(e)->kind == views::CodeField::kCode ? code : email) = e;
  // The cursor remembers how far it has read, so each call of `enter` below returns just the
  // actions which that key press caused.
  ecs::MessageCursor<Action> sent;
  const auto enter = [&](ecs::Entity field, std::string_view key) {
    window::KeyboardInput k;
    // The physical key is Enter in every call and only the logical key varies. The "Tab" call
    // therefore shows that the logical key decides.
    k.key_code = window::KeyCode::Enter;
    k.logical_key = window::Key::named(std::string(key));
    k.state = window::ButtonState::Pressed;
    // The event goes straight to the field's observers, so neither the focus nor a `frame()` is
    // needed before the actions are read.
    p.world.trigger_targets(ui::FocusedInput<window::KeyboardInput>{k, ecs::Entity::null()}, field);
    std::vector<std::string> got;
    sent.read(*p.world.messages<Action>(), [&](const Action& a) { got.push_back(a.debug()); });
    return got;
  };
  EXPECT_EQ(enter(email, "Enter"), std::vector<std::string>{});
  EXPECT_EQ(enter(code, "Tab"), std::vector<std::string>{});
  EXPECT_EQ(enter(code, "Enter"), std::vector<std::string>{"VerifyEmailCode"});
  // A preedit text that is not empty means a composition is under way. The same key press that
  // sent the action a line above now sends none.
  p.world.get_mut<ui::EditableText>(code)->get().preedit = "1";
  EXPECT_EQ(enter(code, "Enter"), std::vector<std::string>{}) << "the composition takes it";
}

TEST(AgentAccountPage, TheDescription) {
  tsr_cloud_client::cloud::Account with_mail;
  with_mail.email = "ada@example.com";
  const tsr_cloud_client::cloud::Account bare;
  struct Case {
    std::optional<tsr_cloud_client::cloud::Account> account;
    std::string message, want;
  };
  // Signed out, the message takes the place of the prompt. Signed in, the email or else "Signed
  // in" comes first, and a message follows on a line of its own.
  const Case cases[] = {
      {std::nullopt, "", "Sign in with your Vandrel account."},
      {std::nullopt, "Checking account\u2026", "Checking account\u2026"},
      {bare, "", "Signed in"},
      {with_mail, "", "ada@example.com"},
      {with_mail, "Account name saved.", "ada@example.com\nAccount name saved."},
  };
  for (const Case& c : cases) EXPECT_EQ(views::account_details(c.account, c.message), c.want) << c.message;
}

TEST(AgentModelsPage, TabsProviderBlocksAndTheKeyRows) {
  Pages p;
  // Mounted through the panel, which brings the MCP pane along; the next test mounts the page
  // directly without one and gets two tabs.
  tessarine::agent::panel::mount_models(p.world, p.root);
  p.frame();
  std::vector<std::string> tab_labels;
  for (const ecs::Entity b : p.all<views::ModelsTabButton>()) tab_labels.push_back(p.texts(b).at(0));
  EXPECT_EQ(tab_labels, (std::vector<std::string>{"Agent", "Vandrel Cloud generation", "MCP"}));
  // The default provider is the cloud, so its block is visible and the OpenRouter fields are not;
  // the view set below swaps the two.
  EXPECT_TRUE(p.shows("Scripting model"));
  EXPECT_FALSE(p.shows("Model ID"));
  views::SettingsView v;
  v.preferences.provider = tsr_agent::Provider::OpenRouter;
  v.openrouter_status = std::string(session::kKeyNone);
  p.set(v);
  EXPECT_FALSE(p.shows("Scripting model"));
  for (const char* t : {"Model ID", "API key", "Save Key", "Remove Key", "Paste an API key and select Save Key."})
    EXPECT_TRUE(p.shows(t)) << t;
  const ecs::Entity key = p.all<views::OpenRouterKey>().at(0);
  EXPECT_TRUE(p.world.get<ui::EditableText>(key)->masked);
  EXPECT_EQ(p.world.get<ui::EditableText>(key)->max_chars, 2048u);
  // The shown values, then tab 1 and back to 0 in one frame.
  const spec::FormValues& shown = p.world.get<spec::InstanceValues>(p.all<views::ModelValues>().at(0))->values;
  // The form holds ids, not labels: the provider by its stored name, and "automatic" for a view in
  // which no image model is chosen.
  EXPECT_EQ(shown.get("ai.default.provider").text(), "open_router");
  EXPECT_EQ(shown.get("ai.default.model").text(), "automatic");
  EXPECT_FALSE(p.shows("MCP server"));
  p.world.write_message(views::SelectModelsTab{2});
  p.frame();
  EXPECT_TRUE(p.shows("MCP server"));
  EXPECT_FALSE(p.shows("Model ID"));
  // Both selections are handled in one frame in the order written. The last one wins, so the page
  // goes from tab 2 to tab 0.
  p.world.write_message(views::SelectModelsTab{1});
  p.world.write_message(views::SelectModelsTab{0});
  p.frame();
  EXPECT_TRUE(p.shows("Model ID"));
  EXPECT_EQ(p.world.get_resource<views::ActiveModelsTab>()->index, 0);
}

TEST(AgentModelsPage, WithoutAnMcpPaneTwoTabs) {
  Pages p;
  views::mount_models(p.world, p.root, [](ecs::World&, ecs::Entity) {}, std::nullopt);
  // No frame has run: mounting alone decides how many tabs there are, and a missing pane leaves
  // out its button as well as its content.
  EXPECT_EQ(p.all<views::ModelsTabButton>().size(), 2u);
  EXPECT_EQ(p.all<views::ModelsTab>().size(), 2u);
}

TEST(AgentModelsPage, ApplyPreferenceTable) {
  // 50 characters over the limit that the second case expects, so a model name that is cut can be
  // told from one that is refused.
  const std::string long_model(250, 'm');
  const common::Uuid model = common::Uuid::new_v4();
  struct Case {
    std::string field;
    std::optional<tsr_model::props::PropValue> value;
    std::function<bool(const tsr_agent::Preferences&)> holds;
    std::string what;
  };
  using tsr_model::props::PropValue;
  // The "kept" values make a change visible: the script model has something to lose on reset, and
  // the unknown field must leave the OpenRouter model alone.
  tsr_agent::Preferences start;
  start.script_model = "kept";
  start.openrouter_model = "kept";
  // An edit without a value is a reset. It empties the script model but leaves the provider alone,
  // as an unknown provider id does. The model field takes a UUID, or "automatic" for none.
  const Case cases[] = {
      {"ai.default.openrouter-model", PropValue::text("  my/model  "),
       [](const auto& p) { return p.openrouter_model == "my/model"; }, "trimmed"},
      {"ai.default.openrouter-model", PropValue::text(long_model),
       [](const auto& p) { return p.openrouter_model == std::string(200, 'm'); }, "200 characters"},
      {"ai.default.script-model", std::nullopt, [](const auto& p) { return p.script_model.empty(); }, "reset"},
      {"ai.default.provider", std::nullopt,
       [](const auto& p) { return p.provider == tsr_agent::Provider::Cloud; }, "reset changes nothing"},
      {"ai.default.provider", PropValue::text("open_router"),
       [](const auto& p) { return p.provider == tsr_agent::Provider::OpenRouter; }, "provider"},
      {"ai.default.provider", PropValue::text("other"),
       [](const auto& p) { return p.provider == tsr_agent::Provider::Cloud; }, "unknown provider"},
      {"ai.default.mcp-enabled", PropValue::boolean(true), [](const auto& p) { return p.mcp_enabled; }, "mcp"},
      {"ai.default.model", PropValue::text(model.to_string()),
       [model](const auto& p) { return p.image_model == model; }, "image model"},
      {"ai.default.model", PropValue::text("automatic"), [](const auto& p) { return !p.image_model; }, "automatic"},
      {"ai.default.unknown", PropValue::text("x"), [](const auto& p) { return p.openrouter_model == "kept"; },
       "unknown field"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so the order of the rows does not matter.
    tsr_agent::Preferences p = start;
    spec::FormEdit edit;
    edit.key = spec::FieldId(c.field);
    edit.value = c.value;
    views::apply_preference(p, edit);
    EXPECT_TRUE(c.holds(p)) << c.what;
  }
}

// Counts the updates in which the view was marked as changed, which comparing its values before
// and after would not reveal.
struct ViewProbe {
  static constexpr const char* ecs_type_name = "tessarine_agent_pages_tests::ViewProbe";
  int changes = 0;
};

void probe_view(ecs::Res<views::SettingsView> view, ecs::ResMut<ViewProbe> probe) {
  if (view.is_changed()) ++probe->changes;
}

// The chain runs the sync before the probe, so a replaced view is counted in the same
// `app.update()` that caused it.
TEST(AgentSettingsView, OnlyAShownChangeReplacesTheView) {
  ecs::App app;
  app.insert_resource(tessarine::settings::Settings{});
  app.insert_resource(session::State{});
  app.insert_resource(views::SettingsView{});
  app.insert_resource(ViewProbe{});
  app.add_systems(ecs::Update, ecs::chain(ecs::system("sync", &tessarine::agent::panel::sync_settings_view),
                                          ecs::system("probe", &probe_view)));
  app.update();
  const auto changes = [&] { return app.world().get_resource<ViewProbe>()->changes; };
  // The first update may count the freshly inserted view as a change, so later counts are compared
  // with this number and not with zero.
  const int first = changes();
  // Each call takes the session state mutably. The transcript row below thus touches the resource
  // without altering anything the pages show, and the view must stay as it is.
  auto state = [&]() -> session::State& { return app.world().resource_mut<session::State>()->get(); };
  // A transcript row is not shown on the pages.
  state().sessions[session::SessionId{1}].tool_row("Agent", "hi", "", false);
  app.update();
  EXPECT_EQ(changes(), first);
  // A preference shows in the same frame.
  app.world().resource_mut<tessarine::settings::Settings>()->get().ai_mut().provider = tsr_agent::Provider::Acp;
  app.update();
  EXPECT_EQ(changes(), first + 1);
  EXPECT_EQ(app.world().get_resource<views::SettingsView>()->preferences.provider, tsr_agent::Provider::Acp);
  // Signing in shows at once.
  tsr_cloud_client::cloud::Account account;
  // The identity carries a name but the account has no email, which is why the account text below
  // is "Signed in" while the name is "Ada".
  account.account = tsr_cloud_client::cloud::AccountIdentity{common::Uuid::new_v4(), "Ada"};
  state().account = account;
  state().account_busy = true;
  app.update();
  const views::SettingsView& v = *app.world().get_resource<views::SettingsView>();
  EXPECT_TRUE(v.signed_in);
  EXPECT_TRUE(v.busy);
  ASSERT_TRUE(v.account);
  EXPECT_EQ(v.account->second, "Ada");
  EXPECT_EQ(v.account_text, "Signed in");
  // A profile not yet known: signed in, no account pair; signing out
  // empties both.
  state().account->account.reset();
  app.update();
  EXPECT_TRUE(app.world().get_resource<views::SettingsView>()->signed_in);
  EXPECT_FALSE(app.world().get_resource<views::SettingsView>()->account);
  state().account.reset();
  app.update();
  EXPECT_FALSE(app.world().get_resource<views::SettingsView>()->signed_in);
}

}  // namespace tessarine_agent_pages_tests
