// Text rendered by the program: fontconfig picks the face, FreeType turns its
// glyphs into coverage, and the coverage is blended into our own buffers.
#include "platform/linux/TextRaster.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/Failure.h"
#include "platform/linux/LoadedLibrary.h"

namespace vantrel::posix {

// The functions of libfontconfig and libfreetype that the program calls,
// taken with dlopen so that a missing library is a clear message, not a
// failed start.
struct FontLibrary {
    // Each pointer starts null and is set by BindFontconfig or BindFreeType; LoadFontLibrary hands
    // out a FontLibrary only after every Bind has succeeded and FreeType has started, so callers
    // never test them.
    decltype(&::FcPatternCreate) PatternCreate = nullptr;
    decltype(&::FcPatternDestroy) PatternDestroy = nullptr;
    decltype(&::FcPatternAddString) PatternAddString = nullptr;
    decltype(&::FcPatternAddDouble) PatternAddDouble = nullptr;
    decltype(&::FcPatternAddInteger) PatternAddInteger = nullptr;
    decltype(&::FcPatternGetCharSet) PatternGetCharSet = nullptr;
    decltype(&::FcPatternGetString) PatternGetString = nullptr;
    decltype(&::FcPatternGetInteger) PatternGetInteger = nullptr;
    decltype(&::FcPatternGetDouble) PatternGetDouble = nullptr;
    decltype(&::FcPatternGetBool) PatternGetBool = nullptr;
    decltype(&::FcPatternGetMatrix) PatternGetMatrix = nullptr;
    decltype(&::FcConfigSubstitute) ConfigSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) DefaultSubstitute = nullptr;
    decltype(&::FcFontSort) FontSort = nullptr;
    decltype(&::FcFontSetDestroy) FontSetDestroy = nullptr;
    decltype(&::FcFontRenderPrepare) FontRenderPrepare = nullptr;
    decltype(&::FcCharSetCreate) CharSetCreate = nullptr;
    decltype(&::FcCharSetAddChar) CharSetAddChar = nullptr;
    decltype(&::FcCharSetIsSubset) CharSetIsSubset = nullptr;
    decltype(&::FcCharSetDestroy) CharSetDestroy = nullptr;
    decltype(&::FcUtf8ToUcs4) Utf8ToUcs4 = nullptr;
    decltype(&::FT_Init_FreeType) InitFreeType = nullptr;
    decltype(&::FT_Done_FreeType) DoneFreeType = nullptr;
    decltype(&::FT_Open_Face) OpenFace = nullptr;
    decltype(&::FT_Done_Face) DoneFace = nullptr;
    decltype(&::FT_Set_Pixel_Sizes) SetPixelSizes = nullptr;
    decltype(&::FT_Select_Size) SelectSize = nullptr;
    decltype(&::FT_Set_Transform) SetTransform = nullptr;
    decltype(&::FT_Get_Char_Index) GetCharIndex = nullptr;
    decltype(&::FT_Load_Glyph) LoadGlyph = nullptr;
    decltype(&::FT_Render_Glyph) RenderGlyph = nullptr;
    decltype(&::FT_GlyphSlot_Embolden) GlyphSlotEmbolden = nullptr;

    FT_Library freetype = nullptr;

    ~FontLibrary() {
        // The shared objects stay loaded; only FreeType's own state goes.
        if (freetype != nullptr) DoneFreeType(freetype);
    }
};

// One glyph as coverage, placed relative to the pen on the baseline.
struct Glyph {
    int left = 0;  // from the pen to the first column
    int top = 0;   // from the baseline up to the first row
    // Both stay 0, with empty coverage, when the glyph could not be loaded or rendered, so it
    // draws nothing.
    int width = 0, rows = 0;
    // Whole pixels the pen moves after this glyph, rounded from FreeType's 26.6 advance in
    // GlyphOf.
    int advance = 0;
    std::vector<std::uint8_t> coverage;  // rows × width, 0..255
};

