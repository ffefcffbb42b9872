#include "cli/file_messages.h"

#include "cli/encoding.h"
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

std::variant<Program, Diagnostic> readProgram(const Options& options,
                                              const std::filesystem::path& file) {
    if (options.assembled) {
        ProgramWords words = readAssembledProgram(file, fileReader());
        if (auto* error = std::get_if<Diagnostic>(&words)) {
            return std::move(*error);
        }
        return Program(std::get<std::vector<Word>>(std::move(words)));
    }
    FileContent content = readFile(file);
    if (content.error) {
        return std::move(*content.error);
    }
    return Program(sourceText(std::move(content.bytes), options.encoding));
}

} // namespace korin
