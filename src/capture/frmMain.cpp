/*
 * Describes the main window and its four controls to the toolkit, and loads, shows and unloads it.
 * Design builds a WindowDesign whose control list is indexed by the Slot enum, so PIC(), REG() and
 * LBL() reach each control by position. Load hands that design to the platform, which creates the
 * window and runs Form_Load. The picture box and the shape start hidden.
 */
#include "capture/frmMain.h"

#include "platform/ApiConstants.h"

namespace vantrel {
namespace {

constexpr const char* kHintText = "Vantrel中";

Font HintFont() {
    Font font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Size = 20.25;
    font.Weight = 400;
    font.Charset = 128;  // Shift-JIS
    return font;
}

// Starts hidden and small; SaveAndEdit resizes it to the selection, copies into it and saves it.
ControlDesign PictureBuffer() {
    ControlDesign pic;
    pic.Name = "PIC";
    pic.Kind = ControlKind::PictureBox;
    pic.Left = 128;
    pic.Top = 0;
    pic.Width = 169;
    pic.Height = 129;
    pic.Visible = false;
    pic.PersistentDrawing = true;
    pic.BackColor = Color::System(api::ColorWindow);
    pic.ForeColor = Color::System(api::ColorWindowText);
    return pic;
}

ControlDesign RubberBand() {
    ControlDesign reg;
    reg.Name = "REG";
    reg.Kind = ControlKind::Shape;
    reg.Left = 48;
    reg.Top = 16;
    reg.Width = 105;
    reg.Height = 65;
    reg.Visible = false;
    reg.ForeColor = Color::System(api::ColorWindowText);  // the 1-pixel solid outline
    reg.TransparentBack = true;
    return reg;
}

// Two labels share the hint text; the second sits one unit right of and below the first, in gray.
ControlDesign HintLabel(int index, float left, float top, Color textColor) {
    ControlDesign label;
    label.Name = "LBL";
    label.Index = index;
    label.Kind = ControlKind::Label;
    label.Left = left;
    label.Top = top;
    label.Width = 170;
    label.Height = 27;
    label.Caption = kHintText;
    label.ForeColor = textColor;
    label.TransparentBack = true;
    label.AutoSize = true;
    label.TextFont = HintFont();
    return label;
}

}  // namespace

WindowDesign frmMain::Design() {
    WindowDesign design;
    design.Name = "frmMain";
    design.Caption = "Vantrel";
    design.Border = BorderStyle::None;
    design.ControlBox = false;
    design.ShowInTaskbar = false;
    design.PersistentDrawing = true;
    design.HasIcon = true;
    design.BackColor = Color::System(api::ColorWindow);
    design.ClientWidth = 312;
    design.ClientHeight = 213;
    design.Controls.resize(kSlotCount);
    design.Controls[kPIC] = PictureBuffer();
    design.Controls[kREG] = RubberBand();
    design.Controls[kLBL0] = HintLabel(0, 0, 96, Color::Rgb(0, 0, 0));
    design.Controls[kLBL1] = HintLabel(1, 1, 97, Color::Rgb(128, 128, 128));
    return design;
}

frmMain::~frmMain() {
    // Checked first because the window may already have been unloaded, as SaveAndEdit does.
    if (Window != 0 && platform_.IsLoaded(Window)) platform_.Unload(Window);
}

void frmMain::Load() {
    platform_.LoadWindow(Design(), *this);
}

void frmMain::Show() {
    platform_.Show(Window);
}

}  // namespace vantrel
