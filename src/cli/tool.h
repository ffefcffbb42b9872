#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace korin {

/// The whole of korin-cli: reads the arguments after the program name, does what they ask,
/// prints the results to `out` and the errors to `err`, and returns the exit status.
int runTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace korin
