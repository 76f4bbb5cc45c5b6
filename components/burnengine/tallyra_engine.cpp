#include "components/burnengine/tallyra_engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "burning/burn_services.h"
#include "platform/com/com_runtime.h"

namespace {

std::mutex g_tallyraServicesMutex;
IBurnServices* g_tallyraServices = nullptr;

IBurnServices* TallyraServices() {
    std::lock_guard<std::mutex> lock(g_tallyraServicesMutex);
    return g_tallyraServices;
}

// Copies `text` into a fixed field, cut to leave its terminating NUL.
template <std::size_t N>
void TallyraCopyName(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

char TallyraUpper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

// Capacity in 2048-byte sectors of the image writer's blank disc.
constexpr std::int32_t kTallyraDvdSectors = 2295104;
constexpr std::int32_t kTallyraCdSectors = 359847;

}  // namespace

void SetTallyraBurnServices(IBurnServices* services) {
    std::lock_guard<std::mutex> lock(g_tallyraServicesMutex);
    g_tallyraServices = services;
}

void RegisterTallyraClass() {
    static const struct Registration {
        DWORD cookie = 0;
        Registration() {
            CComPtr<CComClassFactory<CTallyraEngine>> factory = CComClassFactory<CTallyraEngine>::Make();
            CoRegisterClassObject(CLSID_Tallyra, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        }
        ~Registration() {
            if (cookie != 0) CoRevokeClassObject(cookie);
        }
    } registration;
}

std::uint32_t TallyraImageMedium(int projectType) {
    switch (projectType) {
        case 3: return kMediaDvdR;
        case 4:
        case 5: return kMediaCdR;
        default: return kMediaDvdPlusR;
    }
}

HRESULT CTallyraEngine::Init() {
    m_initialised = true;
    m_status = TallyraStatus{};
    return S_OK;
}

HRESULT CTallyraEngine::Uninit() {
    m_initialised = false;
    return S_OK;
}

HRESULT CTallyraEngine::GetStatus(TallyraStatus* status) {
    if (status == nullptr) return E_POINTER;
    *status = m_status;
    return S_OK;
}

HRESULT CTallyraEngine::EnumRecorders(int* count, TallyraRecorderRecord* records) {
    if (count == nullptr || records == nullptr) return E_POINTER;
    if (!m_initialised) return E_UNEXPECTED;
    const int room = std::min(*count, kTallyraMaxRecorders);
    int filled = 0;
    auto add = [&](char letter, std::uint32_t mask, const std::string& vendor, const std::string& model) {
        if (filled >= room) return;
        TallyraRecorderRecord& record = records[filled++];
        std::memset(&record, 0, sizeof(record));
        record.driveLetter = letter;
        record.mediaMask = mask;
        TallyraCopyName(record.vendor, vendor);
        TallyraCopyName(record.model, model);
    };
    add(0, kMediaCdR | kMediaDvdR | kMediaDvdPlusR, "Image", "Recorder");
    if (IBurnServices* services = TallyraServices()) {
        IBurnDeviceManager& devices = services->GetDeviceManager();
        for (int index = 0; index < devices.GetRecorderCount(); ++index) {
            RecorderInfo info;
            if (index == kImageRecorder || !devices.IsWriter(index) || !devices.HasDriveLetter(index)) continue;
            if (!devices.GetRecorderInfo(index, &info) || info.driveLetter == 0) continue;
            if (TallyraUpper(info.driveLetter) == kTallyraImageWriterLetter) continue;
            add(TallyraUpper(info.driveLetter), info.writableMask, info.vendor, info.model);
        }
    }
    add(kTallyraImageWriterLetter, kMediaCdR | kMediaCdRw | kMediaDvdPlusR | kMediaDvdPlusRw,
        kTallyraImageWriterVendor, kTallyraImageWriterModel);
    *count = filled;
    return S_OK;
}

int CTallyraEngine::FindServicesRecorder(char driveLetter) const {
    IBurnServices* services = TallyraServices();
    if (services == nullptr || driveLetter == 0) return -1;
    IBurnDeviceManager& devices = services->GetDeviceManager();
    for (int index = 0; index < devices.GetRecorderCount(); ++index) {
        RecorderInfo info;
        if (index == kImageRecorder || !devices.GetRecorderInfo(index, &info)) continue;
        if (info.driveLetter != 0 && TallyraUpper(info.driveLetter) == TallyraUpper(driveLetter)) return index;
    }
    return -1;
}

HRESULT CTallyraEngine::Open(char driveLetter) {
    if (!m_initialised) return E_UNEXPECTED;
    if (TallyraUpper(driveLetter) == kTallyraImageWriterLetter) return S_OK;
    const int index = FindServicesRecorder(driveLetter);
    if (index < 0) return E_INVALIDARG;
    ::DiscInfo disc;
    return TallyraServices()->GetDeviceManager().GetDiscInfo(index, &disc) ? S_OK : E_FAIL;
}

HRESULT CTallyraEngine::Close(char driveLetter) {
    if (TallyraUpper(driveLetter) == kTallyraImageWriterLetter) return S_OK;
    return FindServicesRecorder(driveLetter) < 0 ? E_INVALIDARG : S_OK;
}

HRESULT CTallyraEngine::DiscInfo(char driveLetter, std::int32_t* values) {
    if (values == nullptr) return E_POINTER;
    if (!m_initialised) return E_UNEXPECTED;
    std::fill(values, values + kTallyraDiscValues, 0);
    if (TallyraUpper(driveLetter) == kTallyraImageWriterLetter) {
        const std::uint32_t medium = TallyraImageMedium(m_imageProjectType);
        values[0] = static_cast<std::int32_t>(medium);
        values[4] = medium == kMediaCdR ? kTallyraCdSectors : kTallyraDvdSectors;
        values[8] = 1;
        return S_OK;
    }
    const int index = FindServicesRecorder(driveLetter);
    if (index < 0) return E_INVALIDARG;
    ::DiscInfo disc;
    if (!TallyraServices()->GetDeviceManager().GetDiscInfo(index, &disc)) return E_FAIL;
    values[0] = static_cast<std::int32_t>(disc.mediaType);
    values[1] = disc.state != kDiscBlank ? 1 : 0;
    values[2] = disc.state == kDiscComplete ? 1 : 0;
    values[3] = static_cast<std::int32_t>(disc.usedSectors);
    values[4] = static_cast<std::int32_t>(disc.capacitySectors);
    values[8] = disc.layerCount;
    return S_OK;
}

HRESULT CTallyraEngine::Tray(char driveLetter, int open) {
    if (TallyraUpper(driveLetter) == kTallyraImageWriterLetter) return S_OK;
    const int index = FindServicesRecorder(driveLetter);
    if (index < 0) return E_INVALIDARG;
    IBurnDeviceManager& devices = TallyraServices()->GetDeviceManager();
    const int previous = devices.GetCurrentRecorder();
    devices.SelectRecorder(index);
    devices.EjectDisc(open != 0);
    devices.SelectRecorder(previous);
    return S_OK;
}

HRESULT CTallyraEngine::Erase(char driveLetter, int /*mode*/) {
    if (!m_initialised) return E_UNEXPECTED;
    if (TallyraUpper(driveLetter) == kTallyraImageWriterLetter) {
        // The image writer's disc is always blank: the erase is done at once.
        m_status = TallyraStatus{};
        m_status.flags = kTallyraFinished;
        m_status.done = m_status.total = 100;
        return S_OK;
    }
    // The burn services have no erase: a recorder's disc cannot be erased here.
    if (FindServicesRecorder(driveLetter) < 0) return E_INVALIDARG;
    m_status = TallyraStatus{};
    m_status.flags = kTallyraFailed;
    return E_NOTIMPL;
}

HRESULT CTallyraEngine::Notify(char /*driveLetter*/, int /*stage*/) { return S_OK; }

HRESULT CTallyraEngine::SetImageProjectType(int projectType) {
    if (projectType < 1 || projectType > 5) return E_INVALIDARG;
    m_imageProjectType = projectType;
    return S_OK;
}
