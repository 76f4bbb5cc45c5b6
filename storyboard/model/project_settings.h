#pragma once
// CProjectSettings: the storyboard's settings record, kept in the INI file
// "SBProjSetting.cfg" of the per-user data folder: the default durations of
// pictures, transitions and text cards, the automatic-title field, the
// "Repeat" states of the transition and effect tabs, the DVD output kind and
// TV system, and a player size.
//
// Load clamps the durations (pictures and cards 120..600000 ms, transitions
// 40..300000 ms) and then raises pictures and cards to at least twice the
// transition plus 1000 ms (40 ms when the transition is under a second), so
// every clip can carry a transition on both sides (never above the clip
// maximum, so a 300000 ms transition gives 600000 ms clips). Save clamps the record
// the same way (without the raise) before it writes.

#include <cstdint>
#include <string>

#include "browser/collection/collection_task_links.h"

inline constexpr char kProjectSettingsFile[] = "SBProjSetting.cfg";

class CProjectSettings : public IStorySettings {
 public:
    static constexpr int kMinClipDuration = 120;
    static constexpr int kMaxClipDuration = 600000;
    static constexpr int kMinTransitionDuration = 40;
    static constexpr int kMaxTransitionDuration = 300000;

    // The values at construction: every number 0, the player 320 x 240.
    explicit CProjectSettings(std::string path);

    // Reads every key (missing keys take their defaults); 1.
    int Load();
    // Clamps the durations and writes every key; 1 when every write
    // succeeded, else 0.
    int Save();

    const std::string& GetPath() const { return m_path; }

    // IStorySettings.
    std::int64_t GetImageDuration() const override { return ImgDuration; }

    std::int32_t Type = 0;
    std::int32_t TVFormat = 0;
    std::int32_t ImgDuration = 0;
    std::int32_t TransDuration = 0;
    std::int32_t TextClipDuration = 0;
    std::int32_t FieldID = 0;
    bool AddField = false;
    bool TransitionRepeat = false;
    bool EffectRepeat = false;
    std::int32_t PlayerWidth = 320;
    std::int32_t PlayerHeight = 240;

 private:
    void ClampDurations();

    std::string m_path;
};
