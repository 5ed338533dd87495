// Fonts and text: fontconfig picks the face, Xft draws it.
#include "platform/x11/X11Text.h"

#include <X11/Xft/Xft.h>
#include <dlfcn.h>

#include <cmath>
#include <vector>

#include "common/Failure.h"

namespace vantrel::x11 {

// The functions of libXft and libfontconfig that the program calls, taken
// with dlopen so that a missing library is a clear message, not a failed start.
struct FontLibrary {
    void* xft = nullptr;
    void* fontconfig = nullptr;
    decltype(&::FcPatternCreate) PatternCreate = nullptr;
    decltype(&::FcPatternDestroy) PatternDestroy = nullptr;
    decltype(&::FcPatternAddString) PatternAddString = nullptr;
    decltype(&::FcPatternAddDouble) PatternAddDouble = nullptr;
    decltype(&::FcPatternAddInteger) PatternAddInteger = nullptr;
    decltype(&::FcPatternAddCharSet) PatternAddCharSet = nullptr;
    decltype(&::FcPatternGetCharSet) PatternGetCharSet = nullptr;
    decltype(&::FcConfigSubstitute) ConfigSubstitute = nullptr;
    decltype(&::FcFontSort) FontSort = nullptr;
    decltype(&::FcFontSetDestroy) FontSetDestroy = nullptr;
    decltype(&::FcFontRenderPrepare) FontRenderPrepare = nullptr;
    decltype(&::FcCharSetCreate) CharSetCreate = nullptr;
    decltype(&::FcCharSetAddChar) CharSetAddChar = nullptr;
    decltype(&::FcCharSetIsSubset) CharSetIsSubset = nullptr;
    decltype(&::FcCharSetDestroy) CharSetDestroy = nullptr;
    decltype(&::FcUtf8ToUcs4) Utf8ToUcs4 = nullptr;
    decltype(&::XftDefaultSubstitute) DefaultSubstitute = nullptr;
    decltype(&::XftFontOpenPattern) FontOpenPattern = nullptr;
    decltype(&::XftFontClose) FontClose = nullptr;
    decltype(&::XftTextExtentsUtf8) TextExtentsUtf8 = nullptr;
    decltype(&::XftDrawCreate) DrawCreate = nullptr;
    decltype(&::XftDrawDestroy) DrawDestroy = nullptr;
    decltype(&::XftDrawSetClipRectangles) DrawSetClipRectangles = nullptr;
    decltype(&::XftDrawStringUtf8) DrawStringUtf8 = nullptr;
    decltype(&::XftColorAllocValue) ColorAllocValue = nullptr;
    decltype(&::XftColorFree) ColorFree = nullptr;

    ~FontLibrary() {
        // The libraries stay loaded: fonts may still point into them at exit.
    }
};

namespace {

constexpr const char* kXftLibrary = "libXft.so.2";
constexpr const char* kFontconfigLibrary = "libfontconfig.so.1";
constexpr const char* kDefaultFace = "sans-serif";
constexpr double kDefaultPoints = 9;

[[noreturn]] void ThrowMissing(const std::string& what) {
    throw Failure(FailureNumber::FileNotFound,
                  "The font library cannot be loaded (" + what +
                      "); install the packages libxft2 and libfontconfig1");
}

void* OpenLibrary(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        ThrowMissing(why != nullptr ? why : name);
    }
    return handle;
}

template <typename Function>
void Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) ThrowMissing(std::string(name) + " is missing");
}

std::unique_ptr<FontLibrary> LoadFontLibrary() {
    auto api = std::make_unique<FontLibrary>();
    api->xft = OpenLibrary(kXftLibrary);
    api->fontconfig = OpenLibrary(kFontconfigLibrary);
    void* fc = api->fontconfig;
    void* xft = api->xft;
    Bind(fc, "FcPatternCreate", api->PatternCreate);
    Bind(fc, "FcPatternDestroy", api->PatternDestroy);
    Bind(fc, "FcPatternAddString", api->PatternAddString);
    Bind(fc, "FcPatternAddDouble", api->PatternAddDouble);
    Bind(fc, "FcPatternAddInteger", api->PatternAddInteger);
    Bind(fc, "FcPatternAddCharSet", api->PatternAddCharSet);
    Bind(fc, "FcPatternGetCharSet", api->PatternGetCharSet);
    Bind(fc, "FcConfigSubstitute", api->ConfigSubstitute);
    Bind(fc, "FcFontSort", api->FontSort);
    Bind(fc, "FcFontSetDestroy", api->FontSetDestroy);
    Bind(fc, "FcFontRenderPrepare", api->FontRenderPrepare);
    Bind(fc, "FcCharSetCreate", api->CharSetCreate);
    Bind(fc, "FcCharSetAddChar", api->CharSetAddChar);
    Bind(fc, "FcCharSetIsSubset", api->CharSetIsSubset);
    Bind(fc, "FcCharSetDestroy", api->CharSetDestroy);
    Bind(fc, "FcUtf8ToUcs4", api->Utf8ToUcs4);
    Bind(xft, "XftDefaultSubstitute", api->DefaultSubstitute);
    Bind(xft, "XftFontOpenPattern", api->FontOpenPattern);
    Bind(xft, "XftFontClose", api->FontClose);
    Bind(xft, "XftTextExtentsUtf8", api->TextExtentsUtf8);
    Bind(xft, "XftDrawCreate", api->DrawCreate);
    Bind(xft, "XftDrawDestroy", api->DrawDestroy);
    Bind(xft, "XftDrawSetClipRectangles", api->DrawSetClipRectangles);
    Bind(xft, "XftDrawStringUtf8", api->DrawStringUtf8);
    Bind(xft, "XftColorAllocValue", api->ColorAllocValue);
    Bind(xft, "XftColorFree", api->ColorFree);
    return api;
}

