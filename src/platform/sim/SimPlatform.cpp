/*
 * Simulates the desktop platform for tests. Windows-style paths map into a private temporary
 * folder, and windows are records in a vector whose 1-based position is their id. Most calls
 * append a line to Trace through Record, which also throws for names listed in FailNextCall.
 * Scenario helpers queue input and seed files, attributes and programs, and hooks such as
 * WhileModalTicks, WhileMessageBoxOpen, WhileEditorRuns and RefuseWrite run at the matching point.
 * Device-context handles are numbers that ImageOf decodes back to the screen, a window's
 * persistent image or a picture box's picture, and BitBlt copies pixels between these.
 */
#include "platform/sim/SimPlatform.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"

namespace vantrel::sim {
namespace fs = std::filesystem;
namespace {

// Fill colour for new window and picture images, and for any area that a resize adds.
constexpr std::uint32_t kWindowColour = 0xFFFFFF;
constexpr Handle kDesktopWindow = 0x10000;
constexpr Handle kDesktopDC = 0x10001;
constexpr Handle kWindowHandleBase = 0x20000;
// For example, slot 3 of window 2 gets 0x30000 + 32 + 1 + 3; because each window spans 16 values,
// only slots 0 to 14 decode back to their own window.
constexpr Handle kDCBase = 0x30000;  // + window * 16: the window; + 1 + slot: a control
constexpr Handle kProcessHandleBase = 0x40000;
// Launch hands out pids 4000, 4004, 4008 and so on, counting the processes already started.
constexpr std::uint32_t kFirstPid = 4000;
// Returned by WaitForSingleObject for a null or unknown handle.
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
// These three are the results of FindExecutableA.
constexpr Handle kNoAssociation = 31;
constexpr Handle kFileNotFound = 2;
constexpr Handle kFound = 33;

// Lower-cases byte by byte; the unsigned char cast keeps bytes above 127 valid arguments for
// tolower.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Paths compare without regard to case, as Windows names do, so a Programs or Undeletable entry
// "C:\A.EXE" matches "c:\a.exe".
bool SamePath(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& p) { return SamePath(p, path); });
}

// Windows' read-only attribute, modelled by the owner's write permission so
// that it holds even for a test that runs as root.
bool IsReadOnly(const fs::path& path) {
    // The error_code overload keeps a missing path from throwing; it simply counts as not
    // read-only.
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Windows counts a path's length in UTF-16 units; these paths stay within
// the basic plane, so a code point is one unit.
std::size_t CharacterCount(const std::string& utf8) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", which is two
    // bytes, counts as one.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Uses the stream's default formatting, so 1500.0f traces as "1500" and 0.5f as "0.5".
std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

// Keeps the overlapping top-left area and fills the rest; negative sizes clamp to 0. For example,
// going from 2x2 to 3x1 keeps row 0's two pixels, fills the third, and drops row 1.
void Image::Resize(std::int32_t width, std::int32_t height, std::uint32_t fill) {
    Image resized;
    resized.Width = std::max(width, 0);
    resized.Height = std::max(height, 0);
    resized.Pixels.assign(
        static_cast<std::size_t>(resized.Width) * static_cast<std::size_t>(resized.Height), fill);
    for (std::int32_t y = 0; y < std::min(Height, resized.Height); ++y) {
        for (std::int32_t x = 0; x < std::min(Width, resized.Width); ++x) {
            resized.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(resized.Width) +
                           static_cast<std::size_t>(x)] = At(x, y);
        }
    }
    *this = std::move(resized);
}

// Puts x into bits 12 to 23 and y into bits 0 to 11 before XOR with a fixed mask, so coordinates
// up to 4095 give distinct values and a copied area can be traced back to its source position.
std::uint32_t PatternPixel(std::int32_t x, std::int32_t y) {
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    return ((ux & 0xFFF) << 12 | (uy & 0xFFF)) ^ 0x5A0000;
}

// mkdtemp replaces the XXXXXX in place and creates the folder, so each instance gets its own root.
// The screen starts as 1024x768 of pattern pixels.
SimPlatform::SimPlatform(std::string programDirectory)
    : programDirectory_(std::move(programDirectory)) {
    std::string pattern = (fs::temp_directory_path() / "vantrel-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    // HostPath throws BadFileName for a program directory without a drive prefix, so construction
    // fails.
    fs::create_directories(HostPath(programDirectory_));
    Screen.Resize(1024, 768, 0);
    for (std::int32_t y = 0; y < Screen.Height; ++y) {
        for (std::int32_t x = 0; x < Screen.Width; ++x) {
            Screen.Pixels[static_cast<std::size_t>(y * Screen.Width + x)] = PatternPixel(x, y);
        }
    }
    // Every caption measures 170 by 27 until a test replaces LabelSize.
    LabelSize = [](const std::string&) { return std::pair<float, float>{170, 27}; };
}

// Owner permissions are added back first, because SetReadOnly strips write bits and a folder
// without write permission cannot have its entries removed. All errors are ignored, so the
// destructor does not throw.
SimPlatform::~SimPlatform() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
}

