// Queries: the entities that have a set of components, with filters.
//
//   Query<Entity, const Position, Velocity, With<Player>, Without<Frozen>>
//
// Terms, in any order:
//   Entity            the entity itself
//   const C           read C (const C&)
//   C                 write C through Mut<C>, which marks it changed when used
//   Ref<C>            read C and ask is_added() / is_changed()
//   Opt<const C>      const C*, null when absent;  Opt<C>: std::optional<Mut<C>>
//   With<C>, Without<C>          presence filters
//   Added<C>, Changed<C>         C added / changed since the system last ran
//
// Iterating yields the data terms as a tuple (structured bindings), or the
// single item when there is one data term. The smallest required storage
// drives the iteration; the others are probed through their sparse index.
#pragma once

#include <array>
#include <tuple>
#include <type_traits>

#include "ecs/world.hpp"

namespace ecs {

// Turns a list of component terms into a filtered walk over the world's storages. Each
// detail::Term says which storage its term needs, whether the entity must be in it, and how to
// fetch an item. Query looks the storages up once, in its constructor, and picks the one to walk.
// For each candidate entity, match fills an array with the entity's slots in the terms' storages,
// and the fetches read by those slots, so an item may only be built after a successful match. The
// two ticks given to the constructor go to the filters and items that deal with changes.
template <class C>
struct With {};
template <class C>
struct Without {};
template <class C>
struct Added {};
template <class C>
struct Changed {};
template <class C>
struct Opt {};

namespace detail {

// Required terms can drive the walk and reject an entity that lacks the component. Excluded
// rejects one that has it, Optional looks up a slot without rejecting, and None looks up nothing.
enum class Role { None, Required, Optional, Excluded };

// A plain T lands in this primary template; the specialisations below catch const T, Entity, Ref,
// Opt and the filters. Query calls filter only for a required term whose slot was found, so a
// filter may index ticks without a check.
template <class T>
struct Term {  // C: mutable access
  using Component = T;
  static constexpr Role role = Role::Required;
  static constexpr bool data = true;
  using Item = Mut<T>;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
  static Item fetch(Storage<T>* s, std::size_t d, Entity, Tick last, Tick now) {
    return Item(&s->values[d], &s->ticks[d], last, now);
  }
};
template <class T>
struct Term<const T> {
  using Component = T;
  static constexpr Role role = Role::Required;
  static constexpr bool data = true;
  using Item = const T&;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
  static Item fetch(Storage<T>* s, std::size_t d, Entity, Tick, Tick) { return s->values[d]; }
};
// Entity has no storage. Its Component is void, its store is a null void*, and both functions
// ignore that pointer.
template <>
struct Term<Entity> {
  using Component = void;
  static constexpr Role role = Role::None;
  static constexpr bool data = true;
  using Item = Entity;
  static bool filter(void*, std::size_t, Tick) { return true; }
  static Item fetch(void*, std::size_t, Entity e, Tick, Tick) { return e; }
};
template <class T>
struct Term<Ref<T>> {
  using Component = T;
  static constexpr Role role = Role::Required;
  static constexpr bool data = true;
  using Item = Ref<T>;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
  static Item fetch(Storage<T>* s, std::size_t d, Entity, Tick last, Tick) {
    return Item(&s->values[d], &s->ticks[d], last);
  }
};
template <class T>
struct Term<Opt<const T>> {
  using Component = T;
  static constexpr Role role = Role::Optional;
  static constexpr bool data = true;
  using Item = const T*;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
  static Item fetch(Storage<T>* s, std::size_t d, Entity, Tick, Tick) {
    // npos also stands for a storage that does not exist, so s may be null and must not be touched
    // before this test.
    return d == npos ? nullptr : &s->values[d];
  }
};
template <class T>
struct Term<Opt<T>> {
  using Component = T;
  static constexpr Role role = Role::Optional;
  static constexpr bool data = true;
  using Item = std::optional<Mut<T>>;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
  static Item fetch(Storage<T>* s, std::size_t d, Entity, Tick last, Tick now) {
    if (d == npos) return std::nullopt;
    return Mut<T>(&s->values[d], &s->ticks[d], last, now);
  }
};
// Base of the filter terms. They yield no item and have no fetch, so item_one must test data
// before it names fetch.
template <class T>
struct FilterTerm {
  using Component = T;
  static constexpr bool data = false;
  using Item = void;
  static bool filter(Storage<T>*, std::size_t, Tick) { return true; }
};
template <class T>
struct Term<With<T>> : FilterTerm<T> {
  static constexpr Role role = Role::Required;
};
template <class T>
struct Term<Without<T>> : FilterTerm<T> {
  static constexpr Role role = Role::Excluded;
};
template <class T>
struct Term<Added<T>> : FilterTerm<T> {
  static constexpr Role role = Role::Required;
  // Strictly later: with last at 7, a component added at tick 8 passes and one added at tick 7
  // does not.
  static bool filter(Storage<T>* s, std::size_t d, Tick last) { return s->ticks[d].added > last; }
};
template <class T>
struct Term<Changed<T>> : FilterTerm<T> {
  static constexpr Role role = Role::Required;
  static bool filter(Storage<T>* s, std::size_t d, Tick last) { return s->ticks[d].changed > last; }
};

template <class Q>
using StorageOf = std::conditional_t<std::is_void_v<typename Term<Q>::Component>, void*,
                                     Storage<typename Term<Q>::Component>*>;

// Filters contribute an empty tuple, which tuple_cat drops: Query<Entity, const A, With<B>> yields
// tuple<Entity, const A&>.
template <class Q>
using ItemTuple = std::conditional_t<Term<Q>::data, std::tuple<typename Term<Q>::Item>, std::tuple<>>;

template <class Tuple>
struct Unwrap {
  using type = Tuple;
  static type get(Tuple&& t) { return std::move(t); }
};
template <class One>
struct Unwrap<std::tuple<One>> {
  using type = One;
  static type get(std::tuple<One>&& t) { return std::get<0>(std::move(t)); }
};

}  // namespace detail

template <class... Q>
class Query {
  static constexpr std::size_t N = sizeof...(Q);
  using Tuple = decltype(std::tuple_cat(std::declval<detail::ItemTuple<Q>>()...));
  using Unwrap = detail::Unwrap<Tuple>;

