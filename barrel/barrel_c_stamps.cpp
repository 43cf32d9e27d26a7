// The stamp image's storage, and the stamps turned into the picture on the
// screen.
#include "barrel_c_stamps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "avx2.h"
#include "display.h"

namespace barrel_c::stamps {

namespace {

// Outside any State, as work_image's square places are: it is 138 KB, and a
// frame clears every row it reads before it draws.
alignas(64) std::array<std::uint32_t, image_stride * (image_margin + image_height)> keys;

}  // namespace

std::uint32_t* row(int row) { return &keys[(row + image_margin) * image_stride]; }

void clear() { std::memset(row(-height + 1), 0, sizeof(std::uint32_t) * image_stride * (image_height + height - 1)); }

int grey_at(int column, int r) {
    std::uint32_t last = 0;
    for (int top = r - height + 1; top <= r; ++top) last = std::max(last, row(top)[column]);
    return static_cast<int>(last & grey_bits);
}

// Both shows take `vectors` vectors of keys side by side down the copied
// rows. A pixel's largest key is the larger of two pairs of rows, and each
// pair is shared with the row two on, so a row costs a load and two maxima
// per vector.

#if defined(BARREL_C_STAMPS)
void show128() {
    constexpr int vectors = 4;  // 16 columns
    const __m128i grey_mask = _mm_set1_epi32(grey_bits);
    for (int column = 0; column < copied_columns; column += 4 * vectors) {
        auto load = [column](int r, int i) { return _mm_load_ps(reinterpret_cast<const float*>(row(r) + column + 4 * i)); };
        __m128 previous[vectors], pair_before[vectors], pair_two_before[vectors];
        for (int i = 0; i < vectors; ++i) {
            const int top = first_copied_row - height + 1;
            pair_two_before[i] = _mm_max_ps(load(top, i), load(top + 1, i));
            previous[i] = load(top + 2, i);
            pair_before[i] = _mm_max_ps(previous[i], load(top + 1, i));
        }
        for (int r = first_copied_row; r <= last_copied_row; ++r) {
            __m128i grey[vectors];
            for (int i = 0; i < vectors; ++i) {
                const __m128 current = load(r, i);
                const __m128 pair = _mm_max_ps(current, previous[i]);
                grey[i] = _mm_and_si128(_mm_castps_si128(_mm_max_ps(pair, pair_two_before[i])), grey_mask);
                pair_two_before[i] = pair_before[i];
                pair_before[i] = pair;
                previous[i] = current;
            }
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(grey[0], grey[1]), _mm_packs_epi32(grey[2], grey[3]));
            // Levels up to 63 times 4 stay within their bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame_buffer + screen_width * r + column), _mm_slli_epi16(bytes, 2));
        }
    }
}
#else
void show128() {}
#endif

#if defined(MODE13_AVX2)
__attribute__((target("avx2"))) inline __m256i load256(int r, int column) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(row(r) + column));
}

// AVX2 has a 32-bit integer maximum, which orders the keys as the float one.
__attribute__((target("avx2"))) void show256() {
    constexpr int vectors = 4;  // 32 columns
    const __m256i grey_mask = _mm256_set1_epi32(grey_bits);
    // The packs work within 128-bit halves: this puts the 4-byte groups back
    // in column order.
    const __m256i column_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int column = 0; column < copied_columns; column += 8 * vectors) {
        __m256i previous[vectors], pair_before[vectors], pair_two_before[vectors];
        for (int i = 0; i < vectors; ++i) {
            const int top = first_copied_row - height + 1;
            pair_two_before[i] = _mm256_max_epi32(load256(top, column + 8 * i), load256(top + 1, column + 8 * i));
            previous[i] = load256(top + 2, column + 8 * i);
            pair_before[i] = _mm256_max_epi32(previous[i], load256(top + 1, column + 8 * i));
        }
        for (int r = first_copied_row; r <= last_copied_row; ++r) {
            __m256i grey[vectors];
            for (int i = 0; i < vectors; ++i) {
                const __m256i current = load256(r, column + 8 * i);
                const __m256i pair = _mm256_max_epi32(current, previous[i]);
                grey[i] = _mm256_and_si256(_mm256_max_epi32(pair, pair_two_before[i]), grey_mask);
                pair_two_before[i] = pair_before[i];
                pair_before[i] = pair;
                previous[i] = current;
            }
            const __m256i bytes = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(_mm256_packs_epi32(grey[0], grey[1]), _mm256_packs_epi32(grey[2], grey[3])),
                column_order);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame_buffer + screen_width * r + column),
                                _mm256_slli_epi16(bytes, 2));
        }
    }
}
bool has_show256() { return has_avx2(); }
#else
void show256() { show128(); }
bool has_show256() { return false; }
#endif

}  // namespace barrel_c::stamps
