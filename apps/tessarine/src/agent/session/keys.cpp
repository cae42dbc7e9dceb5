// The user's OpenRouter key: Save Key and Remove Key from the AI Models
// page, and the one read at start-up. The field is read and emptied in the
// frame of the action; the credential store is called on the blocking pool
// (it may wait on D-Bus), one operation at a time, and its outcome is
// applied in a later frame. The key never reaches a status text or a log.
#include "tessarine/agent/session.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "ui/editable.hpp"

namespace tessarine::agent::session {

namespace {

using tsr_cloud_client::credentials::Store;

constexpr std::string_view kKeyWhiteSpace = " \t\n\r\f\v";

// Decodes by hand. The lead byte gives n, the number of bytes that follow, and the first payload
// bits. For E2 82 AC, n is 2 and cp goes from 0x2 to 0x82 to 0x20AC, which is above kMin[2] and so
// accepted.
bool valid_utf8(std::string_view s) {
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = c;
    if (c >= 0x80) {
      if ((c >> 5) == 0x6) n = 1, cp = c & 0x1Fu;
      else if ((c >> 4) == 0xE) n = 2, cp = c & 0x0Fu;
      else if ((c >> 3) == 0x1E) n = 3, cp = c & 0x07u;
      else return false;
    }
    // Refuses a sequence cut off by the end of the text, before the loop below would read past it:
    // E2 82 leaves 2 bytes where 3 are needed.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The key fields: exactly one is what the actions read.
std::optional<ecs::Entity> key_field(ecs::World& world) {
  std::optional<ecs::Entity> found;
  std::size_t n = 0;
  for (const auto& [e, marker, field] :
       world.query<ecs::Entity, const tsr_agent::settings::OpenRouterKey, const ui::EditableText>()) {
    (void)marker;
    (void)field;
    found = e;
    ++n;
  }
  // With no field or several it is unclear which text is meant, so none is chosen.
  if (n != 1) return std::nullopt;
  return found;
}

// Empties the field and gives what it held.
std::string take_field(ecs::World& world, ecs::Entity e) {
  // The entity must still carry the field, as one just returned by key_field does; the result is
  // not checked.
  auto field = world.get_mut<ui::EditableText>(e);
  std::string text = std::move((*field)->text);
  (*field)->text.clear();
  (*field)->preedit.clear();
  (*field)->cursor = (*field)->anchor = 0;
  return text;
}

void run_op(KeyOp op, std::shared_ptr<Store> store, std::shared_ptr<KeyJobs::Slot> slot,
            std::optional<ecs::EventLoopProxy> proxy) {
  tsr_cloud_client::runtime::spawn_blocking([op = std::move(op), store = std::move(store), slot = std::move(slot),
                                             proxy = std::move(proxy)] {
    // The outcome carries its own copy of the operation, so apply() knows the kind and, for a
    // save, the key without any other record.
    KeyOutcome outcome{op, false, std::nullopt};
    switch (op.kind) {
      case KeyOp::Kind::Read: {
        auto loaded = store->load(kKeyAccount);
        outcome.ok = loaded.has_value();
        // An empty store, or a stored value that is not UTF-8, still counts as a successful read
        // but carries no key, and apply() then changes nothing.
        if (loaded && *loaded && valid_utf8(**loaded))
          outcome.read = std::make_shared<const std::string>(std::move(**loaded));
        break;
      }
      case KeyOp::Kind::Save: outcome.ok = store->save(kKeyAccount, *op.key).has_value(); break;
      case KeyOp::Kind::Clear: outcome.ok = store->clear(kKeyAccount).has_value(); break;
      case KeyOp::Kind::Refuse: break;
    }
    {
      // The outcome is stored before the wake-up, so the frame it causes finds the result in the
      // slot.
      std::lock_guard guard(slot->lock);
      slot->outcome = std::move(outcome);
    }
    if (proxy) (void)proxy->wake();
  });
}

void apply(State& state, KeyOutcome outcome) {
  switch (outcome.op.kind) {
    case KeyOp::Kind::Read:
      if (!outcome.ok) {
        // A failed read drops the key in memory, unlike a failed save or clear, which leaves the
        // present key in use and changes the status alone.
        state.openrouter_key.reset();
        state.key_status = std::string(kKeyReadFailed);
      } else if (outcome.read) {
        state.openrouter_key = std::move(*outcome.read);
        state.key_status = std::string(kKeySaved);
      }
      break;
    case KeyOp::Kind::Save:
      if (!outcome.ok) {
        state.key_status = std::string(kKeySaveFailed);
        break;
      }
      // The key comes into use once the store has accepted it. It is the same shared string the
      // operation carried, not a copy.
      state.openrouter_key = outcome.op.key;
      state.key_status = std::string(kKeySaved);
      break;
    case KeyOp::Kind::Clear:
      if (!outcome.ok) {
        state.key_status = std::string(kKeyClearFailed);
        break;
      }
      state.openrouter_key.reset();
      state.key_status = std::string(kKeyNone);
      break;
    case KeyOp::Kind::Refuse: state.key_status = std::string(kKeyInvalid); break;
  }
}

}  // namespace

// Trims the paste, then allows printable ASCII without spaces: "  ab12\n" gives "ab12", while "ab
// 12" and blank text give nullopt. The length limit applies to the trimmed key, so surrounding
// white space does not count.
std::optional<std::string> valid_key(std::string_view pasted) {
  const auto start = pasted.find_first_not_of(kKeyWhiteSpace);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view key =
      pasted.substr(start, pasted.find_last_not_of(kKeyWhiteSpace) - start + 1);
  if (key.size() > kMaxKeyBytes) return std::nullopt;
  for (const char c : key)
    if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) return std::nullopt;
  return std::string(key);
}

// Waiting operations count as well as the running one, so this stays true between two queued
// operations. Without a State it is false.
bool account_working(const ecs::World& world) {
  const auto* state = world.get_resource<State>();
  return state != nullptr && (state->account_busy || state->keys.running || !state->keys.waiting.empty());
}

void openrouter_keys(ecs::World& world, ecs::Local<KeysMemory> memory) {
  std::vector<tsr_agent::Action> actions;
  if (const auto* queue = world.messages<tsr_agent::Action>())
    memory->actions.read(*queue, [&](const tsr_agent::Action& a) {
      if (std::holds_alternative<tsr_agent::Action::SaveOpenRouterKey>(a.kind) ||
          std::holds_alternative<tsr_agent::Action::ClearOpenRouterKey>(a.kind))
        actions.push_back(a);
    });
  const auto* state_now = world.get_resource<State>();
  if (state_now == nullptr) return;
  std::optional<KeyOutcome> outcome;
  if (state_now->keys.running) {
    std::lock_guard guard(state_now->keys.done->lock);
    // Taking the outcome empties the slot, so a result is applied once and the slot is ready for
    // the next operation.
    outcome = std::exchange(state_now->keys.done->outcome, std::nullopt);
  }
  // True when the queue gives no cause to act: either an operation is still running or nothing
  // waits. An operation queued elsewhere while none runs makes it false, so it gets started
  // without any action.
  const bool idle_queue = state_now->keys.running || state_now->keys.waiting.empty();
  if (!outcome && actions.empty() && idle_queue) return;

  // 1-2. Each action reads and empties the one key field now.
  std::vector<KeyOp> ops;
  for (const tsr_agent::Action& action : actions) {
    const std::optional<ecs::Entity> field = key_field(world);
    if (std::holds_alternative<tsr_agent::Action::SaveOpenRouterKey>(action.kind)) {
      // Without a usable field there is nothing to save, so the action is dropped. A removal below
      // does not depend on the field and is queued regardless.
      if (!field) continue;
      const std::optional<std::string> key = valid_key(take_field(world, *field));
      if (key)
        ops.push_back(KeyOp{KeyOp::Kind::Save, std::make_shared<const std::string>(*key)});
      else
        ops.push_back(KeyOp{KeyOp::Kind::Refuse, nullptr});
    } else {
      if (field) (void)take_field(world, *field);
      ops.push_back(KeyOp{KeyOp::Kind::Clear, nullptr});
    }
  }

  // Fetched for writing only now, after the early return and after the fields have been changed
  // through the world.
  State& state = world.resource_mut<State>()->get();
  if (outcome) {
    // Released before the loop below, so the next operation can start in the same frame that
    // applies this result.
    state.keys.running = false;
    apply(state, std::move(*outcome));
  }
  for (KeyOp& op : ops) state.keys.waiting.push_back(std::move(op));
  // The next operations in order: a refusal is shown when its turn comes.
  while (!state.keys.running && !state.keys.waiting.empty()) {
    // The loop goes on through refusals and ends once a store operation has started. With Refuse,
    // Save, Clear waiting, the refusal is applied, Save starts, and Clear stays queued until
    // Save's outcome is in.
    KeyOp op = std::move(state.keys.waiting.front());
    state.keys.waiting.pop_front();
    if (op.kind == KeyOp::Kind::Refuse) {
      apply(state, KeyOutcome{op, false, std::nullopt});
      continue;
    }
    // Without a proxy nothing wakes the event loop, and the outcome is picked up whenever the next
    // frame runs.
    std::optional<ecs::EventLoopProxy> proxy;
    if (const auto* p = world.get_resource<ecs::EventLoopProxy>(); p && *p) proxy = *p;
    // A store set in the state takes precedence over the system's secret service.
    std::shared_ptr<Store> store = state.store ? state.store : tsr_cloud_client::credentials::secret_service();
    state.keys.running = true;
    run_op(std::move(op), std::move(store), state.keys.done, std::move(proxy));
  }
}

}  // namespace tessarine::agent::session
