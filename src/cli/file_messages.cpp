#include "cli/file_messages.h"

#include "io/file_access.h"

namespace korin {

ExitCode report(const Diagnostic& diagnostic, std::ostream& err, std::string_view who) {
    err << diagnosticLine(who, diagnostic);
    return exitCodeOf(diagnostic.kind);
}

ReadFileBytes fileReader() {
    return [](const std::filesystem::path& file) -> FileBytes {
        FileContent content = readFile(file);
        if (content.error) {
            return std::move(*content.error);
        }
        return std::move(content.bytes);
    };
}

} // namespace korin
