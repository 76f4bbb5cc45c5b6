/*
 * Switches a UDF driver off or on for one drive and reads its state by sending control requests
 * through the channel in the hooks. Each public call opens the channel, notes the outcome in
 * m_open, runs the private request helpers and closes again before it returns. The helpers check
 * m_open first, so they work only inside such a call. Commands begin with a 16-byte GUID; the
 * status request has no input, and its reply is recognised by a GUID instead. m_open is shared
 * without a lock, so calls on one object must not overlap.
 */
#include "libs/devmgr/udf_driver_control.h"

#include <array>
#include <cstring>

#include "platform/com/guid.h"

namespace {

constexpr GUID kReadControl = MakeGuid("{9336BB06-BCDA-4A64-B7F3-98D31DE72519}");
constexpr GUID kWriteControl = MakeGuid("{AA72C2AE-BCF4-4212-929B-29092CF67D2F}");
constexpr GUID kDismount = MakeGuid("{FD3E0CFD-8745-48D1-B9D4-70210CA91885}");
constexpr GUID kFirstEnable = MakeGuid("{8E395901-C6BA-4825-A235-DC8E1D0DA1B6}");
constexpr GUID kSecondEnable = MakeGuid("{6F679832-0099-44DE-8E6D-5638FB721D9C}");
constexpr GUID kStatusSignature = MakeGuid("{21C980A2-5F9C-42FA-95D0-10A9A3E3F9F9}");

// Reads low byte first whatever the host's order. The bytes are widened before shifting so that
// the top one can't overflow a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

class CNoDriverChannel final : public IUdfDriverChannel {
 public:
  bool Open(int) override { return false; }
  bool Control(DWORD, const void*, DWORD, void*, DWORD, DWORD*) override { return false; }
  void Close() override {}
};

}  // namespace

// With this channel an open always fails, so Disable and Enable give FALSE, Status gives 0 and
// IsEnabled gives false.
std::unique_ptr<IUdfDriverChannel> CreateSystemUdfChannel() { return std::make_unique<CNoDriverChannel>(); }

CUdfDriverControl::CUdfDriverControl(Hooks hooks) : m_hooks(std::move(hooks)) {}

// A closed channel, a refused request and a control word of zero all come back as 0.
std::uint32_t CUdfDriverControl::ReadControl() {
  if (!m_open) return 0;
  const auto in = GuidToBytes(kReadControl);
  std::uint8_t out[4] = {};
  DWORD returned = 0;
  if (!m_hooks.channel->Control(udf::kControlCode, in.data(), 16, out, 4, &returned)) return 0;
  return Le32(out);
}

