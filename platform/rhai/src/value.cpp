// Dropping nested values one level at a time, and counting their sizes
// without recursion (the counts kept in each shared container).
#include "value_sizes.hpp"

#include <vector>

namespace rhai {

namespace detail {

namespace {

// Whether `d` is the last holder of a container with something in it.
bool owns_nested(const Dynamic& d) {
  const auto& st = d.storage();
  if (auto* b = std::get_if<Box<Array>>(&st)) return b->unique() && !b->get().empty();
  if (auto* b = std::get_if<Box<Map>>(&st)) return b->unique() && !b->get().empty();
  if (auto* b = std::get_if<Box<FnPtr>>(&st)) return b->unique() && !b->get().curry.empty();
  return false;
}

void take(Dynamic& d, std::vector<Dynamic>& pending) {
  if (owns_nested(d)) pending.push_back(std::move(d));
}

void take_children(Dynamic& d, std::vector<Dynamic>& pending) {
  auto& st = d.storage();
  if (auto* b = std::get_if<Box<Array>>(&st)) {
    for (auto& x : b->mut()) take(x, pending);
  } else if (auto* b = std::get_if<Box<Map>>(&st)) {
    for (auto& [k, x] : b->mut()) take(x, pending);
  } else if (auto* b = std::get_if<Box<FnPtr>>(&st)) {
    for (auto& x : b->mut().curry) take(x, pending);
  }
}

// Each value taken here has had its own nested containers taken before it
// goes, so its destructor finds nothing left to release.
void drain(std::vector<Dynamic>& pending) {
  while (!pending.empty()) {
    Dynamic d = std::move(pending.back());
    pending.pop_back();
    take_children(d, pending);
  }
}

}  // namespace

void release_nested(Array& a) {
  std::vector<Dynamic> pending;
  for (auto& x : a) take(x, pending);
  drain(pending);
}

void release_nested(Map& m) {
  std::vector<Dynamic> pending;
  for (auto& [k, x] : m) take(x, pending);
  drain(pending);
}

void release_nested(FnPtr& f) {
  std::vector<Dynamic> pending;
  for (auto& x : f.curry) take(x, pending);
  drain(pending);
}

}  // namespace detail

namespace {

using detail::NestedSizes;

void add(NestedSizes& to, const NestedSizes& s) {
  to.arrays += s.arrays;
  to.maps += s.maps;
  to.strings += s.strings;
}

// The counted sizes of a container's shared body, or null for other values.
template <class T>
const detail::Shared<T>* body_of(const Dynamic& d) {
  auto* b = std::get_if<Box<T>>(&d.storage());
  return b && !b->empty_handle() ? &b->shared() : nullptr;
}

// A container being counted: its body, the next child to look at and the
// sum so far.
struct Frame {
  const detail::Shared<Array>* array = nullptr;
  const detail::Shared<Map>* map = nullptr;
  std::size_t next = 0;
  Map::const_iterator it;
  NestedSizes sum;
};

// A container whose sizes are not counted yet.
struct Uncounted {
  const detail::Shared<Array>* array = nullptr;
  const detail::Shared<Map>* map = nullptr;
  explicit operator bool() const { return array || map; }
};

// Adds what `v` brings to a container's sizes, or gives back the container
// in `v` that must be counted first.
[[gnu::always_inline]] inline Uncounted add_child(const Dynamic& v, NestedSizes& sum) {
  switch (v.kind()) {
    case Kind::String: sum.strings += v.str().size(); break;
    case Kind::Blob: sum.arrays += v.blob().size(); break;
    case Kind::Array:
      if (auto* b = body_of<Array>(v)) {
        if (!b->sized) return {b, nullptr};
        add(sum, b->sizes);
      }
      break;
    case Kind::Map:
      if (auto* b = body_of<Map>(v)) {
        if (!b->sized) return {nullptr, b};
        add(sum, b->sizes);
      }
      break;
    default: break;
  }
  return {};
}

Frame frame_of(Uncounted u) {
  Frame f;
  f.array = u.array;
  f.map = u.map;
  if (u.map) f.it = u.map->value.begin();
  return f;
}

}  // namespace

NestedSizes nested_sizes(const Dynamic& v) {
  NestedSizes top;
  Uncounted first = add_child(v, top);
  if (!first) return top;
  // Children are counted before their container, with a stack of our own
  // instead of recursion; containers counted before are not entered again.
  std::vector<Frame> stack;
  stack.push_back(frame_of(first));
  while (!stack.empty()) {
    Frame& f = stack.back();
    Uncounted child;
    if (f.array) {
      const Array& a = f.array->value;
      while (f.next < a.size() && !(child = add_child(a[f.next], f.sum))) ++f.next;
    } else {
      const Map& m = f.map->value;
      while (f.it != m.end() && !(child = add_child(f.it->second, f.sum))) ++f.it;
    }
    if (child) {
      // Counted first; this child is then added when the frame resumes.
      stack.push_back(frame_of(child));  // `f` is not used after this
      continue;
    }
    if (f.array) {
      f.sum.arrays += f.array->value.size();
      f.array->sizes = f.sum;
      f.array->sized = true;
    } else {
      f.sum.maps += f.map->value.size();
      f.map->sizes = f.sum;
      f.map->sized = true;
    }
    stack.pop_back();
  }
  add_child(v, top);
  return top;
}

std::optional<NestedSizes> counted_sizes(const Dynamic& v) {
  if (auto* b = body_of<Array>(v); b && b->sized) return b->sizes;
  if (auto* m = body_of<Map>(v); m && m->sized) return m->sizes;
  return std::nullopt;
}

void set_counted_sizes(const Dynamic& v, const NestedSizes& sizes) {
  auto keep = [&](const auto* body) {
    if (!body) return false;
    body->sizes = sizes;
    body->sized = true;
    return true;
  };
  if (!keep(body_of<Array>(v))) keep(body_of<Map>(v));
}

void forget_sizes(const Dynamic& v) {
  if (auto* b = std::get_if<Box<Array>>(&v.storage())) b->forget_sizes();
  else if (auto* m = std::get_if<Box<Map>>(&v.storage())) m->forget_sizes();
}

}  // namespace rhai
