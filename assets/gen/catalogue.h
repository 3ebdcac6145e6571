#pragma once

#include "assets/gen/encoders.h"

#include <functional>
#include <string_view>
#include <vector>

namespace thump::assetgen {

// Runtime files stand beside the executable; built-in ones are compiled in as resources.
enum class Place { Runtime, Builtin };

struct Asset {
  std::string_view name;  // the file name, character for character
  Place place;
  std::function<Bytes()> make;
};

// Every file the generator writes, in the order it writes them.
const std::vector<Asset>& Catalogue();

}  // namespace thump::assetgen
