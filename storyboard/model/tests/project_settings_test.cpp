// The settings record against INI files: defaults, the duration clamps and
// the raise of pictures and cards above two transitions, and a round trip.

#include <gtest/gtest.h>

#include <string>

#include "imaging/settings/ini_settings.h"
#include "storyboard/model/project_settings.h"
#include "testing/test_support.h"

namespace {

// Asks for a temporary folder on every call. A test that opens the same settings twice must keep
// the returned path and not call this again.
std::string SettingsPath() {
    return (corvala::testing::MakeTempDir("settings") / kProjectSettingsFile).string();
}

// The constructor's values are not the loaded defaults: the picture duration goes from 0 to 5000
// and the player from 320x240 to 375x312. A record is therefore ready for use only after Load,
// which returns 1 even when there is no file.
TEST(ProjectSettings, ConstructionAndMissingFileDefaults) {
    CProjectSettings settings(SettingsPath());
    EXPECT_EQ(settings.ImgDuration, 0);
    EXPECT_EQ(settings.PlayerWidth, 320);
    EXPECT_EQ(settings.PlayerHeight, 240);
    EXPECT_EQ(settings.Load(), 1);
    EXPECT_EQ(settings.Type, 1);
    EXPECT_EQ(settings.TVFormat, 1);
    EXPECT_EQ(settings.ImgDuration, 5000);
    EXPECT_EQ(settings.TransDuration, 2000);
    EXPECT_EQ(settings.TextClipDuration, 5000);
    EXPECT_EQ(settings.FieldID, 8);
    EXPECT_FALSE(settings.AddField);
    EXPECT_FALSE(settings.TransitionRepeat);
    EXPECT_FALSE(settings.EffectRepeat);
    EXPECT_EQ(settings.PlayerWidth, 375);
    EXPECT_EQ(settings.PlayerHeight, 312);
    EXPECT_EQ(settings.GetImageDuration(), 5000);
}

// The transition is clamped first, to 40 up to 300000. A picture or card too short for two
// transitions is then raised to twice the transition plus a margin: 1000 for the transitions of
// 1000 and more here, 40 for those of 500 and less. So 3000 gives 7000 and 500 gives 1040. The
// limit of 600000 comes last: a transition of 300000 yields 600000 with no margin.
TEST(ProjectSettings, DurationsAreClampedAndRaisedOnLoad) {
    struct Case {
        int img, trans, text;
        int wantImg, wantTrans, wantText;
    };
    const Case cases[] = {
        {5000, 3000, 2000, 7000, 3000, 7000},
        {200, 500, 5000, 1040, 500, 5000},
        {5000, 10, 5000, 5000, 40, 5000},
        {700000, 2000, 100, 600000, 2000, 5000},
        {5000, 400000, 5000, 600000, 300000, 600000},
        {1000, 1000, 1000, 3000, 1000, 3000},
        {50, 40, 50, 120, 40, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.img << "/" << c.trans << "/" << c.text);
        const std::string path = SettingsPath();
        IniWriteInt(path, "ProjSetting", "ImgDuration", c.img);
        IniWriteInt(path, "ProjSetting", "TransDuration", c.trans);
        IniWriteInt(path, "ProjSetting", "TextClipDuration", c.text);
        CProjectSettings settings(path);
        settings.Load();
        EXPECT_EQ(settings.ImgDuration, c.wantImg);
        EXPECT_EQ(settings.TransDuration, c.wantTrans);
        EXPECT_EQ(settings.TextClipDuration, c.wantText);
    }
}

// Save corrects the members as well as the file, so the record and what it wrote agree afterwards.
TEST(ProjectSettings, SaveClampsAndWritesEveryKey) {
    const std::string path = SettingsPath();
    CProjectSettings settings(path);
    settings.Type = 3;
    settings.TVFormat = 2;
    settings.ImgDuration = 900000;
    settings.TransDuration = 1;
    settings.TextClipDuration = 4000;
    settings.FieldID = 11;
    settings.AddField = true;
    settings.TransitionRepeat = true;
    settings.EffectRepeat = false;
    settings.PlayerWidth = 640;
    settings.PlayerHeight = 480;
    EXPECT_EQ(settings.Save(), 1);
    EXPECT_EQ(settings.ImgDuration, 600000);
    EXPECT_EQ(settings.TransDuration, 40);
    EXPECT_EQ(IniReadInt(path, "ProjSetting", "ImgDuration", 0), 600000);
    EXPECT_EQ(IniReadInt(path, "ProjSetting", "TransDuration", 0), 40);
    // The default 9 is neither 0 nor 1, so a key that was not written would be noticed.
    EXPECT_EQ(IniReadInt(path, "VideoTabWndSetting", "TransitionRepeat", 9), 1);
    EXPECT_EQ(IniReadInt(path, "VideoTabWndSetting", "EffectRepeat", 9), 0);
    std::string text;
    IniReadString(path, "ProjSetting", "AddField", "", text);
    EXPECT_EQ(text, "1");

    // A second record on the same path shows that the values come from the file and not from
    // memory.
    CProjectSettings again(path);
    again.Load();
    EXPECT_EQ(again.Type, 3);
    EXPECT_EQ(again.TVFormat, 2);
    EXPECT_EQ(again.ImgDuration, 600000);
    EXPECT_EQ(again.TransDuration, 40);
    EXPECT_EQ(again.TextClipDuration, 4000);
    EXPECT_EQ(again.FieldID, 11);
    EXPECT_TRUE(again.AddField);
    EXPECT_TRUE(again.TransitionRepeat);
    EXPECT_FALSE(again.EffectRepeat);
    EXPECT_EQ(again.PlayerWidth, 640);
    EXPECT_EQ(again.PlayerHeight, 480);
}

// Save does not create missing folders; it reports 0 instead.
TEST(ProjectSettings, SaveIntoAMissingFolderFails) {
    CProjectSettings settings((corvala::testing::MakeTempDir("settings") / "no" / "such" / "x.cfg").string());
    settings.Load();
    EXPECT_EQ(settings.Save(), 0);
}

}  // namespace
