#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace vantrel {

// The countdown shown before the freeze: the whole seconds that remain, until
// it hides and unloads itself at the first tick after WaitTime has passed.
class frmTimer : public WindowEvents {
  public:
    explicit frmTimer(Platform& platform) : platform_(platform) {}
    ~frmTimer() override;
    frmTimer(const frmTimer&) = delete;
    frmTimer& operator=(const frmTimer&) = delete;

    static WindowDesign Design();

    void Load();

    // The controls' slots: the order in which the window holds them.
    enum Slot : int { kDSP, kTMC, kSlotCount };

    ControlId DSP() const { return {Window, kDSP}; }
    ControlId TMC() const { return {Window, kTMC}; }

    std::int32_t WaitTime = 0;
    std::int32_t StartTime = 0;

    void Form_Load() override;
    void Timer(int slot) override;
    void TMC_Timer();

  private:
    Platform& platform_;
};

}  // namespace vantrel
