/*
 * Drives the overlay on a simulated platform to check how a selection is exported. The crop is
 * written under a unique temporary name with ".bmp" added, and the overlay hides. The bitmap's
 * associated editor is launched and awaited, then both files are removed before frmMain unloads.
 * Each test sets simulator fields (association, installed programs, undeletable or unwritable
 * files, free space, folder) before selecting. It then reads back processes, message boxes, files
 * and the ordered trace. When the files cannot be made, or no editor is found or started, one
 * message box appears and the run still ends.
 */
#include <gtest/gtest.h>

#include "Decoder.h"
#include "Scenario.h"
#include "common/Text.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

using test::Overlay;

// Listed in sim.Programs so it can be launched; an association to a path missing from that list
// behaves as an editor that cannot be started.
constexpr const char* kEditor = "C:\\Program Files\\Paint Tool\\paint.exe";
// The name the simulated unique-file call gives for folder C:\Tools and prefix Qel; the bitmap's
// name is this one with ".bmp" appended.
constexpr const char* kUnique = "C:\\Tools\\Qel1.tmp";
constexpr const char* kBitmap = "C:\\Tools\\Qel1.tmp.bmp";
// Prompt of the single message box shown whenever the crop cannot reach an editor.
constexpr const char* kCannotEdit = "ビットマップを編集できない";

// The overlay with an editor for bitmaps, a selection from (10, 20) to (110, 70).
struct Capture : Overlay {
    // The default folder matches kUnique and kBitmap; a test that passes another folder builds its
    // expected paths from that folder.
    explicit Capture(std::string programDirectory = "C:\\Tools")
        : Overlay(std::move(programDirectory)) {
        sim.BitmapAssociation = kEditor;
        sim.Programs = {kEditor, "C:\\Program.exe"};
    }
    // The first press anchors one corner and the move sets the other. The second press only ends
    // the selection, so its position (900, 700) does not shape the rectangle; the first test's 100
    // × 50 crop from (10, 20) bears this out.
    void Select(float left, float top, float right, float bottom) {
        Start();
        Press(1, left, top);
        Move(right, bottom);
        Press(1, 900, 700);
    }
    // The run counts as over once no simulated window is loaded.
    bool Ended() const { return !sim.AnyWindowLoaded(); }
};

TEST(Export, TheCropOpensInTheEditorAndBothFilesGoWhenItEnds) {
    Capture c;
    c.Start();
    // The screen goes on changing after the freeze; the crop must not see it.
    std::fill(c.sim.Screen.Pixels.begin(), c.sim.Screen.Pixels.end(), 0x123456u);
    // Runs while the editor process exists, so files, pixels and the hidden overlay are checked at
    // the moment the editor could read them.
    c.sim.WhileEditorRuns = [&](const sim::SimProcess& editor) {
        EXPECT_EQ(editor.Program, kEditor);
        EXPECT_EQ(editor.Document, kBitmap);
        EXPECT_EQ(editor.WindowStyle, 1);
        ASSERT_TRUE(c.sim.FileExists(kUnique));
        // The unique file stays empty; it only reserves the name that the bitmap extends.
        EXPECT_EQ(c.sim.FileBytes(kUnique), "");
        const test::Decoded crop = test::DecodeWithImageMagick(c.sim.HostPath(kBitmap));
        ASSERT_EQ(crop.Width, 100);
        ASSERT_EQ(crop.Height, 50);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                // Crop pixel (x, y) must equal screen pixel (10 + x, 20 + y) of the pattern, not
                // the 0x123456 fill written after the freeze.
                ASSERT_EQ(crop.At(x, y), sim::PatternPixel(10 + x, 20 + y)) << x << "," << y;
            }
        }
        EXPECT_FALSE(c.sim.WindowNamed("frmMain")->Visible);
    };
    c.Press(1, 10, 20);
    c.Move(110, 70);
    c.Press(1, 900, 700);

    EXPECT_EQ(c.sim.Processes.size(), 1u);
    EXPECT_FALSE(c.sim.FileExists(kUnique));
    EXPECT_FALSE(c.sim.FileExists(kBitmap));
    EXPECT_TRUE(c.sim.MessageBoxes.empty());
    EXPECT_TRUE(c.Ended());
    const std::string pid = std::to_string(c.sim.Processes[0].Pid);
    const std::string bitmap = kBitmap, unique = kUnique;
    // Order matters: the overlay hides before the editor is looked up, the handle closes only
    // after the process ends, and the unique file is removed before the bitmap, both before
    // frmMain unloads.
    EXPECT_TRUE(test::InOrder(c.sim, {
                                         "GetTempFileNameA C:\\Tools\\ Qel 0",
                                         "WriteFile " + bitmap,
                                         "Hide frmMain",
                                         "FindExecutableA " + bitmap + " []",
                                         "Launch " + std::string(kEditor) + " on " + bitmap,
                                         "OpenProcess 1048576 1 " + pid,
                                         "WaitForSingleObject 4294967295",
                                         "Process ended " + pid,
                                         "CloseHandle",
                                         "RemoveFile " + unique,
                                         "RemoveFile " + bitmap,
                                         "Unload frmMain",
                                     }));
}

