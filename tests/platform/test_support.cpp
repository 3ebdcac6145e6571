/*
 * Builds test inputs, analyses recorded sound and drives message boxes for the platform tests. The
 * BMP and wave builders assemble their headers byte by byte through shared little-endian writers,
 * while the JPEG comes from Qt's encoder. Recorded stereo bytes are first reduced to one channel,
 * whose samples can then be grouped into runs or checked for a silent end. The box watcher must be
 * armed before the call that opens a modal box, because it acts from inside that box's event loop.
 */
#include "tests/platform/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace thump::testing_support {
namespace {

void Put16(QByteArray& b, std::uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

QByteArray Bmp24(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int claimedWidth,
                 int claimedHeight) {
  // Rows are padded to a multiple of 4 bytes: width 2 needs 6 bytes, and (6 + 3) / 4 * 4 gives 8.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * height);
  QByteArray out;
  out.append("BM");
  Put32(out, 14 + 40 + dataSize);
  Put32(out, 0);
  Put32(out, 14 + 40);
  Put32(out, 40);
  // A claimed size of 0 means the real one; the data size and pixels follow the real size either
  // way.
  Put32(out, static_cast<std::uint32_t>(claimedWidth ? claimedWidth : width));
  Put32(out, static_cast<std::uint32_t>(claimedHeight ? claimedHeight : height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, dataSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // BMP stores each pixel as blue, green, red.
      out.append(static_cast<char>(b));
      out.append(static_cast<char>(g));
      out.append(static_cast<char>(r));
    }
    out.append(QByteArray(rowBytes - width * 3, '\0'));
  }
  return out;
}

QByteArray Jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::vector<std::int16_t> LeftChannel(const QByteArray& stereo) {
  std::vector<std::int16_t> left;
  left.reserve(static_cast<std::size_t>(stereo.size() / 4));
  // An incomplete last frame is dropped: 10 bytes yield two samples.
  for (qsizetype i = 0; i + 3 < stereo.size(); i += 4) {
    std::int16_t sample = 0;
    std::memcpy(&sample, stereo.constData() + i, 2);
    left.push_back(sample);
  }
  return left;
}

std::vector<std::pair<int, int>> Runs(const std::vector<std::int16_t>& samples) {
  std::vector<std::pair<int, int>> runs;
  // Starting at 0 makes the first non-zero sample open a run, so back() is never called on an
  // empty list.
  std::int16_t previous = 0;
  for (std::int16_t s : samples) {
    const bool goesOn = s == previous;
    // Updated before zeros are skipped, so silence splits equal values: 5 5 0 5 7 gives (5,2),
    // (5,1), (7,1).
    previous = s;
    if (s == 0) continue;
    if (goesOn) {
      ++runs.back().second;
    } else {
      runs.emplace_back(s, 1);
    }
  }
  return runs;
}

bool OverThenSilent(const std::vector<std::int16_t>& samples, std::size_t silence) {
  const auto lastSound = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
  // The distance from the end counts the trailing zeros; a recording with no sound at all, or an
  // empty one, gives false.
  return lastSound != samples.rend() && static_cast<std::size_t>(lastSound - samples.rbegin()) >= silence;
}

QByteArray Wave(int frames, std::int16_t value, int rate, int channels) {
  const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channels * 2);
  QByteArray out;
  out.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 100 stereo frames give 400 data bytes, 436
  // here and 444 in total.
  Put32(out, 36 + dataSize);
  out.append("WAVEfmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(channels));
  Put32(out, static_cast<std::uint32_t>(rate));
  Put32(out, static_cast<std::uint32_t>(rate * channels * 2));
  Put16(out, static_cast<std::uint16_t>(channels * 2));
  Put16(out, 16);
  out.append("data");
  Put32(out, dataSize);
  for (int i = 0; i < frames * channels; ++i) Put16(out, static_cast<std::uint16_t>(value));
  return out;
}

void WhenBoxShown(std::function<void(QMessageBox*)> act, int timeoutMs) {
  auto* poll = new QTimer(qApp);
  poll->setObjectName(QStringLiteral("box-watch"));
  // Counts nominal 10 ms intervals, not measured time; shared because the lambda's own captures
  // are const.
  auto started = std::make_shared<int>(0);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act), started, timeoutMs] {
    *started += 10;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box->isVisible()) {
      // Stopped before `act` runs, so an event loop entered by `act` cannot trigger it again;
      // deletion is deferred because this lambda belongs to the timer's own signal.
      poll->stop();
      poll->deleteLater();
      act(box);
    } else if (*started > timeoutMs) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start();
}

void StopWatchingBoxes() {
  for (QTimer* poll : qApp->findChildren<QTimer*>(QStringLiteral("box-watch"), Qt::FindDirectChildrenOnly)) {
    delete poll;
  }
}

std::vector<std::string> ButtonTexts(QMessageBox* box) {
  std::vector<std::string> texts;
  for (QAbstractButton* button : box->buttons()) texts.push_back(button->text().toStdString());
  std::sort(texts.begin(), texts.end());
  return texts;
}

bool ThreadsMayRunRealTime() {
  bool allowed = false;
  // A throwaway thread takes the policy change, leaving the caller's scheduling alone; join()
  // makes the result ready to read.
  std::thread([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
  }).join();
  return allowed;
}

}  // namespace thump::testing_support
