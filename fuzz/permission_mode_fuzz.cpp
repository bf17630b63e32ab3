// Fuzzes the reading of permission texts (the answer of the permissions prompt and the permission column of
// listings): any text gives a mode of 12 bits or the invalid mark; a mode written back in octal or in
// symbolic form reads as the same mode; blanks around the text change nothing; the display form agrees.
#include "protocol/permission_mode.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using zorviftp::fuzz::require;
using zorviftp::protocol::kInvalidPermissionMode;
using zorviftp::protocol::parsePermissionMode;
using zorviftp::protocol::permissionDisplayFromModeString;

// The mode in octal digits, padded with zeros to `width` digits.
std::string octal(std::int32_t mode, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*o", width, static_cast<unsigned>(mode));
    return text;
}

// The mode as "ls -l" shows it: s/S and t/T where the special bits sit over execute places.
std::string symbolic(std::int32_t mode) {
    std::string text = "rwxrwxrwx";
    for (int position = 0; position < 9; ++position) {
        if ((mode & (0400 >> position)) == 0) {
            text[static_cast<std::size_t>(position)] = '-';
        }
    }
    const auto special = [&](std::int32_t bit, std::size_t position, char set, char setWithoutExecute) {
        if ((mode & bit) != 0) {
            text[position] = text[position] == 'x' ? set : setWithoutExecute;
        }
    };
    special(04000, 2, 's', 'S');
    special(02000, 5, 's', 'S');
    special(01000, 8, 't', 'T');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int32_t mode = parsePermissionMode(text);
    require(mode == kInvalidPermissionMode || (mode >= 0 && mode <= 07777), "a mode has 12 bits");
    require(parsePermissionMode(" \t" + text + "\r\n") == mode, "blanks around the text change nothing");

    if (mode == kInvalidPermissionMode) {
        require(permissionDisplayFromModeString(text) == text, "an unreadable text is shown as it is");
        return 0;
    }
    require(permissionDisplayFromModeString(text) == octal(mode, 1), "the display is the octal mode");
    require(parsePermissionMode(octal(mode, 3)) == mode, "the octal form reads back");
    require(parsePermissionMode(symbolic(mode)) == mode, "the symbolic form reads back");
    require(parsePermissionMode("-" + symbolic(mode)) == mode, "a file-type letter is skipped");
    return 0;
}
