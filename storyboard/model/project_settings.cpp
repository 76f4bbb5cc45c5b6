/*
 * Moves the settings record between its fields and three sections of an INI file. Load fills the
 * fields with defaults for missing keys, clamps the durations and then lengthens clips that are
 * too short for the transition; Save clamps again and writes the fields back. Both work on the
 * public fields directly, so values set from outside are first brought into range at the next
 * Save.
 */
#include "storyboard/model/project_settings.h"

#include <algorithm>
#include <utility>

#include "imaging/settings/ini_settings.h"

namespace {

constexpr char kProjSettingSection[] = "ProjSetting";
constexpr char kVideoTabSection[] = "VideoTabWndSetting";
constexpr char kPlayerSection[] = "PlayerWndSetting";

}  // namespace

CProjectSettings::CProjectSettings(std::string path) : m_path(std::move(path)) {}

void CProjectSettings::ClampDurations() {
    ImgDuration = std::clamp(ImgDuration, kMinClipDuration, kMaxClipDuration);
    TextClipDuration = std::clamp(TextClipDuration, kMinClipDuration, kMaxClipDuration);
    TransDuration = std::clamp(TransDuration, kMinTransitionDuration, kMaxTransitionDuration);
}

int CProjectSettings::Load() {
    Type = IniReadInt(m_path, kProjSettingSection, "Type", 1);
    TVFormat = IniReadInt(m_path, kProjSettingSection, "TVFormat", 1);
    ImgDuration = IniReadInt(m_path, kProjSettingSection, "ImgDuration", 5000);
    TransDuration = IniReadInt(m_path, kProjSettingSection, "TransDuration", 2000);
    TextClipDuration = IniReadInt(m_path, kProjSettingSection, "TextClipDuration", 5000);
    // The clamp comes before the raise because the raise is computed from TransDuration: once that
    // is at most 300000, doubling it cannot overflow.
    ClampDurations();
    // A clip must hold a transition on each side with room to be seen; the
    // raise stays within the clip maximum, so a save writes what was loaded.
    const std::int32_t margin = TransDuration >= 1000 ? 1000 : 40;
    // A 2000 ms transition needs 2 * 2000 + 1000 = 5000 ms, a 500 ms one 2 * 500 + 40 = 1040 ms;
    // for 300000 ms the sum 601000 is cut to 600000.
    const std::int32_t least = std::min(2 * TransDuration + margin, kMaxClipDuration);
    ImgDuration = std::max(ImgDuration, least);
    TextClipDuration = std::max(TextClipDuration, least);
    FieldID = IniReadInt(m_path, kProjSettingSection, "FieldID", 8);
    AddField = IniReadBool(m_path, kProjSettingSection, "AddField", false);
    TransitionRepeat = IniReadBool(m_path, kVideoTabSection, "TransitionRepeat", false);
    EffectRepeat = IniReadBool(m_path, kVideoTabSection, "EffectRepeat", false);
    PlayerWidth = IniReadInt(m_path, kPlayerSection, "PlayerWidth", 375);
    PlayerHeight = IniReadInt(m_path, kPlayerSection, "PlayerHeight", 312);
    return 1;
}

int CProjectSettings::Save() {
    // This changes the record itself, so the caller sees the clamped durations after saving.
    ClampDurations();
    bool ok = IniWriteInt(m_path, kProjSettingSection, "Type", Type) != 0;
    // The write stands left of && so that it runs even after an earlier one failed; one failure
    // keeps ok false to the end.
    ok = IniWriteInt(m_path, kProjSettingSection, "TVFormat", TVFormat) != 0 && ok;
    ok = IniWriteInt(m_path, kProjSettingSection, "ImgDuration", ImgDuration) != 0 && ok;
    ok = IniWriteInt(m_path, kProjSettingSection, "TransDuration", TransDuration) != 0 && ok;
    ok = IniWriteInt(m_path, kProjSettingSection, "TextClipDuration", TextClipDuration) != 0 && ok;
    ok = IniWriteInt(m_path, kProjSettingSection, "FieldID", FieldID) != 0 && ok;
    ok = IniWriteBool(m_path, kProjSettingSection, "AddField", AddField) != 0 && ok;
    ok = IniWriteBool(m_path, kVideoTabSection, "TransitionRepeat", TransitionRepeat) != 0 && ok;
    ok = IniWriteBool(m_path, kVideoTabSection, "EffectRepeat", EffectRepeat) != 0 && ok;
    ok = IniWriteInt(m_path, kPlayerSection, "PlayerWidth", PlayerWidth) != 0 && ok;
    ok = IniWriteInt(m_path, kPlayerSection, "PlayerHeight", PlayerHeight) != 0 && ok;
    return ok ? 1 : 0;
}
