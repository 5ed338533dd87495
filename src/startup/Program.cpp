#include "startup/Program.h"

#include <exception>
#include <new>

#include "capture/frmMain.h"
#include "platform/Platform.h"

namespace vantrel {
namespace {

// Whatever reaches the top becomes the one kind of failure the report knows,
// so nothing ends the process without telling the user.
Failure AsFailure(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(FailureNumber::OutOfMemory, "Out of memory");
    } catch (const std::exception& other) {
        return Failure(FailureNumber::InternalError,
                       std::string("Internal error: ") + other.what());
    } catch (...) {
        return Failure(FailureNumber::InternalError, "Internal error");
    }
}

}  // namespace

int RunProgram(Platform& platform) {
    frmMain main(platform);
    try {
        main.Load();
        main.Show();
        platform.RunEventLoop();
        return 0;
    } catch (...) {
        const Failure failure = AsFailure(std::current_exception());
        // The overlay is topmost and takes the mouse: with it up, the report
        // would hide behind it while clicks could start the export again.
        if (main.Window != 0 && platform.IsLoaded(main.Window)) platform.Unload(main.Window);
        platform.ReportUnhandledFailure(failure);
        return 1;
    }
}

}  // namespace vantrel
