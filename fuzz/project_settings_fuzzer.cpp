// SBProjSetting.cfg: the input as the text of the storyboard's settings
// file, read by CProjectSettings::Load. Whatever the text holds, the
// durations come out inside their ranges, pictures and cards hold a
// transition on both sides (up to the clip maximum), and the record saved
// and read again is the same record.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "storyboard/model/project_settings.h"

namespace {

std::string ProjectSettingsFuzzFile() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/project_settings_" +
           std::to_string(::getpid()) + ".cfg";
}

bool ProjectSettingsSame(const CProjectSettings& a, const CProjectSettings& b) {
    return a.Type == b.Type && a.TVFormat == b.TVFormat && a.ImgDuration == b.ImgDuration &&
           a.TransDuration == b.TransDuration && a.TextClipDuration == b.TextClipDuration && a.FieldID == b.FieldID &&
           a.AddField == b.AddField && a.TransitionRepeat == b.TransitionRepeat && a.EffectRepeat == b.EffectRepeat &&
           a.PlayerWidth == b.PlayerWidth && a.PlayerHeight == b.PlayerHeight;
}

void CheckProjectSettingsRanges(const CProjectSettings& s) {
    if (s.TransDuration < CProjectSettings::kMinTransitionDuration ||
        s.TransDuration > CProjectSettings::kMaxTransitionDuration)
        std::abort();
    for (const std::int32_t clip : {s.ImgDuration, s.TextClipDuration}) {
        if (clip < CProjectSettings::kMinClipDuration || clip > CProjectSettings::kMaxClipDuration) std::abort();
        if (clip < 2 * s.TransDuration && clip != CProjectSettings::kMaxClipDuration) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = ProjectSettingsFuzzFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CProjectSettings settings(file);
    if (settings.Load() != 1) std::abort();
    CheckProjectSettingsRanges(settings);
    if (settings.Save() == 1) {
        CProjectSettings again(file);
        again.Load();
        CheckProjectSettingsRanges(again);
        if (!ProjectSettingsSame(settings, again)) std::abort();
    }
    ::unlink(file.c_str());
    return 0;
}