// The whole program, from queued mouse events to exit status, with no settings file beforehand.
TEST(Export, AWholeRunEndsWithStatusZero) {
    sim::SimPlatform sim;
    sim.BitmapAssociation = kEditor;
    sim.Programs = {kEditor};
    sim.QueueMouseDown(1, 0, 10, 20);
    sim.QueueMouseMove(0, 0, 110, 70);
    sim.QueueMouseDown(1, 0, 110, 70);
    EXPECT_EQ(RunProgram(sim), 0);
    EXPECT_EQ(sim.Processes.size(), 1u);
    EXPECT_FALSE(sim.AnyWindowLoaded());
    EXPECT_FALSE(sim.FileExists(kBitmap));
    // The missing settings file is written with a delay of 0 and a CRLF ending.
    EXPECT_EQ(sim.FileBytes("C:\\Tools\\Vantrel.ini"), "0\r\n");
}

TEST(Export, WithoutAnEditorTheMessageComesWhileBothFilesStillExist) {
    Capture c;
    c.sim.BitmapAssociation.clear();
    // The message box is shown while both files still exist; the trace then shows them removed
    // only after it.
    c.sim.WhileMessageBoxOpen = [&](const sim::MessageBoxCall&) {
        EXPECT_TRUE(c.sim.FileExists(kUnique));
        EXPECT_TRUE(c.sim.FileExists(kBitmap));
    };
    c.Select(10, 20, 110, 70);
    ASSERT_EQ(c.sim.MessageBoxes.size(), 1u);
    EXPECT_EQ(c.sim.MessageBoxes[0].Prompt, kCannotEdit);
    EXPECT_EQ(c.sim.MessageBoxes[0].Style, 64);
    EXPECT_EQ(c.sim.MessageBoxes[0].Title, "Vantrel");
    EXPECT_TRUE(c.sim.Processes.empty());
    EXPECT_FALSE(c.sim.FileExists(kUnique));
    EXPECT_FALSE(c.sim.FileExists(kBitmap));
    EXPECT_TRUE(test::InOrder(c.sim, {"MsgBox", "RemoveFile " + std::string(kUnique),
                                      "RemoveFile " + std::string(kBitmap), "Unload frmMain"}));
    EXPECT_TRUE(c.Ended());
}

TEST(Export, AnEditorThatCannotBeStartedGetsTheMessage) {
    Capture c;
    c.sim.Programs.clear();  // associated, but the program is gone
    c.Select(10, 20, 110, 70);
    EXPECT_EQ(c.sim.MessageBoxes.size(), 1u);
    EXPECT_FALSE(c.sim.FileExists(kBitmap));
    EXPECT_TRUE(c.Ended());
}

// Even an editor gone before the wait gets the open, the infinite-length wait call and the closed
// handle; only the "Process ended" trace is absent.
TEST(Export, AnEditorThatEndsAtOnceIsNotWaitedFor) {
    Capture c;
    c.sim.EditorEndsAtOnce = true;
    c.Select(10, 20, 110, 70);
    EXPECT_TRUE(
        test::InOrder(c.sim, {"OpenProcess", "WaitForSingleObject 4294967295", "CloseHandle"}));
    EXPECT_FALSE(test::Traced(c.sim, "Process ended"));
    EXPECT_TRUE(c.sim.MessageBoxes.empty());
    EXPECT_FALSE(c.sim.FileExists(kUnique));
    EXPECT_FALSE(c.sim.FileExists(kBitmap));
    EXPECT_TRUE(c.Ended());
}

TEST(Export, AFileThatCannotBeDeletedDoesNotStopTheOtherOrTheEnd) {
    const struct {
        const char* name;
        std::function<void(Capture&)> arrange;
        bool uniqueLeft, bitmapLeft;
    } cases[] = {
        {"unique file locked", [](Capture& c) { c.sim.Undeletable = {kUnique}; }, true, false},
        {"bitmap locked", [](Capture& c) { c.sim.Undeletable = {kBitmap}; }, false, true},
        {"editor removed the bitmap",
         [](Capture& c) {
             // Captures c by reference; the Capture outlives the editor run within the same
             // iteration.
             c.sim.WhileEditorRuns = [&c](const sim::SimProcess&) { c.sim.RemoveFile(kBitmap); };
         },
         false, false},
    };
    // Each case makes one removal fail or find nothing; the other file is still removed, no
    // message appears and the program still ends.
    for (const auto& k : cases) {
        Capture c;
        k.arrange(c);
        c.Select(10, 20, 110, 70);
        EXPECT_EQ(c.sim.FileExists(kUnique), k.uniqueLeft) << k.name;
        EXPECT_EQ(c.sim.FileExists(kBitmap), k.bitmapLeft) << k.name;
        EXPECT_TRUE(c.sim.MessageBoxes.empty()) << k.name;
        EXPECT_TRUE(c.Ended()) << k.name;
    }
}

