// The domain-transform recursive filter, normalised by the confidence.
#include "disparity/edge_aware_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/parallel.h"

namespace trelmo {

namespace {

// Columns that one task of a pass along the columns takes.
constexpr std::size_t kColumnBlock = 512;

// The feedback weight a^(1 + k * difference) for every colour difference 0 .. 255 * channels.
std::vector<float> weight_table(double a, double k, int channels) {
    std::vector<float> t(static_cast<std::size_t>(255 * channels + 1));
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<float>(std::pow(a, 1.0 + k * static_cast<double>(i)));
    }
    return t;
}

int difference(const std::uint8_t* p, const std::uint8_t* q, int channels) {
    int d = 0;
    for (int c = 0; c < channels; ++c) {
        d += std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c]));
    }
    return d;
}

// One pass along each row, left to right and back, on the weighted values and the weights.
void along_rows(const FilterGuide& g, const std::vector<float>& table, float* num, float* den) {
    const std::size_t w = g.width;
    parallel_rows(g.height, 16, [&](std::size_t y0, std::size_t y1) {
        std::vector<float> wt(w);
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = g.pixels + y * w * static_cast<std::size_t>(g.channels);
            float* n = num + y * w;
            float* d = den + y * w;
            for (std::size_t x = 1; x < w; ++x) {
                wt[x] = table[static_cast<std::size_t>(
                    difference(row + x * g.channels, row + (x - 1) * g.channels, g.channels))];
                n[x] += wt[x] * (n[x - 1] - n[x]);
                d[x] += wt[x] * (d[x - 1] - d[x]);
            }
            for (std::size_t x = w - 1; x-- > 0;) {
                n[x] += wt[x + 1] * (n[x + 1] - n[x]);
                d[x] += wt[x + 1] * (d[x + 1] - d[x]);
            }
        }
    });
}

// One pass along each column, top to bottom and back, a block of columns per task.
void along_columns(const FilterGuide& g, const std::vector<float>& table, float* num, float* den) {
    const std::size_t w = g.width;
    const std::size_t h = g.height;
    const auto ch = static_cast<std::size_t>(g.channels);
    const std::size_t blocks = (w + kColumnBlock - 1) / kColumnBlock;
    parallel_tasks(blocks, [&](std::size_t b) {
        const std::size_t x0 = b * kColumnBlock;
        const std::size_t x1 = std::min(w, x0 + kColumnBlock);
        // The weights between row y - 1 and row y, kept for the pass back.
        std::vector<float> wt((x1 - x0) * h);
        for (std::size_t y = 1; y < h; ++y) {
            const std::uint8_t* above = g.pixels + (y - 1) * w * ch;
            const std::uint8_t* row = g.pixels + y * w * ch;
            float* n = num + y * w;
            float* d = den + y * w;
            const float* na = n - w;
            const float* da = d - w;
            float* wr = wt.data() + y * (x1 - x0);
            for (std::size_t x = x0; x < x1; ++x) {
                const float a = table[static_cast<std::size_t>(
                    difference(row + x * ch, above + x * ch, g.channels))];
                wr[x - x0] = a;
                n[x] += a * (na[x] - n[x]);
                d[x] += a * (da[x] - d[x]);
            }
        }
        for (std::size_t y = h - 1; y-- > 0;) {
            float* n = num + y * w;
            float* d = den + y * w;
            const float* nb = n + w;
            const float* db = d + w;
            const float* wr = wt.data() + (y + 1) * (x1 - x0);
            for (std::size_t x = x0; x < x1; ++x) {
                const float a = wr[x - x0];
                n[x] += a * (nb[x] - n[x]);
                d[x] += a * (db[x] - d[x]);
            }
        }
    });
}

}  // namespace

void edge_aware_smooth(const FilterGuide& guide, float* values, float* confidence,
                       const EdgeAwareSettings& settings) {
    const std::size_t n = guide.width * guide.height;
    if (n == 0) {
        return;
    }
    std::vector<float> num(n);
    for (std::size_t i = 0; i < n; ++i) {
        num[i] = values[i] * confidence[i];
    }
    const int iterations = std::max(1, settings.iterations);
    const double k = settings.reach / settings.colour;
    for (int i = 0; i < iterations; ++i) {
        // The reach of iteration i, so that the iterations together have the asked one.
        const double sigma = settings.reach * std::sqrt(3.0) * std::pow(2.0, iterations - i - 1) /
                             std::sqrt(std::pow(4.0, iterations) - 1.0);
        const double a = std::exp(-std::sqrt(2.0) / sigma);
        const std::vector<float> table = weight_table(a, k, guide.channels);
        along_rows(guide, table, num.data(), confidence);
        along_columns(guide, table, num.data(), confidence);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (confidence[i] > 1e-6f) {
            values[i] = num[i] / confidence[i];
        }
    }
}

}  // namespace trelmo
