#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class QImage;

namespace thump::assetgen {

using Bytes = std::vector<std::uint8_t>;

// A bottom-up BMP with a 40-byte info header: 24-bit for any format, 8-bit
// with its colour table for QImage::Format_Indexed8.
Bytes EncodeBmp24(const QImage& image);
Bytes EncodeBmp8(const QImage& indexed);

// An ICO of one 4-bit image: the colour table of `indexed` (at most 16
// entries) and an AND mask that hides every pixel whose index is in `transparent`.
Bytes EncodeIco4(const QImage& indexed, int transparent);

// A RIFF wave of 16-bit signed mono PCM; samples are clamped to [-1, 1].
Bytes EncodeWav16(std::span<const float> samples, int sampleRate);

// Writes the bytes whole, or throws std::runtime_error naming the path.
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace thump::assetgen
