#pragma once
// The compiled form of a script: nodes with positions.

#include <memory>
#include <string>
#include <vector>

#include "rhai/rhai.hpp"

namespace rhai {

enum class NK : std::uint8_t {
  // expressions
  Literal, Var, This, ArrayLit, MapLit, Interp, Call, MethodCall, Dot, Index, Unary, Binary,
  And, Or, Coalesce, In, If, Switch, Block, FnPtrLit, Range,
  // statements (they are expressions too: loops give their break value)
  Let, Const, Assign, While, DoWhile, Loop, For, Break, Continue, Return, Throw, Try, FnDefStmt, Nop
};

struct Node;
using NodeP = std::unique_ptr<Node>;

struct SwitchCase {
  std::vector<NodeP> patterns;  // literal values or range nodes; empty for `_`
  NodeP guard;
  NodeP body;
};

struct Node {
  NK kind = NK::Nop;
  Position pos;
  std::string name;  // variable, function, property, or operator text
  Dynamic value;     // literal
  std::vector<NodeP> kids;
  std::vector<std::string> keys;  // map literal keys; for-loop variable names
  std::vector<SwitchCase> cases;
  std::shared_ptr<const FnDef> fn;  // anonymous function
  int flags = 0;  // Call: caller-scope (`!`); Range: inclusive; Do: until; Unary op
  int slot = -1;
};

enum : int { kFlagBang = 1, kFlagInclusive = 2, kFlagUntil = 4, kFlagOptional = 8 };

struct FnDef {
  std::string name;
  std::vector<std::string> params;
  NodeP body;  // a Block
  Position pos;
  bool is_private = false;
};

struct Program {
  std::vector<std::shared_ptr<const FnDef>> functions;  // source order, anonymous ones too
  std::vector<NodeP> statements;
  bool has_top_level = false;
};

}  // namespace rhai
