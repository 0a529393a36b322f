// The remarks over the panels that close practice, qualifying and warm-up of a grand-prix
// weekend, the way a broadcast fills the pause between sessions.
//
// Each module speaks while its activity condition holds and stops the speech (STOP_COMMENTARY)
// on the first tick it no longer does. Bit 0 of the state word follows the panel; bits 1 to 3
// are once-flags per session.
#pragma once

#include <cstdint>

namespace GameUpdateCommentary {

class CCommentaryUpdate;

// The grand-prix weekend modes: single, full and custom grand prix, team-mate challenge,
// domination.
bool IsGrandPrixMode(int32_t mode);

class CSessionTV {
 public:
  static constexpr int32_t kActive = 1, kOnce1 = 2, kOnce2 = 4, kOnce3 = 8;

  virtual ~CSessionTV() = default;
  void Init(CCommentaryUpdate* director);
  void Reset() { mBits = 0; }
  void Clean() {}
  void Update();

  CCommentaryUpdate* mpDirector = nullptr;
  int32_t mBits = 0;

 protected:
  virtual bool Active() const = 0;
  virtual void Remarks() = 0;
  // The weather phrases of the module: dry, then the two of each wet condition.
  void WeatherRemark(const int32_t (&phrases)[5], int32_t kind) const;
};

class CPractiseTV : public CSessionTV {
 protected:
  bool Active() const override;
  void Remarks() override;
};

class CQualifyingTV : public CSessionTV {
 protected:
  bool Active() const override;
  void Remarks() override;
};

class CWarmupTV : public CSessionTV {
 protected:
  bool Active() const override;
  void Remarks() override;
};

}  // namespace GameUpdateCommentary
