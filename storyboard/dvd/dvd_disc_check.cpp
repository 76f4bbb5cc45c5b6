// The disc side of the DVD output step before the render: the recorders of
// the burning engine, the check (and erase) of the disc in the chosen one,
// and the authoring's disc kind and recorder.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "components/burnengine/tallyra.h"
#include "idl/dvd_author.h"
#include "platform/com/activation.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"

namespace {

// Capability bits that make a recorder worth offering: CD-RW, DVD-RW,
// DVD+RW, DVD-RAM, DVD+R and DVD-RAM with protection.
constexpr std::uint32_t kDiscCheckQualifyingMask = 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
// FindRecorderIndex passes over an authoring recorder with exactly this name.
constexpr const char* kDiscCheckVirtualDrive = "Virtual Drive";

// A text field of an engine record, read within its bytes.
std::string DiscCheckField(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

bool CDVDOutputWnd::MediaIn(std::uint32_t media, std::initializer_list<std::uint32_t> set) {
    return std::find(set.begin(), set.end(), media) != set.end();
}

// ---- recorders ----------------------------------------------------------------------------------------

void CDVDOutputWnd::ListRecorders() {
    // Emptied first, so a failure at any step below leaves no recorders rather than stale ones.
    m_recorders.clear();
    ITallyra* engine = nullptr;
    const HRESULT made = m_context.makeBurnEngine
                             ? m_context.makeBurnEngine(&engine)
                             : CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                                      reinterpret_cast<void**>(&engine));
    if (FAILED(made) || engine == nullptr) return;
    // The member takes over the reference before Init is tried, so ReleaseDiscObjects lets the
    // engine go even when Init fails.
    m_burnEngine = engine;
    if (FAILED(m_burnEngine->Init())) return;
    TallyraRecorderRecord records[kMaxRecorders] = {};
    // Goes in as the room in the array and comes back as the number of records; the clamp below
    // keeps the loop inside the array whatever comes back.
    int count = kMaxRecorders;
    if (FAILED(m_burnEngine->EnumRecorders(&count, records))) return;
    count = std::clamp(count, 0, kMaxRecorders);
    // Record 0 is the engine's image recorder, not a drive.
    for (int index = 1; index < count; ++index) {
        const TallyraRecorderRecord& record = records[index];
        // One bit of the mask is enough: capabilities 0x41 share 0x40 with it and stay, while 0x1
        // alone is skipped.
        if ((record.capabilities & kDiscCheckQualifyingMask) == 0) continue;
        SDVDRecorder recorder;
        recorder.letter = TallyraLetter(record.key);
        recorder.vendor = DiscCheckField(record.vendor, sizeof(record.vendor));
        recorder.model = DiscCheckField(record.product, sizeof(record.product));
        m_recorders.push_back(std::move(recorder));
    }
}

// ---- the disc ------------------------------------------------------------------------------------------

bool CDVDOutputWnd::PrepareDisc(UINT* errorText) {
    *errorText = kBurnFailedText;
    // The general failure text is already set at this point, so the returns that set no text of
    // their own report that one.
    if (m_burnEngine == nullptr) return false;
    const char letter = m_selectedRecorder;
    const int type = ProjectType();
    m_burnEngine->SetImageProjectType(type);
    m_discInfo.fill(0);
    // The disc record is zeroed before it is filled, and both calls must succeed before its values
    // are judged. CheckDiscMedium and the write flags of the later steps read the same record.
    if (FAILED(m_burnEngine->DiscInfo(letter, m_discInfo.data())) || FAILED(m_burnEngine->Open(letter))) {
        *errorText = kNotReadyText;
        m_burnEngine->Tray(letter, 1);
        return false;
    }
    if (const UINT refused = CheckDiscMedium(type); refused != 0) {
        *errorText = refused;
        m_burnEngine->Tray(letter, 1);
        return false;
    }
    // Either value at zero means no erase is needed. CheckDiscMedium has already refused media 2,
    // 16 and 256 with a non-zero third value, so the question below comes up only for media 4, 32,
    // 64 and 128.
    if (m_discInfo[1] == 0 || m_discInfo[2] == 0) return true;

    if (MessageBox(GetSafeHwnd(), LoadResString(kEraseQuestionText), kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        m_burnEngine->Tray(letter, 1);
        *errorText = kBurnCanceledText;
        return false;
    }
    // Opened a second time before the erase; if that fails, the caller gets the general failure
    // text.
    if (FAILED(m_burnEngine->Open(letter))) return false;
    return EraseDisc(letter);
}

// Two separate tests must both pass: the medium suits the project type, and the disc can take a
// write. Type 1 on medium 16 passes while m_discInfo[2] is 0 and is refused otherwise; type 2 on
// medium 32 is refused whatever the disc holds. Answers 0 for a good disc, else the text to show.
UINT CDVDOutputWnd::CheckDiscMedium(int type) const {
    const auto media = static_cast<std::uint32_t>(m_discInfo[0]);
    bool compatible = false;
    switch (type) {
        case 1: compatible = MediaIn(media, {16, 32, 64, 256}); break;
        case 2: compatible = MediaIn(media, {256, 64}); break;
        case 3: compatible = MediaIn(media, {16, 32, 128}); break;
        case 4:
        case 5: compatible = MediaIn(media, {2, 4}); break;
        default: break;
    }
    bool usable = false;
    if (MediaIn(media, {2, 16, 256})) {
        usable = m_discInfo[2] == 0;
    } else if (MediaIn(media, {4, 32, 64, 128})) {
        // These media pass whatever they hold, since PrepareDisc offers to erase them.
        usable = true;
    }
    return compatible && usable ? 0 : kIncompatibleText;
}

bool CDVDOutputWnd::EraseDisc(char letter) {
    m_progress = std::make_shared<CProgressWindow>(GetSafeHwnd());
    // A reference of its own keeps the window alive through the loop, where pumped messages may
    // reach code that resets the member.
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    m_burnEngine->Notify(letter, kTallyraBeforeErase);
    bool erased = false;
    if (SUCCEEDED(m_burnEngine->Erase(letter, kTallyraQuickErase))) {
        progress->SetCaptionId(kErasingText, TRUE);
        for (;;) {
            TallyraStatus status{};
            if (FAILED(m_burnEngine->GetStatus(&status))) break;
            if ((status.state & kTallyraRunning) != 0) {
                // Percent of the blocks: 512 of 2048 shows 25. A total of zero is left out because
                // it would divide by zero. SetPos answering false is a cancel request; it is
                // cleared and the erase goes on.
                if (status.blocksTotal != 0 && !progress->SetPos(status.blocksWritten * 100 / status.blocksTotal, 100)) {
                    progress->ClearCancel();
                }
            } else if ((status.state & kTallyraFinished) != 0) {
                progress->SetPos(100, 100);
                erased = true;
                break;
            } else {
                break;  // failed (0x20) or aborted (0x40)
            }
            progress->PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(kErasePollMs));
        }
    }
    // Sent after success, failure and an erase that did not start alike, to pair with the notice
    // before it.
    m_burnEngine->Notify(letter, kTallyraAfterErase);
    return erased;
}

// ---- the disc kind and the recorder -----------------------------------------------------------------

int CDVDOutputWnd::DiscKindOfType(int type) {
    switch (type) {
        case 1: return kDVDKindVideo;
        case 2: return kDVDKindPlusVR;
        case 3: return kDVDKindMinusVR;
        case 4: return kDVDKindVCD;
        case 5: return kDVDKindSVCD;
        default: return 0;
    }
}

// Hands the project's disc kind to the authoring, then looks for the chosen drive among its
// recorders. The answer is that recorder's index, or -1.
int CDVDOutputWnd::SetDiscKindFromType() {
    if (m_author == nullptr) return -1;
    m_author->SetDiscKind(DiscKindOfType(ProjectType()));
    return FindRecorderIndex();
}

int CDVDOutputWnd::FindRecorderIndex() {
    if (m_author == nullptr) return -1;
    LONG count = 0;
    if (FAILED(m_author->GetRecorderCount(&count))) return -1;
    for (LONG index = 0; index < count; ++index) {
        char name[kDVDRecorderNameChars] = {};
        if (FAILED(m_author->GetRecorderName(index, name))) continue;
        // Ends the text by force, so the comparison below cannot run past the buffer.
        name[kDVDRecorderNameChars - 1] = '\0';
        if (std::strcmp(name, kDiscCheckVirtualDrive) == 0) continue;
        // The drive letter is the second character of the name, so with 'E' selected a name that
        // begins "(E" matches. Testing the first character keeps an empty name out. The match is
        // also selected in the authoring; when -1 comes back, nothing was.
        if (name[0] != '\0' && name[1] == m_selectedRecorder) {
            m_author->SelectRecorder(index);
            return static_cast<int>(index);
        }
    }
    return -1;
}
