// Small pieces the fuzz targets share: a scratch file for parsers that read from a path, and a check
// that stops the run with a message when a property of the code under test does not hold.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zorviftp::fuzz {

// A file of this process that every input is written to before the parser reads it. It lives in the RAM
// folder when there is one (a run writes it hundreds of thousands of times) and goes away at exit.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& stem) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path shm("/dev/shm");
        const fs::path folder = fs::is_directory(shm, error) && ::access(shm.c_str(), W_OK) == 0
                                    ? shm
                                    : fs::temp_directory_path();
        path_ = (folder / (stem + "-" + std::to_string(::getpid()))).string();
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return path_; }

    // Replaces the file's content with the bytes; aborts when that fails, since the run would test nothing.
    void write(const std::uint8_t* data, std::size_t size) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write the scratch file %s\n", path_.c_str());
            std::abort();
        }
    }

private:
    std::string path_;
};

// A broken property is a finding like a crash: libFuzzer saves the input that led to the abort.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (byte(i + k) < lo || byte(i + k) > hi) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace zorviftp::fuzz
