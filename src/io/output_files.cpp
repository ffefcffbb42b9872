#include "io/output_files.h"

#include "assembler/output_bytes.h"
#include "io/file_access.h"

#include <array>

namespace korin {
namespace {

FileBytes bytesOf(const std::filesystem::path& file) {
    FileContent content = readFile(file);
    if (content.error) {
        return std::move(*content.error);
    }
    return std::move(content.bytes);
}

/// Whether the three output files in `folder` hold the same words.
bool setAgrees(const std::filesystem::path& folder) {
    const ProgramWords pair = readAssembledProgram(folder / kHighBytesFile, bytesOf);
    const FileBytes listing = bytesOf(folder / kListingFile);
    // A file that cannot be read counts as disagreement, so the caller reports the interrupted
    // write rather than the read error.
    if (std::holds_alternative<Diagnostic>(pair) || std::holds_alternative<Diagnostic>(listing)) {
        return false;
    }
    const ProgramWords words = parseListing(std::get<std::string>(listing), kListingFile);
    return std::holds_alternative<std::vector<Word>>(words) && words == pair;
}

} // namespace

OutputWrite writeOutputFiles(const Machine& machine, int wordCount,
                             const std::filesystem::path& directory) {
    const OutputBytes bytes = outputBytes(machine, wordCount);
    // The entries only view the text in `bytes`, which must therefore outlive prepare. Their order
    // is also the order of the renames.
    const std::array<FileToWrite, 3> files{
        {{kHighBytesFile, bytes.high}, {kLowBytesFile, bytes.low}, {kListingFile, bytes.listing}}};
    FileSetWriter writer(directory);
    OutputWrite result;
    result.failure = writer.prepare(files);
    if (!result.failure) {
        result.failure = writer.commit();
    }
    // Checked after a failure too, since prepare may have read the marker before a later step
    // failed.
    if (writer.interrupted()) {
        result.interrupted = writer.interrupted()->message;
    }
    return result;
}

ProgramWords readAssembledSet(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    auto lock = FolderLock::take(folder, FolderLock::Mode::shared, wait);
    if (const Diagnostic* error = std::get_if<Diagnostic>(&lock);
        error != nullptr && error->kind == DiagnosticKind::busy) {
        return *error;
    }
    // A folder that cannot be opened to lock it may still give its files: they say why not.
    const std::string name = file.filename().string();
    if (name == kHighBytesFile || name == kLowBytesFile || name == kListingFile) {
        if (const auto interrupted = interruptedWrite(folder); interrupted && !setAgrees(folder)) {
            return Diagnostic{DiagnosticKind::badContent, file.string(), 0, interrupted->message};
        }
    }
    return readAssembledProgram(file, bytesOf);
}

} // namespace korin