// ---- Scenario helpers --------------------------------------------------------

fs::path SimPlatform::HostPath(const std::string& windowsPath) const {
    // Maps "c:\a\b" to root/C/a/b. Empty parts from doubled or trailing backslashes are skipped,
    // and anything without a letter and colon in front throws BadFileName.
    if (windowsPath.size() < 2 || windowsPath[1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(windowsPath[0]))) {
        throw Failure(FailureNumber::BadFileName, "Bad file name or number");
    }
    fs::path host = root_ / std::string(1, static_cast<char>(std::toupper(windowsPath[0])));
    std::string part;
    for (char c : windowsPath.substr(2)) {
        if (c == '\\') {
            if (!part.empty()) host /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) host /= part;
    return host;
}

// Only regular files count, so a folder gives false.
bool SimPlatform::FileExists(const std::string& windowsPath) const {
    return fs::is_regular_file(HostPath(windowsPath));
}

std::string SimPlatform::FileBytes(const std::string& windowsPath) const {
    // A missing file yields an empty string, because the failed stream produces no characters.
    std::ifstream in(HostPath(windowsPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This is scenario setup: it goes around Record and every permission check, creates the parent
// folders, and truncates any existing file.
void SimPlatform::WriteFile(const std::string& windowsPath, const std::string& bytes) {
    const fs::path host = HostPath(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
}

// Removes all three write bits, while IsReadOnly looks only at the owner's.
void SimPlatform::SetReadOnly(const std::string& windowsPath) {
    fs::permissions(HostPath(windowsPath),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Attributes live in a map keyed by host path rather than on disk; RemoveFile drops the entry.
void SimPlatform::SetAttributes(const std::string& windowsPath, FileAttributes attributes) {
    attributes_[HostPath(windowsPath)] = attributes;
}

// A path that was never set gets default-constructed attributes.
FileAttributes SimPlatform::Attributes(const std::string& windowsPath) const {
    const auto found = attributes_.find(HostPath(windowsPath));
    return found == attributes_.end() ? FileAttributes{} : found->second;
}

bool SimPlatform::AnyWindowLoaded() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const SimWindow& w) { return w.Loaded; });
}

// Searches from the newest record. Records are never removed, so a reloaded name finds its latest
// window and an unloaded window can still be found.
const SimWindow* SimPlatform::WindowNamed(const std::string& name) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->Design.Name == name) return &*it;
    }
    return nullptr;
}

// vector::at throws std::out_of_range, not a Failure, for a bad window or slot.
const SimControl& SimPlatform::Control(ControlId id) const {
    return WindowAt(id.Window).Controls.at(static_cast<std::size_t>(id.Slot));
}

// Returns the first entry at or after from that starts with prefix, or npos; order checks can
// chain, e.g. TraceIndex("Show", TraceIndex("LoadWindow")).
std::size_t SimPlatform::TraceIndex(const std::string& prefix, std::size_t from) const {
    for (std::size_t i = from; i < Trace.size(); ++i) {
        if (Trace[i].rfind(prefix, 0) == 0) return i;
    }
    return std::string::npos;
}

// Queued input waits until DeliverWaitingInput runs, from RunEventLoop or ReportUnhandledFailure.
void SimPlatform::QueueMouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
    input_.push_back({InputEvent::MouseDown, button, shift, x, y});
}
void SimPlatform::QueueMouseUp(std::int16_t button, std::int16_t shift, float x, float y) {
    input_.push_back({InputEvent::MouseUp, button, shift, x, y});
}
void SimPlatform::QueueMouseMove(std::int16_t button, std::int16_t shift, float x, float y) {
    input_.push_back({InputEvent::MouseMove, button, shift, x, y});
}
void SimPlatform::QueueKeyDown(std::int16_t keyCode, std::int16_t shift) {
    input_.push_back({InputEvent::KeyDown, keyCode, shift, 0, 0});
}
// With focused_ at 0, keys go elsewhere until Show, ShowModal or SetWindowPos gives a window the
// focus again.
void SimPlatform::FocusAnotherProgram() {
    Record("Focus to another program");
    focused_ = 0;
}

// ---- Internals -----------------------------------------------------------------

