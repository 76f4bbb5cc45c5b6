#pragma once
// The preview panel's player in the program: the preview player over the
// project, opened for the panel's picture size.

#include <functional>
#include <memory>

#include "playback/player/player_services.h"
#include "storyboard/preview/story_preview_control.h"

class CMediaPlayer;

class CMediaPreviewPlayer : public IPreviewPlayer {
 public:
    explicit CMediaPreviewPlayer(std::unique_ptr<CMediaPlayer> player);
    ~CMediaPreviewPlayer() override;

    int Seek(int ms) override;
    int Play() override;
    void Pause() override;
    void Stop(bool rewind) override;
    void GoToStart() override;
    void GoToEnd() override;
    void StepForward() override;
    void StepBackward() override;
    void SetVolume(int volume) override;
    unsigned GetPosition() override;
    int GetState() override;
    void GetPictureRect(RECT* rect) override;
    int Reopen() override;

    CMediaPlayer& Player() { return *m_player; }

 private:
    std::unique_ptr<CMediaPlayer> m_player;
};

// A factory of preview players over the services each new player gets;
// null when the player cannot be opened for the size.
PreviewPlayerFactory MakeMediaPreviewPlayerFactory(std::function<PlayerServices()> makeServices);
