#pragma once
// Shared pieces of the tab tests: the play position of a project set by
// rendering one frame, and the skin, strings and settings file the tabs
// are made over.

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/editor/story_tab_context.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace tab_test {

// Renders one frame at `ms`, so that the project knows its play position.
inline void PlayAt(CStoryProject& project, int ms) {
    project.Seek(ms);
    CImageBuffer frame(64, 48, 32);
    int produced = 0, audioBytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    BYTE audio[16] = {};
    project.RenderFrame(&frame, &produced, audio, 0, &audioBytes, &reserved, &time, &unchanged, &interval);
}

// The packed default skin with the program's strings.
inline void UseProgramSkin() {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    InstallGraphButtonMakers();
}

// A fresh settings record over a file of the test's folder.
inline std::unique_ptr<CProjectSettings> FreshSettings(const std::string& name) {
    const std::string path = (corvala::testing::TestRoot() / name).string();
    std::filesystem::remove(path);
    auto settings = std::make_unique<CProjectSettings>(path);
    settings->Load();
    settings->TransDuration = 1000;
    settings->TextClipDuration = 3000;
    return settings;
}

}  // namespace tab_test
