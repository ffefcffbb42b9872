#pragma once

#include <string>
#include <string_view>

// korin-cli's usage and options as --help, the manual page and the README show them, all made
// from the option table, so that no description can drift from what the parser takes.
namespace korin {

/// The text of `korin-cli --help`, ending with a line end.
std::string helpText();

/// The usage lines, "korin-cli COMMAND OPERAND [OPTION]..." for each command, wrapped at 80
/// columns, each ending with a line end; the first begins with `first`, the others with as many
/// blanks.
std::string usageLines(std::string_view first);

/// The manual page's synopsis and its options, in roff, each line ending with a line end.
std::string manualSynopsis();
std::string manualOptions();

/// The README's table of options in Markdown, a row a line.
std::string markdownOptions();

} // namespace korin
