#include "capture/frmMain.h"
#include "common/Numbers.h"

namespace vantrel {
namespace {

// The middle of the half of a screen length that the pointer is not in.
double OppositeCentre(float pointer, std::int32_t length) {
    const double quarter = static_cast<double>(length) / 4.0;
    return static_cast<double>(pointer) > static_cast<double>(DivTrunc(length, 2)) ? quarter
                                                                                   : quarter * 3.0;
}

}  // namespace

// Keeps the hint text in the quarter of the screen diagonally opposite the
// pointer. The grey label is centred; the black one follows it one pixel left
// and up from where the toolkit actually put it.
void frmMain::PlaceHintLabels(float X, float Y) {
    const double centreX = OppositeCentre(X, ScreenWidthPx);
    const std::int32_t halfWidth = DivTrunc(RoundToInt32(platform_.ControlWidth(LBL(0))), 2);
    platform_.SetControlLeft(LBL(1), static_cast<float>(centreX - halfWidth));

    const double centreY = OppositeCentre(Y, ScreenHeightPx);
    const std::int32_t halfHeight = DivTrunc(RoundToInt32(platform_.ControlHeight(LBL(0))), 2);
    platform_.SetControlTop(LBL(1), static_cast<float>(centreY - halfHeight));

    platform_.SetControlLeft(LBL(0), platform_.ControlLeft(LBL(1)) - 1);
    platform_.SetControlTop(LBL(0), platform_.ControlTop(LBL(1)) - 1);
}

}  // namespace vantrel