// One installed face opened at one pixel size, with the glyphs drawn so far.
struct SizedFace {
    // Points at TextRaster's library_, declared before choices_ and so destroyed after every
    // FontChoice and SizedFace whose destructors call through it.
    FontLibrary* api = nullptr;
    std::unique_ptr<FT_StreamRec> file;  // read by FreeType until the face is done
    FT_Face face = nullptr;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    bool embolden = false;
    // Whole pixels from FreeType's size metrics, both rounded up; descent counts downward from the
    // baseline and is positive.
    int ascent = 0, descent = 0;
    // Keyed by glyph index; std::map nodes never move, so references from GlyphOf and pointers
    // Mask keeps in PlacedGlyph stay valid while later glyphs are added.
    std::map<FT_UInt, Glyph> glyphs;

    ~SizedFace() {
        // DoneFace runs in the body, before the members go, so `file` is still alive when FreeType
        // closes the stream.
        if (face != nullptr) api->DoneFace(face);
    }
};

// What fontconfig offers for one font at one resolution, best first; the
// faces among them are opened when a text first needs them.
struct FontChoice {
    FontLibrary* api = nullptr;
    FcPattern* pattern = nullptr;
    FcFontSet* candidates = nullptr;
    std::map<int, std::unique_ptr<SizedFace>> opened;  // by place in `candidates`

    ~FontChoice() {
        // Closes the faces before the font set and pattern are destroyed, rather than after the
        // body as member destruction alone would.
        opened.clear();
        if (candidates != nullptr) api->FontSetDestroy(candidates);
        if (pattern != nullptr) api->PatternDestroy(pattern);
    }
};