 public:
  using Item = typename Unwrap::type;
  // What get() and single() return: a pointer when the item is one
  // reference, an optional otherwise; both test, `*` and `->` alike.
  using Found = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*, std::optional<Item>>;

  // Storage pointers are taken here and never refreshed. A storage that is missing now stays
  // missing for this Query, even if the component is inserted later.
  Query(World& world, Tick last_run, Tick this_run)
      : world_(&world), last_run_(last_run), this_run_(this_run) {
    init(std::index_sequence_for<Q...>{});
  }

  // Points back at its Query, which must outlive it. The constructor and ++ both settle, so the
  // iterator rests either on a match or at the end.
  class iterator {
   public:
    iterator(Query* q, std::size_t pos) : q_(q), pos_(pos) { settle(); }
    Item operator*() const { return q_->item_at(entity_, idx_); }
    iterator& operator++() {
      ++pos_;
      settle();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return pos_ >= q_->extent(); }

   private:
    void settle() {
      for (; pos_ < q_->extent(); ++pos_) {
        entity_ = q_->entity_at_pos(pos_);
        // match fills idx_ as it tests, and operator* reads those slots until the next settle
        // overwrites them.
        if (!entity_.is_null() && q_->match(entity_, idx_, pos_)) return;
      }
    }
    Query* q_;
    std::size_t pos_;
    Entity entity_;
    std::array<std::size_t, N> idx_{};
  };

  iterator begin() { return iterator(this, 0); }
  std::default_sentinel_t end() { return {}; }

  // The end is read once up front, so f must not change the size of the driving storage. Collect
  // the entities first and add or remove components after the walk.
  template <class F>
  void for_each(F&& f) {
    std::array<std::size_t, N> idx{};
    const std::size_t n = extent();
    for (std::size_t pos = 0; pos < n; ++pos) {
      const Entity e = entity_at_pos(pos);
      if (e.is_null() || !match(e, idx, pos)) continue;
      // A single data term is passed as itself. Several are spread into separate arguments, and
      // with filters alone f is called without arguments.
      if constexpr (std::tuple_size_v<Tuple> == 1)
        f(item_at(e, idx));
      else
        std::apply(f, tuple_at(e, idx));
    }
  }

  // Passes no position, so each term is looked up by entity and the driver plays no part. The
  // alive check matters for queries without a required term, where a dead entity could otherwise
  // match.
  Found get(Entity e) {
    std::array<std::size_t, N> idx{};
    if (!world_->is_alive(e) || !match(e, idx)) return Found{};
    return found(item_at(e, idx));
  }
  bool contains(Entity e) {
    std::array<std::size_t, N> idx{};
    return world_->is_alive(e) && match(e, idx);
  }
  // Has to walk everything, since filters decide the number and no storage size gives it. The
  // items themselves are not built.
  std::size_t count() {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
  }
  bool empty() { return begin() == end(); }
  // The one match, or nothing when there are none or several.
  Found single() {
    auto it = begin();
    if (it == end()) return Found{};
    // Kept before advancing, because ++ overwrites the iterator's entity and slots.
    Found out = found(*it);
    ++it;
    if (it != end()) return Found{};
    return out;
  }

