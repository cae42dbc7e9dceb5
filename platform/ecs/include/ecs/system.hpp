// Systems: functions whose parameters say what they use of the world.
//
//   void move(Query<Position, const Velocity> q, Res<Time> time) { ... }
//   void spawn(Commands commands, Local<int> count) { ... }
//   void filter(World& world) { ... }            // exclusive: the whole world
//   bool shown(OptRes<Presenting> p) { ... }     // a run condition
//
// Parameters:
//   Res<R>, ResMut<R>         a resource; the system is skipped (with one
//                             error) while it is absent
//   OptRes<R>, OptResMut<R>   a resource that may be absent
//   Query<...>                see ecs/query.hpp
//   MessageReader<M>          new messages of M since this system last read
//   MessageWriter<M>          sends M
//   Local<T>                  state of this system alone, default-constructed
//   Commands                  deferred structural changes, applied in order
//                             right after the system returns
//   World&                    exclusive access; the system is exclusive
//   Trigger<E>&               in observers: the event being delivered
//
// Every run takes the world's next tick; change detection compares against
// the tick of the system's previous run. The single-threaded executor runs
// systems one at a time; the access recorded in SystemMeta (exclusive,
// main-thread resources) is what a parallel executor would schedule by.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "ecs/query.hpp"
#include "ecs/world.hpp"

namespace ecs {

// Turns an ordinary function into a System by matching each parameter type to a SystemParam that
// knows how to fetch it. make_system reads the parameter list through FnTraits and builds a
// FunctionSystem, which keeps one state per parameter between runs. A run takes a tick, checks
// that the parameters are available, fetches them while calling the function, records the tick and
// applies deferred commands, in that order. A Condition wraps such systems in a tree of shared
// nodes and reads their bool result.
struct SystemMeta {
  std::string name;
  bool exclusive = false;
  bool main_thread = false;  // uses a main-thread-only resource
  // Tick of the last run that got past the availability check. It starts at 0, so whatever carries
  // a later tick looks new to the first run.
  Tick last_run = 0;
  // One flag for the whole system: after the first reported problem, a different missing parameter
  // is not logged.
  bool reported_missing = false;
};

// Lives for a single run, on the stack of FunctionSystem::run. Parameter fetchers read the ticks
// from it and may write to meta.
struct SystemContext {
  World& world;
  SystemMeta& meta;
  Tick this_run;
  // Points to a Trigger<E> when an event is being delivered. The type is erased here and restored
  // by SystemParam<Trigger<E>>.
  void* trigger;
};

class System {
 public:
  virtual ~System() = default;
  const std::string& name() const { return meta_.name; }
  const SystemMeta& meta() const { return meta_; }
  // Meaningful only after initialize, which is where a World parameter sets the flag.
  bool is_exclusive() const { return meta_.exclusive; }
  virtual void initialize(World& world) = 0;
  // Runs once and applies the system's commands. Returns the function's
  // result for conditions (true for systems that return nothing); false when
  // a required resource was missing and the system did not run.
  virtual bool run(World& world, void* trigger = nullptr) = 0;
  virtual bool initialized() const = 0;

 protected:
  SystemMeta meta_;
};

// ---------------------------------------------------------------------------
// Resource parameters.

template <class R>
class Res {
 public:
  Res(const R* value, const ComponentTicks* ticks, Tick last_run)
      : value_(value), ticks_(ticks), last_run_(last_run) {}
  const R& operator*() const { return *value_; }
  const R* operator->() const { return value_; }
  const R& get() const { return *value_; }
  bool is_added() const { return ticks_->added > last_run_; }
  bool is_changed() const { return ticks_->changed > last_run_; }

 private:
  // Plain pointers into the world, not owned, so a system must not keep a Res beyond its run.
  const R* value_;
  const ComponentTicks* ticks_;
  Tick last_run_;
};

template <class R>
class ResMut : public Mut<R> {
 public:
  using Mut<R>::Mut;
  explicit ResMut(Mut<R> m) : Mut<R>(m) {}
};

// The operators * and -> need a resource to be present, so test the bool first. get() returns null
// for an absent one, and the two change questions answer false.
template <class R>
class OptRes {
 public:
  OptRes() = default;
  explicit OptRes(Res<R> r) : res_(r) {}
  explicit operator bool() const { return res_.has_value(); }
  const R& operator*() const { return **res_; }
  const R* operator->() const { return res_->operator->(); }
  const R* get() const { return res_ ? res_->operator->() : nullptr; }
  bool is_added() const { return res_ && res_->is_added(); }
  bool is_changed() const { return res_ && res_->is_changed(); }

