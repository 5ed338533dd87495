// Painting a form: its persistent image or background, then the windowless
// controls over it, in the order the window holds them.
#include <cmath>
#include <string>

#include "platform/win32/Gdi.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Platform.h"

namespace vantrel::win32 {
namespace {

// Japanese faces that can stand in when a label's face is not installed.
constexpr const wchar_t* kJapaneseFaces[] = {L"MS PGothic",       L"IPAPGothic", L"MS UI Gothic",
                                             L"Meiryo",           L"Yu Gothic",  L"IPAGothic",
                                             L"Noto Sans CJK JP", L"VL PGothic"};

// Sets the bool that the LPARAM points to; any call at all means that a face matched.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one match is enough
}

// Matches on face name and character set together; a face name longer than LF_FACESIZE - 1
// characters is cut short before matching.
bool FaceInstalled(HDC dc, const std::wstring& face, BYTE charset) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);  // zero-filled above, so NUL-ended
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// When the asked face is missing in this character set, the first installed face of
// kJapaneseFaces, in list order, takes its place; if none is installed, the asked name is kept.
std::wstring InstalledFace(const std::wstring& face, BYTE charset) {
    const HDC screen = ::GetDC(nullptr);
    std::wstring chosen = face;
    if (!FaceInstalled(screen, face, charset)) {
        for (const wchar_t* candidate : kJapaneseFaces) {
            if (FaceInstalled(screen, candidate, charset)) {
                chosen = candidate;
                break;
            }
        }
    }
    ::ReleaseDC(nullptr, screen);
    return chosen;
}

// A label with no font of its own draws with the shared stock GUI font, which the painters do not
// delete.
HGDIOBJ LabelFont(const ControlState& label) {
    if (label.font != nullptr) return label.font;
    return GetStockObject(DEFAULT_GUI_FONT);
}

void PaintShape(HDC dc, const ControlState& shape) {
    const RECT area = ControlRect(shape);
    const HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(shape.design.ForeColor));
    {
        const ScopedSelection outline(dc, pen);
        // The null brush leaves the inside unfilled, so only the outline is drawn over what lies
        // beneath.
        const ScopedSelection hollow(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, area.left, area.top, area.right, area.bottom);
    }
    DeleteObject(pen);
}

void PaintLabel(HDC dc, const ControlState& label) {
    RECT area = ControlRect(label);
    if (!label.design.TransparentBack) {
        const HBRUSH back = CreateSolidBrush(ToColorRef(label.design.BackColor));
        FillRect(dc, &area, back);
        DeleteObject(back);
    }
    // These settings stay on the device context for controls painted after this one; the
    // transparent mode keeps the text from painting a box behind each glyph.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(label.design.ForeColor));
    const ScopedSelection font(dc, LabelFont(label));
    const UINT align = label.design.CenterText ? DT_CENTER : DT_LEFT;
    const std::wstring text = Widen(label.caption);
    // DT_NOPREFIX shows an ampersand as itself instead of underlining the next character;
    // DT_WORDBREAK wraps lines at word breaks inside the label's rectangle.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              align | DT_NOPREFIX | DT_WORDBREAK);
}

void PaintPicture(HDC dc, const ControlState& picture) {
    const RECT area = ControlRect(picture);
    // An image of zero size has no bitmap and paints nothing; otherwise the owed areas are filled
    // first so that the copy has no unfilled pixels. The copy takes the image's own size, not the
    // control's.
    if (picture.image.Bits() == nullptr) return;
    picture.image.PaintBackground();
    BitBlt(dc, area.left, area.top, picture.image.Width(), picture.image.Height(),
           picture.image.Dc(), 0, 0, SRCCOPY);
}

}  // namespace

// Position and size are rounded separately: left 10.4 with width 20.6 gives left 10 and right 31.
// A negative size becomes 0, which leaves an empty rectangle at the position.
RECT ControlRect(const ControlState& control) {
    const int left = Pixels(control.left);
    const int top = Pixels(control.top);
    return {left, top, left + std::max(Pixels(control.width), 0),
            top + std::max(Pixels(control.height), 0)};
}

