#pragma once
// The packed default skin, its button makers and the program's texts for
// the import tests (a source of its own: the skin's constants and the
// message table never meet in one unit).

namespace import_test {

void UseDefaultSkin();

}  // namespace import_test
