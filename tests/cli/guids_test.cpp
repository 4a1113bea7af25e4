// tessilor-cli guids, new-guid and catalog over folders of archives: which objects share a GUID,
// a fresh GUID for one of them, every object's row, and which files could not be scanned.

#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tessilor::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// An object: its label and the four GUID bytes at data offsets 28 to 31, in file order.
struct Object {
    std::string label;
    std::array<std::uint8_t, 4> guid;
};

Bytes Archive(const std::vector<Object>& objects) {
    ArchiveBuilder builder;
    std::uint16_t id = 128;
    for (const Object& object : objects) {
        // Something else between the objects, as in real archives.
        builder.addListedChunk("STR#", id, "Strings", StringTableData({{1, "text", ""}}));
        builder.addListedChunk("OBJD", id++, object.label,
                               ObjectData().bytes(28, {object.guid[0], object.guid[1],
                                                       object.guid[2], object.guid[3]}));
    }
    return builder.build();
}

// A folder of files removed with everything in it when the test ends.
class Folder {
  public:
    Folder() : root_(MakeTempFolder()) {}
    ~Folder() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // `relative` uses "/"; the path given back has the system's separators, as the walk's own.
    std::string write(const std::string& relative, const Bytes& bytes) const {
        const fs::path path = root_ / fs::path(relative).make_preferred();
        fs::create_directories(path.parent_path());
        WriteFile(path, bytes);
        return path.string();
    }
    std::string path(const std::string& relative = {}) const {
        return relative.empty() ? root_.string()
                                : (root_ / fs::path(relative).make_preferred()).string();
    }

  private:
    fs::path root_;
};

json Holder(const std::string& path, int index, const std::string& name) {
    return {{"path", path}, {"index", index}, {"objectName", name}};
}

json Conflict(const std::string& guid, const std::vector<json>& holders) {
    return {{"guid", guid}, {"objects", holders}};
}

json Unreadable(const std::string& path, const std::string& reason) {
    return {{"path", path}, {"reason", reason}};
}

// The document guids prints; an unreadable item that is null is left out.
json Expected(int archives, int objects, std::vector<json> unreadable,
              const std::vector<json>& conflicts) {
    std::erase(unreadable, nullptr);
    return {{"archives", archives},
            {"objects", objects},
            {"unreadable", json(unreadable)},
            {"conflicts", json(conflicts)}};
}

} // namespace

TEST(GuidsTest, FindsSharedGuidsAcrossNestedFoldersAndWithinOneArchive) {
    Folder folder;
    // Shared across two archives in different folders; the bytes are shown in file order.
    const std::string chair =
        folder.write("chairs/Chair.iff", Archive({{"Chair", {0x0A, 0xB0, 0x12, 0x34}}}));
    const std::string copy = folder.write(
        "chairs/old/deep/CHAIR COPY.IFF",
        Archive({{"Chair Copy", {0x0A, 0xB0, 0x12, 0x34}}, {"Stool", {0x00, 0x00, 0x00, 0x01}}}));
    // Two objects of one archive share one; a third object with a GUID of its own is no conflict.
    const std::string twins =
        folder.write("Twins.Iff", Archive({{"Left", {0xFF, 0x01, 0x02, 0x03}},
                                           {"Middle", {0x01, 0x02, 0x03, 0x04}},
                                           {"Right", {0xFF, 0x01, 0x02, 0x03}}}));
    // Not named like an archive: never scanned, even though it is one and holds a shared GUID.
    folder.write("chairs/notes.txt", Archive({{"Hidden", {0x0A, 0xB0, 0x12, 0x34}}}));
    folder.write("chairs/chair.iff.bak", Archive({{"Backup", {0x0A, 0xB0, 0x12, 0x34}}}));

    const CommandRun run = Cli({"guids", folder.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        Document(run),
        Expected(3, 6, {},
                 {Conflict("0AB01234", {Holder(chair, 0, "Chair"), Holder(copy, 0, "Chair Copy")}),
                  Conflict("FF010203", {Holder(twins, 0, "Left"), Holder(twins, 2, "Right")})}));
}

TEST(GuidsTest, ListsFilesThatAreNoArchivesOrCannotBeReadAndScansTheRest) {
    Folder folder;
    const std::string a = folder.write("a.iff", Archive({{"Lamp", {1, 2, 3, 4}}}));
    const std::string notArchive = folder.write("b.iff", Bytes{'n', 'o', 't', ' ', 'i', 'f', 'f'});
    ArchiveBuilder noMap;
    noMap.setMapType("RSMP");
    const std::string withoutMap = folder.write("c.iff", noMap.build());
    const std::string empty = folder.write("d.iff", Bytes{});
    const std::string z = folder.write("z/z.iff", Archive({{"Lamp Twin", {1, 2, 3, 4}}}));
    // Where the system gives no symbolic links (wine), the broken link is left out.
    std::error_code noLinks;
    fs::create_symlink(folder.path("gone.iff"), folder.path("broken.iff"), noLinks);
    const std::string missing = folder.path("missing");

    const CommandRun run = Cli({"guids", folder.path(), missing});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        Document(run),
        Expected(
            2, 2,
            {noLinks ? json() : Unreadable(folder.path("broken.iff"), "No such file or directory"),
             Unreadable(missing, "No such file or directory"),
             Unreadable(notArchive, "Not a Valid IFF"),
             Unreadable(withoutMap, "Future versions will support objects\r\n"
                                    "without a Resource Map, however\r\n"
                                    "this version requires one."),
             Unreadable(empty, "Not a Valid IFF: the file is empty.")},
            {Conflict("01020304", {Holder(a, 0, "Lamp"), Holder(z, 0, "Lamp Twin")})}));
}

