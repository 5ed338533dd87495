#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

// The start-up window, the overlay that shows the frozen desktop, and the
// owner of all shared state. Unloading it ends the program.
class frmMain : public WindowEvents {
  public:
    explicit frmMain(Platform& platform) : platform_(platform) {}
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    static WindowDesign Design();

    // Loads the window through the toolkit, which runs Form_Load.
    void Load();
    void Show();

    // The controls' slots: the order in which the window holds them.
    enum Slot : int { kPIC, kREG, kLBL0, kLBL1, kSlotCount };

    ControlId PIC() const { return {Window, kPIC}; }
    ControlId REG() const { return {Window, kREG}; }
    ControlId LBL(int index) const { return {Window, kLBL0 + index}; }

    // The state record; every field is 0 when the window is created.
    std::int32_t DelayMs = 0;
    std::int32_t ScreenWidthPx = 0;
    std::int32_t ScreenHeightPx = 0;
    std::int16_t SelectState = 0;  // 0 idle, 1 selecting
    std::int32_t AnchorX = 0;
    std::int32_t AnchorY = 0;
    std::int32_t CursorX = 0;
    std::int32_t CursorY = 0;
    std::array<std::int32_t, 2> RectX{};  // left, right
    std::array<std::int32_t, 2> RectY{};  // top, bottom

    void Form_Load() override;
    void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override;
    void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;

  private:
    std::string SettingsPath();
    void ReadSettings();
    void WriteSettings();
    void FreezeDesktop();
    void UpdateSelectionRect();
    void PlaceHintLabels(float X, float Y);
    void SaveAndEdit();

    Platform& platform_;
};

}  // namespace vantrel