SimWindow& SimPlatform::WindowAt(WindowId id) {
    // Ids are 1-based positions, so id 0 or an id never given throws std::out_of_range.
    return windows_.at(static_cast<std::size_t>(id - 1));
}
const SimWindow& SimPlatform::WindowAt(WindowId id) const {
    return windows_.at(static_cast<std::size_t>(id - 1));
}
SimControl& SimPlatform::ControlAt(ControlId id) {
    return WindowAt(id.Window).Controls.at(static_cast<std::size_t>(id.Slot));
}

// Members of a control array show as "Name(Index)", e.g. "Pic(2)"; a negative Index means a plain
// name.
std::string SimPlatform::ControlName(ControlId id) const {
    const ControlDesign& design = Control(id).Design;
    return design.Index < 0 ? design.Name : design.Name + "(" + std::to_string(design.Index) + ")";
}

// Reverses hDC. For example, 0x30021 gives offset 33, which is window 2, slot 1, which is control
// 0's picture. Windows are not checked for being loaded.
Image* SimPlatform::ImageOf(Handle dc) {
    if (dc == kDesktopDC) return &Screen;
    const Handle offset = dc - kDCBase;
    const auto window = static_cast<std::size_t>(offset / 16);
    const auto slot = offset % 16;
    // Handles below kDCBase, window 0 and windows beyond the vector give null.
    if (offset < 0 || window < 1 || window > windows_.size()) return nullptr;
    SimWindow& owner = windows_[window - 1];
    if (slot == 0) return &owner.Persistent;
    if (static_cast<std::size_t>(slot - 1) >= owner.Controls.size()) return nullptr;
    return &owner.Controls[static_cast<std::size_t>(slot - 1)].Picture;
}

// Keeps the persistent image at the window's client size in pixels.
void SimPlatform::ResizeImage(SimWindow& window) {
    window.Persistent.Resize(window.WidthPx, window.HeightPx, kWindowColour);
}

// The mouse goes to the tool's visible window under it; with none visible it
// goes to other programs and the tool never sees it. Keys go to the window
// with the keyboard focus, which need not be the last one shown.
SimWindow* SimPlatform::InputTarget() {
    // windows_ is in load order, so the most recently loaded visible window counts as the one on
    // top.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->Loaded && it->Visible) return &*it;
    }
    return nullptr;
}

bool SimPlatform::OverVisibleLabel(const SimWindow& window, float x, float y) const {
    // Hidden labels do not catch input; the rectangle includes its left and top edges but not its
    // right and bottom ones.
    return std::any_of(window.Controls.begin(), window.Controls.end(), [&](const SimControl& c) {
        return c.Design.Kind == ControlKind::Label && c.Visible && x >= c.Left &&
               x < c.Left + c.Width && y >= c.Top && y < c.Top + c.Height;
    });
}

void SimPlatform::TakeFocus(SimWindow& window) {
    // The pointer must point into windows_, since the id comes from its position plus one.
    focused_ = static_cast<WindowId>(&window - windows_.data()) + 1;
}

void SimPlatform::LoseFocus(WindowId window) {
    // Clears the focus only if this window held it; hiding another window leaves it in place.
    if (focused_ == window) focused_ = 0;
}

void SimPlatform::Deliver(const InputEvent& event) {
    if (event.What == InputEvent::KeyDown) {
        DeliverKey(event);
    } else {
        DeliverMouse(event);
    }
}

void SimPlatform::DeliverKey(const InputEvent& event) {
    // A focus of 0, or on a hidden or unloaded window, sends the key outside the tool; this is
    // recorded instead of delivered.
    const bool toTool = focused_ != 0 && WindowAt(focused_).Loaded && WindowAt(focused_).Visible;
    if (!toTool) {
        Record("Key to another program");
        return;
    }
    WindowAt(focused_).Owner->Form_KeyDown(event.Code, event.Shift);
}

void SimPlatform::DeliverMouse(const InputEvent& event) {
    SimWindow* target = InputTarget();
    // With no visible window the event vanishes without even a trace entry.
    if (target == nullptr) return;
    if (OverVisibleLabel(*target, event.X, event.Y)) {
        Record("Input to a label, dropped");
        return;
    }
    WindowEvents& owner = *target->Owner;
    if (event.What == InputEvent::MouseDown) {
        owner.Form_MouseDown(event.Code, event.Shift, event.X, event.Y);
    } else if (event.What == InputEvent::MouseMove) {
        owner.Form_MouseMove(event.Code, event.Shift, event.X, event.Y);
    }  // the tool binds no release
}

