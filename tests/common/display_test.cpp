// The emulated adapter: palette DAC, scan lines, pixels, text.
#include <gtest/gtest.h>

#include <cstring>

#include "display.h"
#include "font.h"
#include "host/machine.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { enter_graphics_mode(); }
};

TEST_F(DisplayTest, DacAdvancesAfterEveryThirdWriteAndKeepsSixBits) {
    dac_write_index(255);
    for (int v : {1, 2, 3, 64 + 4, 255, 128 + 6}) dac_write(v);
    const Palette& dac = machine::dac();
    EXPECT_EQ(dac[255][0], 1);
    EXPECT_EQ(dac[255][1], 2);
    EXPECT_EQ(dac[255][2], 3);
    // The index wraps from 255 to 0; only the low six bits of each write count.
    EXPECT_EQ(dac[0][0], 4);
    EXPECT_EQ(dac[0][1], 63);
    EXPECT_EQ(dac[0][2], 6);

    dac_write_index(7);  // a new index starts again at red
    dac_write(9);
    EXPECT_EQ(dac[7][0], 9);
    EXPECT_EQ(dac[7][1], machine::default_palette()[7][1]);
}

TEST_F(DisplayTest, ModeStartsClearWithDefaultPaletteAndBlackEntryZero) {
    frame_buffer[1234] = 9;
    dac_write_index(0);
    dac_write(63);
    enter_graphics_mode();
    EXPECT_EQ(frame_buffer[1234], 0);
    EXPECT_EQ(machine::dac()[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(machine::dac()[15], (std::array<std::uint8_t, 3>{63, 63, 63}));
}

TEST_F(DisplayTest, PixelsOutsideTheScreenAreIgnoredAndReadAsZero) {
    put_pixel(319, 199, 77);
    EXPECT_EQ(frame_buffer[frame_bytes - 1], 77);
    EXPECT_EQ(get_pixel(319, 199), 77);
    put_pixel(320, 0, 5);
    put_pixel(-1, 10, 5);
    put_pixel(0, 200, 5);
    EXPECT_EQ(frame_buffer[320], 0);  // (320, 0) would be (0, 1)
    EXPECT_EQ(get_pixel(-1, 0), 0);
    EXPECT_EQ(get_pixel(0, 200), 0);
    put_pixel(3, 2, 300);  // a colour keeps its low eight bits
    EXPECT_EQ(get_pixel(3, 2), 44);
}

TEST_F(DisplayTest, ScanLineRegisterShowsRowsZeroToNinetyNineOnTheWholeScreen) {
    for (int y = 0; y < screen_height; ++y) std::memset(frame_buffer + y * 320, y, 320);
    std::uint8_t shown[frame_bytes];
    machine::visible_indices(machine::current_screen(), shown);
    EXPECT_EQ(shown[199 * 320], 199);

    crtc_write(9, 3);
    machine::visible_indices(machine::current_screen(), shown);
    for (int r : {0, 1, 2, 3, 198, 199}) EXPECT_EQ(shown[r * 320 + 5], r / 2) << "row " << r;

    crtc_write(8, 0);  // other registers change nothing shown
    EXPECT_EQ(machine::lines_per_row(), 4);
    machine::leave_graphics_mode();  // and leaving the mode undoes it
    EXPECT_EQ(machine::lines_per_row(), 2);
    // The last graphics screen is kept with its scan lines, for captures.
    EXPECT_EQ(machine::current_screen().lines_per_row, 4);
}

// The pixels of one 8x8 cell (row, column from 1) as glyph bits.
std::array<std::uint8_t, 8> cell_bits(int row, int column, int colour) {
    std::array<std::uint8_t, 8> bits{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (frame_buffer[((row - 1) * 8 + y) * 320 + (column - 1) * 8 + x] == colour)
                bits[y] |= 0x80 >> x;
    return bits;
}

std::array<std::uint8_t, 8> glyph_bits(unsigned char code) {
    std::array<std::uint8_t, 8> bits{};
    std::memcpy(bits.data(), font::glyph(code), 8);
    return bits;
}

TEST_F(DisplayTest, TextWrapsPastColumnFortyToTheNextRow) {
    print_at(3, 39, 200, "AB\xA5");
    EXPECT_EQ(cell_bits(3, 39, 200), glyph_bits('A'));
    EXPECT_EQ(cell_bits(3, 40, 200), glyph_bits('B'));
    EXPECT_EQ(cell_bits(4, 1, 200), glyph_bits(0xA5));  // code page 437: capital N with tilde
    EXPECT_NE(glyph_bits(0xA5), glyph_bits('N'));
    // Nothing beyond row 25 is drawn, and nothing wraps into the frame buffer's end.
    print_at(25, 40, 9, "XY");
    EXPECT_EQ(cell_bits(25, 40, 9), glyph_bits('X'));
}

TEST(NumberText, HasTheDisplaysNumberForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {28, " 28 "},
        {0, " 0 "},
        {-3, "-3 "},
        {-1.5, "-1.5 "},
        {0.5, " 0.5 "},
        {100, " 100 "},
        {1234567, " 1234567 "},
        {29.98765432, " 29.98765 "},   // seven significant digits
        {0.1f, " 0.1 "},               // a float prints as its seven digits
        {12345678, " 1.234568E+07 "},
        {30.000001, " 30 "},           // no trailing zeros after rounding
    };
    for (const Case& c : cases) EXPECT_EQ(machine::number_text(c.value), c.text) << c.value;
}

TEST(DefaultPalette, ComponentsScaleToEightBitsAsTheMonitorShowsThem) {
    EXPECT_EQ(machine::component_8bit(0), 0);
    EXPECT_EQ(machine::component_8bit(63), 255);
    EXPECT_EQ(machine::component_8bit(32), 130);
    for (const auto& entry : machine::default_palette())
        for (auto component : entry) EXPECT_LE(component, 63);
}

}  // namespace
