// Size texts, path standardisation, parent folders and the ordered sort keys of the pane table.
#include "app/panes/local_paths.h"
#include "app/panes/pane_table.h"
#include "app/toolkit/size_text.h"

#include "pane_test_environment.h"

#include <gtest/gtest.h>

namespace zorviftp::app {
namespace {

// Checks the pane's helper functions by value, without making a pane or a widget. Tables of inputs
// and expected texts run through the size formatters and the path functions, while cell texts and
// sort order are checked on entries built in place. The loops use EXPECT and stream the input, so
// one wrong row is named and the rest still run. The local "~" rows expect testHome(), so they
// hold only while the process has that folder as its home.
struct SizeCase {
    const char* size;
    const char* text;
};

TEST(PaneSizeText, ReadsTheListedNumberAndWritesDecimalUnits) {
    // The text is parsed first and then divided by powers of 1000: "1500000" gives 1.5 MB, and
    // "-1" becomes 18446744073709551615, which is 18.4 EB.
    const SizeCase cases[] = {
        {"0", "0 bytes"},
        {"1", "1 byte"},
        {"999", "999 bytes"},
        {"1000", "1.0 kB"},
        {"1500000", "1.5 MB"},
        // A negative text is read as a signed number and shown as its unsigned bits.
        {"-1", "18.4 EB"},
        // Reading stops at the first character that is not a digit; blanks and a sign may lead.
        {"12abc", "12 bytes"},
        {"  +2048", "2.0 kB"},
        {"", "0 bytes"},
        {"abc", "0 bytes"},
        // Out of range saturates at the largest signed value (9,223,372,036,854,775,807).
        {"99999999999999999999", "9.2 EB"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(formatPaneSize(QString::fromLatin1(c.size)), QString::fromLatin1(c.text)) << c.size;
    }
}

struct ByteCountCase {
    quint64 bytes;
    const char* text;
};

TEST(ByteCountText, DecimalUnitsWithOneDecimalAndRoundingIntoTheNextUnit) {
    // One decimal is kept, and the unit is settled after rounding: 999949 is 999.949 kB and stays
    // 999.9 kB, while 999950 would round to 1000.0 and so moves up a unit.
    const ByteCountCase cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {1050, "1.1 kB"}, // halves round up
        {1500, "1.5 kB"},
        {999949, "999.9 kB"},
        {999950, "1.0 MB"}, // would read "1000.0 kB"
        {1500000, "1.5 MB"},
        {1048576, "1.0 MB"}, // a binary megabyte is not quite 1.05 MB
        {999999999, "1.0 GB"},
        {2345678901, "2.3 GB"},
        {1000000000000, "1.0 TB"},
        {1500000000000000, "1.5 PB"},
        {18446744073709551615ULL, "18.4 EB"},
    };
    for (const ByteCountCase& c : cases) {
        EXPECT_EQ(formatByteCount(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}

TEST(PaneNameText, ALinkShowsWhereItPointsWhenTheListingSays) {
    PaneEntry link;
    link.name = "current";
    link.link = true;
    link.linkTarget = "releases/2.4";
    EXPECT_EQ(paneCellText(link, "name"), QStringLiteral("current \u2192 releases/2.4"));
    // Without a target the arrow must go too, or the cell would end in a dangling separator.
    link.linkTarget.clear();
    EXPECT_EQ(paneCellText(link, "name"), "current");
    PaneEntry file;
    file.name = "a -> b"; // a plain name that looks like a link's line stays as it is
    EXPECT_EQ(paneCellText(file, "name"), "a -> b");
}

TEST(PaneSizeText, FoldersAndPlaceholdersShowNoSize) {
    PaneEntry folder;
    folder.dir = true;
    // The folder has a size of its own, so the blank cell comes from the dir flag and not from a
    // missing value.
    folder.size = "4096";
    EXPECT_EQ(paneCellText(folder, "size"), "");
    // A placeholder carries its message as the name, which is why that is the one column with
    // text.
    const PaneEntry message = PaneEntry::makePlaceholder("Not connected.", "/");
    EXPECT_EQ(paneCellText(message, "size"), "");
    EXPECT_EQ(paneCellText(message, "permissions"), "");
    EXPECT_EQ(paneCellText(message, "modifiedAt"), "");
    EXPECT_EQ(paneCellText(message, "name"), "Not connected.");
    PaneEntry file;
    file.size = "2048";
    file.permissions = "-rw-r--r--";
    file.modifiedAt = "Jan 1 10:00";
    EXPECT_EQ(paneCellText(file, "size"), "2.0 kB");
    EXPECT_EQ(paneCellText(file, "permissions"), "-rw-r--r--");
    EXPECT_EQ(paneCellText(file, "modifiedAt"), "Jan 1 10:00");
}

// Also used for the parent folder table, where the second field holds the expected parent.
struct PathCase {
    QString input;
    QString standardized;
};

TEST(PanePaths, StandardizesTildeDotsAndSeparators) {
    const QString home = testing::testHome();
    // Each ".." removes one folder and stops at the root, so "/a/b/../../.." is "/". A relative
    // path has no root to stop at: in "a/../.." the first ".." cancels "a" and the second is kept.
    const PathCase cases[] = {
        {"~", home},
        {"~/", home},
        {"~/Documents/../Desktop", home + "/Desktop"},
        {"//usr//share//", "/usr/share"},
        {"/usr/./share/.", "/usr/share"},
        {"/..", "/"},
        {"/a/b/../../..", "/"},
        {"/a/b/../c", "/a/c"},
        {"/", "/"},
        {"", ""},
        {"~other/x", "~other/x"},
        {"a/../..", ".."},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(standardizeLocalPath(c.input), c.standardized) << c.input.toStdString();
    }
}

TEST(PanePaths, RemotePathsKeepTheTildeForTheServer) {
    EXPECT_EQ(standardizeRemotePath("~/www/../logs/"), "~/logs");
    EXPECT_EQ(standardizeRemotePath("//srv/./ftp//"), "/srv/ftp");
    EXPECT_EQ(standardizeRemotePath(""), "");
}

TEST(PanePaths, ParentFolderStopsAtTheRoot) {
    // A trailing slash adds no level, so "/a/b/" gives "/a" and not "/a/b". Empty text and a name
    // without a slash both fall back to "/".
    const PathCase cases[] = {
        {"/", "/"}, {"", "/"}, {"/a", "/"}, {"/a/b", "/a"}, {"/a/b/", "/a"}, {"relative", "/"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(parentFolderPath(c.input), c.standardized) << c.input.toStdString();
    }
}

TEST(PaneSortKeys, HeaderClicksPutTheirKeyFirstAndFlipOnlyTheFirst) {
    PaneSortKeys keys;
    keys = sortKeysAfterHeaderClick(keys, "sizeValue");
    // The flag is true for ascending, which a column's first click gives.
    EXPECT_EQ(keys, (PaneSortKeys{{"sizeValue", true}}));
    keys = sortKeysAfterHeaderClick(keys, "sizeValue");
    EXPECT_EQ(keys, (PaneSortKeys{{"sizeValue", false}}));
    keys = sortKeysAfterHeaderClick(keys, "name");
    // The new key goes in front, and the size key behind it keeps its descending order.
    EXPECT_EQ(keys, (PaneSortKeys{{"name", true}, {"sizeValue", false}}));
    // A key further back moves to the front, ascending again, and leaves its old place.
    keys = sortKeysAfterHeaderClick(keys, "sizeValue");
    EXPECT_EQ(keys, (PaneSortKeys{{"sizeValue", true}, {"name", true}}));
}

TEST(PaneSortKeys, LaterKeysBreakTies) {
    const auto make = [](const char* name, quint64 size) {
        PaneEntry entry;
        entry.name = name;
        entry.sizeValue = size;
        entry.size = QString::number(size);
        return entry;
    };
    // Both sizes occur twice, and "b" stands before "a", so merely keeping the input order for
    // ties would fail. Size descending puts the 10s first, then the name orders each pair: a, b,
    // then C, d.
    PaneEntryList entries{make("b", 10), make("C", 5), make("a", 10), make("d", 5)};
    sortPaneEntries(entries, {{"sizeValue", false}, {"name", true}});
    QStringList names;
    for (const PaneEntry& e : entries) {
        names << e.name;
    }
    EXPECT_EQ(names, (QStringList{"a", "b", "C", "d"}));
}

} // namespace
} // namespace zorviftp::app
