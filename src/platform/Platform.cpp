#include "platform/Platform.h"

#include "platform/BmpFile.h"

namespace vantrel {

void Platform::SavePicture(ControlId picture, const std::string& path) {
    WriteFileBytes(path, EncodeBmp(PersistentImage(picture)));
}

}  // namespace vantrel
