#pragma once
// The default DVD menu themes: three categories ("General", "birthday",
// "Festivities") of two 720 x 480 templates each, drawn in code. Every
// template holds each object kind the renderer knows: the background with
// its highlight colours, the template marker, six scene slots with frames,
// labels and numbers, the four navigation buttons with labels, the page
// number and the title; the second of each category uses highlight images
// (HLI_n with /SCENEHL:I).

#include <string>
#include <vector>

#include "components/menutemplate/qmt_file.h"

struct DefaultTheme {
  std::string category;  // the folder under Theme/
  std::string fileName;  // the .qmt file in it
  QmtTemplate qmt;
};

std::vector<DefaultTheme> MakeDefaultThemes();

// Writes Theme/<category>/<file> under `programDir`; false (and `error`)
// when a file cannot be written.
bool WriteDefaultThemes(const std::string& programDir, std::string& error);
