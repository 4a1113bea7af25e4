#pragma once
// Pie-menu strings: the texts and developer notes of a TTAs chunk, and the tree that shows a text
// "group/command" as the command under a group node.
//
// TTAs body, at data offsets: 0 the format code and 2 the entry count (both read and ignored);
// 4 the first entry's language code, where 3 or 0xA3 means an empty list; from 5 the entries, each
// a text and a NUL, a note and a NUL, then the next entry's language code (1) or an end marker
// (3 or 0xA3). The end is found by those marker bytes alone; the walk also ends at 301 entries and
// at the end of the file.

#include "iff/ParseIFF.h"

#include <string>
#include <vector>

namespace tessilor {

struct PieMenuEntry {
    std::string text;
    std::string note; // empty unless its first byte lies in 34..125
    bool operator==(const PieMenuEntry&) const = default;
};

struct PieMenuStrings {
    // The chunk ID from the chunk's own header (also written into the catalog's TTAs entry).
    std::int32_t id = 0;
    std::vector<PieMenuEntry> entries; // in file order, at most 301
};

// Reads TTAs table entry `index` and replaces the entry's `id` in the catalog with the chunk ID in
// the chunk's header (big-endian at chunk offset + 8, 0..65535); the ID stays as it was when the
// header lies past the end of the file. An entry that the end of the file cuts short is kept as
// far as it was read. Fails when the index names no entry or the file cannot be opened.
Result<PieMenuStrings> ReadPieMenuStrings(const std::string& path, ChunkCatalog& catalog,
                                          int index);

// The note rule on the bytes taken after a text's NUL (the stop byte 1, 3 or 0xA3 included): they
// are cut at their first NUL, and give an empty note unless the first byte lies in 34..125.
std::string PieMenuNote(const std::string& takenBytes);

enum class MenuNodeKind { Plain, Group, Command };

// A node of the menu tree: a plain node (a whole text without "/"), a group node (the part of a
// text before a "/", no entry) or a command node (the part after it, child of a group node).
struct MenuNode {
    MenuNodeKind kind = MenuNodeKind::Plain;
    std::string text;
    int entryIndex = -1;            // the entry whose note the node shows; -1 for a group node
    std::vector<MenuNode> children; // command nodes, for a group node only
};

// The top-level nodes for the entries, in the order in which they are added. At every "/" of a
// text the characters before it are the group and those after it the command: "A/B/C" gives the
// command "B/C" under group "A" and then "C" under a new group "A/B". A group equal to the previous
// group text (plain nodes leave that unchanged) adds its command to the current group node; any
// other group starts a new group node. A text that starts with "/" before any group node exists
// starts a group node with empty text, so that its command is shown.
//
// Each pair copies the whole text but the "/", so a text of many slashes would make a tree that
// grows with the square of its length: after its first slash, a text is split only while its
// nodes hold at most kMenuSplitLimit characters, and the last command keeps the rest of the text.
inline constexpr std::size_t kMenuSplitLimit = 65536;
std::vector<MenuNode> BuildMenuTree(const std::vector<PieMenuEntry>& entries);

} // namespace tessilor
