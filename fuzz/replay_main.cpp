// A driver for a fuzz target where libFuzzer is not, as in the WebAssembly build: each file of the
// folders given, then inputs made from them by a fixed sequence of byte changes, insertions and
// cuts. A failed check aborts, as under libFuzzer.
//
// replay FOLDER... [--inputs N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> seeds;
    long inputs = 2000;
    for (int n = 1; n < argc; ++n) {
        if (std::string_view(argv[n]) == "--inputs" && n + 1 < argc) {
            inputs = std::atol(argv[++n]);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(argv[n])) {
            std::ifstream file(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "replay: no seeds\n");
        return 2;
    }
    for (const std::vector<std::uint8_t>& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }
    std::mt19937 rng(2027);
    for (long n = 0; n < inputs; ++n) {
        std::vector<std::uint8_t> input = seeds[rng() % seeds.size()];
        for (int change = 1 + static_cast<int>(rng() % 8); change > 0; --change) {
            const std::size_t at = input.empty() ? 0 : rng() % input.size();
            switch (rng() % 3) {
            case 0:
                if (!input.empty()) {
                    input[at] = static_cast<std::uint8_t>(rng());
                }
                break;
            case 1:
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<std::uint8_t>(rng()));
                break;
            default:
                input.resize(at);
                break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %ld inputs made from them passed\n", seeds.size(), inputs);
    return 0;
}
