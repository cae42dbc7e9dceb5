// Standard library: arrays.
#include <algorithm>

#include "eval.hpp"
#include "messages.hpp"
#include "stdlib.hpp"

namespace rhai {

namespace {

using R = Result<Dynamic>;

Error not_bool(const Engine& e, const Dynamic& v) {
  return make_error(ErrorKind::MismatchDataType, "Data type incorrect: " + type_name_of(e, v) + " (expecting bool)");
}

// A string argument names a callback function when one of that name exists.
std::optional<FnPtr> as_callback(CallContext& c, const Dynamic& v) {
  if (v.is_fnptr()) return v.fnptr();
  // The lookup tries one parameter and then two, because index_of passes a callback the element
  // and, as an extra, its index. Without a state, or when nothing matches, the string stays plain
  // data to search for.
  if (v.is_string() && c.state() &&
      (find_script_fn(*c.state(), v.str(), 1) || find_script_fn(*c.state(), v.str(), 2))) {
    FnPtr f;
    f.name = v.str();
    return f;
  }
  return std::nullopt;
}

// Finds the first match at or after start, or gives -1. A callback runs on each element until one
// answers true; any other value is compared with values_equal. A start of -2 on five elements
// begins at index 3.
Result<INT> index_of(CallContext& c, Array& a, const Dynamic& what, INT start) {
  std::size_t s = clamp_start(start, a.size());
  if (auto fp = as_callback(c, what)) {
    for (std::size_t i = s; i < a.size(); ++i) {
      auto r = c.call_fn_ptr_ext(*fp, nullptr, {a[i]}, {Dynamic(INT(i))}, true);
      if (!r) return std::unexpected(r.error());
      if (!r->is_bool()) return std::unexpected(not_bool(c.engine(), *r));
      if (r->as_bool()) return INT(i);
    }
    return INT{-1};
  }
  for (std::size_t i = s; i < a.size(); ++i)
    if (values_equal(a[i], what)) return INT(i);
  return INT{-1};
}

// Runs a callback on element i and insists on a bool answer. The index travels in the separate
// extras list, not among the regular arguments. Callers must check for an error before reading the
// bool.
Result<bool> predicate(CallContext& c, const FnPtr& f, Array& a, std::size_t i) {
  auto r = c.call_fn_ptr_ext(f, nullptr, {a[i]}, {Dynamic(INT(i))}, true);
  if (!r) return std::unexpected(r.error());
  if (!r->is_bool()) return std::unexpected(not_bool(c.engine(), *r));
  return r->as_bool();
}

// Sorts in place and stably: by natural order when cmp is null, otherwise by calling the script
// comparator.
Result<void> sort_array(CallContext& c, Array& a, const FnPtr* cmp) {
  if (!cmp) {
    if (a.empty()) return {};
    // The first element fixes the kind and the rest must share it, because the accessors below are
    // chosen from k alone. An integer next to a float fails before anything has moved.
    Kind k = a[0].kind();
    for (auto& x : a)
      if (x.kind() != k) return std::unexpected(runtime_error("Cannot sort an array of mixed types"));
    std::stable_sort(a.begin(), a.end(), [&](const Dynamic& x, const Dynamic& y) {
      switch (k) {
        case Kind::Int: return x.as_int() < y.as_int();
        case Kind::Float: return x.as_float() < y.as_float();
        case Kind::String: return x.str() < y.str();
        case Kind::Char: return x.as_char() < y.as_char();
        case Kind::Bool: return x.as_bool() < y.as_bool();
        // Kinds without a case compare as equal, so the stable sort leaves such an array in its
        // existing order.
        default: return false;
      }
    });
    return {};
  }
  // The comparison lambda can only return bool, so the first script error is parked here. After
  // that it answers false without calling the script, and the error is returned once the sort
  // ends, with the array possibly partly reordered.
  std::optional<Error> err;
  std::stable_sort(a.begin(), a.end(), [&](const Dynamic& x, const Dynamic& y) {
    if (err) return false;
    auto r = c.call_fn_ptr(*cmp, {x, y});
    if (!r) {
      err = r.error();
      return false;
    }
    // Only a negative integer puts x before y; any other result counts as not before.
    if (r->is_int()) return r->as_int() < 0;
    return false;
  });
  if (err) return std::unexpected(*err);
  return {};
}

// Turns a script's start and length into an offset and count that fit inside a, so callers can
// build iterators from them directly. For five elements, start -2 and length 10 give {3, 2}, and
// start 1 with length -1 gives {1, 0}.
std::pair<std::size_t, std::size_t> span(const Array& a, INT start, INT len) {
  std::size_t s = clamp_start(start, a.size());
  if (len <= 0) return {s, 0};
  std::size_t l = std::min<std::size_t>(std::size_t(len), a.size() - s);
  return {s, l};
}

}  // namespace

void register_array_lib(Engine& e) {
  e.register_fn("len", [](const Array& a) { return INT(a.size()); });
  e.register_fn("is_empty", [](const Array& a) { return a.empty(); });
  e.register_fn("push", [](Array& a, Dynamic v) { a.push_back(std::move(v)); });
  e.register_fn("append", [](Array& a, const Array& b) { a.insert(a.end(), b.begin(), b.end()); });
  e.register_fn("+=", [](Array& a, const Array& b) { a.insert(a.end(), b.begin(), b.end()); });
  e.register_fn("+=", [](Array& a, Dynamic v) { a.push_back(std::move(v)); });
  e.register_fn("insert", [](Array& a, INT i, Dynamic v) {
    INT n = INT(a.size());
    // Negative positions count back from the end and stop at 0; positions past the end append.
    // With three elements, -1 becomes 2, so the value lands before the last one.
    if (i < 0) i = std::max<INT>(0, n + i);
    if (i > n) i = n;
    a.insert(a.begin() + i, std::move(v));
  });
  e.register_fn("pop", [](Array& a) -> Dynamic {
    if (a.empty()) return Dynamic();
    Dynamic v = std::move(a.back());
    a.pop_back();
    return v;
  });
  e.register_fn("shift", [](Array& a) -> Dynamic {
    if (a.empty()) return Dynamic();
    Dynamic v = std::move(a.front());
    a.erase(a.begin());
    return v;
  });
  e.register_fn("remove", [](Array& a, INT i) -> Dynamic {
    INT n = INT(a.size());
    // With three elements, -1 becomes 2, the last one, while -4 becomes -1 and fails the check
    // below, which leaves the array alone.
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Dynamic();
    Dynamic v = std::move(a[std::size_t(i)]);
    a.erase(a.begin() + i);
    return v;
  });
  e.register_fn("clear", [](Array& a) { a.clear(); });
  e.register_fn("truncate", [](Array& a, INT n) {
    if (n < 0) n = 0;
    // The size test keeps this from growing the array, since resize would fill it out with default
    // values.
    if (std::size_t(n) < a.size()) a.resize(std::size_t(n));
  });
  e.register_fn("chop", [](Array& a, INT n) {
    if (n <= 0) return;
    if (std::size_t(n) >= a.size()) a.clear();
    else a.erase(a.begin(), a.end() - n);
  });
  e.register_fn("reverse", [](Array& a) { std::reverse(a.begin(), a.end()); });
  e.register_fn("get", [](const Array& a, INT i) -> Dynamic {
    INT n = INT(a.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Dynamic();
    return a[std::size_t(i)];
  });
  e.register_fn("set", [](Array& a, INT i, Dynamic v) {
    INT n = INT(a.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return;
    a[std::size_t(i)] = std::move(v);
  });
  e.register_fn("pad", [](CallContext& c, Array& a, INT n, Dynamic v) -> Result<void> {
    // A max of 0 means no configured limit, though kHardSizeCap still applies. The target size is
    // checked before the first push, so a refused call adds nothing.
    std::size_t max = c.engine().limits().max_array_size;
    if ((max && n > INT(max)) || n > kHardSizeCap)
      return std::unexpected(make_error(ErrorKind::DataTooLarge, std::string(msg::kArrayTooLarge)));
    while (INT(a.size()) < n) a.push_back(v);
    return {};
  });
  e.register_fn("extract", [](const Array& a, INT start, INT len) {
    auto [s, l] = span(a, start, len);
    return Array(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
  });
  e.register_fn("extract", [](const Array& a, INT start) {
    // Passing the full length means "to the end", since span trims it: start 2 on five elements
    // gives min(5, 3) = 3.
    auto [s, l] = span(a, start, INT(a.size()));
    return Array(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
  });
  e.register_fn("extract", [](const Array& a, Dynamic r) {
    if (!r.is_range()) return Array{};
    auto [st, ln] = range_span(r);
    auto [s, l] = span(a, st, ln);
    return Array(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
  });
  e.register_fn("split", [](Array& a, INT at) {
    std::size_t s = clamp_start(at, a.size());
    // The tail is copied before resize drops it. Splitting five elements at -2 leaves three in a
    // and returns two.
    Array tail(a.begin() + std::ptrdiff_t(s), a.end());
    a.resize(s);
    return tail;
  });
  e.register_fn("splice", [](Array& a, INT start, INT len, const Array& with) {
    auto [s, l] = span(a, start, len);
    a.erase(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
    // The erase invalidates iterators from s onward, so the position is rebuilt from the offset,
    // which still lies within the shortened array. An empty span makes this a plain insertion.
    a.insert(a.begin() + std::ptrdiff_t(s), with.begin(), with.end());
  });
  // Unlike index_of, this compares values only and never runs v as a callback.
  e.register_fn("contains", [](const Array& a, Dynamic v) {
    for (auto& x : a)
      if (values_equal(x, v)) return true;
    return false;
  });
  e.register_fn("index_of", [](CallContext& c, Array& a, Dynamic v) { return index_of(c, a, v, 0); });
  e.register_fn("index_of", [](CallContext& c, Array& a, Dynamic v, INT s) { return index_of(c, a, v, s); });
  // Only neighbouring repeats collapse, because each element is compared with the last one kept:
  // [1, 1, 2, 1] becomes [1, 2, 1].
  e.register_fn("dedup", [](Array& a) {
    Array out;
    for (auto& x : a)
      if (out.empty() || !values_equal(out.back(), x)) out.push_back(x);
    a = std::move(out);
  });
  e.register_fn("sort", [](CallContext& c, Array& a) { return sort_array(c, a, nullptr); });
  e.register_fn("sort", [](CallContext& c, Array& a, const FnPtr& f) { return sort_array(c, a, &f); });
  e.register_fn("map", [](CallContext& c, Array& a, const FnPtr& f) -> Result<Array> {
    Array out;
    out.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {a[i]}, {Dynamic(INT(i))}, true);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  });
  e.register_fn("filter", [](CallContext& c, Array& a, const FnPtr& f) -> Result<Array> {
    Array out;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      if (*r) out.push_back(a[i]);
    }
    return out;
  });
  // Keeps the elements the callback accepts and returns the rejected ones; the callback form of
  // drain does the opposite. The array is replaced only after the loop, so an error part-way skips
  // the replacement.
  e.register_fn("retain", [](CallContext& c, Array& a, const FnPtr& f) -> Result<Array> {
    Array keep, removed;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      (*r ? keep : removed).push_back(a[i]);
    }
    a = std::move(keep);
    return removed;
  });
  e.register_fn("drain", [](CallContext& c, Array& a, const FnPtr& f) -> Result<Array> {
    Array keep, removed;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      (*r ? removed : keep).push_back(a[i]);
    }
    a = std::move(keep);
    return removed;
  });
  e.register_fn("some", [](CallContext& c, Array& a, const FnPtr& f) -> Result<bool> {
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      if (*r) return true;
    }
    return false;
  });
  e.register_fn("all", [](CallContext& c, Array& a, const FnPtr& f) -> Result<bool> {
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      if (!*r) return false;
    }
    // Reached when no element was rejected, which includes an empty array.
    return true;
  });
  e.register_fn("find", [](CallContext& c, Array& a, const FnPtr& f) -> R {
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = predicate(c, f, a, i);
      if (!r) return std::unexpected(r.error());
      if (*r) return a[i];
    }
    return Dynamic();
  });
  e.register_fn("find_map", [](CallContext& c, Array& a, const FnPtr& f) -> R {
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {a[i]}, {Dynamic(INT(i))}, true);
      if (!r) return std::unexpected(r.error());
      // The first result that is not unit ends the search, and that result is returned, not the
      // element as in find.
      if (!r->is_unit()) return std::move(*r);
    }
    return Dynamic();
  });
  e.register_fn("for_each", [](CallContext& c, Array& a, const FnPtr& f) -> Result<void> {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Here the element is passed by address as the second argument and the regular argument list
      // is empty, whereas the other loops pass null and put the element in the list.
      auto r = c.call_fn_ptr_ext(f, &a[i], {}, {Dynamic(INT(i))}, false);
      if (!r) return std::unexpected(r.error());
    }
    return {};
  });
  // Folds the elements through the callback, from the back when rev is set: three elements are
  // then visited as 2, 1, 0, and those true indexes are passed on. An empty array returns init.
  // The overloads without init start from a default Dynamic, so the first call receives that as
  // its accumulator.
  auto reduce = [](CallContext& c, Array& a, const FnPtr& f, Dynamic init, bool rev) -> R {
    Dynamic acc = std::move(init);
    for (std::size_t k = 0; k < a.size(); ++k) {
      std::size_t i = rev ? a.size() - 1 - k : k;
      auto r = c.call_fn_ptr_ext(f, nullptr, {acc, a[i]}, {Dynamic(INT(i))}, true);
      if (!r) return std::unexpected(r.error());
      acc = std::move(*r);
    }
    return acc;
  };
  e.register_fn("reduce", [reduce](CallContext& c, Array& a, const FnPtr& f) { return reduce(c, a, f, Dynamic(), false); });
  e.register_fn("reduce", [reduce](CallContext& c, Array& a, const FnPtr& f, Dynamic init) { return reduce(c, a, f, std::move(init), false); });
  e.register_fn("reduce_rev", [reduce](CallContext& c, Array& a, const FnPtr& f) { return reduce(c, a, f, Dynamic(), true); });
  e.register_fn("reduce_rev", [reduce](CallContext& c, Array& a, const FnPtr& f, Dynamic init) { return reduce(c, a, f, std::move(init), true); });
  // Splits a into the run from s to s + l and the rest, leaves one part in a and returns the
  // other. On [0, 1, 2, 3, 4] with s = 1 and l = 2, the run is [1, 2] and the rest [0, 3, 4].
  // Nothing is checked here, so s and l must come from span.
  auto cut = [](Array& a, std::size_t s, std::size_t l, bool keep_range) {
    Array inside(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
    Array outside(a.begin(), a.begin() + std::ptrdiff_t(s));
    outside.insert(outside.end(), a.begin() + std::ptrdiff_t(s + l), a.end());
    if (keep_range) {
      a = std::move(inside);
      return outside;
    }
    a = std::move(outside);
    return inside;
  };
  e.register_fn("drain", [cut](Array& a, INT start, INT len) {
    auto [s, l] = span(a, start, len);
    return cut(a, s, l, false);
  });
  e.register_fn("drain", [cut](Array& a, Dynamic r) {
    if (!r.is_range()) return Array{};
    auto [st, ln] = range_span(r);
    auto [s, l] = span(a, st, ln);
    return cut(a, s, l, false);
  });
  e.register_fn("retain", [cut](Array& a, INT start, INT len) {
    auto [s, l] = span(a, start, len);
    return cut(a, s, l, true);
  });
  e.register_fn("retain", [cut](Array& a, Dynamic r) {
    if (!r.is_range()) return Array{};
    auto [st, ln] = range_span(r);
    auto [s, l] = span(a, st, ln);
    return cut(a, s, l, true);
  });
  e.register_fn("splice", [](Array& a, Dynamic r, const Array& with) {
    if (!r.is_range()) return;
    auto [st, ln] = range_span(r);
    auto [s, l] = span(a, st, ln);
    a.erase(a.begin() + std::ptrdiff_t(s), a.begin() + std::ptrdiff_t(s + l));
    a.insert(a.begin() + std::ptrdiff_t(s), with.begin(), with.end());
  });
  // Sorts ascending and then flips the array, so equal elements end up in reverse of their
  // original order. A sort error returns before the flip.
  e.register_fn("sort_desc", [](CallContext& c, Array& a) -> Result<void> {
    auto r = sort_array(c, a, nullptr);
    if (!r) return r;
    std::reverse(a.begin(), a.end());
    return {};
  });
  e.register_fn("dedup", [](CallContext& c, Array& a, const FnPtr& f) -> Result<void> {
    Array out;
    for (auto& x : a) {
      if (!out.empty()) {
        auto r = c.call_fn_ptr(f, {out.back(), x});
        if (!r) return std::unexpected(r.error());
        // Only a true bool drops x; any other result keeps it without a type error.
        if (r->is_bool() && r->as_bool()) continue;
      }
      out.push_back(x);
    }
    a = std::move(out);
    return {};
  });
  e.register_fn("zip", [](CallContext& c, const Array& a, const Array& b, const FnPtr& f) -> Result<Array> {
    Array out;
    // Stops at the shorter array, so surplus elements of the longer one are ignored.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      auto r = c.call_fn_ptr_ext(f, nullptr, {a[i], b[i]}, {Dynamic(INT(i))}, false);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  });
  e.register_fn("join", [](CallContext& c, const Array& a, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i) out += sep;
      out += to_display(c.engine(), a[i]);
    }
    return out;
  });
}

}  // namespace rhai