// The request is the GUID followed by the value low byte first, 20 bytes together.
HRESULT CUdfDriverControl::WriteControl(std::uint32_t value) {
  if (!m_open) return E_FAIL;
  std::uint8_t in[20];
  const auto guid = GuidToBytes(kWriteControl);
  std::memcpy(in, guid.data(), 16);
  for (int i = 0; i < 4; ++i) in[16 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  DWORD returned = 0;
  return m_hooks.channel->Control(udf::kControlCode, in, 20, nullptr, 0, &returned) ? S_OK : E_FAIL;
}

// Unlike the other helpers, this one reports success when nothing is open.
HRESULT CUdfDriverControl::Dismount() {
  if (!m_open) return S_OK;
  const auto in = GuidToBytes(kDismount);
  DWORD returned = 0;
  return m_hooks.channel->Control(udf::kDismountCode, in.data(), 16, nullptr, 0, &returned) ? S_OK : E_FAIL;
}

HRESULT CUdfDriverControl::EnableStep(bool first) {
  if (!m_open) return E_FAIL;
  const auto in = GuidToBytes(first ? kFirstEnable : kSecondEnable);
  DWORD returned = 0;
  return m_hooks.channel->Control(udf::kEnableCode, in.data(), 16, nullptr, 0, &returned) ? S_OK : E_FAIL;
}

// Accepts a reply only if all 128 bytes arrived and the first 16 are the signature. The buffer is
// zeroed first, so it holds no stale bytes after an early failure.
HRESULT CUdfDriverControl::ReadStatus(std::uint8_t (&reply)[udf::kStatusSize]) {
  std::memset(reply, 0, sizeof(reply));
  if (!m_open) return E_FAIL;
  DWORD returned = 0;
  if (!m_hooks.channel->Control(udf::kStatusCode, nullptr, 0, reply, sizeof(reply), &returned)) return E_FAIL;
  if (returned < sizeof(reply)) return E_FAIL;
  const auto signature = GuidToBytes(kStatusSignature);
  return std::memcmp(reply, signature.data(), 16) == 0 ? S_OK : E_FAIL;
}

// TRUE means that this call switched the driver off; a drive with bit 0 already set gives FALSE.
BOOL CUdfDriverControl::Disable(int letter) {
  m_open = m_hooks.channel->Open(letter);
  if (!m_open) return FALSE;
  const std::uint32_t control = ReadControl();
  if (m_hooks.trace) {
    // The trace looks at the whole word, not at bit 0: 0x40 prints 1 although the driver is still
    // on.
    m_hooks.trace(control != 0 ? "ubsDisableQXVUDF nControl=1\n" : "ubsDisableQXVUDF nControl=0\n");
  }
  BOOL done = FALSE;
  if ((control & 1) == 0) {
    // The OR keeps the other control bits. The dismount is sent even if the write failed, but both
    // must succeed before the tray moves.
    const HRESULT written = WriteControl(control | 1);
    const HRESULT dismounted = Dismount();
    if (SUCCEEDED(written) && SUCCEEDED(dismounted)) {
      if (m_hooks.eject) {
        m_hooks.eject(letter, 1);
        m_hooks.eject(letter, 0);
      }
      done = TRUE;
    }
  }
  m_hooks.channel->Close();
  m_open = false;
  return done;
}

BOOL CUdfDriverControl::Enable(int letter) {
  m_open = m_hooks.channel->Open(letter);
  if (!m_open) return FALSE;
  if (FAILED(EnableStep(true))) {
    m_hooks.channel->Close();
    m_open = false;
    return FALSE;
  }
  m_hooks.channel->Close();
  // The volume stays closed during the first wait and is opened afresh for the second step.
  m_open = false;
  if (m_hooks.sleep) m_hooks.sleep(1000);
  m_open = m_hooks.channel->Open(letter);
  if (!m_open) return FALSE;
  if (m_hooks.sleep) m_hooks.sleep(3000);
  // The value read is dropped; the write below sets the whole word to 0.
  ReadControl();
  BOOL done = FALSE;
  // The second step is sent only after the write has succeeded.
  if (SUCCEEDED(WriteControl(0)) && SUCCEEDED(EnableStep(false))) done = TRUE;
  m_hooks.channel->Close();
  m_open = false;
  return done;
}

int CUdfDriverControl::Status(int letter) {
  m_open = m_hooks.channel->Open(letter);
  int bits = 0;
  std::uint8_t reply[udf::kStatusSize];
  if (m_open && SUCCEEDED(ReadStatus(reply))) {
    bits = reply[64] & 0x03;
    // Mapping 0 to 4 keeps a result of 0 for the case where no valid reply came.
    if (bits == 0) bits = 4;
    const std::uint32_t at28 = Le32(reply + 28);
    if (at28 >= 1 && at28 <= 49) bits |= 8;
    const std::uint32_t at68 = Le32(reply + 68);
    if (at68 >= 1 && at68 <= 9) bits |= 0x10;
  }
  if (m_open) m_hooks.channel->Close();
  m_open = false;
  return bits;
}

bool CUdfDriverControl::IsEnabled(int letter) {
  m_open = m_hooks.channel->Open(letter);
  const std::uint32_t control = m_open ? ReadControl() : 1;
  if (m_open) m_hooks.channel->Close();
  m_open = false;
  return (control & 1) == 0;
}