const FcChar8* Bytes(const std::string& text) {
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

// The characters of a UTF-8 text as a fontconfig character set.
FcCharSet* CharactersOf(FontLibrary& api, const std::string& text) {
    FcCharSet* set = api.CharSetCreate();
    const FcChar8* at = Bytes(text);
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 character = 0;
        const int used = api.Utf8ToUcs4(at, &character, left);
        if (used <= 0) break;
        api.CharSetAddChar(set, character);
        at += used;
        left -= used;
    }
    return set;
}

std::string CacheKey(const Font& font, const std::string& text) {
    return font.Name + '\n' + std::to_string(font.Size) + '\n' + std::to_string(font.Weight) +
           (font.Italic ? "i" : "") + '\n' + text;
}

unsigned short Channel(std::uint32_t rgb, int shift) {
    return static_cast<unsigned short>(((rgb >> shift) & 0xFF) * 0x101);
}

}  // namespace

Text::Text(Display* display, double dpi) : display_(display), dpi_(dpi) {}

Text::~Text() {
    if (!library_) return;
    for (auto& entry : fonts_) library_->FontClose(display_, entry.second);
}

FontLibrary& Text::Library() {
    if (!library_) library_ = LoadFontLibrary();
    return *library_;
}

XftFont* Text::FontFor(const Font& font, const std::string& text) {
    const std::string key = CacheKey(font, text);
    const auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    XftFont* opened = OpenCovering(font, text);
    if (opened == nullptr) {
        throw Failure(FailureNumber::FileNotFound, "No font is installed (fontconfig found none)");
    }
    fonts_[key] = opened;
    return opened;
}

XftFont* Text::OpenCovering(const Font& font, const std::string& text) {
    FontLibrary& api = Library();
    const std::string face = font.Name.empty() ? kDefaultFace : font.Name;
    const double points = font.Size > 0 ? font.Size : kDefaultPoints;
    FcPattern* pattern = api.PatternCreate();
    api.PatternAddString(pattern, FC_FAMILY, Bytes(face));
    api.PatternAddDouble(pattern, FC_PIXEL_SIZE, std::round(points * dpi_ / 72.0));
    api.PatternAddInteger(pattern, FC_WEIGHT,
                          font.Weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    api.PatternAddInteger(pattern, FC_SLANT, font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    api.ConfigSubstitute(nullptr, pattern, FcMatchPattern);
    api.DefaultSubstitute(display_, DefaultScreen(display_), pattern);

    FcCharSet* wanted = CharactersOf(api, text);
    FcResult result = FcResultNoMatch;
    FcFontSet* candidates = api.FontSort(nullptr, pattern, FcFalse, nullptr, &result);
    XftFont* opened = nullptr;
    if (candidates != nullptr) {
        // The first face in fontconfig's order that has every character;
        // failing that, the first face at all rather than no text.
        int chosen = candidates->nfont > 0 ? 0 : -1;
        for (int i = 0; i < candidates->nfont; ++i) {
            FcCharSet* has = nullptr;
            if (api.PatternGetCharSet(candidates->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch &&
                api.CharSetIsSubset(wanted, has)) {
                chosen = i;
                break;
            }
        }
        if (chosen >= 0) {
            FcPattern* prepared =
                api.FontRenderPrepare(nullptr, pattern, candidates->fonts[chosen]);
            if (prepared != nullptr) {
                opened = api.FontOpenPattern(display_, prepared);  // owns it when it succeeds
                if (opened == nullptr) api.PatternDestroy(prepared);
            }
        }
        api.FontSetDestroy(candidates);
    }
    api.CharSetDestroy(wanted);
    api.PatternDestroy(pattern);
    return opened;
}

TextSize Text::Measure(const Font& font, const std::string& text) {
    XftFont* face = FontFor(font, text);
    XGlyphInfo extents{};
    Library().TextExtentsUtf8(display_, face, Bytes(text), static_cast<int>(text.size()), &extents);
    return {extents.xOff, face->ascent + face->descent};
}

void Text::Draw(std::uint32_t target, const Font& font, const std::string& text, int left, int top,
                std::uint32_t rgb, const PixelRect& clip) {
    if (text.empty()) return;
    XftFont* face = FontFor(font, text);
    FontLibrary& api = Library();
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const Colormap colormap = DefaultColormap(display_, screen);
    XftDraw* draw = api.DrawCreate(display_, target, visual, colormap);
    if (draw == nullptr) return;
    XRectangle area{static_cast<short>(clip.x), static_cast<short>(clip.y),
                    static_cast<unsigned short>(clip.width),
                    static_cast<unsigned short>(clip.height)};
    api.DrawSetClipRectangles(draw, 0, 0, &area, 1);
    const XRenderColor wanted{Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0), 0xFFFF};
    XftColor colour{};
    api.ColorAllocValue(display_, visual, colormap, &wanted, &colour);
    api.DrawStringUtf8(draw, &colour, face, left, top + face->ascent, Bytes(text),
                       static_cast<int>(text.size()));
    api.ColorFree(display_, visual, colormap, &colour);
    api.DrawDestroy(draw);
}

}  // namespace vantrel::x11
