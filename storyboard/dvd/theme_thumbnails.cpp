/*
 * Hands the theme list its pictures by asking a COM server, created once in the constructor and
 * released in the destructor; a missing server or a failed call gives null.
 */
#include "storyboard/dvd/theme_thumbnails.h"

#include "components/menutemplate/template_thumbnail_server.h"
#include "platform/com/activation.h"

CTemplateServerThumbnails::CTemplateServerThumbnails() {
    // Its result is not looked at: without the server no thumbnails are drawn.
    CobindCoCreateInstance(CLSID_DvdTemplateThumbnail, nullptr, CLSCTX_INPROC_SERVER, IID_OF<IDvdTemplateThumbnail>(),
                           reinterpret_cast<void**>(&m_server));
}

CTemplateServerThumbnails::~CTemplateServerThumbnails() {
    if (m_server != nullptr) m_server->Release();
}

const BITMAPINFOHEADER* CTemplateServerThumbnails::GetThumbnail(const std::string& templatePath) {
    if (m_server == nullptr) return nullptr;
    // Stays null if the call succeeds without setting it, so that case also reads as no picture.
    BITMAPINFOHEADER* dib = nullptr;
    if (FAILED(m_server->GetThumbnail(templatePath.c_str(), &dib))) return nullptr;
    return dib;
}
