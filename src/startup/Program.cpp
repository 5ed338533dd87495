#include "startup/Program.h"

#include "capture/frmMain.h"
#include "platform/Platform.h"

namespace vantrel {

int RunProgram(Platform& platform) {
    frmMain main(platform);
    try {
        main.Load();
        main.Show();
        platform.RunEventLoop();
        return 0;
    } catch (const Failure& failure) {
        platform.ReportUnhandledFailure(failure);
        return 1;
    }
}

}  // namespace vantrel
