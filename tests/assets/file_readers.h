#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Readers written apart from the generator's writers, so a shared mistake cannot hide.
namespace thump::assets::testing {

QByteArray ReadFile(const QString& path);

std::uint32_t Le32(const QByteArray& b, int at);
std::uint16_t Le16(const QByteArray& b, int at);

struct BmpInfo {
  int width = 0;
  int height = 0;  // positive: stored bottom-up
  int bitsPerPixel = 0;
  int compression = -1;
  int coloursUsed = 0;
  std::uint32_t declaredFileSize = 0;
  std::uint32_t pixelOffset = 0;
};
std::optional<BmpInfo> ParseBmp(const QByteArray& bytes);

struct Wave {
  int format = 0;
  int channels = 0;
  int sampleRate = 0;
  int byteRate = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  std::uint32_t riffSize = 0;
  std::vector<std::int16_t> samples;
};
std::optional<Wave> ParseWave(const QByteArray& bytes);

}  // namespace thump::assets::testing