// The unique-file call takes a folder of at most MAX_PATH - 14 characters,
// its ending separator included; the editor's path may fill the buffer.
TEST(Export, AFolderUpToTheSystemLimitWorksAndOneCharacterMoreMakesNoFile) {
    // 3 + 250 + 4 = 257 characters, long enough that the editor's path nearly fills a MAX_PATH
    // buffer.
    const std::string editor = "C:\\" + std::string(250, 'e') + ".exe";
    // "C:\" plus 242 d's is 245 characters, 246 with the separator added, exactly MAX_PATH − 14;
    // 243 d's give 247 and no file. The multibyte cases check the limit in characters rather than
    // bytes.
    const struct {
        std::string directory;
        bool fits;
    } cases[] = {
        {"C:\\" + std::string(242, 'd'), true},
        {"C:\\" + std::string(243, 'd'), false},
        {"C:\\" + std::string(240, 'd') + "\xC5\x81\xE4\xB8\xAD", true},  // counted in characters
        {"C:\\" + std::string(241, 'd') + "\xC5\x81\xE4\xB8\xAD", false},
    };
    for (const auto& k : cases) {
        Capture c(k.directory);
        c.sim.BitmapAssociation = editor;
        c.sim.Programs = {editor};
        c.Select(10, 20, 110, 70);
        EXPECT_TRUE(c.Ended()) << k.directory.size();
        if (k.fits) {
            ASSERT_EQ(c.sim.Processes.size(), 1u) << k.directory.size();
            EXPECT_EQ(c.sim.Processes[0].Program, editor);
            EXPECT_EQ(c.sim.Processes[0].Document, k.directory + "\\Qel1.tmp.bmp");
            EXPECT_TRUE(c.sim.MessageBoxes.empty());
        } else {
            EXPECT_TRUE(c.sim.Processes.empty()) << k.directory.size();
            ASSERT_EQ(c.sim.MessageBoxes.size(), 1u) << k.directory.size();
            EXPECT_EQ(c.sim.MessageBoxes[0].Prompt, kCannotEdit);
        }
        // Whether or not the export got through, only the settings file may remain in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(c.sim.HostPath(k.directory))) {
            EXPECT_EQ(entry.path().filename(), "Vantrel.ini") << k.directory.size();
        }
    }
}

// Each case fails at a different step: the unique file, the bitmap's write, or space running out,
// since FreeBytes 1000 is less than the 100 × 50 crop's 5000 pixels. In every case no editor is
// looked up or launched.
TEST(Export, NoEditorIsStartedWhenTheFilesCannotBeMade) {
    const struct {
        const char* name;
        std::string directory;
        std::function<void(Capture&)> arrange;
    } cases[] = {
        {"read-only program directory", "C:\\Tools",
         [](Capture& c) { c.sim.SetReadOnly("C:\\Tools"); }},
        {"bitmap cannot be written", "C:\\Tools",
         [](Capture& c) {
             c.sim.RefuseWrite = [](const std::string& path) { return path.ends_with(".bmp"); };
         }},
        {"disk full halfway through the bitmap", "C:\\Tools",
         [](Capture& c) { c.sim.FreeBytes = 1000; }},
    };
    for (const auto& k : cases) {
        Capture c(k.directory);
        // The settings file exists before the folder is made read-only, so the listing afterwards
        // can expect exactly that one file.
        c.sim.WriteFile(AddSeparator(k.directory, '\\') + "Vantrel.ini", "0");
        k.arrange(c);
        c.Select(10, 20, 110, 70);
        ASSERT_EQ(c.sim.MessageBoxes.size(), 1u) << k.name;
        EXPECT_EQ(c.sim.MessageBoxes[0].Prompt, kCannotEdit) << k.name;
        EXPECT_EQ(c.sim.MessageBoxes[0].Style, 64) << k.name;
        EXPECT_EQ(c.sim.MessageBoxes[0].Title, "Vantrel") << k.name;
        EXPECT_FALSE(test::Traced(c.sim, "Launch")) << k.name;
        EXPECT_FALSE(test::Traced(c.sim, "FindExecutableA")) << k.name;
        for (const auto& entry : std::filesystem::directory_iterator(c.sim.HostPath(k.directory))) {
            EXPECT_EQ(entry.path().filename(), "Vantrel.ini") << k.name;
        }
        EXPECT_TRUE(c.Ended()) << k.name;
    }
}

