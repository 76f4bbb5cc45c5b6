// A language module for the tests: one text of its own, the rest left to
// the built-in English ones.
extern "C" __attribute__((visibility("default"))) const char* OverlayLanguageText(int id) {
  return id == 15101 ? "Schlüssel auf %1 setzen" : nullptr;
}
