// How mode13-convert puts its files in place: links it finds are replaced,
// never written through, and a conversion that fails leaves the folder as
// it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert_support.h"
#include "image_io.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using convert_test::convert_run;
using convert_test::Outcome;
using convert_test::read;

// Writes a 48x32 RGB image, 4608 bytes that step by 5 and wrap past 255. ASSERT_TRUE returns from
// this helper alone, so the helper must stay void, and after a failure the calling test still runs
// on.
void write_image(const std::string& path) {
    std::vector<std::uint8_t> rgb(48 * 32 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
    std::string error;
    ASSERT_TRUE(image_io::write_png(path, 48, 32, 3, rgb, error)) << error;
}

// Each entry of a folder: a file's bytes, a link's target, or what it is.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string& what = entries[entry.path().filename().string()];
        // Links are asked about first because is_regular_file and is_directory follow them: a link
        // to a file would otherwise be recorded as that file's bytes, and its replacement by a
        // plain copy would go unseen.
        if (entry.is_symlink())
            what = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            std::vector<std::uint8_t> bytes = read(entry.path().string());
            what.assign(bytes.begin(), bytes.end());
        } else {
            // A FIFO ends up here as "other" without being opened, which matters because reading
            // one waits for a writer. A folder's contents are not descended into.
            what = entry.is_directory() ? "folder" : "other";
        }
    }
    return entries;
}

struct LinkCase {
    const char* what;
    const char* link;                 // its name in the folder
    bool dangling;                    // it names no file
    std::vector<std::string> args;    // "@" is the folder, "%" the image
    const char* written;              // the file made in its place
};

TEST(ConvertOutputs, ALinkInTheFolderIsReplacedNotWrittenThrough) {
    const LinkCase cases[] = {
        {"effect target", "ANGELS.PKQ", false, {"burrow", "%", "@"}, "ANGELS.PKQ"},
        {"effect target of two files", "ANGEL1.PKQ", false, {"seraph", "%", "@"}, "ANGEL1.PKQ"},
        {"file target", "MINE.PKQ", false, {"picture", "%", "@/MINE.PKQ"}, "MINE.PKQ"},
        {"a link in other letter case", "angels.pkq", false, {"ripple", "%", "@"}, "ANGELS.PKQ"},
        {"a link to nothing", "DIST11.RAW", true, {"barrel_a", "%", "@"}, "DIST11.RAW"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::create_directory(dir.path() / "pack");
        fs::create_directory(dir.path() / "elsewhere");
        write_image(dir.file("img.png"));
        const fs::path precious = dir.path() / "elsewhere" / "precious";
        if (!c.dangling) dir.write("elsewhere/precious", std::string("not to be touched"));
        fs::create_symlink(precious, dir.path() / "pack" / c.link);
        std::vector<std::string> args;
        // "%" must be the whole argument, while "@" is a prefix: "@/MINE.PKQ" becomes the pack
        // folder's path followed by /MINE.PKQ.
        for (const std::string& a : c.args)
            args.push_back(a == "%" ? dir.file("img.png") : a[0] == '@' ? dir.file("pack") + a.substr(1) : a);
        Outcome made = convert_run(args);
        ASSERT_EQ(made.status, 0) << made.err;
        if (c.dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(precious)));  // not made through the link
        } else {
            std::vector<std::uint8_t> kept = read(precious.string());
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "not to be touched");
        }
        fs::path written = dir.path() / "pack" / c.written;
        // symlink_status does not follow links, so a link still in place would report itself as a
        // symlink and fail here, even if it led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
        // The untouched text is 17 bytes long, so a size over 1000 shows converted data.
        EXPECT_GT(fs::file_size(written), 1000u);
        // When the link had the written file's exact name, the message has to name both paths. For
        // angels.pkq against ANGELS.PKQ the differently spelled link has to be gone from the
        // folder instead.
        if (std::string(c.link) == c.written) {
            EXPECT_NE(made.out.find(written.string() + " (in place of the link to " + precious.string() +
                                    ", which is left as it was)"),
                      std::string::npos)
                << made.out;
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "pack" / c.link)));
        }
    }
}

struct FailedCase {
    const char* what;
    std::vector<std::string> args;  // "@" is the folder, "%" the image, "#" the fixture's own folder
    const char* message;
};

TEST(ConvertOutputs, AFailedConversionLeavesTheFolderAsItWas) {
    const FailedCase cases[] = {
        {"the second file a folder", {"globe_bump", "%", "@"}, "cannot write @/TIERRA2.RAW: Is a directory"},
        {"the second file a FIFO", {"seraph", "%", "@"}, "cannot write @/ANGEL1.PKQ: not a regular file"},
        {"the preview in a missing folder", {"--preview", "/nonexistent/p.png", "burrow", "%", "@"},
         "the preview: cannot write /nonexistent/p.png: No such file or directory"},
        {"the preview onto a folder", {"--preview", "#/shots.png", "barrel_a", "%", "@"},
         "the preview: cannot write #/shots.png: Is a directory"},
        {"a file target in a missing folder", {"texture", "%", "#/none/DIST11.RAW"},
         "cannot write #/none/DIST11.RAW: No such file or directory"},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::path folder = dir.path() / "data";
        fs::create_directory(folder);
        write_image(dir.file("img.png"));
        for (const char* name : {"TIERRA.RAW", "ANGELS.PKQ", "seraph.PKQ", "DIST11.RAW"})
            dir.write(std::string("data/") + name, std::string("old ") + name);
        // TIERRA2.RAW and ANGEL1.PKQ are the second outputs of globe_bump and seraph. The first
        // ones, TIERRA.RAW and seraph.PKQ, hold old text, so a conversion that replaced its first
        // file before failing on the second would change the snapshot.
        fs::create_directory(folder / "TIERRA2.RAW");
        ASSERT_EQ(mkfifo((folder / "ANGEL1.PKQ").c_str(), 0644), 0);
        fs::create_directory(dir.path() / "shots.png");
        // Replaces every occurrence of each mark, searching from the start again after each
        // replacement. It ends only if no replacement text contains its own mark, so the temporary
        // path must hold none of the three.
        auto expand = [&](std::string s) {
            for (auto [mark, with] : {std::pair{'@', folder.string()}, {'%', dir.file("img.png")},
                                      {'#', dir.path().string()}})
                for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.replace(at, 1, with);
            return s;
        };
        // The program itself: --preview runs the programs it links.
        std::string command = std::string(MODE13_BIN_DIR) + "/mode13-convert";
        for (const std::string& a : c.args) command += " " + expand(a);
        // Taken after the fixture is complete and before the command runs. snapshot records a
        // nested folder just as "folder", so the data folder and the one around it each need their
        // own, the second catching files left beside it.
        auto before = snapshot(folder), around = snapshot(dir.path());
        std::string out;
        EXPECT_EQ(test::run_command(command, &out), 1);
        EXPECT_NE(out.find(expand(c.message)), std::string::npos) << out;
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(snapshot(dir.path()), around);
    }
}

}  // namespace
