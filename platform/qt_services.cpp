// The real services, wired together.
#include "platform/qt_services.h"

namespace thump {

QtServices::QtServices(std::vector<QImage> frames)
    : frames_(std::move(frames)),
      platform_{dir_, sound_, pictures_, messages_, random_, timer_, frames_, ending_} {}

}  // namespace thump