namespace {

constexpr const char* kFontconfigLibrary = "libfontconfig.so.1";
constexpr const char* kFreeTypeLibrary = "libfreetype.so.6";
constexpr const char* kDefaultFace = "sans-serif";
constexpr double kDefaultPoints = 9;

[[noreturn]] void ThrowMissing(const std::string& what) {
    throw Failure(FailureNumber::FileNotFound,
                  "The font library cannot be loaded (" + what +
                      "); install the packages libfreetype6 and libfontconfig1");
}

[[noreturn]] void ThrowNoFont() {
    throw Failure(FailureNumber::FileNotFound, "No font is installed (fontconfig found none)");
}

// The && chain stops at the first symbol that cannot be bound, so Why() describes that failure;
// later pointers stay null, but the throw keeps the FontLibrary from use.
void BindFontconfig(const char* name, FontLibrary& api) {
    LoadedLibrary library(name);
    const bool complete = library.Bind("FcPatternCreate", api.PatternCreate) &&
                          library.Bind("FcPatternDestroy", api.PatternDestroy) &&
                          library.Bind("FcPatternAddString", api.PatternAddString) &&
                          library.Bind("FcPatternAddDouble", api.PatternAddDouble) &&
                          library.Bind("FcPatternAddInteger", api.PatternAddInteger) &&
                          library.Bind("FcPatternGetCharSet", api.PatternGetCharSet) &&
                          library.Bind("FcPatternGetString", api.PatternGetString) &&
                          library.Bind("FcPatternGetInteger", api.PatternGetInteger) &&
                          library.Bind("FcPatternGetDouble", api.PatternGetDouble) &&
                          library.Bind("FcPatternGetBool", api.PatternGetBool) &&
                          library.Bind("FcPatternGetMatrix", api.PatternGetMatrix) &&
                          library.Bind("FcConfigSubstitute", api.ConfigSubstitute) &&
                          library.Bind("FcDefaultSubstitute", api.DefaultSubstitute) &&
                          library.Bind("FcFontSort", api.FontSort) &&
                          library.Bind("FcFontSetDestroy", api.FontSetDestroy) &&
                          library.Bind("FcFontRenderPrepare", api.FontRenderPrepare) &&
                          library.Bind("FcCharSetCreate", api.CharSetCreate) &&
                          library.Bind("FcCharSetAddChar", api.CharSetAddChar) &&
                          library.Bind("FcCharSetIsSubset", api.CharSetIsSubset) &&
                          library.Bind("FcCharSetDestroy", api.CharSetDestroy) &&
                          library.Bind("FcUtf8ToUcs4", api.Utf8ToUcs4);
    if (!complete) ThrowMissing(library.Why());
}

void BindFreeType(const char* name, FontLibrary& api) {
    LoadedLibrary library(name);
    const bool complete = library.Bind("FT_Init_FreeType", api.InitFreeType) &&
                          library.Bind("FT_Done_FreeType", api.DoneFreeType) &&
                          library.Bind("FT_Open_Face", api.OpenFace) &&
                          library.Bind("FT_Done_Face", api.DoneFace) &&
                          library.Bind("FT_Set_Pixel_Sizes", api.SetPixelSizes) &&
                          library.Bind("FT_Select_Size", api.SelectSize) &&
                          library.Bind("FT_Set_Transform", api.SetTransform) &&
                          library.Bind("FT_Get_Char_Index", api.GetCharIndex) &&
                          library.Bind("FT_Load_Glyph", api.LoadGlyph) &&
                          library.Bind("FT_Render_Glyph", api.RenderGlyph) &&
                          library.Bind("FT_GlyphSlot_Embolden", api.GlyphSlotEmbolden);
    if (!complete) ThrowMissing(library.Why());
}

// Fontconfig is bound first, then FreeType, then FreeType's state starts; any failure throws, and
// the unique_ptr frees the partly filled FontLibrary on the way out.
std::unique_ptr<FontLibrary> LoadFontLibrary() {
    auto api = std::make_unique<FontLibrary>();
    BindFontconfig(kFontconfigLibrary, *api);
    BindFreeType(kFreeTypeLibrary, *api);
    if (api->InitFreeType(&api->freetype) != 0) {
        // Cleared so the destructor, run as the exception leaves, does not hand DoneFreeType a
        // handle that was never made.
        api->freetype = nullptr;
        ThrowMissing("FreeType does not start");
    }
    return api;
}

const FcChar8* Bytes(const std::string& text) {
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

// The characters of a UTF-8 text; an invalid byte ends it.
std::vector<FcChar32> CharactersOf(FontLibrary& api, const std::string& text) {
    std::vector<FcChar32> characters;
    const FcChar8* at = Bytes(text);
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 character = 0;
        // Utf8ToUcs4 returns the bytes one character used: "hé" (3 bytes) uses 1 then 2, leaving 0
        // and two characters; a count of 0 or less ends the loop.
        const int used = api.Utf8ToUcs4(at, &character, left);
        if (used <= 0) break;
        characters.push_back(character);
        at += used;
        left -= used;
    }
    return characters;
}

// Points to pixels at 72 points an inch: 9 pt at 96 dpi is 12 px, 10 pt is 13.33, rounded to 13;
// anything below 1 becomes 1.
int PixelSize(const Font& font, double dpi) {
    const double points = font.Size > 0 ? font.Size : kDefaultPoints;
    return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

// Sizes rounding to the same pixel size share a key and one FontChoice: 9 pt and 9.2 pt at 96 dpi
// both give 12.
std::string ChoiceKey(const Font& font, double dpi) {
    return font.Name + '\n' + std::to_string(PixelSize(font, dpi)) + '\n' +
           std::to_string(font.Weight) + (font.Italic ? "i" : "");
}

// The first candidate that has every character, else the first at all:
// some text rather than none.
int CoveringCandidate(FontLibrary& api, const FontChoice& choice,
                      const std::vector<FcChar32>& characters) {
    // For an empty text the set is empty, a subset of every character set, so the first candidate
    // that has one wins.
    FcCharSet* wanted = api.CharSetCreate();
    for (FcChar32 c : characters) api.CharSetAddChar(wanted, c);
    int chosen = 0;
    for (int i = 0; i < choice.candidates->nfont; ++i) {
        FcCharSet* has = nullptr;
        // A candidate without a character set is passed over.
        if (api.PatternGetCharSet(choice.candidates->fonts[i], FC_CHARSET, 0, &has) ==
                FcResultMatch &&
            api.CharSetIsSubset(wanted, has)) {
            chosen = i;
            break;
        }
    }
    api.CharSetDestroy(wanted);
    return chosen;
}

FT_Int32 LoadFlagsFor(FontLibrary& api, FcPattern* prepared) {
    // The starting values stand when the prepared pattern lacks the property, since a failed Get
    // leaves them untouched.
    FcBool hinting = FcTrue;
    api.PatternGetBool(prepared, FC_HINTING, 0, &hinting);
    int style = FC_HINT_SLIGHT;
    api.PatternGetInteger(prepared, FC_HINT_STYLE, 0, &style);
    FcBool bitmaps = FcTrue;
    api.PatternGetBool(prepared, FC_EMBEDDED_BITMAP, 0, &bitmaps);

    FT_Int32 flags = FT_LOAD_DEFAULT;
    // Hinting off or style none loads unhinted; slight uses FreeType's light target; medium and
    // full keep FT_LOAD_DEFAULT.
    if (!hinting || style == FC_HINT_NONE) {
        flags |= FT_LOAD_NO_HINTING;
    } else if (style == FC_HINT_SLIGHT) {
        flags |= FT_LOAD_TARGET_LIGHT;
    }
    if (!bitmaps) flags |= FT_LOAD_NO_BITMAP;
    return flags;
}

// A face made of bitmaps only takes the strike nearest the wanted height.
void SetSize(FontLibrary& api, FT_Face face, int pixels) {
    // A scalable face, or one with no strikes, is sized directly; width 0 tells FreeType to use
    // the height for both.
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) {
        api.SetPixelSizes(face, 0, static_cast<FT_UInt>(pixels));
        return;
    }
    int best = 0;
    // Strict < keeps the earlier strike on a tie; with strikes of 10, 13 and 16 pixels and 12
    // wanted, distances 2, 1, 4 pick 13.
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - pixels) <
            std::abs(face->available_sizes[best].height - pixels)) {
            best = i;
        }
    }
    api.SelectSize(face, best);
}

