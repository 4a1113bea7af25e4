#include "viewers/pie_menu_strings.h"

namespace tessilor {

namespace {

constexpr std::uint64_t kFirstLanguage = kChunkHeaderSize + 4;

bool EndsList(std::uint8_t byte) {
    return byte == kEndOfList || byte == kListPad;
}

enum class After { NextEntry, EndOfList, EndOfFile };

// Reads the text from `at` up to its NUL; gives the position after the NUL, or nothing when the
// file ends first.
std::optional<std::uint64_t> ReadText(ArchiveFile& file, std::uint64_t at, std::string& text) {
    for (;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte)
            return std::nullopt;
        if (*byte == 0)
            return at + 1;
        text.push_back(static_cast<char>(*byte));
    }
}

// Takes bytes from `at` until a 1, 3 or 0xA3 has been taken. Only the bytes up to the first NUL
// count for the note, so the rest are not kept. `at` ends after the stop byte.
After TakeNote(ArchiveFile& file, std::uint64_t& at, std::string& taken) {
    bool cut = false;
    for (;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte)
            return After::EndOfFile;
        if (!cut)
            taken.push_back(static_cast<char>(*byte));
        cut = cut || *byte == 0;
        if (*byte == kNextEntry || EndsList(*byte)) {
            ++at;
            return *byte == kNextEntry ? After::NextEntry : After::EndOfList;
        }
    }
}

} // namespace

std::string PieMenuNote(const std::string& takenBytes) {
    if (takenBytes.empty())
        return {};
    const auto first = static_cast<std::uint8_t>(takenBytes[0]);
    if (first <= 33 || first >= 126)
        return {};
    return takenBytes.substr(0, takenBytes.find('\0'));
}

Result<PieMenuStrings> ReadPieMenuStrings(const std::string& path, ChunkCatalog& catalog,
                                          int index) {
    auto opened = OpenEntry(path, catalog.ttas, index);
    if (!opened)
        return opened.failure();
    auto& [file, entry] = opened.value();

    const std::uint64_t chunk = entry->offset;
    if (const auto id = file.u16be(chunk + kChunkIdField))
        entry->id = *id;
    PieMenuStrings result;
    result.id = entry->id;

    const auto language = file.byteAt(chunk + kFirstLanguage);
    if (!language || EndsList(*language))
        return result;
    std::uint64_t at = chunk + kFirstLanguage + 1;
    for (;;) {
        PieMenuEntry item;
        const auto afterText = ReadText(file, at, item.text);
        if (!afterText) {
            result.entries.push_back(std::move(item));
            break;
        }
        at = *afterText;
        std::string taken;
        const After after = TakeNote(file, at, taken);
        item.note = PieMenuNote(taken);
        result.entries.push_back(std::move(item));
        // The list has room for 301 entries: a walk that would give more stops there.
        if (after != After::NextEntry || static_cast<int>(result.entries.size()) == kTableCapacity)
            break;
    }
    return result;
}

std::vector<MenuNode> BuildMenuTree(const std::vector<PieMenuEntry>& entries) {
    std::vector<MenuNode> tree;
    std::string previousGroup;
    std::optional<std::size_t> currentGroup; // index in `tree`
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& text = entries[i].text;
        const int entryIndex = static_cast<int>(i);
        bool hasSlash = false;
        std::size_t held = 0; // characters in this text's nodes
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] != '/')
                continue;
            if (hasSlash && held + text.size() - 1 > kMenuSplitLimit)
                break;
            hasSlash = true;
            held += text.size() - 1;
            std::string group = text.substr(0, k);
            if (!currentGroup || group != previousGroup) {
                tree.push_back({MenuNodeKind::Group, group, -1, {}});
                currentGroup = tree.size() - 1;
            }
            tree[*currentGroup].children.push_back(
                {MenuNodeKind::Command, text.substr(k + 1), entryIndex, {}});
            previousGroup = std::move(group);
        }
        if (!hasSlash)
            tree.push_back({MenuNodeKind::Plain, text, entryIndex, {}});
    }
    return tree;
}

} // namespace tessilor