 private:
  std::optional<Res<R>> res_;
};

template <class R>
class OptResMut {
 public:
  OptResMut() = default;
  explicit OptResMut(Mut<R> m) : res_(m) {}
  explicit operator bool() const { return res_.has_value(); }
  R& operator*() { return **res_; }
  R* operator->() { return res_->operator->(); }
  // Like * and ->, valid only when the resource is present.
  Mut<R>& as_mut() { return *res_; }
  bool is_added() const { return res_ && res_->is_added(); }
  bool is_changed() const { return res_ && res_->is_changed(); }

 private:
  std::optional<Mut<R>> res_;
};

// Refers to a value inside the system's states_, which is built once, so what one run writes the
// next run reads.
template <class T>
class Local {
 public:
  explicit Local(T& value) : value_(&value) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T& get() const { return *value_; }

 private:
  T* value_;
};

// ---------------------------------------------------------------------------
// Message parameters.

template <class M>
class MessageReader {
 public:
  // The queue is null when the world has none for M, and the methods then act as on an empty
  // queue. The cursor belongs to the system's state and outlives this reader.
  MessageReader(Messages<M>* queue, MessageCursor<M>& cursor) : queue_(queue), cursor_(&cursor) {}

  // Unread messages, oldest first; reading them moves this reader's cursor.
  std::vector<const M*> read() {
    std::vector<const M*> out;
    if (!queue_) return out;
    // Counted before the read, which moves the cursor.
    out.reserve(cursor_->unread(*queue_));
    // Addresses are collected, not copies, so the pointers are good only while the queue keeps
    // these messages in place.
    cursor_->read(*queue_, [&](const M& m) { out.push_back(&m); });
    return out;
  }
  // The same without collecting: f(const M&) for each unread message.
  template <class F>
  void for_each(F&& f) {
    if (queue_) cursor_->read(*queue_, f);
  }
  std::size_t size() const { return queue_ ? cursor_->unread(*queue_) : 0; }
  bool empty() const { return size() == 0; }
  void clear() {
    if (queue_) cursor_->clear(*queue_);
  }

 private:
  Messages<M>* queue_;
  MessageCursor<M>* cursor_;
};

template <class M>
class MessageWriter {
 public:
  explicit MessageWriter(World& world) : world_(&world) {}
  bool write(M message) { return world_->write_message(std::move(message)); }

 private:
  World* world_;
};

// ---------------------------------------------------------------------------
// Observers receive their event through Trigger<E>.

template <class E>
class Trigger {
 public:
  // Both targets start equal. set_target moves only target_, so original_ keeps naming the entity
  // first triggered while the event bubbles.
  Trigger(E& event, Entity target, bool propagate)
      : event_(&event), target_(target), original_(target), propagate_(propagate) {}
  E& event() { return *event_; }
  const E& event() const { return *event_; }
  E* operator->() { return event_; }
  Entity target() const { return target_; }  // null for untargeted triggers
  Entity original_target() const { return original_; }
  // Stops (false) or continues bubbling to the target's parent.
  void propagate(bool on) { propagate_ = on; }
  bool propagating() const { return propagate_; }
  void set_target(Entity e) { target_ = e; }

 private:
  E* event_;
  Entity target_;
  Entity original_;
  bool propagate_;
};

// ---------------------------------------------------------------------------
// Parameter fetching.

template <class P>
struct SystemParam;

// Each parameter kind supplies the same pieces: init builds the state kept between runs, available
// says whether the system may run, get makes the argument, and missing names what was absent. get
// relies on available having returned true in the same run, so the resource pointer is not tested
// again.
template <class R>
struct SystemParam<Res<R>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext& cx) { return cx.world.contains_resource<R>(); }
  static Res<R> get(State&, SystemContext& cx) {
    note_thread<R>(cx);
    return Res<R>(cx.world.get_resource<R>(), cx.world.resource_ticks(type_id<R>()), cx.meta.last_run);
  }
  template <class T>
  static void note_thread(SystemContext& cx) {
    // Noted when the resource is fetched, not in init, so main_thread can still be false for a
    // system that has not yet run with the resource present.
    if (cx.world.is_main_thread_resource(type_id<T>())) cx.meta.main_thread = true;
  }
  static std::string_view missing() { return type_name<R>(); }
};

