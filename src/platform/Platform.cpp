/*
 * Saves a picture box's image as a bitmap through WriteNewFile.
 */
#include "platform/Platform.h"

#include "platform/BmpFile.h"

namespace vantrel {

void Platform::SavePicture(ControlId picture, const std::string& path) {
    WriteNewFile(path, EncodeBmp(PersistentImage(picture)));
}

}  // namespace vantrel
