/*
 * Adapts CMediaPlayer to the player interface the preview panel drives, and builds the factory
 * through which the panel opens such players.
 */
#include "storyboard/preview/preview_player.h"

#include "playback/player/media_player.h"

// The player must not be null: the forwarding methods use it unchecked.
CMediaPreviewPlayer::CMediaPreviewPlayer(std::unique_ptr<CMediaPlayer> player) : m_player(std::move(player)) {}

CMediaPreviewPlayer::~CMediaPreviewPlayer() = default;

int CMediaPreviewPlayer::Seek(int ms) { return m_player->Seek(ms, TRUE); }
int CMediaPreviewPlayer::Play() { return m_player->Play(); }
void CMediaPreviewPlayer::Pause() { m_player->Pause(); }
void CMediaPreviewPlayer::Stop(bool rewind) { m_player->Stop(rewind ? TRUE : FALSE); }
void CMediaPreviewPlayer::GoToStart() { m_player->GoToStart(); }
void CMediaPreviewPlayer::GoToEnd() { m_player->GoToEnd(); }
void CMediaPreviewPlayer::StepForward() { m_player->StepForward(); }
void CMediaPreviewPlayer::StepBackward() { m_player->StepBackward(); }
void CMediaPreviewPlayer::SetVolume(int volume) { m_player->SetVolume(volume); }
unsigned CMediaPreviewPlayer::GetPosition() { return m_player->GetPosition(); }
int CMediaPreviewPlayer::GetState() { return m_player->GetState(); }
// Asking for the rectangle is a real paint, so it draws the frame as well as filling rect.
void CMediaPreviewPlayer::GetPictureRect(RECT* rect) { m_player->Paint(rect, TRUE); }
int CMediaPreviewPlayer::Reopen() { return m_player->Reopen(); }

PreviewPlayerFactory MakeMediaPreviewPlayerFactory(std::function<PlayerServices()> makeServices) {
    // The lambda keeps its own copy of makeServices and calls it for each player, so services are
    // made anew every time.
    return [makeServices](CTimelineElement* source, int mode, int width, int height,
                          int flag) -> std::unique_ptr<IPreviewPlayer> {
        auto player = std::make_unique<CMediaPlayer>(source, mode, makeServices());
        // A result of 0 or less counts as a failed opening; the player is destroyed on return and
        // the panel gets null.
        if (player->SetOutputSize(width, height, flag != 0 ? TRUE : FALSE) <= 0) return nullptr;
        return std::make_unique<CMediaPreviewPlayer>(std::move(player));
    };
}
