// The physics manager on the sample circuit: the first frame parses the circuit's collision files
// and the setup parameters, and the cars stand on the circuit's ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/messages.h"
#include "physics/physics_game.h"
#include "platform/ee/arena.h"
#include "tools/mkdisc/car_setup_params_writer.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/collision_writer.h"

namespace {

void SendWords(int id, std::initializer_list<s32> words) {
  s32 record[64] = {};
  int i = 0;
  for (s32 w : words) record[i++] = w;
  gpMessageChains->ExecuteChain(id, record);
}

// A loaded image in the arena, where the resource layer puts files (the relocated offsets are
// 32-bit addresses).
class ArenaImage {
 public:
  ArenaImage() = default;
  explicit ArenaImage(const mkdisc::Bytes& bytes) { Assign(bytes); }
  ~ArenaImage() { Release(); }
  ArenaImage(const ArenaImage&) = delete;
  ArenaImage& operator=(const ArenaImage&) = delete;
  void Assign(const mkdisc::Bytes& bytes) {
    Release();
    mSize = bytes.size();
    mpData = static_cast<u8*>(ee::ArenaAlloc(static_cast<u32>(mSize), 64));
    std::memcpy(mpData, bytes.data(), mSize);
  }
  u8* data() { return mpData; }
  size_t size() const { return mSize; }

 private:
  void Release() {
    if (mpData) ee::ArenaFree(mpData);
    mpData = nullptr;
  }
  u8* mpData = nullptr;
  size_t mSize = 0;
};

// The loaded images as the resource layer would hold them; the test owns the bytes.
void Attach(cRESOURCE& resource, ArenaImage& image) {
  resource.mpData = image.data();
  resource.mLoadedSize = static_cast<s32>(image.size());
}
void Detach(cRESOURCE& resource) {
  resource.mpData = nullptr;
  resource.mLoadedSize = 0;
}

class PhysicsGameCircuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
    mGroundBytes = mkdisc::WriteSampleCollisionGround(circuit);
    mGroundFile.Assign(mGroundBytes);
    mEdgeFile.Assign(mkdisc::WriteSampleCollisionEdges(circuit));
    mParams = mkdisc::SampleCarSetupParams();
    mParamsFile.Assign(mkdisc::WriteCarSetupParams(mParams));
    mGame = std::make_unique<PhysicsGame>();
    mGame->SetWorld(&mWorld);
    mGame->Init();
  }
  void TearDown() override {
    for (int i = 1; i < 4; ++i) Detach(mGame->mResources[i]);
    mGame->Clean();
  }
  void AttachAll() {
    Attach(mGame->mResources[1], mGroundFile);
    Attach(mGame->mResources[2], mEdgeFile);
    Attach(mGame->mResources[3], mParamsFile);
  }
  // Player 1 in car 0, placed at a point (identity orientation).
  void PlacePlayer(f32 x, f32 y, f32 z) {
    SendWords(GAME_STATE_CAR_TYPE, {0, 1});
    SendWords(GAME_STATE_CAR_ACTIVE, {0, 1});
    f32 record[20] = {};
    record[4] = record[9] = record[14] = 1.0f;
    record[16] = x, record[17] = y, record[18] = z;
    record[19] = 1.0f;
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
  }

  mkdisc::Bytes mGroundBytes;
  ArenaImage mGroundFile, mEdgeFile, mParamsFile;
  mkdisc::CarSetupParamsContent mParams;
  PhysicsWorld mWorld;
  std::unique_ptr<PhysicsGame> mGame;
};

TEST_F(PhysicsGameCircuitTest, FirstFrameParsesTheFilesAndInstallsTheCircuit) {
  AttachAll();
  mGame->Update();
  EXPECT_EQ(mGame->mFirstFrameDone, 1u);
  EXPECT_TRUE(mGame->mCollision.mGroundParsed);
  EXPECT_TRUE(mGame->mCollision.mEdgesParsed);
  EXPECT_TRUE(mGame->mSetupParams.Valid());
  EXPECT_EQ(mGame->mCarSetupsReady, 1u);
  EXPECT_EQ(&mWorld.Ground(), &mGame->mCollision.mGround);
  EXPECT_EQ(mWorld.mpEdgeGrid, mEdgeFile.data());
  EXPECT_EQ(mGame->mpGroundGrid, mGroundFile.data());
  // Every AI engine starts from the first engine block.
  ASSERT_FALSE(mParams.mEngines.empty());
  const f32 revLimit = mParams.mEngines[0].mParameter4;
  if (revLimit > 0.0f)
    for (const AICarSlot& a : mGame->mAICars) EXPECT_EQ(a.mCar.mEngine.mRevLimit, revLimit);
  // A second first frame (after Reinit) finds everything parsed and changes nothing.
  mGame->Reinit();
  mGame->Update();
  EXPECT_EQ(mGame->mFirstFrameDone, 1u);
  EXPECT_EQ(&mWorld.Ground(), &mGame->mCollision.mGround);
}