template <class R>
struct SystemParam<ResMut<R>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext& cx) { return cx.world.contains_resource<R>(); }
  static ResMut<R> get(State&, SystemContext& cx) {
    SystemParam<Res<R>>::template note_thread<R>(cx);
    // resource_ticks hands out read-only ticks; the cast is what lets Mut record this_run on a
    // change.
    return ResMut<R>(cx.world.get_resource<R>(),
                     const_cast<ComponentTicks*>(cx.world.resource_ticks(type_id<R>())), cx.meta.last_run,
                     cx.this_run);
  }
  static std::string_view missing() { return type_name<R>(); }
};

template <class R>
struct SystemParam<OptRes<R>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  static OptRes<R> get(State&, SystemContext& cx) {
    // This parameter never blocks the system, so absence is handled here and becomes an empty
    // value.
    if (!cx.world.contains_resource<R>()) return {};
    typename SystemParam<Res<R>>::State st;
    return OptRes<R>(SystemParam<Res<R>>::get(st, cx));
  }
  static std::string_view missing() { return {}; }
};

template <class R>
struct SystemParam<OptResMut<R>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  static OptResMut<R> get(State&, SystemContext& cx) {
    if (!cx.world.contains_resource<R>()) return {};
    // ResMut keeps no state, so a throwaway one is enough to reuse its get, including the
    // main-thread note.
    typename SystemParam<ResMut<R>>::State st;
    return OptResMut<R>(SystemParam<ResMut<R>>::get(st, cx));
  }
  static std::string_view missing() { return {}; }
};

template <class T>
struct SystemParam<Local<T>> {
  using State = T;
  // T{} gives a defined start, such as 0 for an int or false for a bool; run_once relies on the
  // latter.
  static State init(World&, SystemMeta&) { return T{}; }
  static bool available(State&, SystemContext&) { return true; }
  static Local<T> get(State& s, SystemContext&) { return Local<T>(s); }
  static std::string_view missing() { return {}; }
};

template <class... Q>
struct SystemParam<Query<Q...>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  // Built anew for each run, so storages created since the previous run are found.
  static Query<Q...> get(State&, SystemContext& cx) {
    return Query<Q...>(cx.world, cx.meta.last_run, cx.this_run);
  }
  static std::string_view missing() { return {}; }
};

template <class M>
struct SystemParam<MessageReader<M>> {
  using State = MessageCursor<M>;
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  static MessageReader<M> get(State& s, SystemContext& cx) {
    auto* q = cx.world.messages<M>();
    // An unregistered message type does not stop the system. It is reported once, and the system
    // runs with a reader that yields nothing.
    if (!q && !cx.meta.reported_missing) {
      cx.meta.reported_missing = true;
      cx.world.report_unregistered_message(type_id<M>());
    }
    return MessageReader<M>(q, s);
  }
  static std::string_view missing() { return {}; }
};

template <class M>
struct SystemParam<MessageWriter<M>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  static MessageWriter<M> get(State&, SystemContext& cx) { return MessageWriter<M>(cx.world); }
  static std::string_view missing() { return {}; }
};

template <>
struct SystemParam<Commands> {
  using State = CommandQueue;
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext&) { return true; }
  static Commands get(State& s, SystemContext& cx) { return Commands(cx.world, s); }
  static std::string_view missing() { return {}; }
  // Having an apply makes this parameter Deferred, so FunctionSystem calls it after the function
  // has returned. Until then the commands wait in the system's state.
  static void apply(State& s, World& w) { s.apply(w); }
};

template <>
struct SystemParam<World> {
  struct State {};
  // Both flags are set at initialisation, so FunctionSystem::run already sees exclusive on the
  // first run.
  static State init(World&, SystemMeta& meta) {
    meta.exclusive = true;
    meta.main_thread = true;
    return {};
  }
  static bool available(State&, SystemContext&) { return true; }
  static World& get(State&, SystemContext& cx) { return cx.world; }
  static std::string_view missing() { return {}; }
};

template <class E>
struct SystemParam<Trigger<E>> {
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static bool available(State&, SystemContext& cx) { return cx.trigger != nullptr; }
  // The cast is unchecked: whoever runs an observer of E must pass a pointer to a Trigger<E> and
  // to nothing else.
  static Trigger<E>& get(State&, SystemContext& cx) { return *static_cast<Trigger<E>*>(cx.trigger); }
  static std::string_view missing() { return "the trigger"; }
};