// Fontconfig slants a face that has no italic of its own with a matrix.
void SetSlant(FontLibrary& api, FT_Face face, FcPattern* prepared) {
    FcMatrix* slant = nullptr;
    if (api.PatternGetMatrix(prepared, FC_MATRIX, 0, &slant) != FcResultMatch) return;
    // Fontconfig's doubles become 16.16 fixed point: 1.0 becomes 0x10000, a shear of 0.2 becomes
    // 13107.
    FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(slant->xx * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(slant->xy * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(slant->yx * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(slant->yy * 0x10000))};
    api.SetTransform(face, &matrix, nullptr);
}

// 26.6 fixed point to whole pixels, rounding up: 640 gives 10, 641 gives 11, -1 gives 0.
int Ceil26(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

// FreeType reads the font through pread. Given the file's name it would map
// the whole file instead, and the auto-hinter's first CJK glyph reads sample
// glyphs from all over it: for IPA Gothic 2 MB of the font would stay
// resident in the program while it waits for the editor. Read this way the
// pages stay in the page cache, outside the program.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
    unsigned long done = 0;
    // pread may return fewer bytes than asked, so it repeats until the count is met; at end of
    // file or on error the bytes read so far are returned.
    while (done < count) {
        const ssize_t got = pread(static_cast<int>(stream->descriptor.value), buffer + done,
                                  count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<unsigned long>(got);
    }
    return done;  // a seek (no count) succeeds with 0
}

void CloseFontFile(FT_Stream stream) {
    close(static_cast<int>(stream->descriptor.value));
}

std::unique_ptr<FT_StreamRec> FontFile(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    // Only a regular file is accepted, since its st_size becomes the stream size FreeType reads
    // within; a directory or pipe gives null.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    // make_unique value-initializes the record, so base is null and other fields zero; with no
    // base FreeType reads only through `read`.
    auto stream = std::make_unique<FT_StreamRec>();
    stream->size = static_cast<unsigned long>(status.st_size);
    stream->descriptor.value = descriptor;
    stream->read = ReadFontFile;
    stream->close = CloseFontFile;
    return stream;
}

// Returns null when the pattern names no file, the file cannot be opened, or FreeType cannot open
// the face; FaceFor turns that into ThrowNoFont.
std::unique_ptr<SizedFace> OpenFace(FontLibrary& api, FcPattern* prepared, int pixels) {
    FcChar8* file = nullptr;
    if (api.PatternGetString(prepared, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    int index = 0;
    api.PatternGetInteger(prepared, FC_INDEX, 0, &index);
    double size = pixels;
    // The prepared pattern's pixel size, when present, replaces the requested one, so fontconfig's
    // configuration can change it.
    api.PatternGetDouble(prepared, FC_PIXEL_SIZE, 0, &size);

    auto sized = std::make_unique<SizedFace>();
    sized->api = &api;
    // `file` points into the prepared pattern, which FaceFor destroys after this returns; open
    // uses the path at once and nothing keeps it.
    sized->file = FontFile(reinterpret_cast<const char*>(file));
    if (!sized->file) return nullptr;
    FT_Open_Args how{};
    how.flags = FT_OPEN_STREAM;
    how.stream = sized->file.get();
    // FreeType closes the stream itself, also when the face does not open.
    if (api.OpenFace(api.freetype, &how, index, &sized->face) != 0) {
        sized->face = nullptr;
        return nullptr;
    }
    SetSize(api, sized->face, std::max(1, static_cast<int>(std::lround(size))));
    SetSlant(api, sized->face, prepared);
    FcBool embolden = FcFalse;
    api.PatternGetBool(prepared, FC_EMBOLDEN, 0, &embolden);
    sized->embolden = embolden != FcFalse;
    sized->loadFlags = LoadFlagsFor(api, prepared);
    const FT_Size_Metrics& metrics = sized->face->size->metrics;
    sized->ascent = Ceil26(metrics.ascender);
    // FreeType's descender is negative below the baseline: ascender 704 and descender -192 in 26.6
    // give 11 and 3.
    sized->descent = Ceil26(-metrics.descender);
    return sized;
}

// The coverage of a rendered glyph, whatever the depth FreeType gave it.
void CopyCoverage(const FT_Bitmap& bitmap, Glyph& glyph) {
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::uint8_t* out = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
        for (int x = 0; x < glyph.width; ++x) {
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_GRAY:
                    // Gray levels stretch to 0..255: with 256 grays a value passes unchanged; with
                    // 17 grays, 8 becomes 8*255/16 = 127.
                    out[x] = static_cast<std::uint8_t>(row[x] * 255 / (bitmap.num_grays - 1));
                    break;
                case FT_PIXEL_MODE_MONO:
                    // Eight pixels a byte, leftmost in the top bit: x = 10 reads byte 1 under mask
                    // 0x20.
                    out[x] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_BGRA:
                    // Only the alpha byte of a colour bitmap is kept, so a colour glyph draws as
                    // its shape.
                    out[x] = row[x * 4 + 3];
                    break;
                // Coverage was zeroed by assign, so any other pixel mode leaves the glyph sized
                // but blank.
                default:
                    break;
            }
        }
    }
}

const Glyph& GlyphOf(FontLibrary& api, SizedFace& sized, FT_UInt index) {
    const auto found = sized.glyphs.find(index);
    if (found != sized.glyphs.end()) return found->second;
    // The entry is made before loading, so a glyph that fails is cached empty with advance 0 and
    // never loaded again.
    Glyph& glyph = sized.glyphs[index];
    if (api.LoadGlyph(sized.face, index, sized.loadFlags) != 0) return glyph;  // drawn as nothing
    FT_GlyphSlot slot = sized.face->glyph;
    // Synthetic bold, asked for through FC_EMBOLDEN, applies to outlines only; bitmap strikes stay
    // as they are.
    if (sized.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) api.GlyphSlotEmbolden(slot);
    // Advance rounded to the nearest pixel: 600 in 26.6 (9.375) gives (600 + 32) >> 6 = 9.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // A strike glyph already has its bitmap; an outline is rendered to 8-bit gray, and a failed
    // render keeps the advance but no ink.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        api.RenderGlyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return glyph;
    }
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    CopyCoverage(slot->bitmap, glyph);
    return glyph;
}

// Smallest rectangle holding both, an empty one ignored: {0,2,5,5} and {8,0,3,3} give {0,0,11,7}.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Where one glyph's coverage lies from the text's left and top.
struct PlacedGlyph {
    const Glyph* glyph = nullptr;
    PixelRect area;
};

// Glyphs that overlap add up as if drawn one over the other.
void AddCoverage(TextMask& mask, const PlacedGlyph& placed) {
    const Glyph& glyph = *placed.glyph;
    for (int y = 0; y < glyph.rows; ++y) {
        const std::uint8_t* from =
            glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
        // The area lies inside the mask, which Mask makes the union of all areas, so the offsets
        // are never negative.
        std::uint8_t* to = mask.coverage.data() +
                           static_cast<std::size_t>(placed.area.y - mask.y + y) * mask.width +
                           (placed.area.x - mask.x);
        for (int x = 0; x < glyph.width; ++x) {
            const unsigned under = to[x], over = from[x];
            // Source-over of coverages, rounded: 128 over 128 gives (32640 + 16256 + 127) / 255 =
            // 192; 255 over anything gives 255, 0 leaves it unchanged.
            to[x] = static_cast<std::uint8_t>((over * 255 + under * (255 - over) + 127) / 255);
        }
    }
}

}  // namespace

