#include <string>

#include "capture/frmMain.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "platform/ApiConstants.h"

namespace vantrel {
namespace {

constexpr const char* kCannotEdit = "ビットマップを編集できない";
constexpr const char* kTitle = "Vantrel";

// Room for any path the system may write, with its ending NUL.
std::string PathBuffer() {
    return std::string(api::MaxPath, '\0');
}

void ShowCannotEdit(Platform& platform) {
    platform.MsgBox(kCannotEdit, api::InformationBox, kTitle);
}

// A bitmap that cannot be written is not handed to any editor.
bool TrySavePicture(Platform& platform, ControlId picture, const std::string& path) {
    try {
        platform.SavePicture(picture, path);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// A file that cannot be deleted stays; the other is still deleted.
void RemoveQuietly(Platform& platform, const std::string& path) {
    try {
        platform.RemoveFile(path);
    } catch (const Failure&) {
    }
}

// Starts the editor on the bitmap and waits until its process has ended.
// The launcher is given the program and the file apart, so no other program
// whose name is a prefix of an unquoted path can be started instead.
void EditAndWait(Platform& platform, const std::string& resultBuffer,
                 const std::string& bitmapPath) {
    const std::string editorPath = TrimAtNull(resultBuffer);
    const std::int32_t processId =
        RoundToInt32(platform.Launch(editorPath, bitmapPath, api::NormalFocus));
    const Handle process =
        platform.OpenProcess(api::SynchronizeAccess, true, static_cast<std::uint32_t>(processId));
    platform.WaitForSingleObject(process, api::WaitForever);
    platform.CloseHandle(process);
}

}  // namespace

// Saves the selected part of the frozen picture beside an empty unique file,
// opens it in the program associated with bitmaps, waits for that program to
// end, deletes both files and closes the overlay.
void frmMain::SaveAndEdit() {
    // An empty selection makes no file; the user can simply select again.
    if (RectX[1] == RectX[0] || RectY[1] == RectY[0]) return;

    const std::int32_t width = CheckedSub(RectX[1], RectX[0]);
    const std::int32_t height = CheckedSub(RectY[1], RectY[0]);
    platform_.SetControlWidth(PIC(), static_cast<float>(width));
    platform_.SetControlHeight(PIC(), static_cast<float>(height));
    const Handle crop = platform_.hDC(PIC());
    const Handle frozen = platform_.hDC(Window);
    platform_.BitBlt(crop, 0, 0, width, height, frozen, RectX[0], RectY[0], api::SourceCopy);

    std::string resultBuffer = PathBuffer();
    const std::string folder =
        AddSeparator(platform_.TemporaryDirectory(), platform_.PathSeparator());
    const std::uint32_t unique = platform_.GetTempFileNameA(folder, "Qel", 0, resultBuffer);
    if (unique == 0) {
        // Nothing was made, so there is nothing to delete.
        platform_.Hide(Window);
        ShowCannotEdit(platform_);
        platform_.Unload(Window);
        return;
    }
    const std::string uniqueName = TrimAtNull(resultBuffer);
    const std::string bitmapPath = uniqueName + ".bmp";

    const bool saved = TrySavePicture(platform_, PIC(), bitmapPath);
    resultBuffer = PathBuffer();
    platform_.Hide(Window);
    if (saved) {
        platform_.FindExecutableA(bitmapPath, "", resultBuffer);
        try {
            EditAndWait(platform_, resultBuffer, bitmapPath);
        } catch (const Failure&) {
            ShowCannotEdit(platform_);
        }
    } else {
        ShowCannotEdit(platform_);
    }

    RemoveQuietly(platform_, uniqueName);
    // A bitmap that could not be written is not ours: its name was taken.
    if (saved) RemoveQuietly(platform_, bitmapPath);
    platform_.Unload(Window);
}

}  // namespace vantrel
