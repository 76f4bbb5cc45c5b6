#include "platform/ui/controls/text_compare.h"

// std::string_view compares through char_traits<char>, whose compare is
// that of unsigned char (memcmp) for every byte.
bool CompareTextForSort(std::string_view a, std::string_view b) { return a.compare(b) > 0; }
bool CompareTextLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }
