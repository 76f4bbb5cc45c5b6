/*
 * Writes a text in black onto a picture with a renderer made for that one call, and registers that
 * function as a hook; empty text changes nothing.
 */
#include "playback/titles/music_picture_title.h"

#include "imaging/model/base_image.h"
#include "library/items/audio_item.h"
#include "playback/titles/title_renderer.h"

void DrawMusicPictureTitle(CBaseImage& picture, const std::string& text) {
  if (text.empty()) return;
  CTitleRenderer renderer;
  renderer.SetTextColor(RGB(0, 0, 0));
  renderer.SetStyle(8);
  renderer.SetTextLine(text.c_str(), 0);
  renderer.DrawOnFrame(picture, 0, 0);
}

void InstallMusicPictureTitles() { SetMusicPictureTextHook(&DrawMusicPictureTitle); }
