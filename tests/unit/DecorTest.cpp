// Whether libdecor can draw decorations: the real library, with plugin
// folders of real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/wayland/Decor.h"

namespace vantrel::wayland {
namespace {

namespace fs = std::filesystem;

// Sets LIBDECOR_PLUGIN_DIR for one scope and puts back what was there.
class PluginFolderVariable {
  public:
    explicit PluginFolderVariable(const fs::path& folder) {
        if (const char* was = std::getenv(kName)) previous_ = was;
        setenv(kName, folder.c_str(), 1);
    }
    ~PluginFolderVariable() {
        if (previous_) {
            setenv(kName, previous_->c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }

  private:
    static constexpr const char* kName = "LIBDECOR_PLUGIN_DIR";
    std::optional<std::string> previous_;
};

TEST(Decor, PluginsAreLookedForBesideTheLibraryUnlessTheVariableNamesAFolder) {
    const char* was = std::getenv("LIBDECOR_PLUGIN_DIR");
    if (was != nullptr) GTEST_SKIP() << "LIBDECOR_PLUGIN_DIR is set outside the test";
    EXPECT_EQ(DecorPluginFolder("/usr/lib/x86_64-linux-gnu/libdecor-0.so.0"),
              fs::path("/usr/lib/x86_64-linux-gnu/libdecor/plugins-1"));
    PluginFolderVariable chosen("/opt/decor");
    EXPECT_EQ(DecorPluginFolder("/usr/lib/x86_64-linux-gnu/libdecor-0.so.0"),
              fs::path("/opt/decor"));
}

// Only a shared object counts as a plugin: without one libdecor draws
// nothing, and the program's own title bar must stand in.
TEST(Decor, InstalledOnlyWithAPluginInTheFolder) {
    const fs::path folder =
        fs::temp_directory_path() / ("vantrel-decor-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Step {
        const char* what;
        void (*make)(const fs::path&);
        bool installed;
    };
    const Step steps[] = {
        {"an empty folder", [](const fs::path&) {}, false},
        {"a text file and a folder named like a plugin",
         [](const fs::path& f) {
             std::ofstream(f / "README") << "no plugin\n";
             fs::create_directory(f / "libdecor-folder.so");
         },
         false},
        {"a shared object",
         [](const fs::path& f) { std::ofstream(f / "libdecor-cairo.so") << "x"; }, true},
    };
    PluginFolderVariable chosen(folder);
    for (const Step& step : steps) {
        step.make(folder);
        EXPECT_EQ(HasDecorPlugin(folder), step.installed) << step.what;
        EXPECT_EQ(Decor::Installed(), step.installed) << step.what;
    }
    fs::remove_all(folder);
    EXPECT_FALSE(HasDecorPlugin(folder)) << "a missing folder";
    EXPECT_FALSE(Decor::Installed()) << "a missing folder";
}

}  // namespace
}  // namespace vantrel::wayland
