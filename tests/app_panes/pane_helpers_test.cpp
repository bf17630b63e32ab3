// Size texts, path standardisation, parent folders and the ordered sort keys of the pane table.
#include "app/panes/local_paths.h"
#include "app/panes/pane_table.h"

#include "pane_test_environment.h"

#include <gtest/gtest.h>

namespace zorviftp::app {
namespace {

struct SizeCase {
    const char* size;
    const char* text;
};

TEST(PaneSizeText, UsesBinaryUnitsWithOneDecimal) {
    const SizeCase cases[] = {
        {"0", "0 B"},
        {"900", "900 B"},
        {"1023", "1023 B"},
        {"1024", "1.0 KB"},
        {"1536", "1.5 KB"},
        {"1572864", "1.5 MB"},
        {"1073741823", "1024.0 MB"},
        {"1073741824", "1.0 GB"},
        {"5368709120", "5.0 GB"},
        // A negative text is read as a signed number and shown as its unsigned bits.
        {"-1", "17179869184.0 GB"},
        // Reading stops at the first character that is not a digit; blanks and a sign may lead.
        {"12abc", "12 B"},
        {"  +2048", "2.0 KB"},
        {"", "0 B"},
        {"abc", "0 B"},
        // Out of range saturates at the largest signed value.
        {"99999999999999999999", "8589934592.0 GB"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(formatPaneSize(QString::fromLatin1(c.size)), QString::fromLatin1(c.text)) << c.size;
    }
}

TEST(PaneNameText, ALinkShowsWhereItPointsWhenTheListingSays) {
    PaneEntry link;
    link.name = "current";
    link.link = true;
    link.linkTarget = "releases/2.4";
    EXPECT_EQ(paneCellText(link, "name"), QStringLiteral("current \u2192 releases/2.4"));
    link.linkTarget.clear();
    EXPECT_EQ(paneCellText(link, "name"), "current");
    PaneEntry file;
    file.name = "a -> b"; // a plain name that looks like a link's line stays as it is
    EXPECT_EQ(paneCellText(file, "name"), "a -> b");
}

TEST(PaneSizeText, FoldersAndPlaceholdersShowNoSize) {
    PaneEntry folder;
    folder.dir = true;
    folder.size = "4096";
    EXPECT_EQ(paneCellText(folder, "size"), "");
    const PaneEntry message = PaneEntry::makePlaceholder("Not connected.", "/");
    EXPECT_EQ(paneCellText(message, "size"), "");
    EXPECT_EQ(paneCellText(message, "permissions"), "");
    EXPECT_EQ(paneCellText(message, "modifiedAt"), "");
    EXPECT_EQ(paneCellText(message, "name"), "Not connected.");
    PaneEntry file;
    file.size = "2048";
    file.permissions = "-rw-r--r--";
    file.modifiedAt = "Jan 1 10:00";
    EXPECT_EQ(paneCellText(file, "size"), "2.0 KB");
    EXPECT_EQ(paneCellText(file, "permissions"), "-rw-r--r--");
    EXPECT_EQ(paneCellText(file, "modifiedAt"), "Jan 1 10:00");
}

struct PathCase {
    QString input;
    QString standardized;
};

TEST(PanePaths, StandardizesTildeDotsAndSeparators) {
    const QString home = testing::testHome();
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
    EXPECT_EQ(keys, (PaneSortKeys{{"sizeValue", true}}));
    keys = sortKeysAfterHeaderClick(keys, "sizeValue");
    EXPECT_EQ(keys, (PaneSortKeys{{"sizeValue", false}}));
    keys = sortKeysAfterHeaderClick(keys, "name");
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