 private:
  static Found found(Item&& item) {
    if constexpr (std::is_reference_v<Item>)
      return &item;
    else
      return Found(std::move(item));
  }

  // Fills stores_ in term order, then picks the driver among the required terms. Only a strictly
  // smaller storage replaces the current choice: with sizes 500, 20 and 20 the second term drives.
  // One absent required storage makes the whole walk empty.
  template <std::size_t... I>
  void init(std::index_sequence<I...>) {
    ((std::get<I>(stores_) = store_of<Q>()), ...);
    bool missing = false;
    std::size_t best = detail::npos;
    (
        [&] {
          if constexpr (detail::Term<Q>::role == detail::Role::Required) {
            auto* s = std::get<I>(stores_);
            if (!s) {
              missing = true;
            } else if (best == detail::npos || s->size() < best) {
              best = s->size();
              driver_ = s;
            }
          }
        }(),
        ...);
    empty_ = missing;
  }

  template <class T>
  detail::StorageOf<T> store_of() {
    using C = typename detail::Term<T>::Component;
    if constexpr (std::is_void_v<C>)
      return nullptr;
    else
      return world_->template storage_if<C>();
  }

  // Without a required term there is no driver, and the walk covers the world's entity slots
  // instead.
  std::size_t extent() const {
    if (empty_) return 0;
    return driver_ ? driver_->entities.size() : world_->entity_slots();
  }
  Entity entity_at_pos(std::size_t pos) const {
    return driver_ ? driver_->entities[pos] : world_->entity_at(pos);
  }

  // `pos` is the entity's slot in the driving storage, when it came from there.
  bool match(Entity e, std::array<std::size_t, N>& idx, std::size_t pos = detail::npos) {
    return match_terms(e, idx, pos, std::index_sequence_for<Q...>{});
  }
  // The fold stops at the first failing term and leaves the later entries of idx as they were, so
  // idx has meaning only when this returns true.
  template <std::size_t... I>
  bool match_terms(Entity e, std::array<std::size_t, N>& idx, std::size_t pos, std::index_sequence<I...>) {
    return (match_one<I, Q>(e, idx, pos) && ...);
  }
  template <std::size_t I, class T>
  bool match_one(Entity e, std::array<std::size_t, N>& idx, std::size_t pos) {
    using Tm = detail::Term<T>;
    if constexpr (Tm::role == detail::Role::None) {
      return true;
    } else {
      auto* s = std::get<I>(stores_);
      // When this term's storage drives the walk, pos already is the slot and the lookup is saved.
      // In Query<C, Changed<C>> both terms share the storage, so both take pos.
      const std::size_t d = (pos != detail::npos && driver_ && static_cast<detail::ErasedStorage*>(s) == driver_)
                                ? pos
                                : (s ? s->find(e) : detail::npos);
      idx[I] = d;
      if constexpr (Tm::role == detail::Role::Required)
        return d != detail::npos && Tm::filter(s, d, last_run_);
      else if constexpr (Tm::role == detail::Role::Excluded)
        return d == detail::npos;
      else
        return true;
    }
  }

  Tuple tuple_at(Entity e, const std::array<std::size_t, N>& idx) {
    return tuple_terms(e, idx, std::index_sequence_for<Q...>{});
  }
  template <std::size_t... I>
  Tuple tuple_terms(Entity e, const std::array<std::size_t, N>& idx, std::index_sequence<I...>) {
    return std::tuple_cat(item_one<I, Q>(e, idx)...);
  }
  template <std::size_t I, class T>
  detail::ItemTuple<T> item_one(Entity e, const std::array<std::size_t, N>& idx) {
    using Tm = detail::Term<T>;
    if constexpr (Tm::data)
      return detail::ItemTuple<T>(Tm::fetch(std::get<I>(stores_), idx[I], e, last_run_, this_run_));
    else
      return {};
  }
  Item item_at(Entity e, const std::array<std::size_t, N>& idx) { return Unwrap::get(tuple_at(e, idx)); }

  World* world_;
  Tick last_run_;
  Tick this_run_;
  std::tuple<detail::StorageOf<Q>...> stores_;
  detail::ErasedStorage* driver_ = nullptr;
  bool empty_ = false;
};

// For code that holds the World itself. FunctionSystem::run sets last_change_tick_ to the system's
// own previous run while an exclusive system executes, which makes the change filters here
// relative to that system.
template <class... Q>
Query<Q...> World::query() {
  return Query<Q...>(*this, last_change_tick_, change_tick_);
}

}  // namespace ecs