// Both are defined here, where FontLibrary and FontChoice are complete types, as destroying the
// unique_ptr members needs.
TextRaster::TextRaster() = default;

TextRaster::~TextRaster() = default;

FontLibrary& TextRaster::Library() {
    // When loading throws, library_ stays null and the next text tries again.
    if (!library_) library_ = LoadFontLibrary();
    return *library_;
}

FontChoice& TextRaster::ChoiceFor(const Font& font, double dpi) {
    const std::string key = ChoiceKey(font, dpi);
    const auto found = choices_.find(key);
    if (found != choices_.end()) return *found->second;

    FontLibrary& api = Library();
    auto choice = std::make_unique<FontChoice>();
    choice->api = &api;
    choice->pattern = api.PatternCreate();
    const std::string face = font.Name.empty() ? kDefaultFace : font.Name;
    api.PatternAddString(choice->pattern, FC_FAMILY, Bytes(face));
    api.PatternAddDouble(choice->pattern, FC_PIXEL_SIZE, PixelSize(font, dpi));
    api.PatternAddDouble(choice->pattern, FC_DPI, dpi);
    // Only two weights are asked for: 600 and above bold, 599 and below regular.
    api.PatternAddInteger(choice->pattern, FC_WEIGHT,
                          font.Weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    api.PatternAddInteger(choice->pattern, FC_SLANT,
                          font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // A null configuration means fontconfig's current one; its rules and then the defaults fill in
    // what the request leaves open.
    api.ConfigSubstitute(nullptr, choice->pattern, FcMatchPattern);
    api.DefaultSubstitute(choice->pattern);
    FcResult result = FcResultNoMatch;
    // Trim off keeps every installed font in the sorted list, so CoveringCandidate can search them
    // all.
    choice->candidates = api.FontSort(nullptr, choice->pattern, FcFalse, nullptr, &result);
    // The throw frees the unfinished choice and caches nothing, so a later call sorts again.
    if (choice->candidates == nullptr || choice->candidates->nfont == 0) ThrowNoFont();
    return *(choices_[key] = std::move(choice));
}

namespace {

// The face follows the text: two texts in one font can get different candidates, each opened once
// and kept in choice.opened.
SizedFace& FaceFor(FontLibrary& api, FontChoice& choice, const Font& font, double dpi,
                   const std::vector<FcChar32>& characters) {
    const int chosen = CoveringCandidate(api, choice, characters);
    // operator[] makes an empty slot; one left empty by a failed open is tried again by the next
    // text that picks it.
    std::unique_ptr<SizedFace>& sized = choice.opened[chosen];
    if (sized) return *sized;
    // Merges the request with the candidate into the settings OpenFace reads: file, index, pixel
    // size, hinting, embolden and slant matrix.
    FcPattern* prepared =
        api.FontRenderPrepare(nullptr, choice.pattern, choice.candidates->fonts[chosen]);
    if (prepared == nullptr) ThrowNoFont();
    sized = OpenFace(api, prepared, PixelSize(font, dpi));
    api.PatternDestroy(prepared);
    if (!sized) ThrowNoFont();
    return *sized;
}

}  // namespace

// Width sums rounded advances, so ink past the last advance is not counted; height is ascent plus
// descent, the same for every text, and an empty text still opens a face and gives width 0.
TextSize TextRaster::Measure(const Font& font, double dpi, const std::string& utf8) {
    FontLibrary& api = Library();
    const std::vector<FcChar32> characters = CharactersOf(api, utf8);
    SizedFace& sized = FaceFor(api, ChoiceFor(font, dpi), font, dpi, characters);
    int width = 0;
    for (FcChar32 c : characters) {
        width += GlyphOf(api, sized, api.GetCharIndex(sized.face, c)).advance;
    }
    return {width, sized.ascent + sized.descent};
}

TextMask TextRaster::Mask(const Font& font, double dpi, const std::string& utf8) {
    TextMask mask;
    if (utf8.empty()) return mask;
    FontLibrary& api = Library();
    const std::vector<FcChar32> characters = CharactersOf(api, utf8);
    SizedFace& sized = FaceFor(api, ChoiceFor(font, dpi), font, dpi, characters);
    std::vector<PlacedGlyph> placed;
    PixelRect ink;
    int pen = 0;
    for (FcChar32 c : characters) {
        const Glyph& glyph = GlyphOf(api, sized, api.GetCharIndex(sized.face, c));
        // Rows down from the text's top: with ascent 11, a glyph whose top is 8 and rows 8 starts
        // at row 3 and ends on the baseline.
        const PixelRect area{pen + glyph.left, sized.ascent - glyph.top, glyph.width, glyph.rows};
        // A glyph with no ink, such as one that failed, only moves the pen.
        if (!IsEmpty(area)) {
            placed.push_back({&glyph, area});
            ink = Union(ink, area);
        }
        pen += glyph.advance;
    }
    // A text of inkless glyphs gives an empty mask at 0, 0.
    if (IsEmpty(ink)) return mask;
    mask.x = ink.x;
    mask.y = ink.y;
    mask.width = ink.width;
    mask.height = ink.height;
    mask.coverage.assign(static_cast<std::size_t>(ink.width) * ink.height, 0);
    for (const PlacedGlyph& glyph : placed) AddCoverage(mask, glyph);
    return mask;
}

void TextRaster::Draw(RasterTarget& target, const Font& font, double dpi, const std::string& utf8,
                      int left, int top, std::uint32_t rgb, const PixelRect& clip) {
    // Nothing is drawn, and no font is loaded, when the text is empty or the clip misses the
    // target.
    const PixelRect visible = Intersect(clip, Bounds(target));
    if (utf8.empty() || IsEmpty(visible)) return;
    const TextMask mask = Mask(font, dpi, utf8);
    const PixelRect at{left + mask.x, top + mask.y, mask.width, mask.height};
    const PixelRect on = Intersect(at, visible);
    for (int y = on.y; y < on.y + on.height; ++y) {
        std::uint32_t* row = RowOf(target, y);
        const std::uint8_t* coverage =
            mask.coverage.data() + static_cast<std::size_t>(y - at.y) * mask.width;
        for (int x = on.x; x < on.x + on.width; ++x) {
            const unsigned amount = coverage[x - at.x];
            if (amount != 0) row[x] = Blend(row[x], rgb, amount);
        }
    }
}

}  // namespace vantrel::posix