// Reads Loaded and Enabled afresh for each slot, so ticks stop once one tick unloads the window,
// and a timer disabled by an earlier tick is skipped.
void SimPlatform::TickTimers(WindowId window) {
    SimWindow& w = WindowAt(window);
    for (std::size_t slot = 0; slot < w.Controls.size(); ++slot) {
        if (!w.Loaded) return;
        const SimControl& control = w.Controls[slot];
        if (control.Design.Kind == ControlKind::Timer && control.Enabled) {
            w.Owner->Timer(static_cast<int>(slot));
        }
    }
}

void SimPlatform::Record(std::string entry) {
    // Matches by prefix on the whole entry, so a listing "Show" fails "Show Form1" but also
    // "ShowModal Form1". Only the first matching listing is consumed.
    const auto failing =
        std::find_if(FailNextCall.begin(), FailNextCall.end(),
                     [&](const std::string& name) { return entry.rfind(name, 0) == 0; });
    // The entry is stored before the throw, so the trace shows the call that failed.
    Trace.push_back(std::move(entry));
    if (failing != FailNextCall.end()) {
        FailNextCall.erase(failing);
        throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
    }
}

// The buffer's size counts characters, terminator included. For example, "C:\é" is 4 characters
// and 5 bytes, so a size of 5 passes and is widened to 6 bytes. This throws std::logic_error,
// which Failure handlers do not catch.
void SimPlatform::WriteIntoBuffer(const std::string& text, std::string& buffer) const {
    // A real call writes past a short buffer; here that is a fault of the
    // caller. The buffer counts characters; in UTF-8 it may need more bytes.
    if (CharacterCount(text) + 1 > buffer.size()) {
        throw std::logic_error("result buffer overrun: " + text);
    }
    if (text.size() + 1 > buffer.size()) buffer.resize(text.size() + 1, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = '\0';
}

// ---- The platform ----------------------------------------------------------------

void SimPlatform::RunEventLoop() {
    Record("RunEventLoop");
    // Returns when the queue is empty or no window is loaded; input that is left stays queued.
    DeliverWaitingInput();
}

void SimPlatform::DeliverWaitingInput() {
    // Each event leaves the queue before delivery, so one that throws is not delivered again. The
    // loaded check runs before every event.
    while (AnyWindowLoaded() && !input_.empty()) {
        const InputEvent event = input_.front();
        input_.erase(input_.begin());
        Deliver(event);
    }
}

// The report is a message box with a loop of its own, which goes on handing
// the user's input to whatever window of the tool is still up.
void SimPlatform::ReportUnhandledFailure(const Failure& failure) {
    Record("ReportUnhandledFailure " + std::to_string(static_cast<int>(failure.Number())));
    ReportedFailures.push_back(failure);
    // The catch sits outside the loop, so the first failure ends delivery and the remaining input
    // stays queued.
    try {
        DeliverWaitingInput();
    } catch (const Failure&) {
        Record("Failure while the report was open");
    }
}

// New windows start hidden and without focus. AutoSize controls take their size from LabelSize,
// and picture boxes get an image of their rounded size.
WindowId SimPlatform::LoadWindow(const WindowDesign& design, WindowEvents& owner) {
    SimWindow window;
    window.Design = design;
    window.Owner = &owner;
    window.Loaded = true;
    window.WidthPx = design.ClientWidth;
    window.HeightPx = design.ClientHeight;
    for (const ControlDesign& controlDesign : design.Controls) {
        SimControl control;
        control.Design = controlDesign;
        control.Left = controlDesign.Left;
        control.Top = controlDesign.Top;
        control.Width = controlDesign.Width;
        control.Height = controlDesign.Height;
        control.Visible = controlDesign.Visible;
        control.Caption = controlDesign.Caption;
        control.Enabled = controlDesign.Enabled;
        if (controlDesign.AutoSize)
            std::tie(control.Width, control.Height) = LabelSize(control.Caption);
        if (controlDesign.Kind == ControlKind::PictureBox) {
            control.Picture.Resize(RoundToInt32(control.Width), RoundToInt32(control.Height),
                                   kWindowColour);
        }
        window.Controls.push_back(std::move(control));
    }
    windows_.push_back(std::move(window));
    // Acts on the stored record, so it must follow push_back.
    ResizeImage(windows_.back());
    // Ids equal the new vector size, so they are never reused, not even after an unload.
    const auto id = static_cast<WindowId>(windows_.size());
    // A FailNextCall listing throws here, after the record is stored and before owner.Window is
    // set or Form_Load runs.
    Record("LoadWindow " + design.Name);
    // Set before Form_Load so that the handler can already make platform calls on its own window.
    owner.Window = id;
    owner.Form_Load();
    return id;
}

// Showing a window that is already visible changes nothing, the focus included.
void SimPlatform::Show(WindowId window) {
    // Recorded before the visibility check, so a repeated Show still appears in the trace.
    Record("Show " + WindowAt(window).Design.Name);
    SimWindow& w = WindowAt(window);
    if (w.Visible) return;
    w.Visible = true;
    TakeFocus(w);
}

void SimPlatform::ShowModal(WindowId window) {
    Record("ShowModal " + WindowAt(window).Design.Name);
    WindowAt(window).Visible = true;
    TakeFocus(WindowAt(window));
    std::size_t gap = 0;
    // Each pass stops if the window was closed or hidden, runs the hook, and needs an enabled
    // timer. The clock advances by the next TickGaps entry, or else by the first enabled timer's
    // interval; e.g. with TickGaps {50} and interval 100 it moves by 50, then 100 each pass.
    for (int tick = 0; tick < ModalTickLimit; ++tick) {
        const SimWindow& w = WindowAt(window);
        if (!w.Loaded || !w.Visible) return;
        if (WhileModalTicks) WhileModalTicks(tick);
        const auto timer = std::find_if(
            w.Controls.begin(), w.Controls.end(),
            [](const SimControl& c) { return c.Design.Kind == ControlKind::Timer && c.Enabled; });
        if (timer == w.Controls.end()) throw std::logic_error("modal window that never closes");
        Clock += gap < TickGaps.size() ? TickGaps[gap++]
                                       : static_cast<std::uint32_t>(timer->Design.IntervalMs);
        TickTimers(window);
    }
    // After ModalTickLimit ticks with the window still up, it is unloaded as if closed from
    // outside.
    Record("Modal window closed from outside");
    Unload(window);
}

void SimPlatform::Hide(WindowId window) {
    Record("Hide " + WindowAt(window).Design.Name);
    WindowAt(window).Visible = false;
    LoseFocus(window);
}

void SimPlatform::Unload(WindowId window) noexcept {
    SimWindow& w = windows_[static_cast<std::size_t>(window - 1)];
    // Pushed straight onto Trace instead of through Record, so FailNextCall never makes this
    // throw. The record stays in windows_, marked unloaded.
    Trace.push_back("Unload " + w.Design.Name);
    w.Loaded = false;
    w.Visible = false;
    LoseFocus(window);
}

bool SimPlatform::IsLoaded(WindowId window) const {
    // Throws std::out_of_range for an id never given, rather than returning false.
    return WindowAt(window).Loaded;
}

void SimPlatform::SetWindowWidth(WindowId window, float units) {
    Record("SetWindowWidth " + Number(units));
    // Takes twips and stores pixels; were TwipsPerPixel 15, 4500 units would become 300 pixels.
    // The persistent image follows the new size.
    WindowAt(window).WidthPx = RoundToInt32(units / TwipsPerPixel);
    ResizeImage(WindowAt(window));
}

void SimPlatform::SetWindowHeight(WindowId window, float units) {
    Record("SetWindowHeight " + Number(units));
    WindowAt(window).HeightPx = RoundToInt32(units / TwipsPerPixel);
    ResizeImage(WindowAt(window));
}

void SimPlatform::SetWindowTop(WindowId window, float units) {
    Record("SetWindowTop " + Number(units));
    // Position changes only the stored value; no image changes.
    WindowAt(window).TopPx = RoundToInt32(units / TwipsPerPixel);
}

void SimPlatform::SetWindowLeft(WindowId window, float units) {
    Record("SetWindowLeft " + Number(units));
    WindowAt(window).LeftPx = RoundToInt32(units / TwipsPerPixel);
}

float SimPlatform::ScaleWidth(WindowId window) {
    // Reports the client size in pixels, while the window setters take twips.
    return static_cast<float>(WindowAt(window).WidthPx);
}
float SimPlatform::ScaleHeight(WindowId window) {
    return static_cast<float>(WindowAt(window).HeightPx);
}
Handle SimPlatform::hWnd(WindowId window) {
    // SetWindowPos subtracts the base again to find the window.
    return kWindowHandleBase + window;
}

float SimPlatform::ScreenWidth() {
    // ScreenWidthUnits, when set, overrides the width; the height always comes from the screen
    // image.
    return ScreenWidthUnits.value_or(static_cast<float>(Screen.Width) * TwipsPerPixel);
}
float SimPlatform::ScreenHeight() {
    return static_cast<float>(Screen.Height) * TwipsPerPixel;
}

Handle SimPlatform::hDC(WindowId window) {
    // Window 1's own DC is 0x30010, and its picture in slot 0 is 0x30011.
    return kDCBase + window * 16;
}
Handle SimPlatform::hDC(ControlId picture) {
    return kDCBase + picture.Window * 16 + 1 + picture.Slot;
}
PixelView SimPlatform::PersistentImage(ControlId picture) {
    // ControlAt throws std::out_of_range for a bad slot.
    return ControlAt(picture).Picture.View();
}

// A pixel-scale toolkit keeps whole pixels: what reads back is the nearest one.
void SimPlatform::SetControlLeft(ControlId control, float pixels) {
    Record("SetLeft " + ControlName(control) + " " + Number(pixels));
    // A value such as 12.3 reads back as 12.
    ControlAt(control).Left = static_cast<float>(RoundToInt32(pixels));
}

void SimPlatform::SetControlTop(ControlId control, float pixels) {
    Record("SetTop " + ControlName(control) + " " + Number(pixels));
    ControlAt(control).Top = static_cast<float>(RoundToInt32(pixels));
}

void SimPlatform::SetControlWidth(ControlId control, float pixels) {
    Record("SetWidth " + ControlName(control) + " " + Number(pixels));
    SimControl& c = ControlAt(control);
    c.Width = static_cast<float>(RoundToInt32(pixels));
    if (c.Design.Kind == ControlKind::PictureBox) {
        // Only the width follows; the image keeps its current height, and new columns take the
        // window colour.
        c.Picture.Resize(RoundToInt32(c.Width), c.Picture.Height, kWindowColour);
    }
}

void SimPlatform::SetControlHeight(ControlId control, float pixels) {
    Record("SetHeight " + ControlName(control) + " " + Number(pixels));
    SimControl& c = ControlAt(control);
    c.Height = static_cast<float>(RoundToInt32(pixels));
    if (c.Design.Kind == ControlKind::PictureBox) {
        c.Picture.Resize(c.Picture.Width, RoundToInt32(c.Height), kWindowColour);
    }
}

void SimPlatform::SetControlVisible(ControlId control, bool visible) {
    Record((visible ? "Show " : "Hide ") + ControlName(control));
    ControlAt(control).Visible = visible;
}

void SimPlatform::SetCaption(ControlId label, const std::string& caption) {
    Record("SetCaption " + ControlName(label) + " " + caption);
    SimControl& c = ControlAt(label);
    c.Caption = caption;
    // Only AutoSize labels re-measure; others keep their size whatever the caption.
    if (c.Design.AutoSize) std::tie(c.Width, c.Height) = LabelSize(caption);
}

void SimPlatform::SetTimerEnabled(ControlId timer, bool enabled) {
    Record(std::string(enabled ? "Enable " : "Disable ") + ControlName(timer));
    // Only flips the flag, which TickTimers and ShowModal read; the clock is not touched.
    ControlAt(timer).Enabled = enabled;
}

// Only painting would be waiting here: user input reaches the tool once its
// overlay is up and the event loop waits for it.
void SimPlatform::DoEvents() {
    // Delivers no queued input and is only traced.
    Record("DoEvents");
}

std::string SimPlatform::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    // Traced before the checks, so a failed read still shows up. At most maxBytes are read, and
    // gcount trims the result for a shorter file.
    Record("ReadFile " + path);
    const fs::path host = HostPath(path);
    if (!fs::exists(host) || fs::is_directory(host)) {
        throw Failure(FailureNumber::FileNotFound, "File not found");
    }
    std::ifstream in(host, std::ios::binary);
    std::string bytes(maxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void SimPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    Record("WriteFile " + path);
    const fs::path host = HostPath(path);
    // A folder that cannot be written takes no new files; files in it that
    // exist can still be rewritten.
    const bool creating = !fs::exists(host);
    // Checked in order: the parent must be a folder, an existing file must be writable, a new file
    // needs a writable folder, and then the RefuseWrite hook sees the Windows path.
    if (!fs::is_directory(host.parent_path()) || IsReadOnly(host) ||
        (creating && IsReadOnly(host.parent_path())) || (RefuseWrite && RefuseWrite(path))) {
        throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
    }
    // Rewritten in place: the attributes stay with the file.
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    // FreeBytes simulates disk space. With 10 free and 25 bytes, 10 are written, FreeBytes drops
    // to 0, and the call throws, leaving the truncated file.
    const bool fits = !FreeBytes || bytes.size() <= *FreeBytes;
    const std::size_t stored = fits ? bytes.size() : *FreeBytes;
    out.write(bytes.data(), static_cast<std::streamsize>(stored));
    if (FreeBytes) *FreeBytes -= stored;
    if (!out || !fits) throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
}

// Like the real call, the bitmap's name may not be taken yet, and a file it
// made but could not fill is removed again.
void SimPlatform::WriteNewFile(const std::string& path, const std::string& bytes) {
    // symlink_status makes even a dangling link count as taken. The trace entry matches the one
    // WriteFileBytes would make.
    if (fs::exists(fs::symlink_status(HostPath(path)))) {
        Record("WriteFile " + path);
        throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
    }
    try {
        WriteFileBytes(path, bytes);
    } catch (const Failure&) {
        std::error_code ignored;
        // Removal errors are ignored so that the original Failure is the one rethrown.
        fs::remove(HostPath(path), ignored);
        throw;
    }
}

void SimPlatform::RemoveFile(const std::string& path) {
    Record("RemoveFile " + path);
    // FileExists counts only regular files, so a folder gives FileNotFound.
    if (!FileExists(path)) throw Failure(FailureNumber::FileNotFound, "File not found");
    if (Contains(Undeletable, path)) {
        throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
    }
    fs::remove(HostPath(path));
    // The attributes go with the file, so a later file of that name starts with defaults.
    attributes_.erase(HostPath(path));
}

double SimPlatform::Launch(const std::string& program, const std::string& document,
                           int windowStyle) {
    Record("Launch " + program + " on " + document);
    // Only programs listed in Programs start, matched without regard to case.
    if (program.empty() || !Contains(Programs, program)) {
        throw Failure(FailureNumber::FileNotFound, "File not found");
    }
    SimProcess process;
    // The pid is derived from the number of processes so far; windowStyle is stored but not
    // otherwise used.
    process.Pid = kFirstPid + static_cast<std::uint32_t>(Processes.size()) * 4;
    process.Program = program;
    process.Document = document;
    process.WindowStyle = windowStyle;
    // EditorEndsAtOnce makes the process count as ended from the start, so OpenProcess then
    // returns 0.
    process.Ended = EditorEndsAtOnce;
    Processes.push_back(process);
    return process.Pid;
}

int SimPlatform::MsgBox(const std::string& prompt, int style, const std::string& title) {
    Record("MsgBox " + prompt);
    MessageBoxes.push_back({prompt, style, title});
    // The hook runs while the box counts as open, after it is recorded; the result is always OK.
    if (WhileMessageBoxOpen) WhileMessageBoxOpen(MessageBoxes.back());
    return 1;  // OK
}

Handle SimPlatform::GetDesktopWindow() {
    Record("GetDesktopWindow");
    return kDesktopWindow;
}

Handle SimPlatform::GetDC(Handle window) {
    Record("GetDC");
    // Only the desktop has a DC here; any other window gets 0.
    return window == kDesktopWindow ? kDesktopDC : 0;
}

// A release that fails says so in its result; it never throws.
int SimPlatform::ReleaseDC(Handle window, Handle dc) noexcept {
    // Unlike Record, this matches the exact name "ReleaseDC" and records a different entry when it
    // fails.
    const auto failing = std::find(FailNextCall.begin(), FailNextCall.end(), "ReleaseDC");
    Trace.push_back(failing == FailNextCall.end() ? "ReleaseDC" : "ReleaseDC failed");
    if (failing != FailNextCall.end()) {
        FailNextCall.erase(failing);
        return 0;
    }
    // Succeeds only for the desktop window with the desktop DC.
    return window == kDesktopWindow && dc == kDesktopDC ? 1 : 0;
}

bool SimPlatform::GetWindowRect(Handle window, RECT32& rect) {
    Record("GetWindowRect");
    // Other windows give false and leave rect untouched; DesktopRect, when set, overrides the
    // screen size.
    if (window != kDesktopWindow) return false;
    rect = DesktopRect.value_or(RECT32{0, 0, Screen.Width, Screen.Height});
    return true;
}

bool SimPlatform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                         int sourceX, int sourceY, std::uint32_t rop) {
    Record("BitBlt " + std::to_string(width) + "x" + std::to_string(height) + " from " +
           std::to_string(sourceX) + "," + std::to_string(sourceY) + " rop " + std::to_string(rop));
    Image* to = ImageOf(destination);
    Image* from = ImageOf(source);
    // Only SourceCopy is supported. Pixels outside either image are skipped one by one, so a
    // 10-wide copy from x 1020 of a 1024-wide screen copies 4 columns and still returns true.
    if (to == nullptr || from == nullptr || rop != api::SourceCopy) return false;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int sx = sourceX + column, sy = sourceY + row, dx = x + column, dy = y + row;
            if (sx < 0 || sy < 0 || sx >= from->Width || sy >= from->Height) continue;
            if (dx < 0 || dy < 0 || dx >= to->Width || dy >= to->Height) continue;
            to->Pixels[static_cast<std::size_t>(dy * to->Width + dx)] = from->At(sx, sy);
        }
    }
    return true;
}

