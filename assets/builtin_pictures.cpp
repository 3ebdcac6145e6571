#include "builtin_pictures.h"

#include <QString>

namespace thump::assets {
namespace {

QImage Load(const char* name) { return QImage(QStringLiteral(":/thumpaloo/") + QLatin1String(name)); }

}  // namespace

QImage Background() { return Load("background.jpg"); }

QImage Mascot() { return Load("mascot.bmp"); }

QImage EmptyHole() { return Load("empty_hole.bmp"); }

std::vector<QImage> AnimationFrames() {
  return {Load("frame1.bmp"), Load("frame2.bmp"), Load("frame3.bmp"), Load("frame4.bmp")};
}

QIcon WindowIcon() { return QIcon(QStringLiteral(":/thumpaloo/thumpaloo.ico")); }

}  // namespace thump::assets
