#pragma once

#include <stdexcept>
#include <string>

namespace thump {

/// The run time's error. No rule handles it: it travels up to where the event
/// entered our code, where the platform reports it and ends the program.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A 16-bit result out of range.
class OverflowError : public RuntimeError {
 public:
  OverflowError() : RuntimeError("Overflow: a 16-bit value went out of range") {}
};

/// A picture file that could not be loaded; names the file and the cause.
class PictureLoadError : public RuntimeError {
 public:
  PictureLoadError(std::string path, std::string cause)
      : RuntimeError("Cannot load picture \"" + path + "\": " + cause),
        path_(std::move(path)),
        cause_(std::move(cause)) {}
  const std::string& path() const { return path_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string path_;
  std::string cause_;
};

}  // namespace thump
