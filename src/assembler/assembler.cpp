#include "assembler/assembler.h"

// Placeholder until the assembler lands: assembles nothing.
namespace korin {
AssemblyResult assemble(std::string_view, Machine&) { return {}; }
} // namespace korin
