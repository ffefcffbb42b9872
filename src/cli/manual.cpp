// Writes korin-cli's manual page at build time: the template with its synopsis and options
// made from the option table, so that the page never drifts from what the parser takes.
// Usage: korin-cli-manual TEMPLATE OUTPUT

#include "cli/option_docs.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korin-cli-manual TEMPLATE OUTPUT\n";
        return 64;
    }
    std::ifstream in(argv[1]);
    std::string page;
    int markers = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == R"(.\" SYNOPSIS)") {
            page += korin::manualSynopsis();
            ++markers;
        } else if (line == R"(.\" OPTIONS)") {
            page += korin::manualOptions();
            ++markers;
        } else {
            page += line + "\n";
        }
    }
    if (!in.eof() || markers != 2) {
        std::cerr << "korin-cli-manual: " << argv[1] << " is no template with both markers\n";
        return 65;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    out.close();
    if (!out) {
        std::cerr << "korin-cli-manual: cannot write " << argv[2] << "\n";
        return 73;
    }
    return 0;
}
