/*
 * Turns the raw --set, --pixel and --lcd-in values kept in Options into one Inputs value. Settings
 * are parsed first, then pixels, then the image; the first failure is reported to err and ends the
 * function with the exit status that report gives.
 */
#include "cli/option_inputs.h"

#include "cli/file_messages.h"
#include "io/file_access.h"

namespace korin {

std::variant<Inputs, ExitCode> commandLineInputs(const Options& options, std::ostream& err) {
    Inputs inputs;
    for (const std::string& setting : options.settings) {
        auto parsed = parseSetOption(setting);
        if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
            return report(*error, err);
        }
        inputs.assignments.push_back(std::get<Assignment>(parsed));
    }
    for (const std::string& pixel : options.pixels) {
        auto parsed = parsePixelOption(pixel);
        if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
            return report(*error, err);
        }
        inputs.pixels.push_back(std::get<PixelInput>(parsed));
    }
    if (options.lcdIn) {
        // The loader is built and called at once; without --lcd-in, inputs.lcd keeps its default.
        auto image = lcdImageLoader(fileReader())(*options.lcdIn);
        if (const Diagnostic* error = std::get_if<Diagnostic>(&image)) {
            return report(*error, err);
        }
        inputs.lcd = std::get<LcdPixels>(std::move(image));
    }
    return inputs;
}

} // namespace korin
