#include "capture/frmMain.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "platform/TextFile.h"

namespace vantrel {

std::string frmMain::SettingsPath() {
    return AddSeparator(platform_.SettingsDirectory(), platform_.PathSeparator()) + "Vantrel.ini";
}

void frmMain::ReadSettings() {
    TextFile settings = TextFile::OpenForInput(platform_, SettingsPath());
    DelayMs = RoundToInt32(ParseLeadingNumber(settings.InputField()));
    settings.Close();
}

// Every start leaves the file holding the delay in its one normalised form.
void frmMain::WriteSettings() {
    TextFile settings = TextFile::OpenForOutput(platform_, SettingsPath());
    settings.WriteNumberLine(DelayMs);
    settings.Close();
}

void frmMain::Form_Load() {
    try {
        ReadSettings();
        WriteSettings();
        FreezeDesktop();
    } catch (const Failure&) {
        // The recovery point, taken at most once: a missing, empty or
        // unreadable file leaves DelayMs as it was. A second failure is the
        // toolkit's to report.
        WriteSettings();
        FreezeDesktop();
    }
    SelectState = 0;
}

}  // namespace vantrel
