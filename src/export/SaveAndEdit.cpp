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
    return std::string(MAX_PATH, '\0');
}

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

void ShowCannotEdit(Platform& platform) {
    platform.MsgBox(kCannotEdit, vbInformation, kTitle);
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

void RemoveTemporaryFiles(Platform& platform, const std::string& uniqueName,
                          const std::string& bitmapPath) {
    RemoveQuietly(platform, uniqueName);
    RemoveQuietly(platform, bitmapPath);
}

// Starts the editor on the bitmap and waits until its process has ended.
// The program path is quoted and named to the launcher on its own, so no
// other program whose name is a prefix of it can be started instead.
void EditAndWait(Platform& platform, const std::string& ResultBuffer,
                 const std::string& BitmapPath) {
    const std::string EditorPath = TrimAtNull(ResultBuffer);
    const std::string commandLine = Quoted(EditorPath) + " " + Quoted(BitmapPath);
    const std::int32_t processId =
        RoundToInt32(platform.Launch(EditorPath, commandLine, vbNormalFocus));
    const Handle process =
        platform.OpenProcess(SYNCHRONIZE, true, static_cast<std::uint32_t>(processId));
    platform.WaitForSingleObject(process, INFINITE);
    platform.CloseHandle(process);
}

}  // namespace

// Saves the selected part of the frozen picture beside an empty unique file in
// the program directory, opens it in the program associated with bitmaps,
// waits for that program to end, deletes both files and closes the overlay.
void frmMain::SaveAndEdit() {
    // An empty selection makes no file; the user can simply select again.
    if (RectX[1] == RectX[0] || RectY[1] == RectY[0]) return;

    platform_.SetControlWidth(PIC(), static_cast<float>(CheckedSub(RectX[1], RectX[0])));
    platform_.SetControlHeight(PIC(), static_cast<float>(CheckedSub(RectY[1], RectY[0])));
    const Handle crop = platform_.hDC(PIC());
    const Handle frozen = platform_.hDC(Window);
    platform_.BitBlt(crop, 0, 0, CheckedSub(RectX[1], RectX[0]), CheckedSub(RectY[1], RectY[0]),
                     frozen, RectX[0], RectY[0], SRCCOPY);

    std::string ResultBuffer = PathBuffer();
    const std::uint32_t unique = platform_.GetTempFileNameA(
        AddBackslash(platform_.ProgramDirectory()), "Qel", 0, ResultBuffer);
    if (unique == 0) {
        // Nothing was made, so there is nothing to delete.
        platform_.Hide(Window);
        ShowCannotEdit(platform_);
        platform_.Unload(Window);
        return;
    }
    const std::string UniqueName = TrimAtNull(ResultBuffer);
    const std::string BitmapPath = UniqueName + ".bmp";

    const bool saved = TrySavePicture(platform_, PIC(), BitmapPath);
    ResultBuffer = PathBuffer();
    platform_.Hide(Window);
    if (saved) {
        platform_.FindExecutableA(BitmapPath, "", ResultBuffer);
        try {
            EditAndWait(platform_, ResultBuffer, BitmapPath);
        } catch (const Failure&) {
            ShowCannotEdit(platform_);
        }
    } else {
        ShowCannotEdit(platform_);
    }

    RemoveTemporaryFiles(platform_, UniqueName, BitmapPath);
    platform_.Unload(Window);
}

}  // namespace vantrel
