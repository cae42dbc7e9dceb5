// Type identity and readable type names. Every resource, component, message
// and event type gets a small dense id on first use and a registered name:
// the type's static member `ecs_type_name` when it has one, else a
// specialisation of `ecs::TypeName<T>` (for types one cannot change), else
// the compiler's spelling of the type ("app::Settings", "ecs::Time"). Names
// are what dumps and classification tables show, so they must stay stable.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

namespace ecs {

using TypeId = std::uint32_t;

// Specialise with `static constexpr std::string_view value = "...";`.
template <class T>
struct TypeName {};

namespace detail {

TypeId register_type(std::string_view name);

template <class T>
constexpr std::string_view compiler_type_name() {
  // g++ spells this "... [with T = app::Settings; std::string_view = ...]".
  std::string_view pretty = __PRETTY_FUNCTION__;
  const auto start = pretty.find("T = ") + 4;
  auto end = pretty.find(';', start);
  if (end == std::string_view::npos) end = pretty.rfind(']');
  return pretty.substr(start, end - start);
}

template <class T>
concept HasTypeName = requires {
  { T::ecs_type_name } -> std::convertible_to<std::string_view>;
};
template <class T>
concept HasTypeNameTrait = requires {
  { TypeName<T>::value } -> std::convertible_to<std::string_view>;
};

}  // namespace detail

template <class T>
constexpr std::string_view type_name() {
  if constexpr (detail::HasTypeName<T>)
    return std::string_view(T::ecs_type_name);
  else if constexpr (detail::HasTypeNameTrait<T>)
    return std::string_view(TypeName<T>::value);
  else
    return detail::compiler_type_name<T>();
}

// The dense id of T; the first call registers T's name.
template <class T>
TypeId type_id() {
  static const TypeId id = detail::register_type(type_name<T>());
  return id;
}

// The registered name of an id, or "" for an id never handed out.
std::string_view name_of(TypeId id);

}  // namespace ecs
