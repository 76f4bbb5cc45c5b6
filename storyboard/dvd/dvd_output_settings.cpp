// The output settings of the DVD output step: where the movie goes (a disc
// or a file), the video and TV formats, the file chosen with Browse, the
// rule that makes the output path, and the movie's size estimate.

#include <cctype>
#include <string>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"

// Keeps the output choices of the page, project settings and buttons in step, and holds two
// calculations on plain values. The choosers write the project's one-based Type or m_outputKind,
// then bring the CreateMenu box into line, which depends on both. Browse replaces the text of the
// file box, from which GetOutputPath reads the path back. The path rule and the size estimate
// touch no page state.
void CDVDOutputWnd::ChooseOutputKind(int kind) {
    CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings() : nullptr;
    const int type = settings != nullptr ? settings->Type : 1;
    m_outputKind = kind;
    SetButtonState("BurnToDisc", kind == kWriteToDisc ? 1 : 0, -1);
    SetButtonState("BurnToHD", kind == kWriteToFile ? 1 : 0, -1);
    // Type is the combo entry plus one, so DVD-VR, entry 2, is Type 3; the menu box is enabled for
    // a disc of another type. Its tick and m_createMenu are left as they were.
    SetButtonState("CreateMenu", -1, kind == kWriteToDisc && type != kDvdVrSelection + 1 ? 1 : 0);
    SetButtonState("Browse", -1, kind == kWriteToFile ? 1 : 0);
}

void CDVDOutputWnd::ChooseVideoFormat(int selection) {
    if (CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings() : nullptr) {
        settings->Type = selection + 1;
    }
    if (selection == kDvdVrSelection || m_outputKind == kWriteToFile) {
        SetButtonState("CreateMenu", 0, 0);
        m_createMenu = 0;
    } else {
        // A choice cleared by DVD-VR stays cleared here: the box can be used again but comes back
        // unticked.
        SetButtonState("CreateMenu", m_createMenu, 1);
    }
}

void CDVDOutputWnd::Browse() {
    const std::string current = GetOutputPath();
    SaveFileNameOptions options;
    options.owner = GetSafeHwnd();
    options.title = LoadResString(13171);
    options.filters = {{LoadResString(13170), {"*.mpg"}}};
    options.defaultExtension = "mpg";
    const std::size_t slash = current.find_last_of('/');
    options.initialFolder = slash != std::string::npos ? current.substr(0, slash) : std::string();
    std::string name = slash != std::string::npos ? current.substr(slash + 1) : current;
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    options.initialName = name;
    std::string path;
    // A cancelled dialog leaves the file box as it was.
    if (!ShowSaveFileNameDialog(options, path) || path.empty()) return;
    m_fileEdit->SetText(path);
}

std::string CDVDOutputWnd::NormaliseOutputPath(const std::string& path) {
    std::string result;
    result.reserve(path.size() + 4);
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !result.empty() && result.back() == '/') continue;
        result += c;
    }
    const std::size_t dot = result.find_last_of('.');
    const std::size_t slash = result.find_last_of('/');
    std::string extension;
    // A dot counts only after the last slash: in "D:/my.films/trip" the dot is at 5 and the slash
    // at 11, so there is no extension and ".mpg" is added.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) extension = result.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".mpg" && extension != ".mpeg") result += ".mpg";
    return result;
}

double CDVDOutputWnd::EstimateMegabytes(int type, std::int64_t lengthMs) {
    // Integer division drops the part second. An hour, 3,600,000 ms, gives 3600 x 470 / 1024,
    // about 1652 MB, for types 1 to 3.
    const double seconds = static_cast<double>(lengthMs / 1000);
    switch (type) {
        case 1:
        case 2:
        case 3: return seconds * 470 / 1024;
        case 4: return seconds * 169 / 1024;
        case 5: return seconds * 323 / 1024;
        default: return 0;
    }
}