TEST(GuidsTest, EachArchiveCountsOnceHoweverItIsReached) {
    // A file named on its own and inside its folder, and a link that leads back to the folder,
    // must not make an archive conflict with itself, nor make the walk run forever.
    Folder folder;
    const std::string single = folder.write("sub/single.iff", Archive({{"Only", {9, 9, 9, 9}}}));
    std::error_code noLinks; // wine gives none; the other two ways still count
    fs::create_directory_symlink(folder.path(), folder.path("sub/loop"), noLinks);

    const CommandRun run = Cli({"guids", single, folder.path(), folder.path() + "/./sub"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Document(run), Expected(1, 1, {}, {}));
}

TEST(GuidsTest, OneFileReachedByTwoPathsCountsOnceUnderTheFirst) {
    // Another name of the same file is the same archive: by its text each path would be an
    // archive of its own, and its objects would share their GUIDs with themselves. A second
    // hard link stands for "A.IFF" beside "a.iff" on a system that ignores case.
    struct Case {
        const char* name;
        // Makes the second path to original.iff under the folder; gives the arguments.
        std::vector<std::string> (*reach)(const Folder& folder, const std::string& original);
    };
    const Case cases[] = {
        {"hard link",
         [](const Folder& folder, const std::string& original) -> std::vector<std::string> {
             fs::create_hard_link(original, folder.path("b/ORIGINAL.IFF"));
             return {folder.path()};
         }},
        {"link to the file",
         [](const Folder& folder, const std::string& original) -> std::vector<std::string> {
             // Where the system gives no symbolic links (wine), the copy of the case is a
             // hard link.
             std::error_code noLinks;
             fs::create_symlink(original, folder.path("b/link.iff"), noLinks);
             if (noLinks)
                 fs::create_hard_link(original, folder.path("b/link.iff"));
             return {folder.path()};
         }},
        {"folder named twice",
         [](const Folder& folder, const std::string&) -> std::vector<std::string> {
             return {folder.path("a"), folder.path() + "/b/../a"};
         }},
        {"file and its hard link on the command line",
         [](const Folder& folder, const std::string& original) -> std::vector<std::string> {
             fs::create_hard_link(original, folder.path("b/other.iff"));
             return {original, folder.path("b/other.iff")};
         }},
#ifdef _WIN32
        {"the name in another case",
         [](const Folder& folder, const std::string& original) -> std::vector<std::string> {
             return {original, folder.path("A/ORIGINAL.IFF")};
         }},
#endif
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string original = folder.write(
            "a/original.iff", Archive({{"Lamp", {1, 2, 3, 4}}, {"Shade", {5, 6, 7, 8}}}));
        fs::create_directories(folder.path("b"));
        const std::vector<std::string> arguments = c.reach(folder, original);
        std::vector<std::string> command = {"guids"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const CommandRun run = Cli(command);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(Document(run), Expected(1, 2, {}, {})) << c.name;
    }
}

#ifndef _WIN32
TEST(GuidsTest, APipeNamedLikeAnArchiveIsListedWithoutWaitingForIt) {
    // The folder listing says what it is; opening it must not wait for a writer.
    Folder folder;
    const std::string lamp = folder.write("lamp.iff", Archive({{"Lamp", {1, 2, 3, 4}}}));
    ASSERT_EQ(mkfifo(folder.path("pipe.iff").c_str(), 0600), 0);
    const CommandRun run = Cli({"guids", folder.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Document(run),
              Expected(1, 1, {Unreadable(folder.path("pipe.iff"), "Not a regular file")}, {}));
}
#endif

TEST(GuidsTest, ObjectsWhoseGuidLiesPastTheEndOfTheFileShareNone) {
    // Two map entries whose records would end past the end of the file have no GUID to read;
    // they must not be reported as sharing one, while the complete objects still are.
    ArchiveBuilder builder;
    const auto a = builder.addChunk("OBJD", 1, "Exact A", ObjectData(32).bytes(28, {5, 6, 7, 8}));
    const auto b = builder.addChunk("OBJD", 2, "Exact B", ObjectData(32).bytes(28, {5, 6, 7, 8}));
    const auto list = [&](std::uint32_t cut) {
        builder.listType(
            "OBJD", {{a, 1, "", true}, {b, 2, "", true}, {cut, 3, "", true}, {cut, 4, "", true}});
    };
    list(0);
    // The GUID's last byte lies at chunk offset + 107: a chunk 100 bytes before the end has none.
    const auto size = static_cast<std::uint32_t>(builder.build().size());
    list(size - 100);
    Folder folder;
    const std::string path = folder.write("cut.iff", builder.build());

    const CommandRun run = Cli({"guids", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        Document(run),
        Expected(1, 4, {},
                 {Conflict("05060708", {Holder(path, 0, "Exact A"), Holder(path, 1, "Exact B")})}));
}

TEST(GuidsTest, NeedsAtLeastOnePath) {
    EXPECT_EQ(Cli({"guids"}).status, 2);
}

// Windows names are UTF-16 text: a name that is no valid text exists only where names are bytes.
#ifndef _WIN32
TEST(GuidsTest, FileNamesThatAreNotUtf8AreShownWithReplacementCharacters) {
    // "café" in Latin-1, as an archive copied from an old system may be named.
    Folder folder;
    folder.write("caf\xE9.iff", Archive({{"Left", {9, 9, 9, 9}}, {"Right", {9, 9, 9, 9}}}));
    folder.write("\xE9t\xE9.iff", Bytes{'n', 'o', 'p', 'e'});
    const CommandRun run = Cli({"guids", folder.path()});
    EXPECT_EQ(run.status, 0);
    const std::string shown = "\xEF\xBF\xBD";
    const json document = Document(run);
    EXPECT_EQ(At(document, "/conflicts/0/objects/0/path"), folder.path("caf" + shown + ".iff"))
        << run.out;
    EXPECT_EQ(At(document, "/unreadable/0/path"), folder.path(shown + "t" + shown + ".iff"));
    EXPECT_EQ(run.out.find("caf\xE9"), std::string::npos);
}
#endif

// new-guid separates two holders of one GUID in place: afterwards `guids` lists no conflict, the
// archive differs from before only in the object's four GUID bytes, and the backup holds it as
// it was.
TEST(NewGuidTest, SeparatesAConflictWithinOneArchiveAndAcrossArchives) {
    using Guid = std::array<std::uint8_t, 4>;
    const Guid shared = {0xFF, 1, 2, 3}, own = {9, 9, 9, 9};
    struct Case {
        const char* name;
        Guid right; // the GUID of Twins.iff's second object
        Guid lamp;  // and of deep/Other.IFF's one object, the first object holding `shared`
        std::string relative; // the archive written
        int index;
        std::string objectName;
        bool noBackup;
    };
    const Case cases[] = {
        {"within one archive", shared, own, "Twins.iff", 1, "Right", false},
        {"across archives", own, shared, "deep/Other.IFF", 0, "Lamp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.write("Twins.iff", Archive({{"Left", shared}, {"Right", c.right}}));
        folder.write("deep/Other.IFF", Archive({{"Lamp", c.lamp}}));
        ASSERT_EQ(At(Document(Cli({"guids", folder.path()})), "/conflicts/0/guid"), "FF010203");
        const std::string archive = folder.path(c.relative);
        const Bytes before = ReadFile(archive);

        std::vector<std::string> command = {"new-guid", archive, std::to_string(c.index)};
        if (c.noBackup)
            command.push_back("--no-backup");
        const CommandRun run = Cli(command);
        ASSERT_EQ(run.status, 0) << run.err;
        const json document = Document(run);
        EXPECT_EQ(At(document, "/path"), archive) << run.out;
        EXPECT_EQ(At(document, "/index"), c.index);
        EXPECT_EQ(At(document, "/objectName"), c.objectName);
        EXPECT_EQ(At(document, "/oldGuid"), "FF010203");
        const json fresh = At(document, "/newGuid");
        ASSERT_TRUE(fresh.is_string());
        const std::string newGuid = fresh;
        ASSERT_EQ(newGuid.size(), 8u);
        EXPECT_NE(newGuid, "FF010203");
        EXPECT_NE(newGuid, "00000000");
        EXPECT_EQ(At(document, "/backup"), c.noBackup ? json() : json(archive + ".bak"));
        EXPECT_EQ(fs::exists(archive + ".bak"), !c.noBackup);
        if (!c.noBackup) {
            EXPECT_EQ(ReadFile(archive + ".bak"), before);
        }

        // The file holds the printed GUID where the object held the shared one, and nothing
        // else changed.
        const Bytes after = ReadFile(archive);
        ASSERT_EQ(after.size(), before.size());
        std::size_t at = 0;
        for (int seen = 0; at + 4 <= before.size(); ++at) {
            if (std::equal(shared.begin(), shared.end(), before.begin() + at) && seen++ == c.index)
                break;
        }
        ASSERT_LT(at + 4, before.size());
        Bytes expected = before;
        for (std::size_t k = 0; k < 4; ++k)
            expected[at + k] =
                static_cast<std::uint8_t>(std::stoul(newGuid.substr(2 * k, 2), nullptr, 16));
        EXPECT_EQ(after, expected);

        const CommandRun guids = Cli({"guids", folder.path()});
        EXPECT_EQ(At(Document(guids), "/conflicts"), json::array()) << guids.out;
    }
}

TEST(NewGuidTest, RefusesWhatItCannotWriteWithNothingWritten) {
    Folder folder;
    const std::string twins =
        folder.write("Twins.iff", Archive({{"Left", {1, 1, 1, 1}}, {"Right", {1, 1, 1, 1}}}));
    const std::string text = folder.write("text.iff", Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string said; // a part of the sentence on standard error
    };
    const Case cases[] = {
        {{"new-guid", twins, "2"}, 2, "names no entry of the OBJD table"},
        {{"new-guid", twins, "x"}, 2, "x is not a number"},
        {{"new-guid", twins}, 2, "Missing INDEX"},
        {{"new-guid", text, "0"}, 3, "was not scanned"},
        {{"new-guid", folder.path("missing.iff"), "0"}, 4, "missing.iff"},
    };
    const Bytes before = ReadFile(twins);
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_TRUE(Has(run.err, c.said)) << run.err;
    }
    EXPECT_EQ(ReadFile(twins), before);
    EXPECT_FALSE(fs::exists(twins + ".bak"));
}

namespace {

// A folder with a GUID held twice in one archive and one held across two, an object of its own,
// and a file named like an archive that is none.
struct CatalogFolder {
    CatalogFolder() {
        ArchiveBuilder twins;
        twins.addListedChunk("OBJD", 128, "Left",
                             ObjectData().bytes(28, {0xFF, 1, 2, 3}).price(450).catalogId(7));
        twins.addListedChunk("OBJD", 129, "Middle", ObjectData().bytes(28, {9, 9, 9, 9}));
        twins.addListedChunk("OBJD", 130, "Right",
                             ObjectData().bytes(28, {0xFF, 1, 2, 3}).room(4).type(2));
        twins.addListedChunk("CTSS", 7, "",
                             StringTableData({{1, "Comfy", ""}, {1, "Soft.\r\nRed.", ""}}));
        folder.write("Twins.iff", twins.build());
        folder.write("deep/Other.IFF", Archive({{"Lamp", {0x0A, 0xB0, 0x12, 0x34}}}));
        folder.write("deep/er/Third.iff", Archive({{"Shade", {0x0A, 0xB0, 0x12, 0x34}}}));
        folder.write("junk.iff", Bytes{'n', 'o', 'p', 'e'});
    }
    // The objects listed, as "FILE:INDEX" with FILE relative to the folder, and the unreadable
    // files, when the command ran with these options.
    std::set<std::string> listed(const std::vector<std::string>& options) const {
        std::vector<std::string> command = {"catalog", folder.path()};
        command.insert(command.end(), options.begin(), options.end());
        const json document = Document(Cli(command));
        std::set<std::string> names;
        for (const json& row : At(document, "/objects"))
            names.insert(row.at("file").get<std::string>() + ":" +
                         std::to_string(row.at("index").get<int>()));
        for (const json& archive : At(document, "/unreadable"))
            names.insert(archive.at("file").get<std::string>());
        return names;
    }
    Folder folder;
};

std::string InFolder(const std::string& relative) {
    return fs::path(relative).make_preferred().string();
}

} // namespace

TEST(CatalogTest, EveryObjectIsARowWithHowManyOthersHoldItsGuid) {
    CatalogFolder catalog;
    const Folder& folder = catalog.folder;
    const CommandRun run = Cli({"catalog", folder.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const json document = Document(run);
    EXPECT_EQ(At(document, "/archives"), 3) << run.out;

    std::map<std::string, json> rows; // by "FILE:INDEX"
    for (const json& row : At(document, "/objects"))
        rows[row.at("file").get<std::string>() + ":" + std::to_string(row.at("index").get<int>())] =
            row;
    const std::string other = InFolder("deep/Other.IFF"), third = InFolder("deep/er/Third.iff");
    ASSERT_EQ(rows.size(), 5u) << run.out;
    struct Expected {
        std::string row;
        std::string guid;
        int heldByOthers;
    };
    for (const Expected& e : {Expected{"Twins.iff:0", "FF010203", 1},
                              {"Twins.iff:1", "09090909", 0},
                              {"Twins.iff:2", "FF010203", 1},
                              {other + ":0", "0AB01234", 1},
                              {third + ":0", "0AB01234", 1}}) {
        ASSERT_TRUE(rows.count(e.row)) << e.row;
        EXPECT_EQ(rows[e.row].at("guid"), e.guid) << e.row;
        EXPECT_EQ(rows[e.row].at("heldByOthers"), e.heldByOthers) << e.row;
    }

    // One row whole, with the columns of the Downloads browser.
    const json left = rows["Twins.iff:0"];
    const std::string twins = folder.path("Twins.iff");
    EXPECT_EQ(left.at("path"), twins);
    EXPECT_EQ(left.at("objectName"), "Left");
    EXPECT_EQ(left.at("id"), 128);
    EXPECT_EQ(left.at("price"), 450);
    EXPECT_EQ(left.at("catalogName"), "Comfy");
    EXPECT_EQ(left.at("description"), "Soft."); // the first line
    EXPECT_EQ(left.at("size"), fs::file_size(twins));
    EXPECT_EQ(rows["Twins.iff:2"].at("roomName"), "Bathroom");
    // The modification time as UTC text, to the second.
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(twins));
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(written));
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
    EXPECT_EQ(left.at("modified"), expected);

    // A file named like an archive that is none is listed with the reason.
    EXPECT_EQ(At(document, "/unreadable"),
              json::array({{{"path", folder.path("junk.iff")},
                            {"file", "junk.iff"},
                            {"reason", "Not a Valid IFF"},
                            {"size", 4},
                            {"modified", At(document, "/unreadable/0/modified")}}}));
    EXPECT_TRUE(At(document, "/unreadable/0/modified").is_string());
}

TEST(CatalogTest, TheFiltersKeepTheConflictsOrTheUnreadableArchives) {
    const CatalogFolder catalog;
    const std::string other = InFolder("deep/Other.IFF") + ":0";
    const std::string third = InFolder("deep/er/Third.iff") + ":0";
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> listed;
    };
    const Case cases[] = {
        {{}, {"Twins.iff:0", "Twins.iff:1", "Twins.iff:2", other, third, "junk.iff"}},
        {{"--conflicts"}, {"Twins.iff:0", "Twins.iff:2", other, third}},
        {{"--unreadable"}, {"junk.iff"}},
        {{"--unreadable", "--conflicts"}, {"Twins.iff:0", "Twins.iff:2", other, third, "junk.iff"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.listed(c.options), c.listed) << (c.options.empty() ? "" : c.options[0]);
    }
    EXPECT_EQ(Cli({"catalog"}).status, 2);
}

TEST(CatalogTest, TheFileIsRelativeToTheFirstFolderNamedThatHoldsIt) {
    CatalogFolder catalog;
    Folder& folder = catalog.folder;
    folder.write("deep2/Fourth.iff", Archive({{"Stool", {1, 2, 3, 4}}}));
    struct Case {
        const char* name;
        std::vector<std::string> named;
        std::string object; // the object looked for
        std::string file;   // its "file" column
    };
    const Case cases[] = {
        {"the folder", {folder.path()}, "Lamp", InFolder("deep/Other.IFF")},
        {"the folder with a separator at its end",
         {folder.path() + "/"},
         "Lamp",
         InFolder("deep/Other.IFF")},
        {"a subfolder named first", {folder.path("deep"), folder.path()}, "Lamp", "Other.IFF"},
        {"a folder whose name begins another's",
         {folder.path("deep"), folder.path("deep2")},
         "Stool",
         "Fourth.iff"},
        {"a file named on its own", {folder.path("deep/er/Third.iff")}, "Shade", "Third.iff"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"catalog"};
        command.insert(command.end(), c.named.begin(), c.named.end());
        const json document = Document(Cli(command));
        std::map<std::string, std::string> files; // object name -> file
        for (const json& row : At(document, "/objects"))
            files[row.at("objectName").get<std::string>()] = row.at("file").get<std::string>();
        ASSERT_TRUE(files.count(c.object)) << c.name << ": " << document.dump(2);
        EXPECT_EQ(files[c.object], c.file) << c.name;
    }
}

// For scripts: with --exit-code, guids and catalog exit 1 when two objects share a GUID; an
// unreadable archive is no conflict, and the document is printed all the same.
TEST(GuidsTest, ExitCodeTellsWhetherAGuidIsShared) {
    Folder shared, apart;
    shared.write("a.iff", Archive({{"Lamp", {1, 2, 3, 4}}}));
    shared.write("sub/b.iff", Archive({{"Lamp Twin", {1, 2, 3, 4}}}));
    apart.write("a.iff", Archive({{"Lamp", {1, 2, 3, 4}}, {"Shade", {5, 6, 7, 8}}}));
    apart.write("junk.iff", Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        const char* command;
        const Folder* folder;
        bool exitCode;
        int status;
    };
    const Case cases[] = {
        {"guids", &shared, true, 1},   {"guids", &shared, false, 0},   {"guids", &apart, true, 0},
        {"catalog", &shared, true, 1}, {"catalog", &shared, false, 0}, {"catalog", &apart, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {c.command, c.folder->path()};
        if (c.exitCode)
            command.insert(command.begin() + 1, "--exit-code");
        const CommandRun run = Cli(command);
        EXPECT_EQ(run.status, c.status) << c.command << (c.folder == &shared ? " shared" : "");
        EXPECT_TRUE(At(Document(run), "/unreadable").is_array()) << run.out;
    }
}