HFONT Win32Platform::CreateLabelFont(const Font& font) {
    LOGFONTW wanted{};
    // Converts points to pixels at the display's vertical density: 12 points at 96 dpi gives 16.
    // It is stored as -16 because a negative height asks for that character height rather than the
    // cell height.
    wanted.lfHeight = -static_cast<LONG>(std::lround(font.Size * dpiY_ / 72.0));
    wanted.lfWeight = font.Weight;
    wanted.lfItalic = font.Italic ? TRUE : FALSE;
    wanted.lfUnderline = font.Underline ? TRUE : FALSE;
    wanted.lfStrikeOut = font.Strikethrough ? TRUE : FALSE;
    wanted.lfCharSet = static_cast<BYTE>(font.Charset);
    wanted.lfOutPrecision = OUT_DEFAULT_PRECIS;
    wanted.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    wanted.lfQuality = DEFAULT_QUALITY;
    wanted.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = InstalledFace(Widen(font.Name), wanted.lfCharSet);
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&wanted);
}

// The toolkit's default font is the one the system uses for its own
// messages, in the size it has at this display's density.
HFONT Win32Platform::CreateMessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return nullptr;
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void Win32Platform::AutoSizeLabel(const WindowState& state, ControlState& label) {
    const HDC dc = ::GetDC(state.hwnd);
    SIZE extent{};
    {
        const ScopedSelection font(dc, LabelFont(label));
        const std::wstring text = Widen(label.caption);
        // The extent is for the caption on one line, in client pixels; any wrapping that
        // PaintLabel may do is not measured.
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    }
    ::ReleaseDC(state.hwnd, dc);
    label.width = static_cast<float>(extent.cx);
    label.height = static_cast<float>(extent.cy);
}

void Win32Platform::InvalidateControl(const WindowState& state, const ControlState& control) {
    if (control.design.Kind == ControlKind::Timer) return;
    RECT area = ControlRect(control);
    InflateRect(&area, 1, 1);  // an outline of zero size still covers a pixel
    // FALSE asks for no erase, since WM_ERASEBKGND does nothing and Paint covers the area itself.
    InvalidateRect(state.hwnd, &area, FALSE);
}

bool Win32Platform::OverVisibleLabel(const WindowState& state, float x, float y) const {
    for (const auto& control : state.controls) {
        if (control->design.Kind != ControlKind::Label || !control->visible) continue;
        // The test uses the unrounded positions and is half-open, so a point on the right or
        // bottom edge is outside.
        if (x >= control->left && x < control->left + control->width && y >= control->top &&
            y < control->top + control->height) {
            return true;
        }
    }
    return false;
}

std::vector<LabelText> Win32Platform::VisibleLabels(WindowId window) const {
    std::vector<LabelText> labels;
    const auto found = windows_.find(window);
    // A window that is unknown or unloaded yields no labels, and that is what the accessibility
    // reader gets after the form is gone.
    if (found == windows_.end() || found->second->hwnd == nullptr) return labels;
    for (const auto& control : found->second->controls) {
        if (control->design.Kind != ControlKind::Label || !control->visible) continue;
        labels.push_back({Widen(control->caption), ControlRect(*control)});
    }
    return labels;
}

void Win32Platform::Paint(WindowState& state) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(state.hwnd, &paint);
    // The background goes down first and the controls go over it; every control is painted each
    // time, and BeginPaint's clipping keeps the drawing inside the invalid area.
    PaintBackground(state, dc, paint.rcPaint);
    PaintControls(state, dc);
    EndPaint(state.hwnd, &paint);
}

void Win32Platform::PaintBackground(WindowState& state, HDC dc, const RECT& area) {
    if (state.design.PersistentDrawing) {
        // The image is brought to the window's size and its owed areas are filled before only the
        // invalid part is copied, at the same coordinates in both.
        EnsureImageSize(state);
        state.image.PaintBackground();
        ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 state.image.Dc(), area.left, area.top, SRCCOPY);
        return;
    }
    const HBRUSH brush = CreateSolidBrush(ToColorRef(state.design.BackColor));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

void Win32Platform::PaintControls(const WindowState& state, HDC dc) {
    // Controls paint in the order of state.controls, so a later one covers an earlier one where
    // they overlap.
    for (const auto& control : state.controls) {
        if (!control->visible) continue;
        switch (control->design.Kind) {
            case ControlKind::PictureBox:
                PaintPicture(dc, *control);
                break;
            case ControlKind::Shape:
                PaintShape(dc, *control);
                break;
            case ControlKind::Label:
                PaintLabel(dc, *control);
                break;
            case ControlKind::Timer:
                break;
        }
    }
}

}  // namespace vantrel::win32
