// Window-scoped state. All document windows share one world; what differs
// per window lives in world-wide resources (the preview playback, the
// window's file question, ...). When another window becomes the live one,
// each registered value is put away into the leaving window's `WindowState`
// and the entered window's own value comes back into the world; a window
// that was never live gets fresh values. A resource whose fields must behave
// application-wide registers a carry function for them.
//
// Registrations and hooks are added while plugins are built. The registry
// is detached from the world while a swap runs, so hooks and swaps can
// neither read nor extend it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"

namespace tessarine::windows::state {

// One owned value of any type, with its type's identity.
class Boxed {
 public:
  Boxed() = default;
  template <class T>
  static Boxed of(T value) {
    Boxed b;
    b.type_ = ecs::type_id<T>();
    b.value_ = Ptr(new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); });
    return b;
  }
  ecs::TypeId type() const { return type_; }
  bool empty() const { return !value_; }
  template <class T>
  const T* get() const {
    return value_ && type_ == ecs::type_id<T>() ? static_cast<const T*>(value_.get()) : nullptr;
  }
  // Moves the value out; none (and the value is destroyed) when it is not a T.
  template <class T>
  std::optional<T> take() && {
    if (!value_) return std::nullopt;
    if (type_ != ecs::type_id<T>()) {
      value_.reset();
      return std::nullopt;
    }
    std::optional<T> out(std::move(*static_cast<T*>(value_.get())));
    value_.reset();
    return out;
  }

 private:
  using Ptr = std::unique_ptr<void, void (*)(void*)>;
  ecs::TypeId type_ = 0;
  Ptr value_{nullptr, nullptr};
};

// What a document window kept of its window-scoped values when it was last
// left: empty for a window that was never live, and for the live window once
// its values are back in the world.
struct WindowState {
  static constexpr const char* ecs_type_name = "tessarine::windows::state::WindowState";
  std::map<ecs::TypeId, Boxed> kept;

  template <class T>
  const T* get() const {
    const auto it = kept.find(ecs::type_id<T>());
    return it == kept.end() ? nullptr : it->second.template get<T>();
  }
  template <class T>
  void put(T value) {
    kept.insert_or_assign(ecs::type_id<T>(), Boxed::of(std::move(value)));
  }
  template <class T>
  std::optional<T> take() {
    const auto it = kept.find(ecs::type_id<T>());
    if (it == kept.end()) return std::nullopt;
    Boxed b = std::move(it->second);
    kept.erase(it);
    return std::move(b).take<T>();
  }
  bool is_empty() const { return kept.empty(); }
};

// One switch as the swaps see it.
struct Switch {
  ecs::Entity window{};
  ecs::Entity document{};
  std::optional<ecs::Entity> previous_window;
  std::optional<ecs::Entity> previous_document;
};

using Hook = void (*)(ecs::World&);

struct Scoped {
  std::string_view name;
  // Installs the entered window's value (none: fresh) and hands back the
  // value the leaving window keeps (none: nothing to keep).
  std::function<std::optional<Boxed>(ecs::World&, const Switch&, std::optional<Boxed>)> swap;
  ecs::TypeId type_id = 0;
  std::function<std::optional<std::string>(const Boxed&)> describe;
};

struct WindowScoped {
  static constexpr const char* ecs_type_name = "tessarine::windows::state::WindowScoped";
  std::vector<Scoped> scoped;
  std::vector<Hook> leave_hooks;
  std::vector<Hook> enter_hooks;
  std::vector<Hook> rest_hooks;

  std::vector<std::string_view> names() const;
};

// The registry, created on first use.
WindowScoped& registry(ecs::App& app);

template <class T>
void window_resource_carrying(ecs::App& app, T (*init)(), void (*carry)(const T& outgoing, T& incoming)) {
  Scoped s;
  s.name = ecs::type_name<T>();
  s.type_id = ecs::type_id<T>();
  s.swap = [init, carry](ecs::World& world, const Switch&, std::optional<Boxed> held) -> std::optional<Boxed> {
    std::optional<T> incoming;
    if (held) incoming = std::move(*held).template take<T>();
    if (!incoming) incoming = init();
    auto current = world.resource_mut<T>();
    if (!current) return std::nullopt;
    if (carry) carry(current->read(), *incoming);
    T& live = current->get();
    std::swap(live, *incoming);
    return Boxed::of(std::move(*incoming));
  };
  registry(app).scoped.push_back(std::move(s));
}

template <class T>
void window_resource(ecs::App& app, T (*init)()) {
  window_resource_carrying<T>(app, init, nullptr);
}

// A window-scoped value kept in whatever form its owner keeps it: `f`
// installs the incoming value (none: fresh) and returns the leaving one.
template <class T>
void window_state(ecs::App& app, std::string_view name,
                  std::optional<T> (*f)(ecs::World&, const Switch&, std::optional<T>)) {
  Scoped s;
  s.name = name;
  s.type_id = ecs::type_id<T>();
  s.swap = [f](ecs::World& world, const Switch& sw, std::optional<Boxed> held) -> std::optional<Boxed> {
    std::optional<T> incoming;
    if (held) incoming = std::move(*held).template take<T>();
    auto out = f(world, sw, std::move(incoming));
    if (!out) return std::nullopt;
    return Boxed::of(std::move(*out));
  };
  registry(app).scoped.push_back(std::move(s));
}

// Sets the describer of T's registration; nothing when T is not registered.
template <class T>
void describe_kept(ecs::App& app, std::optional<std::string> (*f)(const T&)) {
  for (Scoped& s : registry(app).scoped) {
    if (s.type_id != ecs::type_id<T>()) continue;
    s.describe = [f](const Boxed& b) -> std::optional<std::string> {
      const T* value = b.template get<T>();
      if (!value) return std::nullopt;
      return f(*value);
    };
  }
}

void on_leave(ecs::App& app, Hook hook);
void on_enter(ecs::App& app, Hook hook);
void on_rest(ecs::App& app, Hook hook);

// Puts the live window's values away into `previous` and brings `s.window`'s
// back (nothing when they are the same window).
void swap_values(ecs::World& world, const Switch& s);
// Runs the rest hooks in registration order.
void run_rest_hooks(ecs::World& world);

// What the window keeps, for the state dump; none for a window that is gone
// or has no `WindowState`.
std::optional<std::string> describe(const ecs::World& world, ecs::Entity window);

}  // namespace tessarine::windows::state
