// The endpoint of the local MCP server is its only secret: logs, standard
// error and dumps show its path as "/mcp/…".
#pragma once

#include <string>
#include <string_view>

namespace tessarine::agent::mcp {

// The text with every "/mcp/" followed by hex digits shown as "/mcp/…".
std::string redacted(std::string_view text);

}  // namespace tessarine::agent::mcp
