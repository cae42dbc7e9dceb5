#pragma once
// The engine's message texts, in one table. Hosts and the script checker
// read some of them back ("Function not found: ", "for type '"), so they are
// kept exactly as written here.

#include <string>
#include <string_view>

namespace rhai::msg {

inline constexpr std::string_view kFunctionNotFound = "Function not found: ";
inline constexpr std::string_view kVariableNotFound = "Variable not found: ";
inline constexpr std::string_view kPropertyNotFound = "Property not found: ";
inline constexpr std::string_view kAssignToConstant = "Cannot modify constant: ";
inline constexpr std::string_view kTooManyOperations = "Too many operations";
inline constexpr std::string_view kTooManyVariables = "Too many variables defined";
inline constexpr std::string_view kStackOverflow = "Stack overflow";
inline constexpr std::string_view kStringTooLarge = "Length of string exceeds maximum limit";
inline constexpr std::string_view kArrayTooLarge = "Size of array exceeds maximum limit";
inline constexpr std::string_view kMapTooLarge = "Size of object map exceeds maximum limit";
inline constexpr std::string_view kBlobTooLarge = "Size of BLOB exceeds maximum limit";
inline constexpr std::string_view kUnboundThis = "'this' is not bound";
inline constexpr std::string_view kForNotIterable = "For loop expects iterable type";
inline constexpr std::string_view kBitFieldRange = "Bit-field range out of bounds";
inline constexpr std::string_view kInFunction = "in call to function '";
inline constexpr std::string_view kInClosure = "in closure call";

inline std::string str(std::string_view prefix, std::string_view rest) {
  std::string s(prefix);
  s += rest;
  return s;
}
inline std::string function_not_found(std::string_view signature) { return str(kFunctionNotFound, signature); }
inline std::string variable_not_found(std::string_view name) { return str(kVariableNotFound, name); }
inline std::string property_not_found(std::string_view name) { return str(kPropertyNotFound, name); }
inline std::string assign_to_constant(std::string_view name) { return str(kAssignToConstant, name); }
inline std::string in_function(std::string_view name) { return str(kInFunction, name) + "'"; }
// A host type without a getter for the property.
inline std::string unknown_property(std::string_view prop, std::string_view type) {
  return "Unknown property '" + std::string(prop) + "' - a getter is not registered for type '" + std::string(type) + "'";
}
// A property assigned to without a setter.
inline std::string no_writable_property(std::string_view prop, std::string_view type, std::string_view value_type) {
  return "No writable property '" + std::string(prop) + "' - a setter is not registered for type '" +
         std::string(type) + "' to handle '" + std::string(value_type) + "'";
}
// A built-in value asked for a property it does not have.
inline std::string no_property(std::string_view prop, std::string_view type) {
  return "No property '" + std::string(prop) + "' for type '" + std::string(type) + "'";
}
inline std::string data_type(std::string_view actual, std::string_view expected) {
  return "Data type incorrect: " + std::string(actual) + " (expecting " + std::string(expected) + ")";
}
inline std::string output_type(std::string_view actual, std::string_view expected) {
  return "Output type incorrect: " + std::string(actual) + " (expecting " + std::string(expected) + ")";
}
inline std::string array_bounds(long long index, std::size_t len) {
  return "Array index " + std::to_string(index) + " out of bounds: only " + std::to_string(len) + " elements";
}
inline std::string string_bounds(long long index, std::size_t len) {
  return "String index " + std::to_string(index) + " out of bounds: only " + std::to_string(len) + " characters";
}
inline std::string blob_bounds(long long index, std::size_t len) {
  return "Blob index " + std::to_string(index) + " out of bounds: only " + std::to_string(len) + " bytes";
}
inline std::string bit_bounds(long long index) {
  return "Bit-field index " + std::to_string(index) + " out of bounds";
}
inline std::string no_indexer(std::string_view type, std::string_view index_type) {
  return "Indexer not registered for type '" + std::string(type) + "' with index " + std::string(index_type);
}
inline std::string no_writable_indexer(std::string_view type) {
  return "No writable indexer for type '" + std::string(type) + "'";
}
inline std::string not_indexable(std::string_view type) {
  return "Indexing not supported for type '" + std::string(type) + "'";
}

}  // namespace rhai::msg
