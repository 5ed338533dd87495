#include "capture/frmMain.h"
#include "common/Numbers.h"

namespace vantrel {
namespace {

constexpr std::int16_t kLeftButton = 1;
constexpr std::int16_t kRightButton = 2;
constexpr std::int16_t vbKeyEscape = 27;

// The two edges of one axis, smaller first.
std::array<std::int32_t, 2> Ascending(std::int32_t anchor, std::int32_t cursor) {
    if (anchor > cursor) return {cursor, anchor};
    return {anchor, cursor};
}

}  // namespace

// A selection is two separate left presses, never a drag: releases are not
// bound, and the rubber band follows every move whether a button is held.
void frmMain::Form_MouseDown(std::int16_t Button, std::int16_t /*Shift*/, float X, float Y) {
    if (SelectState == 0) {
        if (Button == kLeftButton) {
            SelectState = 1;
            AnchorX = RoundToInt32(X);
            AnchorY = RoundToInt32(Y);
            CursorX = RoundToInt32(X);
            CursorY = RoundToInt32(Y);
            UpdateSelectionRect();
            platform_.SetControlVisible(REG(), true);
        } else if (Button == kRightButton) {
            Form_KeyDown(vbKeyEscape, 0);
        }
    } else if (SelectState == 1) {
        if (Button == kLeftButton) {
            platform_.SetControlVisible(REG(), false);
            SaveAndEdit();
            SelectState = 0;
        } else if (Button == kRightButton) {
            SelectState = 0;
            platform_.SetControlVisible(REG(), false);
        }
    }
}

void frmMain::Form_KeyDown(std::int16_t KeyCode, std::int16_t /*Shift*/) {
    if (KeyCode == vbKeyEscape) platform_.Unload(Window);
}

void frmMain::Form_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float X, float Y) {
    if (SelectState == 1) {
        CursorX = RoundToInt32(X);
        CursorY = RoundToInt32(Y);
        UpdateSelectionRect();
    }
    PlaceHintLabels(X, Y);
}

// The outline starts one pixel left of and above the rectangle, while its
// size is the plain difference of the edges.
void frmMain::UpdateSelectionRect() {
    RectX = Ascending(AnchorX, CursorX);
    RectY = Ascending(AnchorY, CursorY);
    platform_.SetControlLeft(REG(), static_cast<float>(CheckedSub(RectX[0], 1)));
    platform_.SetControlTop(REG(), static_cast<float>(CheckedSub(RectY[0], 1)));
    platform_.SetControlWidth(REG(), static_cast<float>(CheckedSub(RectX[1], RectX[0])));
    platform_.SetControlHeight(REG(), static_cast<float>(CheckedSub(RectY[1], RectY[0])));
}

}  // namespace vantrel