// Another user's file under the bitmap's name is neither written to nor deleted.
TEST(Export, ABitmapNameThatIsTakenIsLeftAloneAndGetsTheMessage) {
    Capture c;
    // Occupies the bitmap's name before the export, so the name the unique file implies is already
    // taken.
    c.sim.WriteFile(kBitmap, "not ours");
    c.Select(10, 20, 110, 70);
    ASSERT_EQ(c.sim.MessageBoxes.size(), 1u);
    EXPECT_EQ(c.sim.MessageBoxes[0].Prompt, kCannotEdit);
    EXPECT_TRUE(c.sim.Processes.empty());
    EXPECT_FALSE(c.sim.FileExists(kUnique));
    // The foreign file keeps its bytes and no RemoveFile is traced for it, while the unique file
    // is still removed.
    EXPECT_EQ(c.sim.FileBytes(kBitmap), "not ours");
    EXPECT_FALSE(test::Traced(c.sim, "RemoveFile " + std::string(kBitmap)));
    EXPECT_TRUE(c.Ended());
}

// Folder names outside any ANSI code page reach every file and the editor
// unchanged, never as a look-alike of another folder.
TEST(Export, AFolderNameOutsideTheAnsiCodePageIsKeptEverywhere) {
    const std::string folder =
        "C:\\Users\\\xC5\x81ukasz \xE4\xB8\xAD\\\xEF\xBD\x94"
        "est";
    // The folder is the program directory, so settings, unique file and bitmap all lie in it.
    Capture c(folder);
    c.sim.WhileEditorRuns = [&](const sim::SimProcess& editor) {
        EXPECT_EQ(editor.Document, folder + "\\Qel1.tmp.bmp");
        EXPECT_TRUE(c.sim.FileExists(folder + "\\Qel1.tmp"));
        EXPECT_TRUE(c.sim.FileExists(folder + "\\Qel1.tmp.bmp"));
    };
    c.Select(10, 20, 110, 70);
    ASSERT_EQ(c.sim.Processes.size(), 1u);
    // The settings file is written in the same folder, byte for byte as in C:\Tools.
    EXPECT_EQ(c.sim.FileBytes(folder + "\\Vantrel.ini"), "0\r\n");
    EXPECT_FALSE(c.sim.FileExists(folder + "\\Qel1.tmp"));
    EXPECT_FALSE(c.sim.FileExists(folder + "\\Qel1.tmp.bmp"));
    EXPECT_TRUE(c.Ended());
}

TEST(Export, AnEmptySelectionMakesNoFileAndLetsTheUserSelectAgain) {
    // Each end point shares the start's column or row (x 10 or y 20), so the width, the height or
    // both are zero.
    for (const auto& [right, bottom] : {std::pair{10.0f, 80.0f}, {90.0f, 20.0f}, {10.0f, 20.0f}}) {
        Capture c;
        c.Select(10, 20, right, bottom);
        EXPECT_FALSE(test::Traced(c.sim, "GetTempFileNameA"));
        EXPECT_TRUE(c.sim.WindowNamed("frmMain")->Visible);
        // SelectState 0 with REG hidden and the overlay still shown means it is back to waiting
        // for a first press.
        EXPECT_EQ(c.main.SelectState, 0);
        EXPECT_FALSE(c.REG().Visible);
        c.Press(1, 10, 20);
        c.Move(110, 70);
        // The ending press may be anywhere; the 100 × 50 selection from the move still exports.
        c.Press(1, 0, 0);
        EXPECT_EQ(c.sim.Processes.size(), 1u);
        EXPECT_TRUE(c.Ended());
    }
}

TEST(Export, AtTheRootOfADriveTheFilesLieInTheRoot) {
    // "D:\" already ends with a separator, so it is passed to the unique-file call unchanged,
    // without a second one.
    Capture c("D:\\");
    c.Select(0, 0, 5, 5);
    EXPECT_TRUE(test::Traced(c.sim, "GetTempFileNameA D:\\ Qel 0"));
    ASSERT_EQ(c.sim.Processes.size(), 1u);
    EXPECT_EQ(c.sim.Processes[0].Document, "D:\\Qel1.tmp.bmp");
    // A selection from (0, 0) to (5, 5) copies exactly 5 × 5 pixels from the corner.
    EXPECT_TRUE(test::Traced(c.sim, "BitBlt 5x5 from 0,0"));
}

}  // namespace
}  // namespace vantrel
