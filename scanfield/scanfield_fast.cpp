// scanfield's fast kernel: what follows the stamps (enlarge and cool, blur,
// show) and the blur alone, a vector of cells at a time (8 with 128-bit
// lanes, 16 with 256-bit ones), giving the plain path's cells and pixels.
#include <cstring>

#include "scanfield.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "scanfield_fast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display.h"
#include "lanes.h"

HWY_BEFORE_NAMESPACE();
namespace scanfield::kernel {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;

using Cells = hn::ScalableTag<std::uint16_t>;  // the cells' bits, added and multiplied as unsigned

// The 16 source bytes of each group of 8 cells in a vector, its first
// source cell at source + first[8g] for group g.
template <class Bytes>
HWY_INLINE hn::Vec<Bytes> source_groups(Bytes bytes, const std::int16_t* source, const std::int16_t* first) {
    const hn::Full128<std::uint8_t> group;
    auto read = [&](int g) { return hn::LoadU(group, reinterpret_cast<const std::uint8_t*>(source + first[8 * g])); };
    if constexpr (hn::MaxLanes(bytes) == 16) {
        (void)bytes;
        return read(0);
    } else {
        return hn::Combine(bytes, read(1), read(0));
    }
}

// The enlarged and cooled field into `zoomed`, each group of 8 cells one
// 16-byte read of its source cells and a byte shuffle. z > 3 ? z - 3 : 0 is
// max(z - 3, 0) with the subtraction held at -32768.
void enlarge_and_cool(const Field& field, Field& zoomed, const Enlargement& enlargement) {
    const Cells d;
    const hn::Repartition<std::uint8_t, Cells> bytes;
    const hn::RebindToSigned<Cells> signed_cells;
    const auto three = hn::Set(signed_cells, 3);
    const auto zero = hn::Zero(signed_cells);
    const std::size_t n = hn::Lanes(d);
    // In locals, which the vector stores cannot alias (they could the spans).
    const std::int16_t *rows = enlargement.row.data(), *columns = enlargement.column.data();
    const std::uint8_t* shuffles = enlargement.shuffles.data();
    for (int y = 0; y < field_height; ++y) {
        const std::int16_t* source = &field[rows[y] * field_width];
        std::int16_t* out = &zoomed[y * field_width];
        for (int x = 0; x < field_width; x += static_cast<int>(n)) {
            const auto sources = source_groups(bytes, source, &columns[x]);
            const auto z = hn::BitCast(signed_cells, hn::TableLookupBytes(sources, hn::LoadU(bytes, &shuffles[2 * x])));
            hn::StoreU(hn::Max(hn::SaturatedSub(z, three), zero), signed_cells, out + x);
        }
    }
}

// round(s / 3) = floor((s + 1) / 3), which is the high half of (s + 1) *
// 43691 shifted right once, exact for every 16-bit s + 1.
template <class V>
HWY_INLINE V mean_of(V sum) {
    const Cells d;
    return hn::ShiftRight<1>(hn::MulHigh(hn::Add(sum, hn::Set(d, 1)), hn::Set(d, 43691)));
}

// n cells as 2n pixels, each cell's low byte twice.
template <class V>
HWY_INLINE void show_cells(std::uint8_t* out, V cells) {
    const Cells d;
    const hn::Repartition<std::uint8_t, Cells> bytes;
    const auto pixels = hn::Or(hn::And(cells, hn::Set(d, 0xFF)), hn::ShiftLeft<8>(cells));
    hn::StoreU(hn::BitCast(bytes, pixels), bytes, out);
}

// The blur of `from` into `to` (which may be another field only), each row
// shown as it is made when `shown`. Every read is of the old field, so the
// last vector of a row may start n columns before column 159 and cover cells
// again; column 159 and row 99 are copied.
template <bool shown>
HWY_INLINE void blur_rows(const Field& from_field, Field& to_field) {
    const Cells d;
    const int n = static_cast<int>(hn::Lanes(d));
    const int last_vector = field_width - 1 - n;
    auto cells = [&](const std::int16_t* p) { return hn::LoadU(d, reinterpret_cast<const std::uint16_t*>(p)); };
    for (int y = 0; y < field_height - 1; ++y) {
        const std::int16_t* from = &from_field[y * field_width];
        const std::int16_t* below = from + field_width;
        std::int16_t* row = &to_field[y * field_width];
        std::uint8_t* out = frame_buffer + y * screen_width;
        auto blur_at = [&](int x) {
            const auto mean = mean_of(hn::Add(hn::Add(cells(from + x), cells(from + x + 1)), cells(below + x)));
            hn::StoreU(mean, d, reinterpret_cast<std::uint16_t*>(row + x));
            if constexpr (shown) show_cells(out + 2 * x, mean);
        };
        for (int x = 0; x < last_vector; x += n) blur_at(x);
        blur_at(last_vector);
        row[field_width - 1] = from[field_width - 1];
        if constexpr (shown)
            out[2 * field_width - 2] = out[2 * field_width - 1] = static_cast<std::uint8_t>(from[field_width - 1]);
    }
    const int last_row = (field_height - 1) * field_width;
    for (int x = 0; x < field_width; x += n) {
        const auto last = cells(&from_field[last_row + x]);
        hn::StoreU(last, d, reinterpret_cast<std::uint16_t*>(&to_field[last_row + x]));
        if constexpr (shown) show_cells(frame_buffer + (field_height - 1) * screen_width + 2 * x, last);
    }
}

void blur_and_show(const Field& from, Field& to) { blur_rows<true>(from, to); }
void blur(const Field& from, Field& to) { blur_rows<false>(from, to); }

#endif
}  // namespace HWY_NAMESPACE
}  // namespace scanfield::kernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace scanfield {

void spread_lanes(Field& field, Field& zoomed, const Enlargement& enlargement, Path path) {
    LANES_KERNEL(path, kernel, enlarge_and_cool)(field, zoomed, enlargement);
    LANES_KERNEL(path, kernel, blur_and_show)(zoomed, field);
}

void blur_lanes(Field& field, Path path) {
    const Field before = field;
    LANES_KERNEL(path, kernel, blur)(before, field);
}

}  // namespace scanfield
#endif
