#pragma once
// What the skinned controls take from the application: texts of the string
// table by id and skin pictures by name.
//
// The application installs its string table with SetSkinTextLoader at
// start-up (and hands a loader to the buttons' tool tips, graph_button.h).
// Until then, and for an id without a string, a text is empty.
//
// Skin pictures are the ".UI" files (BMP pictures) of the skin folder
// (SetSkinFolder, wui_package.h).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/types.h"

class CImageBuffer;

// Texts are cut to this many bytes (the 260-byte buffers of the string
// table, terminator included), never inside a UTF-8 character.
constexpr std::size_t kSkinTextBytes = 259;

// A string table: true and the text for an id it holds, else false.
using SkinTextLoader = std::function<bool(UINT id, std::string* text)>;

// Installs the process-wide string table (an empty loader removes it).
// Call it on the UI thread before any skinned window is built.
void SetSkinTextLoader(SkinTextLoader loader);

// The text of the id from the process-wide string table, cut to
// kSkinTextBytes; empty when there is no table or no string for the id.
std::string LoadSkinText(UINT id);

// The text of the id from the given table, cut as above; empty when the
// table is empty or holds no string for the id.
std::string LoadTextFrom(const SkinTextLoader& loader, UINT id);

// `text` cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutText(std::string_view text, std::size_t bytes);

// The picture "<skin folder>/<name>.UI" read as a BMP file at the file's own
// depth; null when the file cannot be opened or decoded.
std::unique_ptr<CImageBuffer> LoadSkinImage(std::string_view name);
