// A temporary folder for one test, removed with everything in it when the test ends, and the small file
// helpers the suites use to put files into it and read them back. Header only and without Qt, so any
// test program can include it without linking anything more.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace zorviftp::testing {

class TempFolder {
public:
    // A new folder under the system's temporary folder, named from the prefix; path() is empty when it
    // could not be made.
    explicit TempFolder(const std::string& prefix = "zorviftp-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder() { removeAll(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // path() / name, as a text.
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    void removeAll() noexcept {
        namespace fs = std::filesystem;
        if (path_.empty()) {
            return;
        }
        std::error_code ignored;
        // A test may leave folders it made unreadable or unwritable: open them again so all of it goes.
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied,
                                                        ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(path_, ignored);
    }

    std::filesystem::path path_;
};

// Writes the bytes (zero bytes included) to the file, replacing it and making its missing folders; false
// when it cannot be written.
inline bool writeFile(const std::filesystem::path& path, const std::string& content) {
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// The file's bytes; empty when it cannot be read.
[[nodiscard]] inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace zorviftp::testing
