#pragma once
// CTallyraEngine: the burning engine object (CLSID_Tallyra) over the
// program's burn services. See tallyra.h for what it answers.

#include <vector>

#include "components/burnengine/tallyra.h"
#include "platform/com/server.h"

class CTallyraEngine final : public CComObjectBase<CTallyraEngine, ITallyra> {
 public:
    CTallyraEngine() = default;

    HRESULT Init() override;
    HRESULT Uninit() override;
    HRESULT GetStatus(TallyraStatus* status) override;
    HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override;
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Open(char driveLetter) override;
    HRESULT Close(char driveLetter) override;
    HRESULT DiscInfo(char driveLetter, std::int32_t* values) override;
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Tray(char driveLetter, int open) override;
    HRESULT Erase(char driveLetter, int mode) override;
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Notify(char driveLetter, int stage) override;
    HRESULT SetImageProjectType(int projectType) override;

 private:
    // The services' recorder index of a drive letter; -1 when none.
    int FindServicesRecorder(char driveLetter) const;

    bool m_initialised = false;
    int m_imageProjectType = 1;
    TallyraStatus m_status{};
};
