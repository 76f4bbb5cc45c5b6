#pragma once
// The desktop wallpaper: a picture file made the background of the desktop
// with a placement style (0 tiled, 1 centred, 2 or any other stretched).
//
// The desktop portal's wallpaper call (org.freedesktop.portal.Wallpaper.
// SetWallpaperURI) is tried first; without a portal the GNOME background
// settings are written (picture-uri and picture-uri-dark, picture-options
// "wallpaper", "centered" or "stretched") through `gsettings`.
//
// The setter in use is injectable, so that tests record the calls.
//
// UI thread only.

#include <string>

class IWallpaperSetter {
 public:
  virtual ~IWallpaperSetter() = default;
  // True when the desktop took the picture.
  virtual bool SetWallpaper(const std::string& path, int style) = 0;
};

// The GNOME picture-options value of a style.
const char* WallpaperOptionOfStyle(int style);

IWallpaperSetter& GetWallpaperSetter();
// Installs a setter (null: the desktop's again); the previous one installed.
IWallpaperSetter* SetWallpaperSetter(IWallpaperSetter* setter);

class CDesktopWallpaperSetter : public IWallpaperSetter {
 public:
  bool SetWallpaper(const std::string& path, int style) override;
};
