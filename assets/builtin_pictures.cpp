/*
 * Turns an asset role into a picture by looking up its file name, putting the resource folder in
 * front and decoding it afresh on each call; an unreadable path gives a null image, not an error.
 */
#include "builtin_pictures.h"

#include "asset_names.h"

#include <QString>

namespace thump::assets {
namespace {

QString ResourcePath(Asset role) {
  const std::string_view name = FileName(role);
  // The name is a view, so its length goes along with the pointer.
  return QStringLiteral(":/thumpaloo/") + QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

QImage Load(Asset role) { return QImage(ResourcePath(role)); }

}  // namespace

QImage Background() { return Load(Asset::Background); }

QImage Mascot() { return Load(Asset::Mascot); }

QImage EmptyHole() { return Load(Asset::EmptyHole); }

std::vector<QImage> AnimationFrames() {
  return {Load(Asset::Frame1), Load(Asset::Frame2), Load(Asset::Frame3), Load(Asset::Frame4)};
}

QIcon WindowIcon() { return QIcon(ResourcePath(Asset::WindowIcon)); }

}  // namespace thump::assets
