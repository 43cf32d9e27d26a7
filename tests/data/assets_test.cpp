// The default data set: every file at its size, the same bytes on every run,
// and contents that stay within what each program can use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "layouts.h"
#include "test_support.h"

namespace {

std::vector<std::uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string assets_command(const test::TempDir& dir, const std::string& earth) {
    return std::string(MODE13_BIN_DIR) + "/mode13-assets --earth '" + earth + "' '" +
           dir.path().string() + "'";
}

std::map<std::string, std::vector<std::uint8_t>> written(const test::TempDir& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = read(entry.path().string());
    return files;
}

const layouts::Layout& layout(const char* name) { return *layouts::find(name); }

TEST(Assets, EveryFileAtItsSizeAndTheSameBytesOnEveryRun) {
    test::TempDir first, second;
    std::string out;
    ASSERT_EQ(test::run_command(assets_command(first, MODE13_EARTH_IMAGE), &out), 0) << out;
    ASSERT_EQ(test::run_command(assets_command(second, MODE13_EARTH_IMAGE), &out), 0) << out;
    auto a = written(first), b = written(second);
    ASSERT_EQ(a.size(), 11u);
    for (const auto& l : layouts::all()) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(a.count(l.name));
        EXPECT_EQ(a[l.name].size(), l.file_size);
        EXPECT_TRUE(a[l.name] == b[l.name]);
        // The build's own data set is the same.
        EXPECT_TRUE(read(std::string(MODE13_DATA_DIR) + "/" + l.name) == a[l.name]);
    }
}

TEST(Assets, WithoutTheEarthImageAGeneratedPlanetAndOneWarning) {
    test::TempDir dir;
    std::string out;
    ASSERT_EQ(test::run_command(assets_command(dir, "/nonexistent/earth.jpg"), &out), 0);
    std::size_t warning = out.find("warning");
    ASSERT_NE(warning, std::string::npos) << out;
    EXPECT_EQ(out.find("warning", warning + 1), std::string::npos) << out;
    EXPECT_NE(out.find("/nonexistent/earth.jpg"), std::string::npos) << out;
    auto files = written(dir);
    ASSERT_EQ(files.size(), 11u);
    std::vector<std::uint8_t> surface = files["TIERRA.RAW"];
    ASSERT_EQ(surface.size(), 20000u);
    int land = 0;
    for (auto v : surface) land += v > layouts::sea_limit;
    EXPECT_GT(land, 2000);
    EXPECT_LT(land, 12000);
}

TEST(Assets, AnEarthImageThatIsNoRegularFileIsNotReadFrom) {
    test::TempDir inputs;
    ASSERT_EQ(mkfifo(inputs.file("earth.jpg").c_str(), 0644), 0);  // read, it would wait for a writer
    for (const std::string& earth : {inputs.file("earth.jpg"), std::string("/dev/zero")}) {
        SCOPED_TRACE(earth);
        test::TempDir dir;
        std::string out;
        ASSERT_EQ(test::run_command("timeout 60 " + assets_command(dir, earth), &out), 0) << out;
        EXPECT_NE(out.find("warning: no Earth image (" + earth + ": Not a regular file)"), std::string::npos) << out;
        EXPECT_EQ(written(dir).size(), 11u);
    }
}

class DataSet : public testing::Test {
protected:
    std::vector<std::uint8_t> file(const char* name) {
        return read(std::string(MODE13_DATA_DIR) + "/" + name);
    }
};

TEST_F(DataSet, PicturesHaveTheFullScreenHeader) {
    for (const char* name : {"ANGELS.PKQ", "ANGEL1.PKQ", "seraph.PKQ"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes = file(name);
        ASSERT_EQ(bytes.size(), 64007u);
        EXPECT_EQ(bytes[1] | bytes[2] << 8, 0xA000);
        EXPECT_EQ(bytes[3] | bytes[4] << 8, 0);
        EXPECT_EQ(bytes[5] | bytes[6] << 8, 64000);
    }
}

TEST_F(DataSet, RadiusMapsNeverSaturate) {
    // A saturated byte draws the first row of a pair at radius 60 and the
    // second at 120: a comb, never a shape.
    for (const char* name : {"DIST10.RAW", "DIST4.RAW", "DIST2.RAW"}) {
        SCOPED_TRACE(name);
        const layouts::Layout& l = layout(name);
        std::vector<std::uint8_t> bytes = file(name);
        int widest = 0;
        for (auto b : bytes) {
            ASSERT_LE(b, l.max_byte);
            widest = std::max(widest, layouts::radius_of(l, b));
        }
        EXPECT_GT(widest, l.max_radius / 2);  // a solid, not a thread
    }
}

TEST_F(DataSet, TunnelTileRepeatsWithoutASeam) {
    // The tunnels wrap the tile at columns 30..119 around their walls; the
    // picture repeats it every 90 columns, so its left and right edges meet.
    std::vector<std::uint8_t> bytes = file("ANGELS.PKQ");
    for (int y = 0; y < 90; ++y)
        for (int x = 30; x < 120; ++x)
            ASSERT_EQ(bytes[7 + 320 * y + x], bytes[7 + 320 * y + x + 90]) << x << "," << y;
}

TEST_F(DataSet, ReliefSlopesKeepTheLightingWithin16Bits) {
    // seraph multiplies a lamp distance of up to 150 by the height step over
    // two samples; steps up to 100 keep the sum inside 16 bits.
    std::vector<std::uint8_t> bytes = file("ANGEL1.PKQ");
    auto h = [&](int x, int y) { return static_cast<int>(bytes[7 + 320 * y + x]); };
    for (int y = 0; y < 98; ++y)
        for (int x = 0; x < 158; ++x) {
            ASSERT_LE(std::abs(h(x + 2, y) - h(x, y)), 100) << x << "," << y;
            ASSERT_LE(std::abs(h(x, y + 2) - h(x, y)), 100) << x << "," << y;
        }
}

TEST_F(DataSet, GlobeHasLandAndSeaOnBothSides) {
    std::vector<std::uint8_t> surface = file("TIERRA.RAW");
    ASSERT_EQ(surface.size(), 20000u);
    // Each visible half of the globe (file columns 0..99 and 100..199) shows both.
    for (int half = 0; half < 2; ++half) {
        int land = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) land += surface[200 * y + 100 * half + x] > layouts::sea_limit;
        EXPECT_GT(land, 1000) << "half " << half;
        EXPECT_LT(land, 9000) << "half " << half;
    }
}

}  // namespace
