// The directory the game's files are read from.
#include "platform/pictures/asset_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace thump {
namespace {

std::string DirOfRealExecutable() {
  std::error_code error;
  // The kernel's link names the binary itself, with every symlink resolved.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) {
    if (QCoreApplication::instance() == nullptr) return std::filesystem::current_path(error).string();
    exe = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).toStdString();
  }
  std::string dir = exe.parent_path().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace

QtAssetDir::QtAssetDir() : dir_(DirOfRealExecutable()) {}

}  // namespace thump
