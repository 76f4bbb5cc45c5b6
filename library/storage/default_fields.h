#pragma once
// The fields of a new library: the 22 default fields with their values,
// created at field index = default slot when Tag.tab does not exist yet, and
// the English names of the built-in fields 256 to 270.

#include <functional>
#include <memory>
#include <string>

class CBaseImage;
class CTagTable;

// A text by string id; an empty answer keeps the English text.
using StringTextProvider = std::function<std::string(int stringId)>;
// An icon from a pair of bitmap resources (colour, alpha); null for none.
using IconPairLoader = std::function<std::unique_ptr<CBaseImage>(int colorId, int alphaId)>;

// Creates the default fields and values; 1 when done, 0 when a field could
// not be created at its slot (the table already holds fields there).
int CreateDefaultFields(CTagTable& table, const StringTextProvider& texts = {},
                        const IconPairLoader& icons = {});

// The English name of a built-in field id (256-270), empty for other ids.
std::string BuiltinFieldEnglishName(int id);
