// Runs the shared conformance records, each in a fresh engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "rhai/rhai.hpp"
#include "test_support/paths.hpp"

namespace {

using nlohmann::json;
using rhai::Dynamic;
using rhai::ErrorKind;

const std::set<std::string> kExcludedTags = {"closure", "closures", "module", "modules", "import", "eval",
                                             "f64-precision", "shared"};

std::string kind_name(ErrorKind k) {
  switch (k) {
    case ErrorKind::Parsing: return "ErrorParsing";
    case ErrorKind::Runtime: return "ErrorRuntime";
    case ErrorKind::Arithmetic: return "ErrorArithmetic";
    case ErrorKind::DataTooLarge: return "ErrorDataTooLarge";
    case ErrorKind::TooManyOperations: return "ErrorTooManyOperations";
    case ErrorKind::TooManyVariables: return "ErrorTooManyVariables";
    case ErrorKind::StackOverflow: return "ErrorStackOverflow";
    case ErrorKind::AssignmentToConstant: return "ErrorAssignmentToConstant";
    case ErrorKind::FunctionNotFound: return "ErrorFunctionNotFound";
    case ErrorKind::PropertyNotFound: return "ErrorPropertyNotFound";
    case ErrorKind::VariableNotFound: return "ErrorVariableNotFound";
    default: return "Error(other)";
  }
}

std::string type_of(const Dynamic& v) {
  switch (v.kind()) {
    case rhai::Kind::Unit: return "unit";
    case rhai::Kind::Bool: return "bool";
    case rhai::Kind::Int: return "i64";
    case rhai::Kind::Float: return "f64";
    case rhai::Kind::Char: return "char";
    case rhai::Kind::String: return "string";
    case rhai::Kind::Array: return "array";
    case rhai::Kind::Map: return "map";
    default: return "other";
  }
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) s += char(c);
  else if (c < 0x800) { s += char(0xC0 | (c >> 6)); s += char(0x80 | (c & 0x3F)); }
  else if (c < 0x10000) { s += char(0xE0 | (c >> 12)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
  else { s += char(0xF0 | (c >> 18)); s += char(0x80 | ((c >> 12) & 0x3F)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
  return s;
}

// Compares a value with a typed expectation; empty when it matches.
std::string compare(const Dynamic& v, const json& ex) {
  std::string t = ex.value("type", "");
  if (type_of(v) != t) return "type " + type_of(v) + ", expected " + t;
  if (ex.contains("len")) {
    std::size_t n = v.is_array() ? v.array().size() : v.is_map() ? v.map().size() : 0;
    if (n != ex["len"].get<std::size_t>()) return "len " + std::to_string(n);
  }
  if (ex.contains("utf8_len") && v.str().size() != ex["utf8_len"].get<std::size_t>()) return "utf8 length";
  if (ex.contains("entries")) {
    for (auto& [k, e] : ex["entries"].items()) {
      auto it = v.map().find(k);
      if (it == v.map().end()) return "missing key " + k;
      auto r = compare(it->second, e);
      if (!r.empty()) return k + ": " + r;
    }
  }
  if (!ex.contains("value")) return "";
  const json& val = ex["value"];
  if (t == "unit") return "";
  if (t == "bool") return v.as_bool() == val.get<bool>() ? "" : "value";
  if (t == "i64") return v.as_int() == val.get<std::int64_t>() ? "" : "value " + std::to_string(v.as_int());
  if (t == "f64") {
    float want = static_cast<float>(val.get<double>());
    float tol = ex.contains("tolerance") ? static_cast<float>(ex["tolerance"].get<double>()) : 0.0f;
    float got = v.as_float();
    bool ok = tol > 0 ? std::fabs(got - want) <= tol : got == want;
    return ok ? "" : "value " + std::to_string(got);
  }
  if (t == "string") return v.str() == val.get<std::string>() ? "" : "value \"" + v.str() + "\"";
  if (t == "char") return utf8(v.as_char()) == val.get<std::string>() ? "" : "value '" + utf8(v.as_char()) + "'";
  if (t == "array") {
    auto& a = v.array();
    if (a.size() != val.size()) return "array size " + std::to_string(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      json el = {{"type", ex.value("elem", "")}, {"value", val[i]}};
      auto r = compare(a[i], el);
      if (!r.empty()) return "[" + std::to_string(i) + "] " + r;
    }
    return "";
  }
  return "unchecked type " + t;
}

Dynamic scope_value(const json& v) {
  std::string t = v.value("type", "");
  const json& x = v["value"];
  if (t == "i64") return Dynamic(x.get<std::int64_t>());
  if (t == "f64") return Dynamic(static_cast<float>(x.get<double>()));
  if (t == "bool") return Dynamic(x.get<bool>());
  if (t == "string") return Dynamic(x.get<std::string>());
  if (t == "char") {
    std::string s = x.get<std::string>();
    auto b = static_cast<unsigned char>(s[0]);
    char32_t c = b < 0x80 ? b : (b >> 5) == 6 ? (b & 0x1F) : (b >> 4) == 14 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return Dynamic(c);
  }
  return Dynamic();
}

void configure(rhai::Engine& e, rhai::Scope& scope, const json& cfg) {
  auto& l = e.limits();
  for (auto& [k, v] : cfg.items()) {
    if (k == "max_operations") l.max_operations = v.get<std::size_t>();
    else if (k == "max_call_levels") l.max_call_levels = v.get<std::size_t>();
    else if (k == "max_expr_depths") {
      l.max_expr_depth = v[0].get<std::size_t>();
      l.max_function_expr_depth = v[1].get<std::size_t>();
    } else if (k == "max_string_size") l.max_string_size = v.get<std::size_t>();
    else if (k == "max_array_size") l.max_array_size = v.get<std::size_t>();
    else if (k == "max_map_size") l.max_map_size = v.get<std::size_t>();
    else if (k == "max_variables") l.max_variables = v.get<std::size_t>();
    else if (k == "max_functions") l.max_functions = v.get<std::size_t>();
    else if (k == "strict_variables") e.set_strict_variables(v.get<bool>());
    else if (k == "fail_on_invalid_map_property") e.set_fail_on_invalid_map_property(v.get<bool>());
    else if (k == "allow_shadowing") e.options().shadowing = v.get<bool>();
    else if (k == "allow_if_expression") e.options().if_expression = v.get<bool>();
    else if (k == "allow_switch_expression") e.options().switch_expression = v.get<bool>();
    else if (k == "allow_statement_expression") e.options().statement_expression = v.get<bool>();
    else if (k == "allow_anonymous_fn") e.options().anonymous_fn = v.get<bool>();
    else if (k == "allow_looping") e.options().looping = v.get<bool>();
    else if (k == "allow_loop_expressions") e.options().loop_expression = v.get<bool>();
    else if (k == "disabled_symbols")
      for (auto& s : v) e.disable_symbol(s.get<std::string>());
    else if (k == "scope")
      for (auto& var : v) {
        if (var.value("constant", false)) scope.push_constant(var["name"].get<std::string>(), scope_value(var));
        else scope.push(var["name"].get<std::string>(), scope_value(var));
      }
  }
}

// Runs one record; empty when it passes.
std::string run_record(const json& r) {
  rhai::Engine e;
  rhai::Scope scope;
  configure(e, scope, r.value("engine", json::object()));
  const json& ex = r["expect"];
  std::string script = r["script"].get<std::string>();
  if (ex.contains("parses")) {
    auto ast = e.compile_with_scope(scope, script);
    return ast ? "" : "compile error: " + ast.error().to_string();
  }
  auto res = e.eval_with_scope(scope, script);
  if (ex.contains("error")) {
    if (res) return "succeeded, expected " + ex["error"].get<std::string>();
    const rhai::Error& err = res.error().innermost();
    std::string want = ex["error"].get<std::string>();
    if (want != "any" && kind_name(err.kind) != want) return "error " + kind_name(err.kind) + ": " + res.error().to_string();
    if (ex.contains("parse_error") && err.parse_error != ex["parse_error"].get<std::string>())
      return "parse error " + err.parse_error + ": " + err.to_string();
    if (ex.contains("thrown")) {
      if (!err.value) return "no thrown value";
      return compare(*err.value, ex["thrown"]);
    }
    return "";
  }
  if (!res) return "error: " + res.error().to_string();
  if (ex.contains("ok")) {
    if (ex.contains("type") && type_of(*res) != ex["type"].get<std::string>()) return "type " + type_of(*res);
    return "";
  }
  return compare(*res, ex);
}

std::string fixtures_path() {
  if (const char* p = std::getenv("RHAI_FIXTURES")) return p;
  return std::string(TSR_SHARED_DIR) + "/rhai-fixtures/public.jsonl";
}

std::set<std::string> known_failures() {
  std::set<std::string> out;
  std::ifstream f(test_support::paths::in_source("platform/rhai/tests/known_failures.txt"));
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    out.insert(line.substr(0, line.find(' ')));
  }
  return out;
}

TEST(RhaiConformance, EveryRecordOutsideExcludedFeatures) {
  std::ifstream in(fixtures_path());
  if (!in) {
    if (std::getenv("CI")) FAIL() << "missing fixtures: " << fixtures_path();
    GTEST_SKIP() << "missing fixtures: " << fixtures_path();
  }
  auto known = known_failures();
  int pass = 0, fail = 0, skip = 0, known_fail = 0;
  std::vector<std::string> unexpected, now_passing;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    json r = json::parse(line);
    bool excluded = false;
    for (auto& t : r["features"])
      if (kExcludedTags.contains(t.get<std::string>())) excluded = true;
    if (excluded) {
      ++skip;
      continue;
    }
    std::string name = r["name"].get<std::string>();
    std::string why = run_record(r);
    bool listed = known.contains(name);
    if (why.empty()) {
      ++pass;
      if (listed) now_passing.push_back(name);
    } else {
      ++fail;
      if (listed) ++known_fail;
      else unexpected.push_back(name + ": " + why);
    }
  }
  std::printf("rhai fixtures: %d passed, %d failed (%d known), %d skipped\n", pass, fail, known_fail, skip);
  for (std::size_t i = 0; i < unexpected.size() && i < 20; ++i) ADD_FAILURE() << unexpected[i];
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected failures";
  for (auto& n : now_passing) ADD_FAILURE() << n << " passes now: remove it from known_failures.txt";
}

}  // namespace
