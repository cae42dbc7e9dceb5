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

// What `v` adds to the sizes of the container holding it; a container's
// own sizes must be counted already.
NestedSizes contribution(const Dynamic& v) {
  NestedSizes s;
  switch (v.kind()) {
    case Kind::String: s.strings = v.str().size(); break;
    case Kind::Blob: s.arrays = v.blob().size(); break;
    case Kind::Array:
      if (auto* b = body_of<Array>(v)) s = b->sizes;
      break;
    case Kind::Map:
      if (auto* b = body_of<Map>(v)) s = b->sizes;
      break;
    default: break;
  }
  return s;
}

// A container being counted: its body and the next child to look at.
struct Frame {
  const detail::Shared<Array>* array = nullptr;
  const detail::Shared<Map>* map = nullptr;
  std::size_t next = 0;
  Map::const_iterator it;
};

// A frame for `v` when it is a container whose sizes are not counted yet.
bool frame_for(const Dynamic& v, Frame& f) {
  if (auto* b = body_of<Array>(v); b && !b->sized && !b->queued) {
    b->queued = true;
    f = Frame{b, nullptr, 0, {}};
    return true;
  }
  if (auto* m = body_of<Map>(v); m && !m->sized && !m->queued) {
    m->queued = true;
    f = Frame{nullptr, m, 0, m->value.begin()};
    return true;
  }
  return false;
}

}  // namespace

NestedSizes nested_sizes(const Dynamic& v) {
  // Children are counted before their container, with a stack of our own
  // instead of recursion; containers counted before are not entered again.
  std::vector<Frame> stack;
  Frame root;
  if (frame_for(v, root)) stack.push_back(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    Frame child;
    bool entered = false;
    if (f.array) {
      while (!entered && f.next < f.array->value.size()) entered = frame_for(f.array->value[f.next++], child);
    } else {
      while (!entered && f.it != f.map->value.end()) entered = frame_for((f.it++)->second, child);
    }
    if (entered) {
      stack.push_back(child);  // `f` is not used after this
      continue;
    }
    NestedSizes s;
    if (f.array) {
      s.arrays = f.array->value.size();
      for (auto& x : f.array->value) add(s, contribution(x));
      f.array->sizes = s;
      f.array->sized = true;
      f.array->queued = false;
    } else {
      s.maps = f.map->value.size();
      for (auto& [k, x] : f.map->value) add(s, contribution(x));
      f.map->sizes = s;
      f.map->sized = true;
      f.map->queued = false;
    }
    stack.pop_back();
  }
  return contribution(v);
}

void forget_sizes(const Dynamic& v) {
  if (auto* b = std::get_if<Box<Array>>(&v.storage())) b->forget_sizes();
  else if (auto* m = std::get_if<Box<Map>>(&v.storage())) m->forget_sizes();
}

}  // namespace rhai
