#pragma once
// The text of the audio items' music picture: the file name written in
// title style 8 (a static line at the bottom) in black.

#include <string>

class CBaseImage;

// Draws the text onto the picture with a title renderer of style 8, black
// text, at time 0, through the installed text engine.
void DrawMusicPictureTitle(CBaseImage& picture, const std::string& text);

// Makes DrawMusicPictureTitle the audio items' music picture hook
// (SetMusicPictureTextHook). Called once at start-up.
void InstallMusicPictureTitles();
