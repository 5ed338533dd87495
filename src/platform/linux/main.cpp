// The Linux program's entry: the display chooses the backend.
#include <cstdio>
#include <cstdlib>

#include "platform/linux/Backends.h"

// Picks a backend from the VANTREL_BACKEND, WAYLAND_DISPLAY and DISPLAY environment variables and
// returns that backend's exit code; when ChooseBackend returns None, prints the reason it left in
// problem and exits with 2.
int main() {
    std::string problem;
    switch (vantrel::ChooseBackend(std::getenv("VANTREL_BACKEND"), std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("DISPLAY"), problem)) {
        case vantrel::Backend::Wayland:
            return vantrel::RunOnWayland();
        case vantrel::Backend::X11:
            return vantrel::RunOnX11();
        case vantrel::Backend::None:
            break;
    }
    std::fprintf(stderr, "vantrel: %s\n", problem.c_str());
    return 2;
}
