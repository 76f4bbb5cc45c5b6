#include "libs/menurender/menu_page_renderer.h"

bool CMenuPageRenderer::RestyleLayout(const std::string&) { return false; }
bool CMenuPageRenderer::RestyleButtons(const std::string&) { return false; }
bool CMenuPageRenderer::RestyleFrames(const std::string&) { return false; }
