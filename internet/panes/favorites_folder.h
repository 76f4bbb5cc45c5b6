#pragma once
// The favourites as the favourites tree shows them: the folders of the
// Favorites folder and their Internet shortcuts (".url" files, any case;
// the address is the "URL" value of their [InternetShortcut] section).
// Other files are left out. The walk is bounded: 16 levels, 10,000 items.

#include <string>
#include <vector>

inline constexpr int kFavoritesMaxDepth = 16;
inline constexpr int kFavoritesMaxItems = 10000;

struct FavoriteItem {
  std::string name;      // a folder's name, a shortcut's without ".url"
  std::string address;   // a shortcut's address (may be empty)
  bool folder = false;
  std::vector<FavoriteItem> children;  // folders and shortcuts by name, case-blind
};

// The Favorites folder: the "Favorites" value of the registry's
// "User Shell Folders" key (environment variables expanded) when it is
// set, else `dataFolder` + "/Favorites".
std::string FavoritesFolderPath(const std::string& dataFolder);
// The root item (named by the folder's last part; a trailing '/' changes
// nothing) with everything below it.
FavoriteItem ReadFavorites(const std::string& folder);
