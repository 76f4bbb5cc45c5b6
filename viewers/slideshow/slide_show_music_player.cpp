/*
 * Adapts CDShowGraphPlayer to the player interface, turning its HRESULTs and its integer
 * completion value into bools.
 */
#include "viewers/slideshow/slide_show_music_player.h"

#include "playback/players/graph_player.h"

namespace {

class CGraphMusicPlayer : public ISlideShowMusicPlayer {
 public:
  bool Create() { return SUCCEEDED(m_graph.CreateGraph()); }
  bool Open(const std::string& path) override { return SUCCEEDED(m_graph.Open(path.c_str())); }
  void PlayPause() override { m_graph.PlayPause(); }
  bool IsRunning() const override { return m_graph.IsRunning(); }
  bool IsComplete() override { return m_graph.IsComplete() != 0; }
  void Stop() override { m_graph.Stop(); }

 private:
  CDShowGraphPlayer m_graph;
};

}  // namespace

std::unique_ptr<ISlideShowMusicPlayer> MakeGraphMusicPlayer() {
  auto player = std::make_unique<CGraphMusicPlayer>();
  // Null here makes RunMusic leave its loop, so the music ends instead of moving on to the
  // following file.
  if (!player->Create()) return nullptr;
  return player;
}
