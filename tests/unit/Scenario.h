#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/frmMain.h"
#include "platform/sim/SimPlatform.h"

namespace vantrel::test {

// Every entry of the trace that begins with these prefixes, each found after
// the one before it. A missing entry fails as surely as a misplaced one.
inline ::testing::AssertionResult InOrder(const sim::SimPlatform& sim,
                                          const std::vector<std::string>& prefixes) {
    std::size_t from = 0;
    for (const std::string& prefix : prefixes) {
        const std::size_t found = sim.TraceIndex(prefix, from);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "no \"" << prefix << "\" in the trace"
                   << (from == 0 ? "" : " after \"" + sim.Trace[from - 1] + "\"");
        }
        from = found + 1;
    }
    return ::testing::AssertionSuccess();
}

inline bool Traced(const sim::SimPlatform& sim, const std::string& prefix) {
    return sim.TraceIndex(prefix) != std::string::npos;
}

// The overlay started on a simulated desktop, ready for input.
struct Overlay {
    explicit Overlay(std::string programDirectory = "C:\\Tools")
        : sim(std::move(programDirectory)) {}

    void Start() {
        main.Load();
        main.Show();
    }
    void Press(std::int16_t button, float x, float y, std::int16_t shift = 0) {
        sim.QueueMouseDown(button, shift, x, y);
        sim.RunEventLoop();
    }
    void Move(float x, float y, std::int16_t button = 0) {
        sim.QueueMouseMove(button, 0, x, y);
        sim.RunEventLoop();
    }
    void Release(std::int16_t button, float x, float y) {
        sim.QueueMouseUp(button, 0, x, y);
        sim.RunEventLoop();
    }
    void Key(std::int16_t keyCode, std::int16_t shift = 0) {
        sim.QueueKeyDown(keyCode, shift);
        sim.RunEventLoop();
    }
    // Puts the hint labels off screen, so that a move is not over them, and
    // forgets the trace so far.
    void ParkLabels() {
        for (int i : {0, 1}) {
            sim.SetControlLeft(main.LBL(i), -1000);
            sim.SetControlTop(main.LBL(i), -1000);
        }
        sim.Trace.clear();
    }
    bool Loaded() const { return sim.IsLoaded(main.Window); }
    const sim::SimControl& REG() const { return sim.Control(main.REG()); }
    const sim::SimControl& LBL(int i) const { return sim.Control(main.LBL(i)); }

    sim::SimPlatform sim;
    frmMain main{sim};
};

}  // namespace vantrel::test
