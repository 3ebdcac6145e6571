// Writes every picture and sound of the game:
//   thumpaloo-assetgen RUNTIME_DIR BUILTIN_DIR
#include "assets/gen/catalogue.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  // The image writers find their plugins through the application object.
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: thumpaloo-assetgen RUNTIME_DIR BUILTIN_DIR\n";
    return 2;
  }
  const std::filesystem::path runtimeDir = argv[1];
  const std::filesystem::path builtinDir = argv[2];
  try {
    std::filesystem::create_directories(runtimeDir);
    std::filesystem::create_directories(builtinDir);
    for (const thump::assetgen::Asset& asset : thump::assetgen::Catalogue()) {
      const auto& dir = asset.place == thump::assetgen::Place::Runtime ? runtimeDir : builtinDir;
      thump::assetgen::WriteFile((dir / asset.name).string(), asset.make());
    }
  } catch (const std::exception& e) {
    std::cerr << "thumpaloo-assetgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
