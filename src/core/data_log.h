// The settings store: a registry of named pointers to shared settings and state words.
//
// An owner registers a name with the address of its own variable and a type code; every other
// module looks the name up and reads (or writes) through the pointer. The store holds no values.
// Keys are registered while the game singleton is built; the first GameInit locks the store and
// every later registration is refused. Entries are never removed, so owners must be long-lived
// (statics, members of the game singleton, the game data record).
//
// Every refusal prints its message on the debug output and leaves the store unchanged; readers
// that get null fall back to a default of their own. Main thread only: the locked flag freezes
// the key set, it is not a thread lock.
#pragma once

#include <cstdint>

// Type codes stored with an entry for the readers; the store itself never looks at them.
enum class DataLogType : int32_t {
  Record = 0,  // a structure whose layout the owner defines
  Float = 1,   // 32-bit float
  Int32 = 6,   // 32-bit signed integer
  State = 7,   // 32-bit state word (GameState, PreviousGameState, SessionType)
  Int8 = 10,   // signed byte (on/off style values)
  UInt8 = 11,  // unsigned byte
};

class DataLog {
 public:
  static constexpr int kMaxEntries = 100;
  static constexpr int kMaxNameLength = 52;
  static constexpr int kBucketCount = 256;

  struct Entry {
    char mName[kMaxNameLength + 1];
    void* mpValue;
    DataLogType mType;
    int32_t mNext;  // next entry index of the same bucket, -1 at the end
  };

  // Constant-initialised, so keys registered by any static constructor find the store built.
  constexpr DataLog() = default;

  // Adds a key. Same name and pointer again is silently accepted; see the .cpp for the refusals.
  void Register(const char* name, void* value, DataLogType type);
  // The value pointer of name, or null. When found and typeOut is given, the type is stored there.
  void* Get(const char* name, DataLogType* typeOut = nullptr);
  // Refuses every later registration. Nothing unlocks it.
  void Lock() { mLocked = 1; }
  // Empties the store (keeps the locked flag).
  void Reset();

  // Typed read helper: the value pointer cast to T*, or null.
  template <typename T>
  T* GetAs(const char* name) {
    return static_cast<T*>(Get(name));
  }

  int32_t EntryCount() const { return mEntryCount; }
  bool IsLocked() const { return mLocked != 0; }
  // Bucket of a name: the sum of its characters as signed bytes, kept to the low 8 bits.
  static int Hash(const char* name);

  Entry mEntries[kMaxEntries] = {};
  int32_t mBuckets[kBucketCount] = {};
  int32_t mEntryCount = 0;
  int32_t mLocked = 0;
  int32_t mInitialised = 0;
};

// The one settings store, published for every reader.
extern DataLog* gpDataLog;