bool SimPlatform::SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                               std::uint32_t flags) {
    Record("SetWindowPos " + std::to_string(insertAfter) + " " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(cx) + " " + std::to_string(cy) + " " +
           std::to_string(flags));
    // Only the tool's window handles are known. Position and size are only traced, and Topmost is
    // set but never cleared here.
    const Handle id = window - kWindowHandleBase;
    if (id < 1 || static_cast<std::size_t>(id) > windows_.size()) return false;
    SimWindow& w = windows_[static_cast<std::size_t>(id - 1)];
    if (insertAfter == api::TopmostWindow) w.Topmost = true;
    if ((flags & api::PosShowWindow) != 0) {
        w.Visible = true;
        TakeFocus(w);  // shown this way it becomes the foreground window
    }
    return true;
}

std::uint32_t SimPlatform::GetTempFileNameA(const std::string& pathName,
                                            const std::string& prefixString, std::uint32_t unique,
                                            std::string& tempFileName) {
    Record("GetTempFileNameA " + pathName + " " + prefixString + " " + std::to_string(unique));
    // A folder without a trailing backslash gets one, so "C:\T" with prefix "bmp" and counter 0x1A
    // gives "C:\T\bmp1A.tmp".
    const std::string directory =
        pathName.empty() || pathName.back() == '\\' ? pathName : pathName + "\\";
    // HostPath runs before the length check, so a path without a drive throws instead of returning
    // 0.
    const fs::path hostDirectory = HostPath(directory);
    // The system refuses a folder that leaves no room for the unique name.
    if (CharacterCount(pathName) > static_cast<std::size_t>(api::MaxTempFolder)) return 0;
    if (unique != 0 || !fs::is_directory(hostDirectory) || IsReadOnly(hostDirectory)) return 0;
    // The counter carries over between calls and skips names already taken; the chosen file is
    // created empty and its number returned.
    for (; nextTempNumber_ <= 0xFFFF; ++nextTempNumber_) {
        std::ostringstream name;
        name << directory << prefixString.substr(0, 3) << std::uppercase << std::hex
             << nextTempNumber_ << ".tmp";
        if (FileExists(name.str())) continue;
        if (CharacterCount(name.str()) + 1 > static_cast<std::size_t>(api::MaxPath)) return 0;
        WriteFile(name.str(), "");
        WriteIntoBuffer(name.str(), tempFileName);
        return nextTempNumber_++;
    }
    return 0;
}