namespace detail {

// Callable objects are reduced to the signature of their operator(). A generic lambda has no
// single one whose address can be taken, so it does not compile as a system.
template <class F>
struct FnTraits : FnTraits<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};

// Strips const and references, so a parameter written World& finds SystemParam<World>.
template <class P>
using ParamOf = SystemParam<std::remove_cvref_t<P>>;

template <class P>
concept Deferred = requires(typename ParamOf<P>::State& s, World& w) { ParamOf<P>::apply(s, w); };

template <class F, class Args>
class FunctionSystem;

template <class F, class... A>
class FunctionSystem<F, std::tuple<A...>> final : public System {
  using Ret = typename FnTraits<F>::Ret;
  using States = std::tuple<typename ParamOf<A>::State...>;

 public:
  FunctionSystem(std::string name, F fn) : fn_(std::move(fn)) { meta_.name = std::move(name); }

  void initialize(World& world) override {
    // run calls this each time. Without the test, each run would reset Locals and message cursors.
    if (states_) return;
    states_.emplace(ParamOf<A>::init(world, meta_)...);
  }
  bool initialized() const override { return states_.has_value(); }

  bool run(World& world, void* trigger) override {
    initialize(world);
    // Taken before the availability check, so a skipped run uses up a tick too.
    const Tick this_run = world.increment_change_tick();
    SystemContext cx{world, meta_, this_run, trigger};
    // Leaving here keeps last_run as it was, so changes made while the system was skipped still
    // count. After a run at tick 5 and a skip at 9, a run at 12 still sees a change made at 8,
    // since 8 > 5.
    if (!available(cx, std::index_sequence_for<A...>{})) return false;
    // Exclusive code asks the world itself about changes: measure them from
    // this system's previous run.
    const Tick outer_last = world.last_change_tick();
    // World::query reads this tick. The outer value is restored below because an exclusive system
    // can itself run other systems.
    if (meta_.exclusive) world.set_last_change_tick(meta_.last_run);
    // Only a return type of exactly bool replaces this. Any other return value is dropped and the
    // run reports true.
    bool result = true;
    if constexpr (std::is_same_v<Ret, bool>)
      result = call(cx, std::index_sequence_for<A...>{});
    else
      call(cx, std::index_sequence_for<A...>{});
    if (meta_.exclusive) world.set_last_change_tick(outer_last);
    // Set after the call, because the parameters are fetched inside it and compare against the
    // previous value.
    meta_.last_run = this_run;
    // Comes last, when the function has returned and its queries and references are gone, so
    // structural changes cannot pull storage from under them.
    apply_deferred(world, std::index_sequence_for<A...>{});
    return result;
  }

 private:
  template <std::size_t... I>
  bool available(SystemContext& cx, std::index_sequence<I...>) {
    std::string_view missing;
    // The fold stops at the first unavailable parameter, and the error names that one alone.
    const bool ok = ([&] {
      if (ParamOf<A>::available(std::get<I>(*states_), cx)) return true;
      missing = ParamOf<A>::missing();
      return false;
    }() && ...);
    if (!ok && !meta_.reported_missing) {
      meta_.reported_missing = true;
      log::error("system " + meta_.name + " did not run: " + std::string(missing) + " is missing");
    }
    return ok;
  }
  template <std::size_t... I>
  decltype(auto) call(SystemContext& cx, std::index_sequence<I...>) {
    // The language leaves the order in which arguments are evaluated open, so no get may depend on
    // another one having run.
    return fn_(ParamOf<A>::get(std::get<I>(*states_), cx)...);
  }
  template <std::size_t... I>
  void apply_deferred(World& world, std::index_sequence<I...>) {
    (
        [&] {
          // The comma fold goes left to right: with two Commands parameters, the first one's queue
          // is applied first.
          if constexpr (Deferred<A>) ParamOf<A>::apply(std::get<I>(*states_), world);
        }(),
        ...);
  }

  F fn_;
  std::optional<States> states_;
};

}  // namespace detail

// Wraps a function (or lambda) as a named system.
template <class F>
std::unique_ptr<System> make_system(std::string name, F fn) {
  using Fn = std::decay_t<F>;
  using Args = typename detail::FnTraits<Fn>::Args;
  // Fn is the decayed type, so a plain function is stored as a pointer and a lambda as an object
  // with its captures.
  return std::make_unique<detail::FunctionSystem<Fn, Args>>(std::move(name), std::move(fn));
}

