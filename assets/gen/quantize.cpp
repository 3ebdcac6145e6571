/*
 * Reduces a picture to a small colour table and rewrites its pixels as one-byte indices into such
 * a table. MedianCutPalette counts the distinct colours, splits them into boxes and averages each
 * box into one entry. ToIndexed takes a finished table and finds the closest entry for each pixel.
 * The two functions share no state, so the caller carries the palette from one to the other. Both
 * work on a Format_RGB32 copy, and the input image is left untouched.
 */
#include "assets/gen/quantize.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace thump::assetgen {
namespace {

struct Entry {
  std::array<int, 3> rgb;
  long count;
};

// A group of colours that ends up as one palette entry. It must not be empty: WidestChannel
// dereferences the minimum and maximum, and Mean divides by the population.
struct Box {
  std::vector<Entry> entries;

  long Population() const {
    long n = 0;
    for (const Entry& e : entries) n += e.count;
    return n;
  }
  // The channel with the widest range, and that range.
  std::pair<int, int> WidestChannel() const {
    int best = 0;
    int bestRange = -1;
    for (int c = 0; c < 3; ++c) {
      const auto [lo, hi] = std::minmax_element(entries.begin(), entries.end(),
                                                [c](const Entry& a, const Entry& b) { return a.rgb[c] < b.rgb[c]; });
      const int range = hi->rgb[c] - lo->rgb[c];
      if (range > bestRange) {
        bestRange = range;
        best = c;
      }
    }
    return {best, bestRange};
  }
  // Average weighted by pixel count; adding n / 2 first rounds to nearest instead of down. Three
  // pixels at 10 and one at 20 give (50 + 2) / 4 = 13.
  QRgb Mean() const {
    std::array<long, 3> sum{};
    const long n = Population();
    for (const Entry& e : entries)
      for (int c = 0; c < 3; ++c) sum[c] += e.rgb[c] * e.count;
    return qRgb(static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
                static_cast<int>((sum[2] + n / 2) / n));
  }
};

}  // namespace

QList<QRgb> MedianCutPalette(const QImage& image, int colours) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::map<QRgb, long> histogram;  // ordered, so the result does not depend on hashing
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    // Forcing the top byte to 0xff makes equal colours share one key whatever that byte held.
    for (int x = 0; x < rgb.width(); ++x) ++histogram[line[x] | 0xff000000u];
  }
  QList<QRgb> palette;
  // Few enough colours need no averaging, so they are returned exactly, in key order. An empty
  // image also leaves here, with an empty table.
  if (static_cast<int>(histogram.size()) <= colours) {
    for (const auto& [c, n] : histogram) palette.push_back(c);
    return palette;
  }

  std::vector<Box> boxes(1);
  for (const auto& [c, n] : histogram) boxes[0].entries.push_back({{qRed(c), qGreen(c), qBlue(c)}, n});
  while (static_cast<int>(boxes.size()) < colours) {
    // Split the box whose widest channel, weighted by population, is largest.
    int pick = -1;
    double pickScore = 0;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      if (boxes[static_cast<std::size_t>(i)].entries.size() < 2) continue;
      const auto [channel, range] = boxes[static_cast<std::size_t>(i)].WidestChannel();
      // A range of 40 over 100 pixels scores 4000 and beats a range of 200 over 10 pixels, which
      // scores 2000.
      const double score = static_cast<double>(range) * static_cast<double>(boxes[static_cast<std::size_t>(i)].Population());
      if (score > pickScore) {
        pickScore = score;
        pick = i;
      }
    }
    if (pick < 0) break;
    Box& box = boxes[static_cast<std::size_t>(pick)];
    const int channel = box.WidestChannel().first;
    std::stable_sort(box.entries.begin(), box.entries.end(),
                     [channel](const Entry& a, const Entry& b) { return a.rgb[channel] < b.rgb[channel]; });
    // The cut falls where half the pixels, not half the colours, lie below it. With counts 5, 1,
    // 1, 1 half is 4, the first entry already exceeds it, and the cut is raised from 0 to 1. Both
    // sides thus keep at least one entry.
    const long half = box.Population() / 2;
    long seen = 0;
    std::size_t cut = 0;
    while (cut + 1 < box.entries.size() && seen + box.entries[cut].count <= half) seen += box.entries[cut++].count;
    cut = std::max<std::size_t>(cut, 1);
    Box upper;
    upper.entries.assign(box.entries.begin() + static_cast<std::ptrdiff_t>(cut), box.entries.end());
    box.entries.resize(cut);
    // This may reallocate the vector and leave `box` dangling, so the lower half is trimmed before
    // it.
    boxes.push_back(std::move(upper));
  }
  for (const Box& box : boxes) palette.push_back(box.Mean());
  std::sort(palette.begin(), palette.end());
  // Two boxes can round to the same mean, so the table may come out shorter than asked. The sort
  // puts such twins side by side for unique.
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  return palette;
}

// The palette may hold at most 256 entries, because an index is stored in one byte.
QImage ToIndexed(const QImage& image, const QList<QRgb>& palette) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QImage out(rgb.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  // Remembers the answer for each colour, so the palette is searched once per distinct colour and
  // not once per pixel.
  std::map<QRgb, uchar> nearest;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = in[x];
      auto it = nearest.find(c);
      if (it == nearest.end()) {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < palette.size(); ++i) {
          const long dr = qRed(c) - qRed(palette[i]);
          const long dg = qGreen(c) - qGreen(palette[i]);
          const long db = qBlue(c) - qBlue(palette[i]);
          // Green weighs most, as the eye sees it.
          const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
          // A negative distance means nothing has been tried yet. The strict comparison gives ties
          // to the earlier entry.
          if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
          }
        }
        it = nearest.emplace(c, static_cast<uchar>(best)).first;
      }
      line[x] = it->second;
    }
  }
  return out;
}

}  // namespace thump::assetgen
