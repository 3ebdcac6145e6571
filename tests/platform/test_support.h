#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace thump::testing_support {

/// A bottom-up 24-bit BMP of `width` x `height` filled with one colour; the
/// header may claim other dimensions than the pixel data that follows.
QByteArray Bmp24(int width, int height, std::uint8_t r = 200, std::uint8_t g = 120, std::uint8_t b = 40,
                 int claimedWidth = 0, int claimedHeight = 0);

/// A JPEG of `width` x `height`, encoded by Qt.
QByteArray Jpeg(int width, int height);

/// Writes `bytes` to `path`; false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes);

/// A PCM wave, 16-bit, whose every sample is `value`.
QByteArray Wave(int frames, std::int16_t value, int rate = 44100, int channels = 2);

/// The left channel of interleaved 16-bit stereo, as a recorder or SDL's disk driver writes it.
std::vector<std::int16_t> LeftChannel(const QByteArray& stereo);

/// Runs of equal non-zero samples in a recording: (value, length) in order; silence between them is skipped.
std::vector<std::pair<int, int>> Runs(const std::vector<std::int16_t>& samples);

/// A sound was heard, and then at least `silence` frames of silence: the last play is over.
bool OverThenSilent(const std::vector<std::int16_t>& samples, std::size_t silence);

/// Runs `act` on the first message box that opens, once, from the event loop;
/// gives up after `timeoutMs`.
void WhenBoxShown(std::function<void(QMessageBox*)> act, int timeoutMs = 5000);

/// Drops every WhenBoxShown still waiting, so none outlives its test.
void StopWatchingBoxes();

/// The text of every button of `box`, sorted.
std::vector<std::string> ButtonTexts(QMessageBox* box);

/// Whether a thread of this process may be made real-time (SCHED_FIFO) here: as root, or within RLIMIT_RTPRIO.
bool ThreadsMayRunRealTime();

}  // namespace thump::testing_support