TEST_F(PhysicsGameCircuitTest, TrackDistancesSetTheGroundFilesTrackLength) {
  AttachAll();
  mGame->Update();
  mGame->mCarDistances.mTrackLength = 4321.0f;
  mGame->mCarDistances.mAny = 1;
  mGame->Update();
  f32 stored;
  std::memcpy(&stored, mGroundFile.data() + 0x2C, sizeof stored);
  EXPECT_EQ(stored, 4321.0f);
}

TEST_F(PhysicsGameCircuitTest, PlacedCarSettlesOnTheCircuitGround) {
  AttachAll();
  const mkdisc::CircuitSample& start = mkdisc::SampleCircuit(false).mCentre[10];
  PlacePlayer(start.mX, start.mY, start.mZ);
  std::vector<CarUpdateData> records;
  struct Keep : MESSAGE_HANDLER {
    std::vector<CarUpdateData>* mpOut;
    void Handle(void* r) override {
      CarUpdateData copy;
      std::memcpy(&copy, r, sizeof copy);
      mpOut->push_back(copy);
    }
  } keep;
  keep.mpOut = &records;
  gpMessageChains->ChainHandler(CAR_UPDATED, &keep);
  for (int t = 0; t < 72; ++t) mGame->Update();
  gpMessageChains->UnchainHandler(CAR_UPDATED, &keep);
  ASSERT_FALSE(records.empty());
  const CarUpdateData& r = records.back();
  const Vec4 p = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2]);
  const f32 ground = GetGroundHeight(p);
  EXPECT_NEAR(ground, start.mY, 0.01f);
  // Placed at the grid height, it has sunk onto its springs and come to rest, still published
  // every tick (the world kept it).
  EXPECT_EQ(records.size(), 71u);
  EXPECT_GT(r.mPosition[1], ground);
  EXPECT_LT(r.mPosition[1], ground + 0.2f);
  EXPECT_LT(std::fabs(r.mVelocity[1]), 0.01f);
  for (const CarWheelState& w : r.mWheelsA) {
    // The tyre touches the circuit's triangles, its centre a tyre radius above them.
    const f32 under = GetGroundHeight(V4(w.mVectorB[0], 0.0f, w.mVectorB[2]));
    EXPECT_NEAR(w.mVectorB[1], under, 0.02f);
    EXPECT_GT(w.mPosition[1], under + 0.2f);
    EXPECT_LT(w.mPosition[1], under + 0.4f);
    EXPECT_EQ(w.mRows[3][1], w.mPosition[1]);
    EXPECT_NE(w.mWord2, 0);
    EXPECT_EQ(w.mWord1, 1);
    EXPECT_EQ(w.mWord0, 0);  // on the track
  }
}

TEST_F(PhysicsGameCircuitTest, MalformedGroundFileIsRefusedAndTheRaceGoesOn) {
  AttachAll();
  ArenaImage broken(mkdisc::Bytes(mGroundBytes.begin(), mGroundBytes.begin() + 16));
  Attach(mGame->mResources[1], broken);
  mGame->Update();
  EXPECT_EQ(mGame->mFirstFrameDone, 1u);
  EXPECT_TRUE(mGame->mCollision.mGroundParsed);  // refused for the race, not retried
  EXPECT_FALSE(mGame->mCollision.mGroundGrid.Valid());
  EXPECT_NE(&mWorld.Ground(), &mGame->mCollision.mGround);
  EXPECT_TRUE(mGame->mCollision.mEdgesParsed);
  Detach(mGame->mResources[1]);
}

TEST_F(PhysicsGameCircuitTest, MissingFilesLeaveTheirStepsWithoutData) {
  mGame->Update();
  EXPECT_EQ(mGame->mFirstFrameDone, 1u);
  EXPECT_FALSE(mGame->mCollision.mGroundGrid.Valid());
  EXPECT_FALSE(mGame->mSetupParams.Valid());
  EXPECT_EQ(mGame->mCarSetupsReady, 1u);
  EXPECT_EQ(GetGroundHeight(V4(0, 0, 0)), 0.0f);
}

TEST_F(PhysicsGameCircuitTest, CleanForgetsTheCircuit) {
  AttachAll();
  mGame->Update();
  for (int i = 1; i < 4; ++i) Detach(mGame->mResources[i]);
  mGame->Clean();
  EXPECT_FALSE(mGame->mCollision.mGroundParsed);
  EXPECT_FALSE(mGame->mSetupParams.Valid());
  EXPECT_EQ(mGame->mCarSetupsReady, 0u);
  EXPECT_EQ(GetGroundHeight(V4(0, 0, 0)), 0.0f);
  mGame->Init();  // TearDown cleans again
}

}  // namespace
