// A temporary folder for one test, removed with everything in it when the test ends, and the small file
// helpers the suites use to put files into it and read them back. No Qt: the core's tests use it too.
#pragma once

#include <filesystem>
#include <string>

namespace zorviftp::testing {

class TempFolder {
public:
    // A new folder under the system's temporary folder, named from the prefix; path() is empty when it
    // could not be made.
    explicit TempFolder(const std::string& prefix = "zorviftp-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // path() / name, as a text.
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes the bytes (zero bytes included) to the file, replacing it; false when it cannot be written.
bool writeFile(const std::filesystem::path& path, const std::string& content);
// The file's bytes; empty when it cannot be read.
[[nodiscard]] std::string readFile(const std::filesystem::path& path);

} // namespace zorviftp::testing
