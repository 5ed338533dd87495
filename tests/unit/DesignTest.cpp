/*
 * Writes each window and control design of frmMain and frmTimer out as one line of text and
 * compares it with the expected line, so a changed value shows up as a readable difference. The
 * Describe overloads nest: a window line lists its own settings, and a control line adds colours,
 * then caption and font only for labels. Timer lines stop after the interval and enabled state.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "capture/frmMain.h"
#include "capture/frmTimer.h"

namespace vantrel {
namespace {

// A system colour prints its index; any other colour is split out of 0xRRGGBB, so 0x808080 prints
// "rgb 128,128,128".
std::string Describe(const Color& color) {
    std::ostringstream text;
    if (color.IsSystem) {
        text << "system " << color.Value;
    } else {
        text << "rgb " << (color.Value >> 16) << "," << ((color.Value >> 8) & 0xFF) << ","
             << (color.Value & 0xFF);
    }
    return text.str();
}

std::string Describe(const Font& font) {
    // An empty name stands for the default font, and the other fields are not printed.
    if (font.Name.empty()) return "default font";
    std::ostringstream text;
    text << font.Name << " " << font.Size << "pt weight " << font.Weight
         << (font.Italic ? " italic" : "") << (font.Underline ? " underline" : "")
         << (font.Strikethrough ? " strikeout" : "") << " charset " << font.Charset;
    return text.str();
}

const char* Describe(ControlKind kind) {
    switch (kind) {
        case ControlKind::PictureBox:
            return "picture box";
        case ControlKind::Shape:
            return "shape";
        case ControlKind::Label:
            return "label";
        case ControlKind::Timer:
            return "timer";
    }
    // Reached only by a value that matches none of the cases.
    return "?";
}

std::string Describe(const ControlDesign& c) {
    std::ostringstream text;
    text << c.Name;
    // A negative Index marks a control outside any array; LBL(0) and LBL(1) print theirs.
    if (c.Index >= 0) text << "(" << c.Index << ")";
    text << " " << Describe(c.Kind);
    // Timers have no place or colours, so their line ends after the interval and the enabled
    // state.
    if (c.Kind == ControlKind::Timer) {
        text << " every " << c.IntervalMs << "ms" << (c.Enabled ? " enabled" : " disabled");
        return text.str();
    }
    text << " at " << c.Left << "," << c.Top << " size " << c.Width << "x" << c.Height
         << (c.Visible ? " visible" : " hidden") << " fore " << Describe(c.ForeColor);
    // Transparency takes the place of the back colour in the text.
    if (c.TransparentBack) {
        text << " transparent";
    } else {
        text << " back " << Describe(c.BackColor);
    }
    text << (c.Border ? " border" : "") << (c.PersistentDrawing ? " persistent" : "");
    // Only labels carry caption, sizing, alignment and font.
    if (c.Kind == ControlKind::Label) {
        text << " \"" << c.Caption << "\"" << (c.AutoSize ? " autosize" : " fixed size")
             << (c.CenterText ? " centred" : "") << " " << Describe(c.TextFont);
    }
    return text.str();
}

std::string Describe(const WindowDesign& w) {
    std::ostringstream text;
    // BorderStyle::None prints "no border"; every other style prints "fixed tool window".
    text << w.Name << " \"" << w.Caption << "\" "
         << (w.Border == BorderStyle::None ? "no border" : "fixed tool window")
         << (w.ControlBox ? " control box" : "") << (w.ShowInTaskbar ? " in taskbar" : "")
         << (w.PersistentDrawing ? " persistent" : "") << (w.HasIcon ? " icon" : "") << " back "
         << Describe(w.BackColor) << " client " << w.ClientWidth << "x" << w.ClientHeight;
    return text.str();
}

// Every value of both windows' designs, written out in full.
TEST(Design, BothWindowsCarryTheirDesignedSettings) {
    const WindowDesign main = frmMain::Design();
    const WindowDesign countdown = frmTimer::Design();
    // Shared by both hint labels, whose lines differ only in place and fore colour.
    const std::string hintFont = "ＭＳ Ｐゴシック 20.25pt weight 400 charset 128";
    const struct {
        std::string actual;
        std::string expected;
    } rows[] = {
        {Describe(main),
         "frmMain \"Vantrel\" no border persistent icon back system 5 client 312x213"},
        {Describe(main.Controls.at(frmMain::kPIC)),
         "PIC picture box at 128,0 size 169x129 hidden fore system 8 back system 5 persistent"},
        {Describe(main.Controls.at(frmMain::kREG)),
         "REG shape at 48,16 size 105x65 hidden fore system 8 transparent"},
        {Describe(main.Controls.at(frmMain::kLBL0)),
         "LBL(0) label at 0,96 size 170x27 visible fore rgb 0,0,0 transparent \"Vantrel中\" "
         "autosize " +
             hintFont},
        {Describe(main.Controls.at(frmMain::kLBL1)),
         "LBL(1) label at 1,97 size 170x27 visible fore rgb 128,128,128 transparent "
         "\"Vantrel中\" autosize " +
             hintFont},
        {Describe(countdown),
         "frmTimer \"残り時間\" fixed tool window back system 15 client 68x34"},
        {Describe(countdown.Controls.at(frmTimer::kDSP)),
         "DSP label at 8,8 size 49x17 visible fore system 8 transparent \"０秒\" fixed size "
         "centred default font"},
        {Describe(countdown.Controls.at(frmTimer::kTMC)), "TMC timer every 100ms enabled"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.actual, row.expected);
    // The counts catch any control added beyond the rows above.
    EXPECT_EQ(main.Controls.size(), 4u);
    EXPECT_EQ(countdown.Controls.size(), 2u);
}

}  // namespace
}  // namespace vantrel
