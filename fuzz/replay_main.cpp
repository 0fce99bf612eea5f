// Runs the fuzz target once on every file given (or every file in a folder given) where the
// compiler offers no libFuzzer, so the target stays built and its corpus keeps passing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    runs += replay(entry.path());
        } else if (std::filesystem::is_regular_file(arg)) {
            runs += replay(arg);
        }
    }
    if (runs == 0) {
        std::cerr << "no corpus files given\n";
        return 1;
    }
    std::cout << runs << " passed, 0 failed\n";
    return 0;
}
