#pragma once

namespace vantrel {

class Platform;

// The program's single entry: loads the start-up window, shows it and handles
// events until no window is left. Returns the process exit status; a failure
// nobody caught is reported through the platform and ends the run with 1.
int RunProgram(Platform& platform);

}  // namespace vantrel
