// What the benchmark driver needs of the display a tool runs on: when the
// tool is ready for input, and a way to put input in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

using Nanoseconds = std::int64_t;

Nanoseconds Now();

[[noreturn]] inline void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

struct Point {
    int x = 0;
    int y = 0;
};

class Desk {
  public:
    virtual ~Desk() = default;
    // Just before the tool starts.
    virtual void BeforeStart() {}
    // Readable when something may have come that Ready looks at; -1: none.
    virtual int Fd() const = 0;
    // How often Ready is asked while the tool is not ready, for a sign that
    // comes with no event of its own; 0: only when Fd is readable.
    virtual Nanoseconds ProbeEvery() const { return 0; }
    // Reads what came (always, so that Fd does not stay readable); true
    // from the moment the tool `tool` is ready for input on.
    virtual bool Ready(pid_t tool) = 0;
    virtual void Move(Point point) = 0;
    virtual void Button(bool press) = 0;
    // Sends what was put in so far.
    virtual void Flush() = 0;
};

// X11 through XTEST: ready once the tool holds the pointer grab (`byGrab`),
// or once a window of its own covers the screen but its last column and row.
std::unique_ptr<Desk> MakeXDesk(bool byGrab);

// sway: ready once a window of another program (`peer`, started here
// fullscreen, which logs its focus) has lost the keyboard; input through a
// pointer device of the driver's own on the seat, placed in the logical
// pixels of a layout `layout.x` × `layout.y` large.
std::unique_ptr<Desk> MakeSwayDesk(const std::string& peer, Point layout);

}  // namespace bench
