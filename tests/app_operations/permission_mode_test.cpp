// The permission texts a user types into the permission prompt and a server lists: octal and symbolic
// forms, file-type letters, the set-ID and sticky letters, white space, and the texts that must be
// refused.
#include "protocol/permission_mode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

using zorviftp::protocol::kInvalidPermissionMode;
using zorviftp::protocol::parsePermissionMode;
using zorviftp::protocol::permissionDisplayFromModeString;

struct ModeCase {
    std::string text;
    int mode;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << '"' << c.text << "\" -> " << c.mode;
}

// Test names from the text: letters and digits as they are, every other byte as "_" and its hex value.
std::string caseName(const ::testing::TestParamInfo<ModeCase>& info) {
    static const char hex[] = "0123456789abcdef";
    std::string name = "text_";
    for (const char c : info.param.text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0) {
            name += c;
        } else {
            name += '_';
            name += hex[byte >> 4];
            name += hex[byte & 15];
        }
    }
    return name;
}

class PermissionModeParse : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PermissionModeParse, ReadsTheModeOrRefusesTheText) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(parsePermissionMode(c.text), c.mode) << '"' << c.text << '"';
}

const ModeCase kValid[] = {
    // octal
    {"644", 0644},
    {"0644", 0644},
    {"755", 0755},
    {"4755", 04755},
    {"7777", 07777},
    {"000", 0},
    {"0000", 0},
    // white space anywhere, including line breaks and a pasted no-break space
    {" 6 4 4 ", 0644},
    {"\t644\n", 0644},
    {"7\xC2\xA0"
     "5 5",
     0755},
    {"rw- r-- r--", 0644},
    // symbolic, nine characters
    {"rw-r--r--", 0644},
    {"rwxr-xr-x", 0755},
    {"---------", 0},
    {"rwxrwxrwx", 0777},
    // a letter outside its own place is ignored
    {"rrrrrrrrr", 0444},
    {"xxxxxxxxx", 0111},
    {"wwwwwwwww", 0222},
    // with a file-type letter in front
    {"-rw-r--r--", 0644},
    {"drwxr-xr-x", 0755},
    {"lrwxrwxrwx", 0777},
    {"srwxr-xr-x", 0755},
    {"brw-rw----", 0660},
    {"crw-rw-rw-", 0666},
    {"prw-------", 0600},
    // set-user-ID, set-group-ID and sticky, with and without execute
    {"rwsr-xr-x", 04755},
    {"rwSr--r--", 04644},
    {"rwxr-sr-x", 02755},
    {"rwxr-Sr-x", 02745},
    {"rwxrwxrwt", 01777},
    {"rw-rw-rwT", 01666},
    {"drwsr-sr-t", 07755},
    {"-rwSr-Sr-T", 07644},
    // "t" away from the last place is ignored like a misplaced r, w or x
    {"rwtr-xr-x", 0655},
};

const ModeCase kInvalid[] = {
    {"", kInvalidPermissionMode},
    {"   ", kInvalidPermissionMode},
    {"\n\t", kInvalidPermissionMode},
    {"64", kInvalidPermissionMode},
    {"7", kInvalidPermissionMode},
    {"12345", kInvalidPermissionMode},
    {"00000644", kInvalidPermissionMode},
    {"8", kInvalidPermissionMode},
    {"648", kInvalidPermissionMode},
    {"-644", kInvalidPermissionMode},
    {"rwxr-xr-", kInvalidPermissionMode},    // eight characters
    {"xrwxr-xr-x", kInvalidPermissionMode},  // ten characters, no type letter
    {"drwxr-xr-xx", kInvalidPermissionMode}, // eleven characters
    {"-rw-r--r", kInvalidPermissionMode},    // a type letter and eight characters
    {"rwxr-sr-s", kInvalidPermissionMode},   // "s" in the last place
    {"swxr-xr-x", kInvalidPermissionMode},   // "s" in a read place
    {"rwxr-xr-S", kInvalidPermissionMode},   // "S" in the last place
    {"Trwxr-xr-x", kInvalidPermissionMode},  // "T" is not a type letter
    {"rwTr-xr-x", kInvalidPermissionMode},   // "T" away from the last place
    {"rwxr-xr-q", kInvalidPermissionMode},
    {"RWXR-XR-X", kInvalidPermissionMode},
    {"rwx\xC3\xA9-xr-x", kInvalidPermissionMode}, // a letter outside ASCII
    {"64\xFF"
     "4",
     kInvalidPermissionMode}, // not UTF-8
    {std::string("64\0"
                 "4",
                 4),
     kInvalidPermissionMode},
    {"u=rw,g=r,o=r", kInvalidPermissionMode},
    {"0o644", kInvalidPermissionMode},
};

INSTANTIATE_TEST_SUITE_P(Valid, PermissionModeParse, ::testing::ValuesIn(kValid), caseName);
INSTANTIATE_TEST_SUITE_P(Invalid, PermissionModeParse, ::testing::ValuesIn(kInvalid), caseName);

TEST(PermissionModeDisplay, ShowsTheOctalModeOrTheTextAsItIs) {
    EXPECT_EQ(permissionDisplayFromModeString("-rw-r--r--"), "644");
    EXPECT_EQ(permissionDisplayFromModeString("drwxr-xr-x"), "755");
    EXPECT_EQ(permissionDisplayFromModeString("-rwsr-xr-x"), "4755");
    EXPECT_EQ(permissionDisplayFromModeString("drwxrwxrwt"), "1777");
    EXPECT_EQ(permissionDisplayFromModeString("0644"), "644");
    EXPECT_EQ(permissionDisplayFromModeString("----------"), "0");
    // an unparsable listing text stays as it is, an empty one stays empty
    EXPECT_EQ(permissionDisplayFromModeString("-rw-r--r--+"), "-rw-r--r--+");
    EXPECT_EQ(permissionDisplayFromModeString("unknown"), "unknown");
    EXPECT_EQ(permissionDisplayFromModeString(""), "");
}

} // namespace