// ---------------------------------------------------------------------------
// Run conditions: systems that return bool and keep their own ticks, so
// "added since the condition last ran" is its own question. Combine with
// `or_`, `and_`, `not_`.

class Condition {
 public:
  struct Node {
    virtual ~Node() = default;
    virtual void initialize(World& world) = 0;
    virtual bool evaluate(World& world) = 0;
  };

  // Leaves no node. Test such a condition with the bool operator before initialize or evaluate,
  // which dereference node_ unchecked.
  Condition() = default;
  explicit Condition(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  // The constraints leave Condition objects and shared node pointers to the other constructors,
  // which this template would otherwise compete with.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Condition> && !std::is_convertible_v<F, std::shared_ptr<Node>>)
  Condition(F fn);  // NOLINT: a lambda or function converts to a condition

  void initialize(World& world) const { node_->initialize(world); }
  bool evaluate(World& world) const { return node_->evaluate(world); }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  // Copies share the node and with it the ticks and Locals, so copies of one run_once() give a
  // single true between them.
  std::shared_ptr<Node> node_;
};

namespace detail {

struct LeafCondition final : Condition::Node {
  explicit LeafCondition(std::unique_ptr<System> s) : system(std::move(s)) {}
  void initialize(World& world) override { system->initialize(world); }
  // Each evaluation is a full run that moves the leaf's ticks. Take resource_changed and a change
  // at tick 12: a leaf last run at 10 and now at 13 gives true, and the next evaluation finds 12 >
  // 13 false. A missing required resource also gives false.
  bool evaluate(World& world) override { return system->run(world); }
  std::unique_ptr<System> system;
};

struct CombinedCondition final : Condition::Node {
  enum class Op { Or, And, Not } op;
  Condition a, b;
  CombinedCondition(Op o, Condition x, Condition y) : op(o), a(std::move(x)), b(std::move(y)) {}
  void initialize(World& world) override {
    a.initialize(world);
    // Not has an empty b, whose null node must not be used.
    if (b) b.initialize(world);
  }
  bool evaluate(World& world) override {
    switch (op) {
      case Op::Or: return a.evaluate(world) || b.evaluate(world);
      case Op::And: return a.evaluate(world) && b.evaluate(world);
      // A leaf that could not run for want of a resource counts as false, so its negation is true.
      case Op::Not: return !a.evaluate(world);
    }
    return false;
  }
};

}  // namespace detail

// The constraint must repeat the one in the class, or this would not match the declared
// constructor.
template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Condition> && !std::is_convertible_v<F, std::shared_ptr<Condition::Node>>)
Condition::Condition(F fn)
    : node_(std::make_shared<detail::LeafCondition>(make_system("condition", std::move(fn)))) {}

// Short-circuit: the right side is not evaluated (and its ticks do not move)
// when the left side decides.
inline Condition or_(Condition a, Condition b) {
  return Condition(std::make_shared<detail::CombinedCondition>(detail::CombinedCondition::Op::Or,
                                                               std::move(a), std::move(b)));
}
inline Condition and_(Condition a, Condition b) {
  return Condition(std::make_shared<detail::CombinedCondition>(detail::CombinedCondition::Op::And,
                                                               std::move(a), std::move(b)));
}
inline Condition not_(Condition a) {
  return Condition(std::make_shared<detail::CombinedCondition>(detail::CombinedCondition::Op::Not,
                                                               std::move(a), Condition()));
}

// Common conditions.
template <class R>
Condition resource_exists() {
  // Takes OptRes because absence is an answer here; with Res the leaf would be skipped and log an
  // error.
  return Condition([](OptRes<R> r) { return static_cast<bool>(r); });
}
template <class R>
Condition resource_added() {
  return Condition([](OptRes<R> r) { return r.is_added(); });
}
template <class R>
Condition resource_changed() {
  return Condition([](OptRes<R> r) { return r.is_changed(); });
}
template <class M>
Condition on_message() {
  return Condition([](MessageReader<M> reader) {
    const bool any = !reader.empty();
    // Marks the waiting messages as read, so they count once together: three unread messages give
    // one true, and the next evaluation is false unless more arrive.
    reader.clear();
    return any;
  });
}
// Being asked uses up the one true, whether or not the guarded system then runs. In
// and_(run_once(), x) a false x wastes it, while and_(x, run_once()) does not ask until x holds.
inline Condition run_once() {
  return Condition([](Local<bool> done) {
    if (*done) return false;
    *done = true;
    return true;
  });
}

}  // namespace ecs