Handle SimPlatform::FindExecutableA(const std::string& file, const std::string& directory,
                                    std::string& result) {
    Record("FindExecutableA " + file + " [" + directory + "]");
    // An existing file with no BitmapAssociation set gives kNoAssociation; otherwise the
    // association is written into result.
    if (!FileExists(file)) return kFileNotFound;
    if (BitmapAssociation.empty()) return kNoAssociation;
    WriteIntoBuffer(BitmapAssociation, result);
    return kFound;
}

Handle SimPlatform::OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                                std::uint32_t processId) {
    Record("OpenProcess " + std::to_string(desiredAccess) + " " + std::to_string(inheritHandle) +
           " " + std::to_string(processId));
    const auto found = std::find_if(Processes.begin(), Processes.end(),
                                    [&](const SimProcess& p) { return p.Pid == processId; });
    // Known processes that have not ended yield base plus pid as their handle; others give 0.
    if (found == Processes.end() || found->Ended) return 0;
    return kProcessHandleBase + static_cast<Handle>(processId);
}

std::uint32_t SimPlatform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    Record("WaitForSingleObject " + std::to_string(milliseconds));
    // The timeout is ignored: waiting on a known process always completes.
    const auto pid = static_cast<std::uint32_t>(handle - kProcessHandleBase);
    const auto found = std::find_if(Processes.begin(), Processes.end(),
                                    [&](const SimProcess& p) { return p.Pid == pid; });
    if (handle == 0 || found == Processes.end()) return kWaitFailed;
    // The hook runs only while the process has not yet ended. Marking it ended makes later
    // OpenProcess calls return 0.
    if (!found->Ended && WhileEditorRuns) WhileEditorRuns(*found);
    found->Ended = true;
    Record("Process ended " + std::to_string(pid));
    return 0;
}

bool SimPlatform::CloseHandle(Handle handle) {
    // Any nonzero handle closes successfully.
    Record("CloseHandle");
    return handle != 0;
}

}  // namespace vantrel::sim
